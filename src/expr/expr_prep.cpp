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

const char kOperatorChars[] = "*/!%\xF7+-(;,:)=><&@|";

// The macros and their expansions, in the order they are expanded; each
// expansion takes the macro's first argument for its %s.
const char kMacroNumber[] = "_ACCEPT#(";
const char kMacroText[] = "_ACCEPT$(";
const char kMacroTemplates[] =
    "FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT'),"
    "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT'))";
constexpr uint16_t kTemplateText = 1;
constexpr uint16_t kTemplateNumber = 2;

bool IsOperatorChar(char c) {
    return c != '\0' && std::memchr(kOperatorChars, c, sizeof kOperatorChars - 1) != nullptr;
}

// A run of spaces outside quotes must touch an operator character on one
// side: ⟨A + B⟩ passes, ⟨A B⟩, ⟨ A⟩ and ⟨A+B ⟩ do not. Returns 0, or 147
// with the text after the offending run as detail.
ErrorCode CheckSpaces(StrRef s) {
    uint16_t p = 0;
    while ((p = StrFindChar(s, p, ' ', 0)) != kNotFound) {
        uint16_t end = p;
        while (end < s.len && s.ptr[end] == ' ') ++end;
        bool afterOperator = p > 0 && IsOperatorChar(s.ptr[p - 1]);
        bool beforeOperator = end < s.len && IsOperatorChar(s.ptr[end]);
        if (!afterOperator && !beforeOperator) {
            return ErrorSetText(kErrSyntax, StrSub(s, static_cast<int16_t>(end), kNotFound), 1);
        }
        p = end;
    }
    return 0;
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
    uint16_t depth = 0;
    uint16_t p = open;
    while ((p = StrFindAny(s, p, STR("()"), 0)) != kNotFound) {
        if (s.ptr[p] == '(') {
            ++depth;
        } else if (--depth == 0) {
            return p;
        }
        ++p;
    }
    return kNotFound;
}

StrRef ExprPrepare(StrRef text) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return StrError(st);
    if (StrCount(text, STR("("), 0) != StrCount(text, STR(")"), 0)) {
        return StrError(ErrorSetText(kErrLoopFailure, text, 1));
    }
    st = CheckSpaces(text);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef s = StrReplace(text, STR(" "), StrEmpty(), 0);
    if (StrFind(s, STR("_ACCEPT"), 0) != kNotFound) {
        s = ExpandMacro(s, STR(kMacroNumber), kTemplateNumber);
        s = ExpandMacro(s, STR(kMacroText), kTemplateText);
    }
    return AreaKeep(mark, s);
}
