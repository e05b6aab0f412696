// The functions of the function list, as the dispatcher (builtins.h) calls
// them, and the helpers they share for fetching their arguments and
// leaving their one value.
//
// Every function checks its argument count first (147 outside its range),
// then fetches its arguments from the last to the first, and leaves exactly
// one value above the area mark it took on entry: a number for a function
// whose name has no "$", a text otherwise. Where a call has no value of its
// own (a KILL, a CLS, a pop) it leaves the empty value of its kind.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/builtins.h"
#include "expr/expr.h"

// The procedure runner of hook slot 1: runs entry of the procedure file.
using ProcRunFn = ErrorCode (*)(StrRef entry, StrRef file, uint16_t flags);
constexpr uint16_t kProcRunFromExpression = 0x02;

// ---- Arguments and results ---------------------------------------------------------
// Whether an argument count lies within low..high (both included).
inline bool ArgCountIn(uint16_t count, uint16_t low, uint16_t high) {
    return count >= low && count <= high;
}

// Fetches every argument, last first: a number into ints[i] (its integer),
// a text into texts[i] (a view of an area entry above the caller's mark).
// 147 when there are more than slots arguments, or an argument's kind has
// no array (null).
ErrorCode ArgsFetch(const uint16_t* kinds, uint16_t count, uint16_t slots, int16_t* ints,
                    StrRef* texts);

// An argument of either kind, fetched with ArgFetch: its kind and its value
// (the area entry it left).
struct BuiltinArg {
    uint16_t kind;  // 0 number, 1 text
    StrRef value;
};
ErrorCode ArgFetchAny(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue,
                      int expectedKind, BuiltinArg* out);
// The held number of a number argument.
int32_t ArgNumber(const BuiltinArg& a);
// The argument as a text: a text as it is, a number as its number text
// (new entry).
StrRef ArgAsText(const BuiltinArg& a);

// Leaving the one value: everything above mark is released first.
ErrorCode BuiltinNumber(uint16_t mark, int32_t held);
ErrorCode BuiltinInt(uint16_t mark, int32_t value);  // value x 10^_PRECIS
// A text result (an error text gives its code and leaves nothing).
ErrorCode BuiltinText(uint16_t mark, StrRef text);
// A status of a data-file or stream operation: below 128 it is the
// call's number, 128 and above an error.
ErrorCode BuiltinStatus(uint16_t mark, uint16_t status);

// The text of the argument list from the token's position on (view).
StrRef BuiltinRestText(const ExprToken* args);
// Number of arguments written in an argument list text (a separator at the
// end opens none); 0 for an empty text.
uint16_t BuiltinArgCount(StrRef list);
// Moves the token past its next argument without evaluating it.
void BuiltinSkipArgument(ExprToken* args);

// The move flags of a record action name (NEXT, nxt, TOP...), 255 for an
// unknown one; *isDelete is set for DEL.
uint16_t RecordActionFlags(StrRef action, int* isDelete);

// Evaluates the file as an expression file: its lines joined by ";". 164
// with the name as detail when it is missing or empty; otherwise the error
// of 128 or more the evaluation gives, or 0. Leaves nothing.
ErrorCode ExprFileRun(StrRef path, StrRef shownName);

// ---- The functions ---------------------------------------------------------------------
ErrorCode FnAccum(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnSLen(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnNParm(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnValN(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnAcum(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnChkNumber(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnChng(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnChrs(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnDate(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnFlds(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnMask(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnMids(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnParm(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnTrim(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnEnvelop(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnChkText(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnSort(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnExec(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnRead(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnWrite(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnMacro(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnEnviron(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnLists(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnTime(ExprToken* args, const uint16_t* kinds, uint16_t count);
ErrorCode FnExp(ExprToken* args, const uint16_t* kinds, uint16_t count);
