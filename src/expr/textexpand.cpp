// Text expansion of templates: bracketed parts replaced by named values or
// by the values of expressions.
#include "expr/textexpand.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/cmdline.h"
#include "services/paths.h"

namespace {

// New: the value named by the bracketed text: from the values text (as a
// token), else the command-line option of that name as written and then in
// the other case, else the environment. Empty when none has it.
StrRef LookupName(StrRef name, StrRef values) {
    uint16_t mark = AreaMark();
    StrRef r = ParamValue(values, name, kParamUnquote | kParamToken);
    // A source that knows the name but holds an empty value counts as a miss, so the search goes
    // on to the next one.
    if (r.ptr != nullptr && r.len != 0) return AreaKeep(mark, r);
    r = OptionByName(name);
    if (r.ptr != nullptr && r.len != 0) return AreaKeep(mark, r);
    // Only the first character decides; 96 is the code just below "a", so capitals and digits take
    // the 0 branch.
    bool upperFirst = name.len > 0 && static_cast<unsigned char>(name.ptr[0]) <= 96;
    r = OptionByName(StrCase(name, upperFirst ? 0 : kCaseUpper));
    if (r.ptr != nullptr && r.len != 0) return AreaKeep(mark, r);
    return AreaKeep(mark, EnvValue(name));
}

// New: the replacement of one bracketed text.
StrRef Replacement(StrRef inner, uint16_t flags, StrRef values) {
    uint16_t mark = AreaMark();
    StrRef r = StrEmpty();
    if (flags & kExpandLookup) {
        r = LookupName(inner, values);
        if (r.ptr == nullptr) r = StrEmpty();
    }
    // Text ending in "%" is never evaluated. Without kExpandLookup "[50%]" becomes "50%"; with it,
    // the result is empty unless a value of that very name is found.
    bool percent = inner.len > 0 && inner.ptr[inner.len - 1] == '%';
    if (r.len == 0 && !percent) {
        uint16_t isText;
        ErrorCode st = ExprEvalKind(inner, &isText);
        if (ErrorIsFailure(st)) {
            AreaRelease(mark);
            return StrError(st);
        }
        // The evaluator leaves its result as the top area entry, and isText tells whether those
        // bytes are a text or a number.
        r = AreaTop();
        if (!isText) {
            r = NumberToText(ExprNumberOf(r), VarPrecis());
            // With decimals in force NumberToText gives an empty text for 0, so the digit is put
            // back here unless the caller wants zeros blank.
            if (r.ptr != nullptr && r.len == 0 && !(flags & kExpandZeroEmpty)) r = STR("0");
        }
    } else if (percent && !(flags & kExpandLookup)) {
        r = inner;
    }
    // Trimming comes before quoting, so the quotes enclose the trimmed value.
    if (!(flags & kExpandKeep)) r = StrTrim(r, kTrimBoth, STR(" \t"));
    if (flags & kExpandQuote) r = StrQuote(r, (flags & kExpandDoubleQuote) ? '"' : '\'');
    return AreaKeep(mark, r);
}

// New: the escapes ⟨\{⟩ and ⟨\}⟩ turned into brackets; a doubled brace
// (⟨\{{⟩) leaves the escape itself. The result is never longer.
StrRef TurnEscapes(StrRef s, int plain) {
    uint16_t mark = AreaMark();
    // The source length is enough room: the branches below turn three bytes into two, two into
    // one, or one into one.
    StrRef out = AreaPush(s.len);
    if (out.ptr == nullptr) return out;
    // n counts the bytes written; from is the first source byte not yet handled.
    uint16_t n = 0;
    uint16_t from = 0;
    uint16_t p;
    auto copy = [&](uint16_t to) {
        std::memcpy(out.ptr + n, s.ptr + from, to - from);
        n = static_cast<uint16_t>(n + (to - from));
    };
    while ((p = StrFindChar(s, from, '\\', plain)) != kNotFound) {
        copy(p);
        // A backslash at the very end reads as followed by NUL and is kept like any ordinary one.
        char c = p + 1 < s.len ? s.ptr[p + 1] : '\0';
        if (c != '{' && c != '}') {
            out.ptr[n++] = '\\';
            // Only the backslash is consumed, so the next character is still examined: ⟨\\{⟩ gives
            // ⟨\[⟩.
            from = static_cast<uint16_t>(p + 1);
        } else if (p + 2 < s.len && s.ptr[p + 2] == c) {
            out.ptr[n++] = '\\';
            out.ptr[n++] = c;
            from = static_cast<uint16_t>(p + 3);
        } else {
            out.ptr[n++] = c == '{' ? '[' : ']';
            from = static_cast<uint16_t>(p + 2);
        }
    }
    copy(s.len);
    return AreaKeep(mark, StrMake(out.ptr, n));
}

}  // namespace

// Each round replaces one bracket pair and rebuilds the whole text in cur; p is where the next
// search starts. Without kExpandAgain the search goes on behind the replacement, so brackets
// inside a value stay as they are, and so does a pair enclosing the one just replaced. The part
// behind p shrinks each round, which ends the loop; with kExpandAgain only the round limit
// guarantees that.
StrRef TextExpand(StrRef templ, uint16_t flags, StrRef values) {
    ErrorCode st = StrStatus(templ);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef cur = StrCopy(templ);
    uint16_t p = 0;
    uint16_t rounds = 0;
    const int plain = (flags & kExpandPlain) ? 1 : 0;
    while (cur.ptr != nullptr && p < cur.len) {
        StrRef rest = StrMake(cur.ptr + p, static_cast<uint16_t>(cur.len - p));
        StrSpan inner = StrInnermost(rest, '[', ']', plain);
        if (inner.offset == kNotFound) break;
        // The limit strikes when another pair is found after 1000 replacements, not on the 1000th
        // itself.
        if ((flags & kExpandAgain) && ++rounds > kExpandMaxRounds) {
            AreaRelease(mark);
            return StrError(ErrorSetText(kErrLoopFailure, templ, 1));
        }
        // Offsets from StrInnermost count from p and point behind the "[". For "a[X]b" with p 0
        // the offset is 2 and the length 1, so open is 1 and close 3.
        uint16_t open = static_cast<uint16_t>(p + inner.offset - 1);
        uint16_t close = static_cast<uint16_t>(p + inner.offset + inner.len);
        StrRef r = Replacement(StrMake(cur.ptr + p + inner.offset, inner.len), flags, values);
        if (r.ptr == nullptr) {
            AreaRelease(mark);
            return r;
        }
        // Both brackets are dropped: with "12" for X, "a[X]b" becomes "a12b" and the search
        // resumes at 3.
        StrRef joined =
            StrConcat(StrConcat(StrMake(cur.ptr, open), r),
                      StrMake(cur.ptr + close + 1, static_cast<uint16_t>(cur.len - close - 1)));
        p = (flags & kExpandAgain) ? 0 : static_cast<uint16_t>(open + r.len);
        cur = AreaKeep(mark, joined);
    }
    // Done after the loop, so that the brackets made here are not taken for parts to expand.
    if (cur.ptr != nullptr && (flags & kExpandEscapes)) cur = TurnEscapes(cur, (flags & 0xff) != 0);
    return AreaKeep(mark, cur);
}

StrRef TextExpandWith(StrRef templ, StrRef values) {
    // A name found nowhere is still evaluated as an expression, so a failing one gives an error
    // text here too.
    return TextExpand(templ, kExpandPlain | kExpandLookup | kExpandZeroEmpty, values);
}

StrRef DollarSubstitute(StrRef text, StrRef value) {
    uint16_t mark = AreaMark();
    StrRef r = StrReplace(text, STR("[$]"), value, 1);
    // The caller is not told of the failure; it shows only as "[$]" still standing in the result.
    if (r.ptr == nullptr) r = text;
    return AreaKeep(mark, r);
}
