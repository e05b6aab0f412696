// The value and error lines of pellinor-tool (see tool_values.h).
#include "tool_values.h"

#include <cstdio>

#include "core/errors.h"

namespace {

// Builds the one-line forms of a result, marked by their first letter: N for a number, T for a
// text, E for an error. Texts and error details pass through ToolEscaped, so a line break inside
// them cannot split the line.
std::string View(StrRef s) {
    return s.ptr != nullptr ? std::string(s.ptr, s.len) : std::string();
}

}  // namespace

std::string ToolEscaped(StrRef s) {
    std::string out;
    for (uint16_t i = 0; s.ptr != nullptr && i < s.len; ++i) {
        // Unsigned, so that byte 0xE9 prints as \xE9 and fits hex; a negative value would print
        // more digits.
        unsigned char c = static_cast<unsigned char>(s.ptr[i]);
        switch (c) {
            // Doubled, so a backslash followed by n stays distinct from an escaped line feed.
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string ToolNumberLine(StrRef numberText) {
    std::string n = View(numberText);
    return "N " + (n.empty() ? std::string("0") : n);
}

std::string ToolTextLine(StrRef text) {
    return "T " + ToolEscaped(text);
}

std::string ToolErrorLine(ErrorCode code) {
    std::string line = "E " + std::to_string(code) + " " + View(ErrorName(code)) + ":";
    StrRef detail = ErrorDetail();
    // Without a detail the line ends at the colon.
    if (detail.ptr != nullptr && detail.len != 0) line += " " + ToolEscaped(detail);
    return line;
}
