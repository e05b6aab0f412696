// Pieces the expression engine's source files share: evaluation of an
// already prepared text, parenthesis matching, the field-reference access
// and the reading and pushing of number values.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/area.h"
#include "core/types.h"
#include "expr/expr.h"
#include "expr/variables.h"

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

// The end of an evaluation that a statement stopped with st (122 or an
// error of 128 and more): the error noted under ExpExec with the text from
// the statement's start appended to its detail, the area released to mark;
// returns st.
ErrorCode ExprStatementFailed(ErrorCode st, StrRef prepared, uint16_t statement, uint16_t mark);
// The operation of op on L (the entry above lmark) and R (the top): both
// replaced by the result, *flags its flags; or the error (147 for an
// operation texts do not have, 128 for mixed kinds, 155 past the range).
ErrorCode ExprOperate(uint16_t op, uint16_t lmark, StrRef l, uint16_t lflags, uint16_t rflags,
                      uint16_t* flags);
// The operation op on two held numbers: 0 and *out, or 155 past the range
// (147 for an operator numbers do not have).
ErrorCode ExprNumberOperation(uint16_t op, int32_t a, int32_t c, int32_t* out);
// The held value of a number literal or named constant; 155 when it does
// not read as one that fits.
ErrorCode ExprLiteralNumber(StrRef term, int32_t* out);
// The levels of nesting entered now (see ExprNestEnter).
uint16_t ExprNestDepth();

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
// Turns quiet resolution on or off, answering the former setting: while it
// is on, ExprFieldParse notes nothing, and a reference that the installed
// access cannot resolve quietly answers 161 (the plans' scans use it, so
// that a bad reference's error stays with the evaluation that meets it).
int ExprFieldQuiet(int on);
// What a resolution depends on besides the reference's text and _CURFIL:
// the installations of an access so far, and the installed one's stamp
// (its dictionary's change count and the keep-case bit of _AUXSTAT).
struct ExprFieldStamp {
    uint32_t access;
    uint32_t changes;
};
ExprFieldStamp ExprFieldChanges();
// Pushes the value of a resolved field reference (FieldValue's: a text
// field's text, a numeric field's text read as a number, the file's number
// for a whole-file reference); 0 or the error.
ErrorCode ExprFieldValue(uint16_t file, uint16_t field, char type, bool text);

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

// ---- The cache of prepared expressions (expr_cache.cpp) ----------------------------
// A prepared text for one evaluation: in the cache (entry pinned until
// ExprCacheDone) or, when the cache does not keep it, on the area as
// ExprPrepare made it. A null text carries the preparation's error.
struct ExprPreparedText {
    StrRef text;
    uint16_t entry;  // kNotFound when the text is not the cache's
};
// The prepared form of the text: the cache's when it holds it (preparing
// and storing it on a miss), else ExprPrepare's.
ExprPreparedText ExprCachePrepare(StrRef text);
// Ends the evaluation of a prepared text: unpins its entry.
void ExprCacheDone(const ExprPreparedText* p);
// The value of the whole expression when it was found to depend on nothing
// but its text and the scale (only literals and operators): pushes it and
// answers 1 with *isText set; 0 when there is none.
int ExprCacheValue(const ExprPreparedText* p, uint16_t* isText);
// After an evaluation that ended with status 0: keeps the value on top as
// the expression's value when the evaluation read nothing but literals
// (impure clear), or notes that it never can be kept.
void ExprCacheKeepValue(const ExprPreparedText* p, int impure, uint16_t isText);
// Marks the evaluation in progress as reading something besides literals
// (a variable, a field, a call, an element), so its value is not kept.
void ExprCacheImpure();
// Begins and ends the watch for such reads around one evaluation; nested
// evaluations pass what they saw on to the one around them.
int ExprCacheWatchBegin();
int ExprCacheWatchEnd(int outer);

// Fills the token from the cached scan of its term: 1 when the text is a
// cached one and the term was scanned there before, else 0.
int ExprCacheScanned(ExprToken* t);
// Keeps the scan just made of a term of a cached text.
void ExprCacheKeepScan(const ExprToken* t);
// A number literal's held value as read before at the same scale: 1 and
// *value, else 0. ExprCacheKeepLiteral keeps one just read.
int ExprCacheLiteral(const ExprToken* t, int32_t* value);
void ExprCacheKeepLiteral(const ExprToken* t, int32_t value);
// Whether a quoted literal's value was found to be the bytes between its
// enclosing quotes; ExprCacheKeepQuoted notes that it is.
int ExprCacheQuoted(const ExprToken* t);
void ExprCacheKeepQuoted(const ExprToken* t);
// The resolved slot kept with a variable term: 1 and *slot when the term's
// scan is kept (the slot may be unfilled or stale: VarSlotStale tells), 0
// when it is not. ExprCacheKeepSlot keeps one.
int ExprCacheSlot(const ExprToken* t, VarSlot* slot);
void ExprCacheKeepSlot(const ExprToken* t, const VarSlot* slot);

// ---- Plans of cached texts (expr_plan.cpp) --------------------------------------------
// A text the cache keeps, made of the terms and operators a plan covers, is
// evaluated from a plan made once from its scans: its steps in the order of
// evaluation, with literals read, quoted texts found and variables
// resolved, so that an evaluation scans nothing, looks nothing up and
// pushes one area entry per value as the scanner's evaluation does, with
// the same operations, results, errors and details.
constexpr uint16_t kPlanSteps = 32;

struct ExprPlanStep {
    uint8_t code;       // what the step does (expr_plan.cpp)
    uint8_t text;       // the value it leaves is a text
    uint16_t op;        // the operator; a call's argument count; a field's type letter
    uint16_t start;     // the term's start in the prepared text (a statement's, for its end)
    uint16_t length;    // the term as written, with its argument list
    uint16_t function;  // a call's function; a field's file
    uint16_t from;      // a call's first step of its arguments; a field's number
    int32_t number;     // a literal's held value
    VarSlot slot;       // a variable read or assigned
};

// A bracket of a plan: the steps of its expression, from first to last,
// and where it and its expression stand in the prepared text, for the
// details of a failure inside it.
constexpr uint16_t kPlanBrackets = 8;
struct ExprPlanBracket {
    uint8_t first;
    uint8_t last;
    uint16_t start;  // the bracket as written
    uint16_t length;
    uint16_t inner;  // its expression's length, from start + 1
};

struct ExprPlan {
    uint8_t state;        // unknown, none, or ready (expr_plan.cpp)
    uint8_t impure;       // reads more than literals
    uint8_t fields;       // holds field references, resolved under the two below
    int16_t currentFile;  // _CURFIL then
    ExprFieldStamp dict;  // ExprFieldChanges() then
    uint16_t count;       // steps
    uint16_t brackets;
    uint16_t depth;  // nesting levels the evaluation enters, at most
    int16_t precis;  // the scale its literals were read at
    uint32_t stamp;  // list 0's change count then
    uint32_t names;  // the variable names' change count then
    ExprPlanStep steps[kPlanSteps];
    ExprPlanBracket bracket[kPlanBrackets];
};

// The plan kept with the prepared text's cache entry, null when the text is
// not the cache's.
ExprPlan* ExprCachePlan(const ExprPreparedText* p);
// Counts an evaluation run from a plan.
void ExprCacheCountPlanned();
// Evaluates the prepared text from its plan, made first when it has none
// (or its dependencies changed): 1 with the result in *st and *isText and
// the area as ExprEvalPrepared leaves it; 0, with nothing done, when the
// text has no plan.
int ExprPlanRun(const ExprPreparedText* p, uint16_t* isText, ErrorCode* st);
