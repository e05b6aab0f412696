// Pieces the expression engine's source files share: evaluation of an
// already prepared text, parenthesis matching, the field-reference access
// and the reading and pushing of number values.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/area.h"
#include "core/types.h"
#include "expr/expr.h"

// The byte that marks an argument written as nothing on the argument stack.
constexpr char kArgMissingByte = 27;

// Evaluates the statements of a prepared text in place (the text must stay
// where it is until the call returns). Returns the status: 0, a status below
// 128 passed on (5, 125), 122, or an error of 128 or more; *isText gets the
// value's text flag. Leaves one value entry unless the status is 122 or 128
// or more. Errors are noted in the register with the statement appended.
ErrorCode ExprEvalPrepared(StrRef prepared, uint16_t* isText);
// ExprEvalPrepared after preparing the text (a copy on the area, released
// with the rest): the value's entry is the only one left.
ErrorCode ExprEvalKind(StrRef text, uint16_t* isText);

// Whether a byte is one of the eighteen operator characters.
bool ExprIsOperatorChar(char c);
// Position of the first operator character in text[from, to) outside quotes
// (an unclosed quote hides the rest), or 0xffff. The scanner's hot path: a
// table lookup per byte.
uint16_t ExprFindOperator(const char* text, uint16_t from, uint16_t to);

// Position of the ")" that closes the "(" at open (quote-aware, nested), or
// 0xffff when it is not closed.
uint16_t ExprMatchParen(StrRef s, uint16_t open);
// Position of the next ";" or "," from start that stands outside
// parentheses and quotes (an argument list's separator), or 0xffff.
uint16_t ExprNextSeparator(StrRef list, uint16_t start);

// Field references through the installed data-file access (expr_field.cpp).
ExprFieldRef ExprFieldParse(StrRef reference);
StrRef ExprFieldRead(const ExprFieldRef* ref);
StrRef ExprFieldStored(const ExprFieldRef* ref, uint16_t half);
ErrorCode ExprFieldWrite(const ExprFieldRef* ref, StrRef text);

// A number value: the 4-byte entry's integer; any other entry reads as 0.
inline int32_t ExprNumberOf(StrRef v) {
    int32_t n = 0;
    if (v.ptr != nullptr && v.len == 4) std::memcpy(&n, v.ptr, 4);
    return n;
}
// Pushes the number as a new 4-byte entry; 0 or 145.
inline ErrorCode ExprPushNumber(int32_t n) {
    StrRef e = AreaPush(4);
    if (e.ptr == nullptr) return e.len;
    std::memcpy(e.ptr, &n, 4);
    return 0;
}
