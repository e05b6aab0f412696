// The functions of the function list over values: accumulators, number
// and date conversion, sums, conditionals, dates and times, the stored
// text of fields and variables, and the string lists.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins_fns.h"
#include "expr/dates.h"
#include "expr/expr_internal.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

constexpr char kAccumArray[] = "_#(";
constexpr char kAccumNames[] = "_ACUMX$";
constexpr char kValueKinds[] = "DMYV";
const int kValueKindCodes[] = {kDateDay, kDateMonth, kDateYear, kDateNumber};
constexpr int16_t kFileTimeFlag = 0x80;
constexpr char kDateSeparators[] = "-./";
constexpr uint16_t kFirstStackList = 30;  // lists 30 to 38 are used through their top
constexpr uint16_t kDefaultList = 30;

// Pushes element index (flat, 0-based) of the accumulator array.
ErrorCode AccumElement(int32_t index) {
    ArrayIndexes idx{};
    idx.count = 1;
    idx.value[0] = NumberFromInt(index);
    return ArrayRead(STR(kAccumArray), &idx);
}

// The value of an expression as a held number: a text result read as a
// number text. *status gets the evaluation's status.
int32_t EvalNumber(StrRef text, ErrorCode* status) {
    uint16_t mark = AreaMark();
    ErrorCode st = ExprEval(text);
    int32_t n = 0;
    if (st == 0) n = AreaInt();
    if (st == 1) n = NumberFromText(AreaTop(), VarPrecis());
    AreaRelease(mark);
    *status = st;
    return n;
}

// An argument text of FN#ACUM without the parentheses that enclose it.
StrRef Unwrapped(StrRef s) {
    while (s.len >= 2 && s.ptr[0] == '(' && ExprMatchParen(s, 0) == s.len - 1) {
        s = StrMake(s.ptr + 1, static_cast<uint16_t>(s.len - 2));
    }
    return s;
}

// Evaluates the arguments after the token's position one after the other;
// the last one's value (and its kind in *isText) is the one left. Without
// any, nothing is left and *isText stays as it was.
ErrorCode EvaluateRest(ExprToken* args, uint16_t* isText, int* any) {
    uint16_t mark = AreaMark();
    *any = 0;
    while (args->next < args->length) {
        AreaRelease(mark);
        ErrorCode st = ExprNextArgument(args);
        if (st == kNotFound) {
            *any = 0;
            continue;
        }
        if (st != 0) return st;
        *any = 1;
        *isText = args->flags & kTermText;
    }
    return 0;
}

// CHK# and CHK$: only the branch taken is evaluated.
ErrorCode Conditional(ExprToken* args, const uint16_t* kinds, uint16_t count, uint16_t wantText) {
    if (count != 1) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t condition = 0;
    ErrorCode st = ArgFetchInt(1, kinds, count, 0, &condition);
    if (st != 0) return st;
    uint16_t isText = wantText;
    int any = 0;
    if (condition != 0) {
        if (args->next < args->length) {
            st = ExprNextArgument(args);
            any = st == 0;
            if (st == 0) isText = args->flags & kTermText;
            if (st == kNotFound) st = 0;
        }
    } else {
        BuiltinSkipArgument(args);
        st = EvaluateRest(args, &isText, &any);
    }
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    if (!any) {
        AreaRelease(mark);
        return wantText ? AreaCopy(StrEmpty()) : ExprPushNumber(0);
    }
    AreaKeep(mark, AreaTop());
    return isText != wantText ? kErrTypeWarning : 0;
}

// The arguments FN$DATE and TIME$ share: the value (argument 1, of either
// kind, an empty text when not given) and its format (argument 2, 0 when
// not given), fetched last first. 0 or the fetch's error.
ErrorCode FetchValueAndFormat(const uint16_t* kinds, uint16_t count, BuiltinArg* value,
                              int16_t* format) {
    ErrorCode st = ArgFetchInt(2, kinds, count, 0, format);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 1, value);
    return st;
}

}  // namespace

// _#: accumulators by number, by name (_ACUMX$), DIM and CLS.
ErrorCode FnAccum(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t from = 0;
    int16_t offset = 0;
    BuiltinArg first{0, StrEmpty()};
    ErrorCode st = ArgFetchInt(3, kinds, count, 0, &from);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &offset);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &first);
    if (st != 0) return BuiltinText(mark, StrError(st));
    int32_t index;
    if (first.kind == 0) {
        index = NumberToInt(ArgNumber(first)) + offset;
    } else if (StrCompare(first.value, STR("DIM")) == 0) {
        index = offset;
    } else if (StrCompare(first.value, STR("CLS")) == 0) {
        const VarStruct* a = ArrayFind(STR(kAccumArray));
        if (a != nullptr) {
            int32_t zero = 0;
            uint16_t last = offset == 0 ? a->count : static_cast<uint16_t>(offset);
            st = ArrayFill(STR(kAccumArray), StrMake(reinterpret_cast<char*>(&zero), 4), 0,
                           static_cast<uint16_t>(from), last);
        }
        if (st != 0) return BuiltinText(mark, StrError(st));
        return BuiltinNumber(mark, 0);
    } else {
        StrRef names = StrEmpty();
        uint16_t m = AreaMark();
        if (VarRead(STR(kAccumNames)) == 0) names = AreaTop();
        uint16_t k = ListIndex(names, first.value, ',');
        AreaRelease(m);
        if (k == 0) return BuiltinNumber(mark, 0);
        index = k - 1 + offset;
    }
    AreaRelease(mark);
    st = AccumElement(index);
    if (st != 0) AreaRelease(mark);
    return st;
}

// FN#VALN: a typed number, or a date part, moved date or date difference.
ErrorCode FnValN(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    BuiltinArg base{0, StrEmpty()};
    ErrorCode st = ArgFetchAny(3, kinds, count, StrEmpty(), 0, &base);
    StrRef kind = st == 0 ? ArgFetchText(2, kinds, count, STR("N")) : StrError(st);
    StrRef text = ArgFetchText(1, kinds, count, StrEmpty());
    if (kind.ptr == nullptr) return BuiltinText(mark, kind);
    if (text.ptr == nullptr) return BuiltinText(mark, text);
    if (StrCompare(kind, STR("N")) == 0) {
        return BuiltinNumber(mark, NumberFromText(NumberInputClean(text), VarPrecis()));
    }
    uint16_t k = kind.len == 1 ? StrFindChar(STR(kValueKinds), 0, kind.ptr[0], 1) : kNotFound;
    if (k == kNotFound) {
        AreaRelease(mark);
        return kErrSyntax;
    }
    // A number base is taken whole (a date number such as 20240101 is one),
    // not cut to 16 bits.
    int32_t n = base.kind == 1 ? DateValue(base.value, kDateNumber)
                               : IntDivRound(ArgNumber(base), VarScale());
    ErrorCode range = 0;
    int32_t part = DatePart(text, n, kValueKindCodes[k], &range);
    if (range != 0) {
        AreaRelease(mark);
        return range;
    }
    return BuiltinInt(mark, part);
}

// FN#ACUM: a counted loop (E; I; F; L) or a conditional one (E; C [; D]).
ErrorCode FnAcum(ExprToken* args, const uint16_t*, uint16_t) {
    uint16_t mark = AreaMark();
    StrRef list = BuiltinRestText(args);
    uint16_t n = BuiltinArgCount(list);
    if (!ArgCountIn(n, 2, 4)) return kErrSyntax;
    StrRef term = Unwrapped(ExprArgText(list, 1));
    int32_t sum = 0;
    ErrorCode st = 0;
    auto add = [&]() {
        int32_t v = EvalNumber(term, &st);
        if (ErrorIsFailure(st)) return false;
        if (st <= 1) sum += v;
        st = 0;
        return true;
    };
    if (n == 4) {
        StrRef counter = Unwrapped(ExprArgText(list, 2));
        int16_t limit = ExprInt(Unwrapped(ExprArgText(list, 4)));
        if (VarKindOf(counter) != kKindInteger) {
            AreaRelease(mark);
            return ErrorSetText(kErrSyntax, counter, 0);
        }
        StrRef init = StrConcat(StrConcat(counter, STR("=")), Unwrapped(ExprArgText(list, 3)));
        st = ExprCheck(init);
        while (st == 0 && limit >= ExprInt(counter) && add()) {
            int16_t i = ExprInt(counter);
            st = VarAssignNumber(counter, i + 1);
            // The counter holds 16 bits: past the largest value it would
            // wrap below any limit, so the pass at that value is the last.
            if (i == INT16_MAX) break;
        }
    } else {
        StrRef condition = Unwrapped(ExprArgText(list, 2));
        StrRef again = n == 3 ? Unwrapped(ExprArgText(list, 3)) : condition;
        st = ExprTruth(condition);
        if (st == 1) {
            do {
                if (!add()) break;
                st = ExprTruth(again);
            } while (st == 1);
        }
        if (!ErrorIsFailure(st)) st = 0;
    }
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    return BuiltinNumber(mark, sum);
}

ErrorCode FnChkNumber(ExprToken* args, const uint16_t* kinds, uint16_t count) {
    return Conditional(args, kinds, count, 0);
}

ErrorCode FnChkText(ExprToken* args, const uint16_t* kinds, uint16_t count) {
    return Conditional(args, kinds, count, 1);
}

// FN$DATE: a date (a number, a typed date or a file's last write)
// formatted.
ErrorCode FnDate(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 2) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t format = 0;
    BuiltinArg date{1, StrEmpty()};
    ErrorCode st = FetchValueAndFormat(kinds, count, &date, &format);
    if (st != 0) return BuiltinText(mark, StrError(st));
    StrRef text = ArgAsText(date);
    if (format & kFileTimeFlag) {
        int32_t written = FileTime(PathExpand(text), kFileTimeWrite, kFileTimeDate);
        text = written != 0 ? DateText(written) : StrEmpty();
    } else if (date.kind == 1 && StrFindAny(text, 0, STR(kDateSeparators), 1) != kNotFound) {
        // A written date that names no day (⟨2/29/2023⟩) is refused, not
        // taken for today.
        StrRef parsed = DateParse(text);
        if (parsed.ptr != nullptr && parsed.len == 0) {
            ErrorSetText(kErrBadInputData, text, 0);
            AreaRelease(mark);
            return kErrBadInputData;
        }
        text = parsed;
    }
    return BuiltinText(mark, DateFormat(text, format & ~kFileTimeFlag));
}

// TIME$: a time of day (now, a time text or a file's last write) formatted.
ErrorCode FnTime(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 2) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t format = 0;
    BuiltinArg time{1, StrEmpty()};
    ErrorCode st = FetchValueAndFormat(kinds, count, &time, &format);
    if (st != 0) return BuiltinText(mark, StrError(st));
    // A missing argument arrives as the empty default of kind 0; a written
    // number is a 4-byte value.
    if (time.kind == 0 && time.value.len != 0) {
        AreaRelease(mark);
        return kErrTypeMismatch;
    }
    int32_t millis;
    if ((format & kFileTimeFlag) && time.value.len != 0) {
        millis = FileTime(PathExpand(time.value), kFileTimeWrite, kFileTimeMillis);
    } else {
        millis = TimeParse(time.value);
    }
    return BuiltinText(mark, TimeFormat(millis, format & ~kFileTimeFlag));
}

// FN$FLDS: the stored text of a field, element, variable or screen field,
// without conversion.
ErrorCode FnFlds(ExprToken* args, const uint16_t*, uint16_t) {
    uint16_t mark = AreaMark();
    StrRef list = BuiltinRestText(args);
    uint16_t n = BuiltinArgCount(list);
    if (!ArgCountIn(n, 1, 2)) return kErrSyntax;
    StrRef ref = ExprArgText(list, 1);
    StrRef halfText = ExprArgText(list, 2);
    int16_t half = halfText.len != 0 ? ExprInt(halfText) : kHalfCurrent;
    uint16_t open = StrFindChar(ref, 0, '(', 1);
    if (StrFindChar(ref, 0, '{', 1) != kNotFound) {
        ExprFieldRef f = ExprFieldParse(ref);
        if (f.status != 0) return BuiltinText(mark, StrError(f.status));
        return BuiltinText(mark, ExprFieldStored(&f, static_cast<uint16_t>(half)));
    }
    if (open != kNotFound && ref.len > open + 1u && ref.ptr[ref.len - 1] == ')') {
        ArrayIndexes idx{};
        StrRef name = StrMake(ref.ptr, static_cast<uint16_t>(open + 1));
        StrRef inner = StrMake(ref.ptr + open + 1, static_cast<uint16_t>(ref.len - open - 2));
        ErrorCode st = ArrayIndexesFromText(inner, &idx);
        if (st == 0) st = ArrayRead(name, &idx);
        if (st != 0) {
            AreaRelease(mark);
            return st;
        }
        return BuiltinText(mark, AreaTop());
    }
    if (VarFind(ref).index != kNotFound) {
        ErrorCode st = VarRead(ref);
        if (st != 0) {
            AreaRelease(mark);
            return st;
        }
        return BuiltinText(mark, AreaTop());
    }
    FieldVarProvider provider = HookAs<FieldVarProvider>(kHookFieldVariables);
    StrRef value = provider != nullptr ? provider(ref, half) : StrError(kErrSyntax);
    if (value.ptr == nullptr || value.len == 0) {
        AreaRelease(mark);
        return ErrorSetText(kErrSyntax, ref, 0);
    }
    return BuiltinText(mark, StrCopy(value));
}

// _$: the string lists, by entry (lists 0 to 29) or through their top
// (lists 30 to 38).
ErrorCode FnLists(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 3) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef value = ArgFetchText(3, kinds, count, StrEmpty());
    int16_t entry = 0;
    int16_t list = kDefaultList;
    ErrorCode st = value.ptr == nullptr ? StrStatus(value) : 0;
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &entry);
    if (st == 0) st = ArgFetchInt(1, kinds, count, kDefaultList, &list);
    if (st == 0 && (list < 0 || list >= static_cast<int16_t>(kDynLists))) st = kErrStrOutBound;
    if (st == 0 && entry < 0 && list < static_cast<int16_t>(kFirstStackList)) st = kErrSyntax;
    if (st != 0) return BuiltinText(mark, StrError(st));
    uint16_t l = static_cast<uint16_t>(list);
    bool stack = l >= kFirstStackList;
    if (count == 3) {
        st = stack ? DynPush(l, value)
                   : DynSet(l, static_cast<uint16_t>(entry < 0 ? 0 : entry), value);
        if (st != 0) return BuiltinText(mark, StrError(st));
    }
    if (entry >= 0) {
        return BuiltinText(mark,
                           StrCopy(stack ? DynTop(l) : DynGet(l, static_cast<uint16_t>(entry))));
    }
    for (int16_t i = 0; i < -entry && DynCount(l) != 0; ++i) DynPop(l);
    return BuiltinText(mark, StrCopy(StrEmpty()));
}
