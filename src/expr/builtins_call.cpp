// The call mechanism of the built-in functions: the function list and its
// lookup, the dispatcher, the evaluation of arguments onto the argument
// stack and their fetching by the functions.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins.h"
#include "expr/builtins_fns.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/numbers.h"
#include "expr/variables.h"

namespace {

// The function list as it is kept in list 0 entry 8: NUL-separated names.
constexpr char kFunctionList[] =
    "_#\0FN#FLEN\0FN#SLEN\0FN#PARM\0FN#VALN\0FN#ACUM\0CHK#\0FILEFIND\0FILEREL\0FILELOCATE\0"
    "FILESEL\0FN$CHNG\0FN$CHRS\0FN$DATE\0FN$FLDS\0FN$MASK\0FN$MIDS\0FN$PARM\0FN$TRIM\0ENVELOP$\0"
    "CHK$\0SORT$\0EXEC$\0READ$\0WRITE\0MACRO$\0ENVRON$\0_$\0KEY$\0TIME$\0IER\0EXP$\0SQLCHILD";

ErrorCode SqlChild(ExprToken*, const uint16_t*, uint16_t) {
    return ExprPushNumber(0);
}

// The place of a function over the data files until they install it: the
// runtime has no data files, as for a field reference.
ErrorCode NoDataFiles(ExprToken*, const uint16_t*, uint16_t) {
    return kErrFileOutBound;
}

// One function of the list: its implementation and how many of its
// arguments the dispatcher evaluates before calling it. A null function is
// one this build does not provide yet: the call answers 148 with its name.
struct BuiltinDef {
    BuiltinFn fn;
    uint16_t evaluatedArgs;
    bool plain = false;  // see BuiltinPlain
};
const BuiltinDef kBuiltins[kBuiltinCount + 1] = {
    {nullptr, 0},                        // no function 0
    {FnAccum, kBuiltinMaxArgs},          // _#
    {NoDataFiles, kBuiltinMaxArgs},      // FN#FLEN
    {FnSLen, kBuiltinMaxArgs, true},     // FN#SLEN
    {FnNParm, kBuiltinMaxArgs},          // FN#PARM
    {FnValN, kBuiltinMaxArgs},           // FN#VALN
    {FnAcum, 0},                         // FN#ACUM reads its own argument texts
    {FnChkNumber, 1},                    // CHK# evaluates only its condition first
    {NoDataFiles, kBuiltinMaxArgs},      // FILEFIND
    {NoDataFiles, 4},                    // FILEREL: the rest is its update expression
    {NoDataFiles, kBuiltinMaxArgs},      // FILELOCATE
    {NoDataFiles, kBuiltinMaxArgs},      // FILESEL
    {FnChng, kBuiltinMaxArgs},           // FN$CHNG
    {FnChrs, kBuiltinMaxArgs, true},     // FN$CHRS
    {FnDate, kBuiltinMaxArgs},           // FN$DATE
    {FnFlds, 0},                         // FN$FLDS reads its own argument texts
    {FnMask, kBuiltinMaxArgs},           // FN$MASK
    {FnMids, kBuiltinMaxArgs, true},     // FN$MIDS
    {FnParm, kBuiltinMaxArgs},           // FN$PARM
    {FnTrim, kBuiltinMaxArgs, true},     // FN$TRIM
    {FnEnvelop, kBuiltinMaxArgs, true},  // ENVELOP$
    {FnChkText, 1},                      // CHK$
    {FnSort, kBuiltinMaxArgs},           // SORT$
    {FnExec, kBuiltinMaxArgs},           // EXEC$
    {FnRead, kBuiltinMaxArgs},           // READ$
    {FnWrite, kBuiltinMaxArgs},          // WRITE
    {FnMacro, kBuiltinMaxArgs},          // MACRO$
    {FnEnviron, kBuiltinMaxArgs},        // ENVRON$
    {FnLists, kBuiltinMaxArgs},          // _$
    {NoDataFiles, kBuiltinMaxArgs},      // KEY$
    {FnTime, kBuiltinMaxArgs},           // TIME$
    {NoDataFiles, kBuiltinMaxArgs},      // IER
    {FnExp, 1},                          // EXP$ takes its further terms as written
    {SqlChild, kBuiltinMaxArgs},         // SQLCHILD
};
static_assert(ListCountOf(kFunctionList, '\0') == kBuiltinCount);

BuiltinExtensionFn gExtensions[kBuiltinExtensionCount];
// The functions installed in the places of NoDataFiles, and which of them
// are plain (see BuiltinPlain).
BuiltinFn gInstalled[kBuiltinCount + 1];
bool gInstalledPlain[kBuiltinCount + 1];

// The built-in names hashed at compile time: slot h & (kNameSlots - 1) of a
// name with hash h (or a later slot, by linear probing) holds its function
// number; 0 ends the probe.
constexpr uint16_t kNameSlots = 64;  // a power of two, above kBuiltinCount
constexpr uint16_t kFunctionListLength = sizeof kFunctionList - 1;

struct NameTable {
    uint8_t number[kNameSlots];
    uint16_t offset[kBuiltinCount + 1];  // each name's start in kFunctionList
    uint16_t length[kBuiltinCount + 1];
};

constexpr NameTable MakeNameTable() {
    NameTable t{};
    uint16_t start = 0;
    uint16_t n = 1;
    for (uint16_t i = 0; i <= kFunctionListLength; i++) {
        if (i < kFunctionListLength && kFunctionList[i] != '\0') continue;
        t.offset[n] = start;
        t.length[n] = static_cast<uint16_t>(i - start);
        uint32_t h = VarNameHash(kFunctionList + start, t.length[n]) & (kNameSlots - 1);
        while (t.number[h] != 0) h = (h + 1) & (kNameSlots - 1);
        t.number[h] = static_cast<uint8_t>(n);
        start = static_cast<uint16_t>(i + 1);
        n++;
    }
    return t;
}

constexpr NameTable kNameTable = MakeNameTable();

// The number of a built-in name, or 0.
uint16_t BuiltinNumber(StrRef name) {
    uint32_t h = VarNameHash(name.ptr, name.len) & (kNameSlots - 1);
    for (uint8_t n; (n = kNameTable.number[h]) != 0; h = (h + 1) & (kNameSlots - 1)) {
        if (kNameTable.length[n] == name.len &&
            std::memcmp(kFunctionList + kNameTable.offset[n], name.ptr, name.len) == 0) {
            return n;
        }
    }
    return 0;
}

// The list's view, cached in list 0 entry 8 on first use.
StrRef FunctionList() {
    StrRef list = DynGet(kListGlobals, kGlobFunctions);
    if (list.ptr != nullptr && list.len != 0) return list;
    DynSet(kListGlobals, kGlobFunctions, STR(kFunctionList));
    return DynGet(kListGlobals, kGlobFunctions);
}

// SQLCHILD runs its arguments one level deeper; the level and the two
// counters it resets come back when the call has run.
struct SqlChildState {
    int16_t depth;
    int16_t row;
    int16_t ier;
};

}  // namespace

namespace {

// The 1-based item number of name in the function list, or 0. While the
// list still begins with the built-in names (extensions are appended after
// them) those are found through the fixed table, and only the rest of the
// list is searched.
uint16_t FunctionFind(StrRef list, StrRef name) {
    if (name.ptr == nullptr || name.len == 0 || list.len < kFunctionListLength ||
        (list.len > kFunctionListLength && list.ptr[kFunctionListLength] != '\0') ||
        std::memcmp(list.ptr, kFunctionList, kFunctionListLength) != 0) {
        return ListIndex(list, name, '\0');
    }
    uint16_t n = BuiltinNumber(name);
    if (n != 0 || list.len <= kFunctionListLength + 1) return n;
    StrRef rest = StrMake(list.ptr + kFunctionListLength + 1,
                          static_cast<uint16_t>(list.len - kFunctionListLength - 1));
    n = ListIndex(rest, name, '\0');
    return n == 0 ? 0 : static_cast<uint16_t>(kBuiltinCount + n);
}

}  // namespace

uint16_t BuiltinFind(StrRef name) {
    uint16_t n = FunctionFind(FunctionList(), name);
    if (n == 0) {
        uint16_t mark = AreaMark();
        StrRef upper = StrCase(name, kCaseUpper);
        n = FunctionFind(FunctionList(), upper);
        AreaRelease(mark);
    }
    return n <= kBuiltinExtensionFirst + kBuiltinExtensionCount - 1 ? n : 0;
}

ErrorCode BuiltinSetExtension(uint16_t slot, BuiltinExtensionFn fn) {
    if (slot >= kBuiltinExtensionCount) return kErrNoSuchSlot;
    gExtensions[slot] = fn;
    return 0;
}

ErrorCode BuiltinSetFunction(uint16_t number, BuiltinFn fn, bool plain) {
    if (number == 0 || number > kBuiltinCount || kBuiltins[number].fn != NoDataFiles) {
        return kErrNoSuchSlot;
    }
    gInstalled[number] = fn;
    gInstalledPlain[number] = fn != nullptr && plain;
    return 0;
}

namespace {

// Evaluates up to max arguments from args->next onto list 35, their kinds
// into kinds (room for kBuiltinMaxArgs) and their number into *count;
// leaves nothing on the area. 0, or the error of an argument (the values
// pushed so far stay for the caller's cut).
ErrorCode EvaluateArgs(ExprToken* args, uint16_t max, uint16_t* kinds, uint16_t* count) {
    uint16_t mark = AreaMark();
    *count = 0;
    if (max > kBuiltinMaxArgs) max = kBuiltinMaxArgs;
    const char missing[1] = {kArgMissingByte};
    while (args->next < args->length && *count < max) {
        ErrorCode st = ExprNextArgument(args);
        if (st == kNotFound) {
            st = DynPush(kListArgs, StrMake(const_cast<char*>(missing), 1));
            kinds[*count] = 0;
        } else if (st == 0) {
            kinds[*count] = args->flags & kTermText;
            st = DynPush(kListArgs, AreaTop());
        }
        AreaRelease(mark);
        if (st != 0) return st;
        ++*count;
    }
    return 0;
}

}  // namespace

StrRef ArgsEvaluate(ExprToken* args, uint16_t max) {
    uint16_t kinds[kBuiltinMaxArgs];
    uint16_t count = 0;
    ErrorCode st = EvaluateArgs(args, max, kinds, &count);
    if (st != 0) return StrError(st);
    StrRef out = AreaPush(static_cast<uint16_t>(count * sizeof(uint16_t)));
    if (out.ptr != nullptr && count != 0) std::memcpy(out.ptr, kinds, count * sizeof(uint16_t));
    return out;
}

namespace {

// The arguments of a call a plan makes: entries of the area below the
// function's own, taken from the last on as list 35's would be. values is
// null while the arguments are on list 35.
struct AreaArgs {
    const StrRef* values;
    uint16_t left;
};
AreaArgs gAreaArgs;

}  // namespace

bool BuiltinPlain(uint16_t number) {
    if (number < 1 || number > kBuiltinCount) return false;
    return gInstalled[number] != nullptr ? gInstalledPlain[number] : kBuiltins[number].plain;
}

ErrorCode BuiltinRun(uint16_t number, const ExprToken* call, ExprToken* args, const uint16_t* kinds,
                     uint16_t count) {
    if (number >= kBuiltinExtensionFirst) {
        BuiltinExtensionFn ext = gExtensions[number - kBuiltinExtensionFirst];
        return ext != nullptr ? ext(kinds, count) : kErrSyntax;
    }
    if (number >= 1 && gInstalled[number] != nullptr) return gInstalled[number](args, kinds, count);
    if (number >= 1 && kBuiltins[number].fn != nullptr) {
        return kBuiltins[number].fn(args, kinds, count);
    }
    return ErrorSetText(kErrFeatureRemoved,
                        StrMake(const_cast<char*>(call->text) + call->termStart, call->termLength),
                        1);
}

ErrorCode BuiltinRunWithArgs(uint16_t number, const ExprToken* call, ExprToken* args,
                             const uint16_t* kinds, const StrRef* values, uint16_t count) {
    AreaArgs saved = gAreaArgs;
    gAreaArgs = AreaArgs{values, count};
    ErrorCode st = BuiltinRun(number, call, args, kinds, count);
    gAreaArgs = saved;
    return st;
}

namespace {

// The call itself, its arguments evaluated onto list 35.
ErrorCode CallWithListArgs(const ExprToken* call) {
    uint16_t mark = AreaMark();
    uint16_t stackSize = DynCount(kListArgs);
    uint16_t number = call->function;
    SqlChildState saved{};
    if (number == kFnSqlChild) {
        saved = SqlChildState{VarSys(kSysSqlStk), VarSys(kSysCurRow), VarSys(kSysIer)};
        if (saved.depth + 1 > kSqlChildMaxDepth) {
            ExprPushNumber(0);
            return kErrStrOutBound;
        }
        VarSysSet(kSysCurRow, 0);
        VarSysSet(kSysSqlStk, static_cast<int16_t>(saved.depth + 1));
    }
    uint16_t max = number <= kBuiltinCount ? kBuiltins[number].evaluatedArgs : kBuiltinMaxArgs;
    ExprToken args = ExprArgsToken(call);
    uint16_t k[kBuiltinMaxArgs];
    uint16_t count = 0;
    ErrorCode st = EvaluateArgs(&args, max, k, &count);
    if (st == 0) {
        st = BuiltinRun(number, call, &args, k, count);
        if (number == kFnSqlChild && !ErrorIsNoted(st)) {
            VarSysSet(kSysSqlStk, saved.depth);
            VarSysSet(kSysCurRow, saved.row);
            VarSysSet(kSysIer, saved.ier);
        }
    }
    // One value stays above the caller's mark: the function's last; a
    // function that pushed none leaves the number 0.
    uint16_t top = AreaMark();
    if (top <= mark) {
        AreaRelease(mark);
        ExprPushNumber(0);
    } else if (top > mark + 1 && AreaKeep(mark, AreaTop()).ptr == nullptr && st == 0) {
        st = kErrOutOfMemory;
    }
    ErrorCode cut = DynTruncate(kListArgs, stackSize);
    return st != 0 ? st : cut;
}

}  // namespace

ErrorCode BuiltinCall(const ExprToken* call) {
    // Its arguments are on list 35, whatever call is running it.
    AreaArgs saved = gAreaArgs;
    gAreaArgs = AreaArgs{};
    ErrorCode st = CallWithListArgs(call);
    gAreaArgs = saved;
    return st;
}

ErrorCode ArgFetch(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue,
                   int expectedKind) {
    if (n > count || n == 0) {
        ErrorCode st = AreaCopy(defaultValue);
        return st != 0 ? st : static_cast<ErrorCode>(expectedKind);
    }
    StrRef value;
    if (gAreaArgs.values != nullptr) {
        StrRef from = gAreaArgs.left > 0 ? gAreaArgs.values[--gAreaArgs.left] : StrEmpty();
        ErrorCode st = AreaCopy(from);
        if (st != 0) return st;
        value = AreaTop();
    } else {
        value = DynPopValue(kListArgs);
        if (value.ptr == nullptr) return StrStatus(value);
    }
    if (kinds[n - 1] == 0 && value.len == 1 && value.ptr[0] == kArgMissingByte) {
        AreaRelease(static_cast<uint16_t>(AreaMark() - 1));
        ErrorCode st = AreaCopy(defaultValue);
        return st != 0 ? st : 0;
    }
    return kinds[n - 1];
}

ErrorCode ArgFetchInt(uint16_t n, const uint16_t* kinds, uint16_t count, int16_t defaultValue,
                      int16_t* out) {
    int32_t held = NumberFromInt(defaultValue);
    // An argument not given is its default, as read back from the area.
    if (n > count || n == 0) {
        *out = NumberToInt(held);
        return 0;
    }
    uint16_t mark = AreaMark();
    ErrorCode kind = ArgFetch(n, kinds, count, StrMake(reinterpret_cast<char*>(&held), 4), 0);
    if (ErrorIsFailure(kind)) return kind;
    if (kind != 0) {
        AreaRelease(mark);
        return kErrTypeMismatch;
    }
    *out = NumberToInt(ExprNumberOf(AreaTop()));
    AreaRelease(mark);
    return 0;
}

StrRef ArgFetchText(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue) {
    uint16_t mark = AreaMark();
    ErrorCode kind = ArgFetch(n, kinds, count, defaultValue, 1);
    if (ErrorIsFailure(kind)) return StrError(kind);
    if (kind != 1) {
        AreaRelease(mark);
        return StrError(kErrTypeMismatch);
    }
    return AreaTop();
}
