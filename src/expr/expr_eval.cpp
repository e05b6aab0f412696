// Evaluation: the value of each term, precedence climbing over the
// operators, the operations on numbers and texts, and assignment.
//
// Stack discipline: every term pushes exactly one value entry (a target of
// "=", or a term whose scan failed, pushes a number 0 in its place), and
// every operation replaces its two operands by its one result, so a
// statement always ends with one entry above the mark it started at.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/variables.h"

namespace {

constexpr int16_t kAuxStatNoWildcards = 128;
constexpr int32_t kAccumulatorHighest = 256;  // extent of "_#(" created by an assignment

// ---- Helpers --------------------------------------------------------------------------

StrRef TermName(const ExprToken* t) {
    return StrMake(const_cast<char*>(t->text) + t->termStart, t->termLength);
}

// The name with its "(", as arrays are named.
StrRef TermArrayName(const ExprToken* t) {
    return StrMake(const_cast<char*>(t->text) + t->termStart,
                   static_cast<uint16_t>(t->termLength + 1));
}

// The term as written, with its argument list when it has one.
StrRef TermWritten(const ExprToken* t) {
    uint16_t n = t->termLength;
    if (t->termStart + n < t->length && t->text[t->termStart + n] == '(') {
        n = static_cast<uint16_t>(n + t->argLength + 2);
        if (t->termStart + n > t->length) n = static_cast<uint16_t>(t->length - t->termStart);
    }
    return StrMake(const_cast<char*>(t->text) + t->termStart, n);
}

// An empty term with no argument list: a sign or a missing operand.
bool TermIsEmpty(const ExprToken* t) {
    return t->termLength == 0 && (t->termStart >= t->length || t->text[t->termStart] != '(');
}

// Whether a status ends the evaluation: a cancel or a noted error. The other
// failures below 128 (a null expression, the warnings) let it go on and are
// settled at its end.
bool StopsEvaluation(ErrorCode st) {
    return st == kErrUserCanceled || ErrorIsNoted(st);
}

// A 64-bit result as a held number: 155 when it does not fit in 32 bits.
ErrorCode Fit(int64_t v, int32_t* out) {
    if (v > INT32_MAX || v < INT32_MIN) return kErrExpCalc;
    *out = static_cast<int32_t>(v);
    return 0;
}

// a ÷ b rounded half away from zero; 0 when b is 0.
int64_t DivRound64(int64_t a, int64_t b) {
    if (b == 0) return 0;
    int64_t q = a / b;
    int64_t r = a % b;
    if (r < 0) r = -r;
    int64_t ub = b < 0 ? -b : b;
    if (2 * r >= ub) q += (a < 0) != (b < 0) ? -1 : 1;
    return q;
}

// A text read as a number inside an evaluation: 155 when it does not fit.
ErrorCode NumberOfText(StrRef text, int32_t* out) {
    ErrorCode st = 0;
    *out = NumberFromText(text, VarPrecis(), &st);
    return st != 0 ? kErrExpCalc : 0;
}

// ---- Operations -----------------------------------------------------------------------

}  // namespace

// The operation of the table on two held numbers.
ErrorCode ExprNumberOperation(uint16_t op, int32_t a, int32_t c, int32_t* out) {
    const int64_t s = VarScale();
    // The whole parts, divided out only for the operators that take them.
    const int64_t wa = a;
    const int64_t wc = c;
    auto ia = [wa, s] { return wa / s; };
    auto ic = [wc, s] { return wc / s; };
    switch (op) {
        case kOpMul:
            return Fit(DivRound64(static_cast<int64_t>(a) * c, s), out);
        case kOpDiv:
            return Fit(c == 0 ? 0 : DivRound64(a * s, c), out);
        case kOpRound: {
            // Rounded half away from zero to int(c) decimals; a result past
            // the range is an error like any other.
            int precis = VarPrecis();
            const int64_t places = ic();
            if (places <= precis) {
                int64_t unit = 1;
                for (int64_t k = places; k < precis && unit <= INT32_MAX; ++k) unit *= 10;
                return Fit(unit > INT32_MAX ? 0 : DivRound64(a, unit) * unit, out);
            }
            int64_t v = a;
            for (int64_t k = precis; k < places && v != 0; ++k) {
                v *= 10;
                if (v > INT32_MAX || v < INT32_MIN) return kErrExpCalc;
            }
            return Fit(v, out);
        }
        // a x c / 100 rounded once, at the end.
        case kOpPercent:
            return Fit(DivRound64(static_cast<int64_t>(a) * c, 100 * s), out);
        case kOpDiscount:
            return Fit(a - DivRound64(static_cast<int64_t>(a) * c, 100 * s), out);
        case kOpAdd:
            return Fit(static_cast<int64_t>(a) + c, out);
        case kOpSub:
            return Fit(static_cast<int64_t>(a) - c, out);
        case kOpGreater:
            return Fit(a > c ? s : 0, out);
        case kOpLess:
            return Fit(a < c ? s : 0, out);
        case kOpEqual:
            return Fit(a == c ? s : 0, out);
        case kOpGreaterEq:
            return Fit(a >= c ? s : 0, out);
        case kOpLessEq:
            return Fit(a <= c ? s : 0, out);
        case kOpNotEqual:
            return Fit(a != c ? s : 0, out);
        case kOpBitAnd:
            return Fit((ia() & ic()) * s, out);
        case kOpBar:
        case kOpAt:
            return Fit((ia() & ic()) != 0 ? 0 : (ia() | ic()) * s, out);
        // The truth of a held value is the whole value, so 655.36 (held
        // 65536) counts as true.
        case kOpAnd:
            return Fit(a != 0 && c != 0 ? s : 0, out);
        case kOpOr:
            return Fit(a != 0 || c != 0 ? s : 0, out);
        case kOpAtAt:
            return Fit((ia() == 0 && ic() == 0) || (ia() & ic()) != 0 ? 0 : s, out);
        default:
            return kErrSyntax;
    }
}

namespace {

// Whether n bytes at a and b are equal once upper-cased (as StrCase does).
bool SameUpper(const char* a, const char* b, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "==" with a "*" in the right operand: ⟨AB*⟩ matches what begins with AB,
// ⟨*AB*⟩ what contains AB, in any case. Compared in place, byte by byte.
bool WildcardEqual(StrRef left, StrRef pattern) {
    uint16_t star = StrFindChar(pattern, 0, '*', 1);
    if (star == kNotFound) return false;
    if (star > 0) return left.len >= star && SameUpper(left.ptr, pattern.ptr, star);
    StrRef rest = StrSub(pattern, 1, kNotFound);
    uint16_t end = StrFindChar(rest, 0, '*', 1);
    StrRef part = StrSub(rest, 0, end);
    // An empty part ("*" alone) is contained in every text.
    for (uint32_t at = 0; at + part.len <= left.len; ++at) {
        if (SameUpper(left.ptr + at, part.ptr, part.len)) return true;
    }
    return false;
}

// The operation on two texts: "+" concatenates (*concat set), comparisons
// give numbers, the others have no text meaning (147).
ErrorCode TextOperation(uint16_t op, StrRef a, StrRef c, int32_t* out, bool* concat) {
    const int32_t s = VarScale();
    *concat = false;
    if (op == kOpAdd) {
        *concat = true;
        return 0;
    }
    int cmp = StrCompare(a, c);
    bool r;
    switch (op) {
        case kOpGreater:
            r = cmp > 0;
            break;
        case kOpLess:
            r = cmp < 0;
            break;
        case kOpEqual:
            r = cmp == 0 || (!VarSysTest(kSysAuxStat, kAuxStatNoWildcards) && WildcardEqual(a, c));
            break;
        case kOpGreaterEq:
            r = cmp >= 0;
            break;
        case kOpLessEq:
            r = cmp <= 0;
            break;
        case kOpNotEqual:
            r = cmp != 0;
            break;
        default:
            return kErrSyntax;
    }
    *out = r ? s : 0;
    return 0;
}

}  // namespace

// Runs op on L (the entry above lmark) and R (the top), replacing both by
// the result; *flags gets the result's flags.
ErrorCode ExprOperate(uint16_t op, uint16_t lmark, StrRef l, uint16_t lflags, uint16_t rflags,
                      uint16_t* flags) {
    StrRef r = AreaTop();
    bool lText = (lflags & kTermText) != 0;
    bool rText = (rflags & kTermText) != 0;
    int32_t result = 0;
    ErrorCode st;
    *flags = 0;
    if (lText && rText) {
        bool concat;
        st = TextOperation(op, l, r, &result, &concat);
        if (st == 0 && concat) {
            StrRef joined = StrConcat(l, r);
            StrRef kept = AreaKeep(lmark, joined);
            *flags = kTermText;
            return StrStatus(kept);
        }
    } else if (lText == rText) {
        st = ExprNumberOperation(op, ExprNumberOf(l), ExprNumberOf(r), &result);
    } else if (!lText && (lflags & kTermField)) {
        // A numeric field compared with or combined with a text.
        int32_t c;
        st = NumberOfText(r, &c);
        if (st == 0) st = ExprNumberOperation(op, ExprNumberOf(l), c, &result);
    } else {
        st = kErrTypeMismatch;
    }
    if (st != 0) return st;
    AreaRelease(lmark);
    return ExprPushNumber(result);
}

namespace {

// ---- Assignment ------------------------------------------------------------------------

// Evaluates the index list of an element term into index values (at most
// four); leaves nothing on the area.
ErrorCode EvalIndexes(const ExprToken* t, ArrayIndexes* idx) {
    *idx = ArrayIndexes{};
    ExprToken args = ExprArgsToken(t);
    while (args.next < args.length && idx->count < 4) {
        uint16_t mark = AreaMark();
        ErrorCode st = ExprNextArgument(&args);
        if (st == kNotFound) {
            idx->value[idx->count++] = 0;
            continue;
        }
        if (st != 0) return st;
        if (args.flags & kTermText)
            idx->textMask = static_cast<uint16_t>(idx->textMask | (1u << idx->count));
        idx->value[idx->count++] = ExprNumberOf(AreaTop());
        AreaRelease(mark);
    }
    return 0;
}

// Stores the value on top (its text flag valueFlags) into the target term.
ErrorCode AssignTo(const ExprToken* target, uint16_t valueFlags) {
    StrRef value = AreaTop();
    bool isText = (valueFlags & kTermText) != 0;
    uint16_t flags = target->flags;
    if (flags & kTermSubExpr) return kErrSyntax;
    if (flags & (kTermArray | kTermCall)) {
        StrRef name = TermArrayName(target);
        if (flags & kTermCall) {
            if (target->function != kFnAccum) return kErrDimStruct;
            if (ArrayFind(name) == nullptr) {
                const int32_t highest[1] = {kAccumulatorHighest};
                ErrorCode st = ArrayCreate(name, highest, 1);
                if (st != 0) return st;
            }
        }
        ArrayIndexes idx;
        ErrorCode st = EvalIndexes(target, &idx);
        if (st != 0) return st;
        return ArrayWrite(name, &idx, value, isText);
    }
    if (flags & kTermField) {
        ExprFieldRef ref{target->fieldFile, target->fieldNumber, target->fieldType, 0};
        uint16_t mark = AreaMark();
        // A number written to a field is there even when it is zero: the
        // field lays ⟨0⟩ out in its own form (⟨0.00⟩), never as a blank.
        StrRef text = isText ? value : NumberToTextKeepZero(ExprNumberOf(value), VarPrecis());
        ErrorCode st = StrStatus(text);
        if (st == 0) st = ExprFieldWrite(&ref, text);
        AreaRelease(mark);
        return st;
    }
    if (flags & kTermVariable) {
        if (((flags & kTermText) != 0) != isText) return kErrTypeMismatch;
        VarSlot slot;
        const int kept = ExprCacheSlot(target, &slot);
        if (kept) {
            ErrorCode st = VarAssignSlot(&slot, value);
            if (st != kNotFound) return st;
        }
        ErrorCode st = VarAssign(TermName(target), value);
        if (kept && st == 0 && VarSlotStale(&slot)) {
            VarResolve(TermName(target), &slot);
            ExprCacheKeepSlot(target, &slot);
        }
        return st;
    }
    return kErrSyntax;
}

// "=" with target T and right side R, R's value (or placeholder) on top.
// A right side that is itself a target (⟨A=B=5⟩) is assigned first.
ErrorCode Assign(const ExprToken* target, ExprToken* r, uint16_t lmark) {
    if (r->op == kOpAssign) {
        ErrorCode nest = ExprNestEnter();
        if (nest != 0) return nest;
        ExprApply(r, 0);
        ExprNestLeave();
        if (r->status != 0 && r->status != kErrNullExpression) return r->status;
    }
    ErrorCode st = AssignTo(target, r->flags);
    if (st != 0) return st;
    StrRef kept = AreaKeep(lmark, AreaTop());
    return StrStatus(kept);
}

// ---- Term values ------------------------------------------------------------------------

// The value of a field reference: a text field's text, a numeric field's
// text read as a number, the file's number for {FILE}.
ErrorCode FieldValueOf(uint16_t file, uint16_t field, char type, bool isText) {
    if (field == 0) return ExprPushNumber(static_cast<int32_t>(file) * VarScale());
    ExprFieldRef ref{file, field, type, 0};
    uint16_t mark = AreaMark();
    StrRef text = ExprFieldRead(&ref);
    ErrorCode st = StrStatus(text);
    if (st != 0) return st;
    if (isText) return 0;
    if (type == 0 || std::strchr(kFieldNumericTypes, type) == nullptr) {
        AreaRelease(mark);
        return kErrTypeMismatch;
    }
    int32_t n;
    st = NumberOfText(text, &n);
    AreaRelease(mark);
    return st != 0 ? st : ExprPushNumber(n);
}

ErrorCode FieldValue(const ExprToken* t) {
    return FieldValueOf(t->fieldFile, t->fieldNumber, t->fieldType, (t->flags & kTermText) != 0);
}

// A literal of digits with at most one point and no more decimals than the
// scale has, the common case, read directly: 1 and *out, else 0.
int PlainDecimal(StrRef term, int32_t* out) {
    const int precis = VarPrecis();
    int64_t v = 0;
    int decimals = -1;
    if (term.len == 0 || term.len > 18) return 0;
    for (uint16_t i = 0; i < term.len; ++i) {
        char c = term.ptr[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            if (v > INT32_MAX) return 0;
            if (decimals >= 0 && ++decimals > precis) return 0;
        } else {
            return 0;
        }
    }
    // Past the 32-bit range the general reader answers, so the scaling
    // stops there instead of overflowing.
    for (int k = decimals < 0 ? 0 : decimals; k < precis && v <= INT32_MAX; ++k) v *= 10;
    if (v > INT32_MAX) return 0;
    *out = static_cast<int32_t>(v);
    return 1;
}

}  // namespace

// A literal: a named constant ⟨.name⟩, or a number.
ErrorCode ExprLiteralNumber(StrRef term, int32_t* out) {
    if (PlainDecimal(term, out)) return 0;
    int32_t constant;
    if (VarNamedConstant(term, &constant)) {
        return Fit(static_cast<int64_t>(constant) * VarScale(), out) != 0 ? kErrExpCalc : 0;
    }
    if (term.len >= 2 && term.ptr[0] == '.' && static_cast<unsigned char>(term.ptr[1]) >= 'A') {
        term = StrSub(term, 1, kNotFound);
    }
    return NumberOfText(term, out);
}

namespace {

ErrorCode LiteralValue(StrRef term) {
    int32_t n;
    ErrorCode st = ExprLiteralNumber(term, &n);
    return st != 0 ? st : ExprPushNumber(n);
}

// A literal term, read once per scale when its text is a cached one.
ErrorCode LiteralTerm(const ExprToken* t) {
    int32_t held;
    if (ExprCacheLiteral(t, &held)) return ExprPushNumber(held);
    ErrorCode st = LiteralValue(TermName(t));
    if (st == 0) ExprCacheKeepLiteral(t, ExprNumberOf(AreaTop()));
    return st;
}

// A quoted literal: its text as a token, which for a term in one pair of
// quotes is the bytes between them (kept as such when its text is cached).
ErrorCode QuotedTerm(const ExprToken* t) {
    StrRef term = TermName(t);
    if (ExprCacheQuoted(t))
        return AreaCopy(StrMake(term.ptr + 1, static_cast<uint16_t>(term.len - 2)));
    StrRef v = StrToken(term);
    if (v.ptr != nullptr && v.len + 2 == term.len && std::memcmp(v.ptr, term.ptr + 1, v.len) == 0) {
        ExprCacheKeepQuoted(t);
    }
    return StrStatus(v);
}

// A variable term, read through its resolved slot when its text is a
// cached one (the slot is resolved again once the names have changed).
ErrorCode VariableTerm(const ExprToken* t) {
    VarSlot slot;
    const int kept = ExprCacheSlot(t, &slot);
    if (kept) {
        ErrorCode st = VarReadSlot(&slot);
        if (st != kNotFound) return st;
    }
    ErrorCode st = VarRead(TermName(t));
    if (kept && st == 0 && VarSlotStale(&slot)) {
        VarResolve(TermName(t), &slot);
        ExprCacheKeepSlot(t, &slot);
    }
    return st;
}

// An array element; names beginning with "_" go to the array provider when
// one is installed.
ErrorCode ElementValue(ExprToken* t) {
    StrRef name = TermArrayName(t);
    ArrayIndexes idx;
    ErrorCode st = EvalIndexes(t, &idx);
    if (st != 0) return st;
    ArrayProvider provider = HookAs<ArrayProvider>(kHookArrayProvider);
    if (name.ptr[0] == '_' && provider != nullptr) {
        StrRef v = provider(name, idx.count > 0 ? idx.value[0] : 0);
        if (v.ptr == nullptr) return StrStatus(v);
        return AreaCopy(v);
    }
    return ArrayRead(name, &idx);
}

// The value of a call: the dispatcher leaves one entry even when it fails.
ErrorCode CallValue(ExprToken* t) {
    uint16_t mark = AreaMark();
    ErrorCode st = BuiltinCall(t);
    if (AreaMark() != mark + 1) {
        StrRef top = AreaMark() > mark ? AreaTop() : StrEmpty();
        StrRef kept = AreaKeep(mark, top);
        if (kept.ptr == nullptr && st == 0) st = kept.len;
    }
    return st;
}

ErrorCode TermValueByClass(ExprToken* t) {
    uint16_t flags = t->flags;
    if (flags & kTermSubExpr) {
        uint16_t isText = 0;
        StrRef inner = StrMake(const_cast<char*>(t->text) + t->termStart + 1, t->argLength);
        ErrorCode st = ExprEvalPrepared(inner, &isText);
        t->flags = isText;
        return st;
    }
    if (flags & kTermArray) return ElementValue(t);
    if (flags & kTermCall) return CallValue(t);
    if (flags & kTermField) return FieldValue(t);
    if (flags & kTermVariable) return VariableTerm(t);
    if (flags == kClassQuoted) return QuotedTerm(t);
    if (flags == kClassLiteral) return LiteralTerm(t);
    return kErrSyntax;
}

}  // namespace

void ExprTermValue(ExprToken* t) {
    uint16_t mark = AreaMark();
    // Only literals, quoted texts and brackets of them give a value that
    // depends on nothing but the text (an assignment target is no literal).
    if (t->flags != kClassLiteral && t->flags != kClassQuoted &&
        t->flags != (kTermArray | kTermSubExpr)) {
        ExprCacheImpure();
    }
    if (t->status != 0 || t->op == kOpAssign) {
        ExprPushNumber(0);
        return;
    }
    if (TermIsEmpty(t)) {
        ExprPushNumber(0);
        t->status = kErrNullExpression;
        return;
    }
    // Brackets, calls and elements evaluate further text: one level each.
    const bool nests = (t->flags & (kTermArray | kTermCall)) != 0;
    ErrorCode st = nests ? ExprNestEnter() : 0;
    if (st == 0) {
        st = TermValueByClass(t);
        if (nests) ExprNestLeave();
    }
    // A numeric field keeps its marker (see expr.h); other terms keep only
    // the text bit.
    uint16_t keep = (t->flags & kTermField) && !(t->flags & kTermText) ? kTermField : 0;
    t->flags = static_cast<uint16_t>((t->flags & kTermText) | keep);
    if (AreaMark() != mark + 1) {
        AreaRelease(mark);
        ExprPushNumber(0);
    }
    t->status = st;
    if (ErrorIsNoted(st)) ErrorSetText(st, TermWritten(t), 1);
}

// The range's own minimum written with its sign, ⟨-21474836.48⟩: the
// literal alone is one past the largest number, so a sign directly before a
// literal that no tighter operator takes reads it negative. Pushes the
// minimum and answers true only for that literal.
bool SignedMinimum(const ExprToken* r, uint16_t signPrecedence) {
    if (r->flags != kClassLiteral || TermIsEmpty(r) ||
        (r->op != kOpNone && r->precedence > signPrecedence)) {
        return false;
    }
    StrRef term = TermName(r);
    char text[kNumberMaxDigits + 8];
    if (term.len + 1u > sizeof text) return false;
    text[0] = '-';
    std::memcpy(text + 1, term.ptr, term.len);
    ErrorCode st = 0;
    int32_t n =
        NumberFromText(StrMake(text, static_cast<uint16_t>(term.len + 1)), VarPrecis(), &st);
    if (st != 0 || n != INT32_MIN) return false;
    return ExprPushNumber(n) == 0;
}

void ExprApply(ExprToken* t, uint16_t minPrecedence) {
    while (!StopsEvaluation(t->status) && t->op != kOpNone && t->precedence >= minPrecedence) {
        const uint16_t op = t->op;
        const uint16_t opPrecedence = t->precedence;
        const uint16_t lflags = t->flags;
        const uint16_t lmark = static_cast<uint16_t>(AreaMark() - 1);
        const StrRef lvalue = AreaTop();
        ExprToken r = *t;
        ExprScanTerm(&r);
        uint16_t applied = op;
        if (op == kOpSub && t->status == kErrNullExpression && SignedMinimum(&r, opPrecedence)) {
            r.flags = 0;
            applied = kOpAdd;  // 0 + the negative literal
        } else {
            ExprTermValue(&r);
        }
        if (op == kOpAssign && r.status == kErrTypeWarning) r.status = kErrTypeMismatch;
        if (r.status == kErrNullExpression && ((lflags & kTermText) || r.op == kOpNone)) {
            r.status = kErrSyntax;
        }
        while (!StopsEvaluation(r.status) && (r.precedence > opPrecedence || TermIsEmpty(&r))) {
            if (r.op == kOpNone) {
                r.status = kErrSyntax;
                break;
            }
            // A sign takes what follows one level deeper; a higher
            // precedence nests at most once per precedence.
            const bool sign = TermIsEmpty(&r);
            if (sign) {
                ErrorCode nest = ExprNestEnter();
                if (nest != 0) {
                    r.status = nest;
                    break;
                }
            }
            ExprApply(&r, r.precedence);
            if (sign) ExprNestLeave();
        }
        uint16_t flags = lflags;
        ErrorCode st = 0;
        if (r.status == 0) {
            if (op == kOpAssign) {
                st = Assign(t, &r, lmark);
                flags = static_cast<uint16_t>(r.flags & kTermText);
            } else {
                st = ExprOperate(applied, lmark, lvalue, lflags, r.flags, &flags);
            }
        }
        if (st != 0 || r.status != 0) AreaRelease(static_cast<uint16_t>(lmark + 1));
        t->op = r.op;
        t->precedence = r.precedence;
        t->termStart = r.termStart;
        t->termLength = r.termLength;
        t->argLength = r.argLength;
        t->next = r.next;
        t->flags = flags;
        t->status = st != 0 ? st : r.status;
    }
}

ErrorCode ExprNextArgument(ExprToken* t) {
    uint16_t mark = AreaMark();
    ExprScanTerm(t);
    if (t->op == kOpNone && t->status == 0 && TermIsEmpty(t)) return kNotFound;
    ExprTermValue(t);
    ExprApply(t, 0);
    if (StopsEvaluation(t->status)) {
        AreaRelease(mark);
        return t->status;
    }
    if ((t->flags & kTermText) && t->status == kErrTypeWarning) {
        AreaRelease(mark);
        AreaPush(0);
    }
    return 0;
}

ErrorCode ExprEvalPrepared(StrRef prepared, uint16_t* isText) {
    uint16_t mark = AreaMark();
    ExprToken t{};
    t.text = prepared.ptr;
    t.length = prepared.len;
    uint16_t statement;
    do {
        AreaRelease(mark);
        statement = t.next;
        ExprScanTerm(&t);
        ExprTermValue(&t);
        ExprApply(&t, 0);
    } while (!StopsEvaluation(t.status) && t.next < t.length);
    ErrorCode st = t.status;
    *isText = t.flags & kTermText;
    if (*isText && st == kErrTypeWarning) {
        AreaRelease(mark);
        AreaPush(0);
        st = 0;
    }
    if (StopsEvaluation(st)) return ExprStatementFailed(st, prepared, statement, mark);
    if (ErrorIsFailure(st)) ErrorNote(1, kModExpExec, st, 0);
    return st == kErrNullExpression ? 0 : st;
}

ErrorCode ExprFieldValue(uint16_t file, uint16_t field, char type, bool text) {
    return FieldValueOf(file, field, type, text);
}

ErrorCode ExprStatementFailed(ErrorCode st, StrRef prepared, uint16_t statement, uint16_t mark) {
    ErrorNote(1, kModExpExec, st, 0);
    if (ErrorIsNoted(st)) {
        ErrorSetText(st, StrSub(prepared, static_cast<int16_t>(statement), kNotFound), 1);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode ExprEvalKind(StrRef text, uint16_t* isText) {
    uint16_t mark = AreaMark();
    *isText = 0;
    ExprPreparedText prepared = ExprCachePrepare(text);
    if (prepared.text.ptr == nullptr) {
        ErrorCode st = StrStatus(prepared.text);
        ErrorNote(1, kModExpExec, st, 0);
        return st;
    }
    if (ExprCacheValue(&prepared, isText)) {
        ExprCacheDone(&prepared);
        return 0;
    }
    int outer = ExprCacheWatchBegin();
    ErrorCode st;
    if (!ExprPlanRun(&prepared, isText, &st)) st = ExprEvalPrepared(prepared.text, isText);
    int impure = ExprCacheWatchEnd(outer);
    if (st == 0) ExprCacheKeepValue(&prepared, impure, *isText);
    ExprCacheDone(&prepared);
    if (StopsEvaluation(st)) {
        AreaRelease(mark);
        return st;
    }
    // The value is the one entry above the mark, as a plan leaves it.
    if (AreaMark() == mark + 1) return st;
    StrRef kept = AreaKeep(mark, AreaTop());
    return kept.ptr == nullptr ? kept.len : st;
}
