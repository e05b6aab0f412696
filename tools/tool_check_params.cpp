// Parameter names that nothing reads (see tool_check_params.h).
#include "tool_check_params.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "screens/params.h"
#include "tool_names.h"

namespace {

// Finds the names a parameter text gives values to and warns about those that are in neither of
// two lists. WarnUnknownNames drives it: ParamTextNames scans the text, each name is cut after its
// last dot and compared with both lists, and ClosestName looks for a suggestion on a miss. The
// known lists are filled on the first call and kept in function statics, so later calls return the
// same vector.
constexpr char kSeparators[] = ": &/";
// The parameter numbers run up to the last of the highest group.
constexpr uint16_t kLastParamNumber = 130;
constexpr uint16_t kFirstSection = 71, kLastSection = 81;
constexpr int kNumberedHeaders = 99;  // WRITECAB1$ to WRITECAB99$

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("_.$#%()", c) != nullptr;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

std::string Bare(uint16_t number) {
    StrRef name = ParamBareName(number);
    return name.ptr != nullptr ? std::string(name.ptr, name.len) : std::string();
}

}  // namespace

std::vector<std::string> ParamTextNames(const std::string& text) {
    std::vector<std::string> names;
    bool entryStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsQuote(c)) {
            size_t close = text.find(c, i + 1);
            if (close == std::string::npos) break;  // the runtime reads no further either
            i = close;
            // Text right after a closing quote still belongs to the same entry: in 'a'B=1 the B is
            // not taken as a name.
            entryStart = false;
            continue;
        }
        if (std::strchr(kSeparators, c) != nullptr) {
            entryStart = true;
            continue;
        }
        if (!entryStart) continue;
        entryStart = false;
        size_t end = i;
        while (end < text.size() && IsNameByte(text[end])) ++end;
        // Either no name byte stands here, or the text ends before a marker could make this an
        // assignment. entryStart is already false, so the rest is passed over up to the next
        // separator.
        if (end == i || end >= text.size()) continue;
        std::string name = text.substr(i, end - i);
        char marker = text[end];
        char last = name.back();
        if (marker == '=' || (marker == ':' && (last == '$' || last == '%' || last == '#'))) {
            names.push_back(name);
            // The value starts after the marker: a colon there is no
            // separator before a new entry.
            i = end;
        } else {
            // Steps back so that the loop's increment lands on the marker itself: in NOEDIT:B=1
            // the colon must still be seen as a separator, or B would be missed.
            i = end - 1;
        }
    }
    return names;
}

const std::vector<std::string>& ParamKnownNames() {
    static std::vector<std::string> known;
    if (known.empty()) {
        for (uint16_t n = 1; n <= kLastParamNumber; ++n) {
            std::string name = Bare(n);
            // A number for which Bare gives an empty string is left out.
            if (!name.empty()) known.push_back(name);
        }
        for (int m = 1; m <= kNumberedHeaders; ++m) {
            known.push_back("WRITECAB" + std::to_string(m) + "$");
        }
    }
    return known;
}

const std::vector<std::string>& SectionKnownNames() {
    static std::vector<std::string> known;
    if (known.empty()) {
        for (uint16_t n = kFirstSection; n <= kLastSection; ++n) known.push_back(Bare(n));
    }
    return known;
}

int WarnUnknownNames(const std::string& where, const std::string& text,
                     const std::vector<std::string>& known, const std::vector<std::string>& extra,
                     const char* what, const char* after) {
    int warnings = 0;
    for (const std::string& written : ParamTextNames(text)) {
        size_t dot = written.rfind('.');
        std::string name = dot == std::string::npos ? written : written.substr(dot + 1);
        bool found = false;
        // The comparison is exact, case included, and uses the name without its prefix; the
        // message shows the name as written.
        for (const std::string& k : known) found = found || k == name;
        for (const std::string& k : extra) found = found || k == name;
        if (found) continue;
        std::vector<std::string> all(known);
        all.insert(all.end(), extra.begin(), extra.end());
        std::string near = ClosestName(name, all);
        std::string suggestion = near.empty() ? std::string() : " (did you mean '" + near + "'?)";
        std::printf("%s: warning: unknown %s '%s'%s%s\n", where.c_str(), what, written.c_str(),
                    after, suggestion.c_str());
        ++warnings;
    }
    return warnings;
}
