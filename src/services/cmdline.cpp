// The stored command line and the option queries over it.
#include "services/cmdline.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"

namespace {

// The fixed option list; option n is item n. "?;HELP" is one item.
constexpr char kOptionNames[] =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,"
    "CONFIG,HOST,DATABASE,USER,PASSW";
constexpr uint16_t kOptionCount = 19;

// Whether the name has an entry in the stored command line.
bool OptionPresent(StrRef stored, StrRef name) {
    return ParamFind(stored, name, 0).offset != kNotFound;
}

}  // namespace

ErrorCode CommandLineStore(StrRef text) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return st;
    uint16_t mark = AreaMark();
    StrRef c = StrTrimBlank(text, kTrimBoth);
    // Squeezing every run of spaces outside quotes is what repeating the
    // replacement of double spaces by one space comes to.
    c = StrSqueeze(c, ' ', 0);
    // Hyphen prefixes after a space are the slash form; the double hyphen
    // first, so that ⟨ --x⟩ does not leave a hyphen behind.
    c = StrReplace(c, STR(" --"), STR(" /"), 0);
    c = StrReplace(c, STR(" -"), STR(" /"), 0);
    st = StrStatus(c);
    if (st == 0) st = DynSet(kListGlobals, kGlobCommandLine, c);
    AreaRelease(mark);
    return st;
}

StrRef OptionName(uint16_t n) {
    if (n < 1 || n > kOptionCount) return StrEmpty();
    return ListItem(STR(kOptionNames), ',', n);
}

StrRef OptionByName(StrRef name) {
    if (StrStatus(name) != 0 || name.len == 0) return StrEmpty();
    uint16_t mark = AreaMark();
    StrRef stored = DynGet(kListGlobals, kGlobCommandLine);
    if (stored.ptr == nullptr) return StrEmpty();
    if (OptionPresent(stored, name)) return AreaKeep(mark, ParamValue(stored, name, 3));
    // A second chance with the name in one case: lower case when it starts
    // with an upper-case letter (or any byte up to 96), upper case otherwise.
    // Mixed-case spellings in the command line are therefore never found.
    unsigned char first = static_cast<unsigned char>(name.ptr[0]);
    bool toLower = first <= 96 || (first >= 'A' && first <= 'Z');
    StrRef other = StrCase(name, toLower ? 0 : kCaseUpper);
    stored = DynGet(kListGlobals, kGlobCommandLine);
    if (StrStatus(other) != 0 || !OptionPresent(stored, other)) {
        AreaRelease(mark);
        return StrEmpty();
    }
    return AreaKeep(mark, ParamValue(stored, other, 3));
}

namespace {

// Whether a flag is written as an option word ⟨/NAME⟩ (at the start or after
// a space, followed by the end, a blank, ⟨:⟩ or ⟨=⟩), in one of the case forms
// OptionByName accepts.
bool FlagWritten(StrRef stored, StrRef name) {
    for (int form = 0; form < 2; ++form) {
        uint16_t mark = AreaMark();
        StrRef key = StrConcat(STR("/"), form == 0 ? name : StrCase(name, 0));
        bool found = false;
        for (uint32_t at = 0; StrStatus(key) == 0 && !found && at < stored.len;) {
            StrRef rest = StrMake(stored.ptr + at, static_cast<uint16_t>(stored.len - at));
            uint16_t hit = StrFind(rest, key, 0);
            if (hit == kNotFound) break;
            uint32_t p = at + hit;
            uint32_t after = p + key.len;
            bool startOk = p == 0 || stored.ptr[p - 1] == ' ';
            bool endOk = after >= stored.len || stored.ptr[after] == ' ' ||
                         stored.ptr[after] == ':' || stored.ptr[after] == '=';
            found = startOk && endOk;
            at = p + 1;
        }
        AreaRelease(mark);
        if (found) return true;
    }
    return false;
}

}  // namespace

StrRef OptionValue(uint16_t n) {
    StrRef name = OptionName(n);
    if (name.len == 0) return StrEmpty();
    uint16_t mark = AreaMark();
    StrRef value = OptionByName(name);
    if (n != kOptHelp || StrStatus(value) != 0 || value.len != 0) return AreaKeep(mark, value);
    // The help flag is one option with two spellings, ⟨?⟩ and ⟨HELP⟩: each is
    // looked up for a value, and either written alone sets the flag.
    uint16_t count = ListCount(name, ';');
    for (uint16_t k = 1; k <= count; ++k) {
        value = OptionByName(ListItem(name, ';', k));
        if (StrStatus(value) != 0 || value.len != 0) return AreaKeep(mark, value);
    }
    StrRef stored = DynGet(kListGlobals, kGlobCommandLine);
    for (uint16_t k = 1; k <= count && stored.ptr != nullptr; ++k) {
        if (FlagWritten(stored, ListItem(name, ';', k))) return AreaKeep(mark, STR("YES"));
    }
    AreaRelease(mark);
    return StrEmpty();
}

uint16_t OptionIndex(uint16_t n, StrRef list) {
    uint16_t mark = AreaMark();
    StrRef value = OptionValue(n);
    uint16_t k = (StrStatus(value) == 0 && value.len != 0) ? ListIndex(list, value, ',') : 0;
    AreaRelease(mark);
    return k;
}

ErrorCode OptionForget(uint16_t n) {
    StrRef name = OptionName(n);
    if (name.len == 0) return 0;
    ErrorCode st = 0;
    for (int form = 0; form < 2 && st == 0; ++form) {
        for (;;) {
            uint16_t mark = AreaMark();
            StrRef key = form == 0 ? name : StrCase(name, 0);
            StrRef stored = DynGet(kListGlobals, kGlobCommandLine);
            StrSpan span = stored.ptr != nullptr && StrStatus(key) == 0 ? ParamFind(stored, key, 0)
                                                                        : StrSpan{kNotFound, 0};
            if (span.offset == kNotFound || span.len == 0) {
                AreaRelease(mark);
                break;
            }
            StrRef kept = StrConcat(StrMake(stored.ptr, span.offset),
                                    StrMake(stored.ptr + span.offset + span.len,
                                            static_cast<uint16_t>(stored.len - span.offset - span.len)));
            st = StrStatus(kept);
            if (st == 0) st = DynSet(kListGlobals, kGlobCommandLine, kept);
            AreaRelease(mark);
            if (st != 0) break;
        }
    }
    return st;
}
