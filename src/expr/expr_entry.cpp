// The entry points other subsystems evaluate expressions with, and the
// small texts they build from expressions.
#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/numbers.h"
#include "expr/variables.h"

namespace {

// A null StrRef carries its error status in len, so the length alone would not show that there are
// bytes to compare.
bool StartsWith(StrRef s, StrRef prefix) {
    return s.ptr != nullptr && s.len >= prefix.len &&
           MemCompare(s.ptr, prefix.ptr, prefix.len) == 0;
}

}  // namespace

// On success the value stays on top of the area for the caller. The return is 0 for a number and
// the text flag for a text, so a nonzero return is not by itself an error.
ErrorCode ExprEval(StrRef text) {
    uint16_t isText;
    ErrorCode st = ExprEvalKind(text, &isText);
    return st != 0 ? st : isText;
}

// An empty condition counts as true without being evaluated, while a null one goes on to
// ExprEvalKind.
ErrorCode ExprTruth(StrRef text) {
    if (text.ptr != nullptr && text.len == 0) return 1;
    uint16_t mark = AreaMark();
    uint16_t isText;
    ErrorCode st = ExprEvalKind(text, &isText);
    if (ErrorIsFailure(st)) {
        AreaRelease(mark);
        return st;
    }
    // A text result is false whatever it holds. The number must be read before the release below
    // drops its entry.
    ErrorCode truth = !isText && ExprNumberOf(AreaTop()) != 0 ? 1 : 0;
    AreaRelease(mark);
    return truth;
}

// A failure and a text result both give 0, which the caller cannot tell from a true zero.
int16_t ExprInt(StrRef text) {
    uint16_t mark = AreaMark();
    uint16_t isText;
    ErrorCode st = ExprEvalKind(text, &isText);
    if (ErrorIsFailure(st)) {
        AreaRelease(mark);
        return 0;
    }
    int16_t n = isText ? 0 : NumberToInt(ExprNumberOf(AreaTop()));
    AreaRelease(mark);
    return n;
}

StrRef ExprText(StrRef text) {
    uint16_t mark = AreaMark();
    uint16_t isText;
    ErrorCode st = ExprEvalKind(text, &isText);
    if (ErrorIsFailure(st)) {
        AreaRelease(mark);
        return StrError(st);
    }
    // The text already is the single entry above mark, so it is handed over in place; a number is
    // first replaced by its written form at the current scale.
    if (isText) return AreaTop();
    return AreaKeep(mark, NumberToText(ExprNumberOf(AreaTop()), VarPrecis()));
}

// The text is really evaluated, so assignments in it take effect; only its value is dropped.
ErrorCode ExprCheck(StrRef text) {
    uint16_t mark = AreaMark();
    ErrorCode st = ExprEval(text);
    AreaRelease(mark);
    return ErrorIsNoted(st) ? st : 0;
}

// The deciding term is the first one followed by an operator, or the last
// one when none is.
StrRef ExprTextIfText(StrRef text) {
    uint16_t mark = AreaMark();
    ExprToken t;
    if (ExprFirstTerm(text, &t) != 0) return AreaKeep(mark, text);
    while (t.op == kOpNone && t.status == 0 && t.next < t.length) ExprScanTerm(&t);
    // A comparison such as A$=='X' begins with a text but yields a number, so it stays
    // unevaluated, as does a text whose deciding term is numeric.
    bool textual =
        (t.flags & kTermText) && (t.op == kOpNone || t.op == kOpAdd || t.op == kOpAssign);
    AreaRelease(mark);
    if (!textual) return StrCopy(text);
    return ExprText(text);
}

StrRef ParamAssignText(StrRef target, StrRef value) {
    uint16_t mark = AreaMark();
    ExprToken t;
    ErrorCode st = ExprFirstTerm(target, &t);
    if (st != 0) return StrError(st);
    bool textTarget = (t.flags & kTermText) != 0;
    AreaRelease(mark);
    // The target's class decides the form of the value: a text target gets it quoted, a numeric
    // one gets it as written. An empty value becomes 0 there, since a missing right operand ends
    // in kErrSyntax in ExprApply.
    if (textTarget) {
        value = StrQuote(value, '\'');
    } else if (value.ptr != nullptr && value.len == 0) {
        value = STR("0");
    }
    return AreaKeep(mark, ParamMake(target, value));
}

StrRef CondJoin(StrRef a, StrRef b, StrRef joiner) {
    const StrRef always = STR("1&&");
    // A side that begins with 1&& supplies the whole result, without that prefix, and the other
    // side is left out; a is tested first.
    if (StartsWith(a, always))
        return StrCopy(StrSub(a, static_cast<int16_t>(always.len), kNotFound));
    if (StartsWith(b, always))
        return StrCopy(StrSub(b, static_cast<int16_t>(always.len), kNotFound));
    if (a.len == 0 || b.len == 0) return StrCopy(a.len != 0 ? a : b);
    uint16_t mark = AreaMark();
    // The brackets keep the operators inside each side from binding with the joiner.
    StrRef joined = StrConcat(StrConcat(StrEnclose(a, '('), joiner), StrEnclose(b, '('));
    return AreaKeep(mark, joined);
}

StrRef ExprQuoteValue(StrRef value) {
    ErrorCode st = StrStatus(value);
    if (st != 0) return StrError(st);
    bool apostrophe = StrFindChar(value, 0, '\'', 1) != kNotFound;
    bool doubleQuote = StrFindChar(value, 0, '"', 1) != kNotFound;
    if (!apostrophe) return StrEnclose(value, '\'');
    if (!doubleQuote) return StrEnclose(value, '"');
    // Both kinds: no literal can hold it, so a variable carries it.
    static uint16_t next = 0;
    // The number runs from 1 to kQuotedVariables and then starts over, so a returned name holds
    // its value only until the counter comes round to it again.
    next = static_cast<uint16_t>(next % kQuotedVariables + 1);
    uint16_t mark = AreaMark();
    StrRef name = StrFormat(16, STR("QUOTED%d$"), static_cast<int>(next));
    if (name.ptr == nullptr) return AreaKeep(mark, name);
    StrRef copy = StrCopy(value);
    st = copy.ptr == nullptr ? StrStatus(copy) : VarAssign(name, copy);
    if (st != 0) return AreaKeep(mark, StrError(st));
    return AreaKeep(mark, StrCopy(name));
}

// Outside quotes the value goes in raw. Inside them the literal is rebuilt by ExprQuoteValue, so
// quotes in the value cannot end it early: 'A[$]' with O'X becomes "AO'X". Inserted text is not
// scanned again.
StrRef ExprSubstituteQuoted(StrRef text, StrRef value) {
    ErrorCode st = StrStatus(text);
    if (st == 0) st = StrStatus(value);
    if (st != 0) return StrError(st);
    const StrRef dollar = STR("[$]");
    uint16_t mark = AreaMark();
    StrRef out = StrCopy(StrEmpty());
    uint16_t pos = 0;
    while (pos < text.len && out.ptr != nullptr) {
        char c = text.ptr[pos];
        StrRef piece;
        if (c == '\'' || c == '"') {
            uint16_t close = StrFindChar(text, static_cast<uint16_t>(pos + 1), c, 1);
            // A quote that is never closed takes the rest of the text, which is copied unchanged.
            uint16_t end = close == kNotFound ? text.len : static_cast<uint16_t>(close + 1);
            StrRef section =
                StrSub(text, static_cast<int16_t>(pos), static_cast<uint16_t>(end - pos));
            if (close != kNotFound && StrFind(section, dollar, 1) != kNotFound) {
                StrRef inner = StrSub(section, 1, static_cast<uint16_t>(section.len - 2));
                piece = ExprQuoteValue(StrReplace(inner, dollar, value, 1));
            } else {
                piece = section;
            }
            pos = end;
        } else if (pos + dollar.len <= text.len &&
                   MemCompare(text.ptr + pos, dollar.ptr, dollar.len) == 0) {
            piece = value;
            pos = static_cast<uint16_t>(pos + dollar.len);
        } else {
            piece = StrMake(text.ptr + pos, 1);
            pos++;
        }
        out = StrConcat(out, piece);
    }
    return AreaKeep(mark, out);
}
