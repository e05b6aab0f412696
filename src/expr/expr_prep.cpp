// Preparation of an expression text before every evaluation: the syntax
// check of parentheses and spaces, the removal of spaces outside quotes, and
// the expansion of the two dialog macros.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"

namespace {

// The macros and their expansions, in the order they are expanded; each
// expansion takes the macro's first argument for its %s.
const char kMacroPrefix[] = "_ACCEPT";
const char kMacroNumber[] = "_ACCEPT#(";
const char kMacroText[] = "_ACCEPT$(";
const char kMacroTemplates[] =
    "FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT'),"
    "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT'))";
constexpr uint16_t kTemplateText = 1;
constexpr uint16_t kTemplateNumber = 2;

// What one pass over the text as written finds outside quotes: the
// parenthesis counts, the first run of spaces that touches no operator
// character (its end), and whether there are spaces at all.
struct TextSurvey {
    uint32_t opens = 0;
    uint32_t closes = 0;
    uint16_t badRunEnd = kNotFound;
    bool spaces = false;
    bool macro = false;  // "_ACCEPT" occurs outside quotes
};

// A run of spaces outside quotes must touch an operator character on one
// side: ⟨A + B⟩ passes, ⟨A B⟩, ⟨ A⟩ and ⟨A+B ⟩ do not. An unclosed quote
// hides the rest of the text.
TextSurvey Survey(StrRef s) {
    TextSurvey v;
    for (uint32_t i = 0; i < s.len; ++i) {
        char c = s.ptr[i];
        if (c == '\'' || c == '"') {
            const void* close = std::memchr(s.ptr + i + 1, c, s.len - i - 1);
            if (close == nullptr) break;
            i = static_cast<uint32_t>(static_cast<const char*>(close) - s.ptr);
        } else if (c == '_') {
            v.macro =
                v.macro || (s.len - i >= sizeof kMacroPrefix - 1 &&
                            std::memcmp(s.ptr + i, kMacroPrefix, sizeof kMacroPrefix - 1) == 0);
        } else if (c == '(') {
            ++v.opens;
        } else if (c == ')') {
            ++v.closes;
        } else if (c == ' ') {
            v.spaces = true;
            uint32_t end = i;
            while (end < s.len && s.ptr[end] == ' ') ++end;
            bool afterOperator = i > 0 && ExprIsOperatorChar(s.ptr[i - 1]);
            bool beforeOperator = end < s.len && ExprIsOperatorChar(s.ptr[end]);
            if (!afterOperator && !beforeOperator && v.badRunEnd == kNotFound) {
                v.badRunEnd = static_cast<uint16_t>(end);
            }
            i = end - 1;
        }
    }
    return v;
}

// New: the text with every call of the macro replaced by its expansion, as
// long as the text contains the macro outside quotes.
StrRef ExpandMacro(StrRef s, StrRef macro, uint16_t templateItem) {
    uint16_t mark = AreaMark();
    uint16_t at;
    while (s.ptr != nullptr && (at = StrFind(s, macro, 0)) != kNotFound) {
        uint16_t open = static_cast<uint16_t>(at + macro.len - 1);
        uint16_t close = ExprMatchParen(s, open);
        if (close == kNotFound) {
            s = StrError(kErrLoopFailure);
            break;
        }
        StrRef args = StrMake(s.ptr + open + 1, static_cast<uint16_t>(close - open - 1));
        StrRef templ = ListItem(STR(kMacroTemplates), ',', templateItem);
        StrRef expansion = StrFormat(0xfff0, templ, ExprArgText(args, 1));
        StrRef before = StrMake(s.ptr, at);
        StrRef after = StrSub(s, static_cast<int16_t>(close + 1), kNotFound);
        StrRef joined = StrConcat(StrConcat(before, expansion), after);
        s = AreaKeep(mark, joined);
    }
    return AreaKeep(mark, s);
}

}  // namespace

// The ")" closing the "(" at open; parentheses inside quotes do not count.
uint16_t ExprMatchParen(StrRef s, uint16_t open) {
    uint32_t depth = 0;
    for (uint32_t i = open; i < s.len; ++i) {
        char c = s.ptr[i];
        if (c == '\'' || c == '"') {
            const void* close = std::memchr(s.ptr + i + 1, c, s.len - i - 1);
            if (close == nullptr) return kNotFound;
            i = static_cast<uint32_t>(static_cast<const char*>(close) - s.ptr);
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return static_cast<uint16_t>(i);
        }
    }
    return kNotFound;
}

StrRef ExprPrepare(StrRef text) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return StrError(st);
    TextSurvey v = Survey(text);
    if (v.opens != v.closes) return StrError(ErrorSetText(kErrLoopFailure, text, 1));
    if (v.badRunEnd != kNotFound) {
        StrRef after =
            StrMake(text.ptr + v.badRunEnd, static_cast<uint16_t>(text.len - v.badRunEnd));
        return StrError(ErrorSetText(kErrSyntax, after, 1));
    }
    uint16_t mark = AreaMark();
    StrRef s = v.spaces ? StrReplace(text, STR(" "), StrEmpty(), 0) : StrCopy(text);
    if (s.ptr != nullptr &&
        memmem(s.ptr, s.len, kMacroPrefix, sizeof kMacroPrefix - 1) != nullptr) {
        s = ExpandMacro(s, STR(kMacroNumber), kTemplateNumber);
        s = ExpandMacro(s, STR(kMacroText), kTemplateText);
        return AreaKeep(mark, s);
    }
    return s;
}
