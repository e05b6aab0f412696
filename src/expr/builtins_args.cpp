// What the built-in functions share: fetching arguments of either kind,
// leaving their one value, walking the argument texts they take
// unevaluated, the record action names and the running of expression files.
#include <climits>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/builtins_fns.h"
#include "expr/expr_internal.h"
#include "expr/numbers.h"

namespace {

// The record actions, in the order of their names, with their move flags.
constexpr char kActionNames[] =
    "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
constexpr char kActionAliases[] = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT";
constexpr uint16_t kActionUnknown = 255;
constexpr uint16_t kActionDelete = 10;
// Indexed by name position minus 1. It stops at BLS, position 13, while the name list goes on to
// 18.
const uint16_t kActionFlags[] = {
    0x0F01,          // NEW: blank record
    0x0F24,          // TOP: first
    0x0F16,          // PRV: previous, clamped
    0,               // RLD: the current position
    0x0F12,          // NXT: next, clamped
    0x0F20,          // BOT: last
    0x40,            // FND
    0x0F00,          // SVE
    0x0D00,          // INS
    0,               // DEL deletes instead of moving
    0x42,            // LST
    kActionUnknown,  // NLS
    0x46,            // BLS
};

}  // namespace

// Runs from the last argument down because ArgFetch pops list 35, whose top is the last one. On an
// early error the arguments not yet fetched stay there for the dispatcher's cut.
ErrorCode ArgsFetch(const uint16_t* kinds, uint16_t count, uint16_t slots, int16_t* ints,
                    StrRef* texts) {
    if (count > slots) return kErrSyntax;
    for (uint16_t n = count; n >= 1; --n) {
        // A missing argument also has kind 0, so it arrives as the integer 0 and needs the ints
        // array even where a text was expected.
        if (kinds[n - 1] == 0) {
            if (ints == nullptr) return kErrSyntax;
            ErrorCode st = ArgFetchInt(n, kinds, count, 0, &ints[n - 1]);
            if (st != 0) return st;
        } else {
            if (texts == nullptr) return kErrSyntax;
            StrRef t = ArgFetchText(n, kinds, count, StrEmpty());
            if (t.ptr == nullptr) return StrStatus(t);
            texts[n - 1] = t;
        }
    }
    return 0;
}

// The value is a view of the area's top entry, so it holds only until the caller releases below
// it.
ErrorCode ArgFetchAny(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue,
                      int expectedKind, BuiltinArg* out) {
    ErrorCode kind = ArgFetch(n, kinds, count, defaultValue, expectedKind);
    if (ErrorIsFailure(kind)) return kind;
    out->kind = kind;
    out->value = AreaTop();
    return 0;
}

int32_t ArgNumber(const BuiltinArg& a) {
    return ExprNumberOf(a.value);
}

StrRef ArgAsText(const BuiltinArg& a) {
    return a.kind == 1 ? a.value : NumberText(ArgNumber(a));
}

// The number is passed by value, so releasing the entry it was read from before the push loses
// nothing.
ErrorCode BuiltinNumber(uint16_t mark, int32_t held) {
    AreaRelease(mark);
    return ExprPushNumber(held);
}

ErrorCode BuiltinInt(uint16_t mark, int32_t value) {
    // A value the held numbers cannot take (a date number past 2147 at two
    // decimals) is an error, never a wrapped number.
    int64_t held = static_cast<int64_t>(value) * VarScale();
    if (held > INT32_MAX || held < INT32_MIN) {
        AreaRelease(mark);
        return kErrExpCalc;
    }
    return BuiltinNumber(mark, static_cast<int32_t>(held));
}

ErrorCode BuiltinText(uint16_t mark, StrRef text) {
    if (text.ptr == nullptr) {
        AreaRelease(mark);
        return StrStatus(text);
    }
    // The text may itself lie above mark, so it is handed to AreaKeep instead of being released
    // first.
    StrRef kept = AreaKeep(mark, text);
    return kept.ptr == nullptr ? StrStatus(kept) : 0;
}

ErrorCode BuiltinStatus(uint16_t mark, uint16_t status) {
    if (ErrorIsNoted(status)) {
        AreaRelease(mark);
        return status;
    }
    return BuiltinInt(mark, status);
}

StrRef BuiltinRestText(const ExprToken* args) {
    // An empty view keeps a non-null pointer, since a null one would read as an error text. The
    // test also keeps the 16-bit length from wrapping.
    if (args->next >= args->length) return StrMake(const_cast<char*>(args->text), 0);
    return StrMake(const_cast<char*>(args->text) + args->next,
                   static_cast<uint16_t>(args->length - args->next));
}

// An empty argument in the middle counts: "A;;C;" meets separators at 1, 2 and 4, the last ends
// the text, and the count is 3.
uint16_t BuiltinArgCount(StrRef list) {
    if (list.ptr == nullptr || list.len == 0) return 0;
    uint16_t count = 1;
    uint16_t p = 0;
    while ((p = ExprNextSeparator(list, p)) != kNotFound) {
        if (p + 1u >= list.len) break;  // a separator at the end opens nothing
        ++count;
        ++p;
    }
    return count;
}

void BuiltinSkipArgument(ExprToken* args) {
    StrRef list = StrMake(const_cast<char*>(args->text), args->length);
    uint16_t p = args->next < args->length ? ExprNextSeparator(list, args->next) : kNotFound;
    // With no separator left, next becomes length, the position at which argument loops stop.
    args->next = p == kNotFound ? args->length : static_cast<uint16_t>(p + 1);
}

// NEXT becomes NXT through the aliases, is found at position 5 and gives 0x0F12. DEL and RLD both
// give 0, so only isDelete tells them apart.
uint16_t RecordActionFlags(StrRef action, int* isDelete) {
    *isDelete = 0;
    uint16_t mark = AreaMark();
    StrRef alias = ParamValue(STR(kActionAliases), action, 0);
    StrRef name = StrCase(alias.ptr != nullptr && alias.len != 0 ? alias : action, kCaseUpper);
    uint16_t k = name.ptr != nullptr ? ListIndex(STR(kActionNames), name, ',') : 0;
    AreaRelease(mark);
    if (k == kActionDelete) *isDelete = 1;
    // Positions 14 to 18, IMP to TSL, are known names without flags and answer 255 like unknown
    // ones.
    if (k == 0 || k > sizeof(kActionFlags) / sizeof(kActionFlags[0])) return kActionUnknown;
    return kActionFlags[k - 1];
}

ErrorCode ExprFileRun(StrRef path, StrRef shownName) {
    uint16_t mark = AreaMark();
    // An empty or null path skips the load and ends in the same not-found error as an empty file.
    StrRef text = path.ptr != nullptr && path.len != 0 ? FileLoadText(path, STR(";")) : path;
    if (text.ptr == nullptr || text.len == 0) {
        AreaRelease(mark);
        return ErrorSetText(kErrFileNotFound, shownName, 0);
    }
    ErrorCode st = ExprEval(text);
    // Released only after the evaluation, which reads the loaded text; any value it left on the
    // area goes too.
    AreaRelease(mark);
    return ErrorIsNoted(st) ? st : 0;
}
