// The call mechanism of the built-in functions: the function list, the
// dispatcher every call term reaches, and the argument stack.
//
// Argument values of the calls being evaluated live on DynStrings list 35,
// one entry per argument, the last argument on top. An argument written as
// nothing (⟨F(A;;C)⟩) is the one-byte entry 27 and counts as missing. Along
// with the values, a call passes its argument kinds: one 16-bit entry per
// argument, 1 for a text, 0 for a number or a missing argument.
//
// A function reads its arguments from the last to the first, taking each off
// list 35 (ArgFetch), leaves exactly one value on the StringArea and returns
// its status; the dispatcher then cuts list 35 back to its size before the
// call.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/expr.h"

// Function numbers: 1-based positions in the function list.
enum BuiltinNumber : uint16_t {
    kFnAccum = 1,  // "_#"
    kFnFLen,
    kFnSLen,
    kFnNParm,
    kFnValN,
    kFnAcum,  // FN#ACUM
    kFnChkNumber,
    kFnFileFind,
    kFnFileRel,
    kFnFileLocate,
    kFnFileSel,
    kFnChng,
    kFnChrs,
    kFnDate,
    kFnFlds,
    kFnMask,
    kFnMids,
    kFnParm,
    kFnTrim,
    kFnEnvelop,
    kFnChkText,
    kFnSort,
    kFnExec,
    kFnRead,
    kFnWrite,
    kFnMacro,
    kFnEnviron,
    kFnLists,  // "_$"
    kFnKey,
    kFnTime,
    kFnIer,
    kFnExp,
    kFnSqlChild,  // 33
};
constexpr uint16_t kBuiltinCount = 33;
constexpr uint16_t kBuiltinExtensionFirst = 34;
constexpr uint16_t kBuiltinExtensionCount = 16;  // numbers 34 to 49
constexpr uint16_t kBuiltinMaxArgs = 16;
constexpr uint16_t kSqlChildMaxDepth = 7;

// A built-in function. args is the token over the call's argument list,
// positioned after the arguments the dispatcher evaluated (functions that
// take their arguments unevaluated scan on from there); kinds holds the kinds
// of the count evaluated arguments.
using BuiltinFn = ErrorCode (*)(ExprToken* args, const uint16_t* kinds, uint16_t count);
// An extension function, called with the kinds of its arguments only.
using BuiltinExtensionFn = ErrorCode (*)(const uint16_t* kinds, uint16_t count);

// The function's number (1 to 49) when name is in the function list (list 0
// entry 8, cached there on first use), exactly or upper-cased; 0 otherwise.
uint16_t BuiltinFind(StrRef name);
// Runs the call of a scanned call token: evaluates its arguments, calls the
// function and leaves its one value above the caller's mark (also when the
// function answers an error, so the engine can go on counting entries).
ErrorCode BuiltinCall(const ExprToken* call);
// Installs an extension function in slot 0 to 15 (numbers 34 to 49); kErrNoSuchSlot (255) for
// another slot.
ErrorCode BuiltinSetExtension(uint16_t slot, BuiltinExtensionFn fn);

// The functions over the data files (FN#FLEN, FILEFIND, FILEREL, FILELOCATE,
// FILESEL, KEY$, IER) are the data files' own: they install them here once
// the dictionary is read. Until then a call of one answers 161, as a field
// reference does with no data files. kErrNoSuchSlot for another number.
// plain: the function is plain as BuiltinPlain says.
ErrorCode BuiltinSetFunction(uint16_t number, BuiltinFn fn, bool plain = false);

// Whether the function's only effect is its value, all its arguments are
// evaluated before it runs, and it answers 0 or a status that ends the
// evaluation (122, or an error of 128 and more): what the plans of cached
// texts call directly.
bool BuiltinPlain(uint16_t number);
// Runs function number (1 to 49) on the count arguments on list 35 of the
// given kinds, args positioned after them: its status; one value or none
// left above the mark it was called at.
ErrorCode BuiltinRun(uint16_t number, const ExprToken* call, ExprToken* args, const uint16_t* kinds,
                     uint16_t count);

// BuiltinRun with the arguments given as values (count of them, the first
// first) instead of on list 35, for the plain functions; their ArgFetch
// takes them from there, the last first.
ErrorCode BuiltinRunWithArgs(uint16_t number, const ExprToken* call, ExprToken* args,
                             const uint16_t* kinds, const StrRef* values, uint16_t count);

// Evaluates up to max arguments from args->next, pushing their values on list
// 35, and returns the kinds as a new StringArea entry (2 bytes per argument);
// args is left after the last evaluated argument. An error text when an
// argument fails (the values pushed so far stay for the caller's cut).
StrRef ArgsEvaluate(ExprToken* args, uint16_t max);
// Argument n (1-based) of count: with fewer arguments, pushes the default
// and answers the expected kind; otherwise takes the top of list 35 and
// pushes it, except that a missing argument gives the default with kind 0.
// Returns the kind (0 number, 1 text) or an ErrorCode of 122 or more.
ErrorCode ArgFetch(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue,
                   int expectedKind);
// ArgFetch requiring a number: *out gets its integer (÷ 10^_PRECIS, rounded,
// 16 bits) and nothing is left on the area; 128 for a text.
ErrorCode ArgFetchInt(uint16_t n, const uint16_t* kinds, uint16_t count, int16_t defaultValue,
                      int16_t* out);
// ArgFetch requiring a text: the text as a new entry; an error text (128)
// for a number or a missing argument.
StrRef ArgFetchText(uint16_t n, const uint16_t* kinds, uint16_t count, StrRef defaultValue);
