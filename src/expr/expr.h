// The expression engine: every computed value of an application (field
// defaults and checks, procedure conditions, report columns, screen
// parameters) is an expression text. Applications evaluate the same few
// hundred texts over and over, so what preparing and scanning a text
// produces is kept in a fixed cache keyed by the exact text (see the section
// on the cache below); results, errors and side effects are those of a
// fresh evaluation.
//
// An expression is a sequence of statements separated by ";" or "," (or by
// any operator text that is not an operator); its value is the value of the
// last one. A statement is term op term op ... term. Values travel on the
// StringArea: a number is a 4-byte entry holding the value x 10^_PRECIS, a
// text an entry holding its bytes; the engine knows which from the terms'
// flags.
//
// Every operation takes an area mark on entry and leaves the area as its
// comment says. Errors of 128 and above are noted in the error register
// (module ExpExec) with the failing term and statement in the detail text.
#pragma once

#include <cstdint>

#include "core/types.h"

// ---- Term classes -----------------------------------------------------------------
// The flag bits of a term. The class value is the sum of the bits that
// describe its text: 1 quoted literal, 2 integer variable, 3 text variable,
// 6 number variable, 8 numeric field reference, 9 text field reference, 0 a
// number literal or named constant. Bit 1 always marks a text.
constexpr uint16_t kTermText = 1;
constexpr uint16_t kTermVariable = 2;
constexpr uint16_t kTermNumber = 4;
constexpr uint16_t kTermField = 8;
constexpr uint16_t kTermArray = 16;    // name + "(" that is not a built-in
constexpr uint16_t kTermCall = 32;     // built-in function call
constexpr uint16_t kTermSubExpr = 64;  // "(" with no name, with kTermArray

constexpr uint16_t kClassLiteral = 0;
constexpr uint16_t kClassQuoted = 1;
constexpr uint16_t kClassInteger = 2;
constexpr uint16_t kClassTextVar = 3;
constexpr uint16_t kClassNumberVar = 6;
constexpr uint16_t kClassNumField = 8;
constexpr uint16_t kClassTextField = 9;

// The operators, numbered as in the operator list.
enum ExprOperator : uint16_t {
    kOpNone = 0,  // end of a statement or argument, or an unknown operator text
    kOpMul = 1,
    kOpDiv,
    kOpRound,     // "!"
    kOpPercent,   // "%"
    kOpDiscount,  // the byte 0xF7
    kOpAdd,
    kOpSub,
    kOpAssign,  // "="
    kOpGreater,
    kOpLess,
    kOpEqual,  // "=="
    kOpGreaterEq,
    kOpLessEq,
    kOpNotEqual,  // "<>"
    kOpBitAnd,    // "&"
    kOpBar,       // "|"
    kOpAt,        // "@"
    kOpAnd,       // "&&"
    kOpOr,        // "||"
    kOpAtAt,      // "@@"
    kOpCount = kOpAtAt
};

// The byte of the discount operator.
constexpr char kDiscountByte = static_cast<char>(0xF7);

// The scanner's record for one term and the operator after it. Positions
// are byte offsets into text, the prepared expression.
struct ExprToken {
    const char* text;     // the prepared expression text
    uint16_t length;      // its length (for an argument list: the end of the list)
    uint16_t op;          // ExprOperator after the term
    uint16_t flags;       // term class flags; after evaluation the text bit (see below)
    uint16_t termStart;   // where the term begins
    uint16_t termLength;  // length of its text (of the name for calls and elements)
    uint16_t next;        // where the next term begins
    uint16_t argLength;   // text inside the parentheses of a call or element, else 0
    uint16_t precedence;  // of the operator
    uint16_t function;    // built-in function number, 0 when none
    uint16_t status;      // 0, 123 after an empty term, or an ErrorCode
    // A field reference as resolved by the scanner (flags 8 or 9).
    uint16_t fieldFile;
    uint16_t fieldNumber;  // 0 for a whole-file reference {FILE}
    char fieldType;
};
// After a numeric field reference is evaluated its flags keep kTermField
// besides the (clear) text bit, so that an operation can read a text operand
// on its right as a number; any computed result drops it.

// ---- Field references ---------------------------------------------------------------
// Terms of the form FIELD{FILE} reach the data files through this table,
// which the data files install once the dictionary is loaded. With no table
// installed the runtime has no data files: a well-formed reference names a
// file that does not exist (161, FILEOUTBOUND).
// The halves of a file's record buffer.
constexpr uint16_t kHalfCurrent = 1;  // what screens edit and saves write
constexpr uint16_t kHalfStored = 2;   // the record as last read from disk

struct ExprFieldRef {
    uint16_t file;
    uint16_t field;  // 0 for a whole-file reference {FILE}
    char type;       // the field's type letter
    ErrorCode status;
};
struct ExprFieldAccess {
    // Resolves FIELD{FILE}; the status carries the error of a bad reference
    // (147 with the detail "Field:" and the reference, 161 for a bad file).
    ExprFieldRef (*parse)(StrRef reference);
    // New entry: the field's text in the current record image.
    StrRef (*read)(const ExprFieldRef* ref);
    // Stores the text into the field of the current record image.
    ErrorCode (*write)(const ExprFieldRef* ref, StrRef text);
    // New entry: the field's stored text in a half of the record buffer,
    // without conversion (FN$FLDS).
    StrRef (*stored)(const ExprFieldRef* ref, uint16_t half);
    // Resolves FIELD{FILE} as parse does but notes nothing: a bad reference
    // only answers its status (null: references are not resolved quietly).
    ExprFieldRef (*resolve)(StrRef reference);
    // A stamp of what a resolution depends on besides the reference and
    // _CURFIL (the dictionary's change count, whether names keep their
    // case): it differs whenever that changed (null: nothing ever does).
    uint32_t (*changes)();
};
void ExprSetFieldAccess(const ExprFieldAccess* access);  // null: no data files

// ---- Evaluation -------------------------------------------------------------------------
// Evaluates the expression. Returns 0 for a number, 1 for a text, a status
// passed on by a built-in (such as 5, or 125 for a number of the wrong
// kind), or an ErrorCode of 122 or more. The value is one new entry unless the
// result is 122 or 128 and above, which leave nothing. The empty expression
// is the number 0.
ErrorCode ExprEval(StrRef text);
// 1 for an empty text; else 1 for a non-zero number, 0 for zero or a text, or
// the error (122 or more). Leaves nothing on the area.
ErrorCode ExprTruth(StrRef text);
// The number divided by 10^_PRECIS and rounded, in 16 bits; 0 when the
// evaluation fails or gives a text. Leaves nothing.
int16_t ExprInt(StrRef text);
// New: a text result as is, a number as its number text (the empty text for
// 0); an error as an error text.
StrRef ExprText(StrRef text);
// Evaluates and discards the value; the code when it is 128 or more, else 0.
ErrorCode ExprCheck(StrRef text);
// New: the evaluated text when the expression looks textual (its first term
// followed by an operator, or its last term, is a text and that operator is
// none, "+" or "="), else a copy of the text itself. Nothing is evaluated for
// the test.
StrRef ExprTextIfText(StrRef text);

// ---- Scanning ---------------------------------------------------------------------------
// New: the prepared text (spaces removed, macros expanded) of the expression,
// after its syntax check; an error text with the check's code.
StrRef ExprPrepare(StrRef text);
// Scans the term that starts at token->next in token->text (up to
// token->length) and fills in the token. The token's status is 0, or the
// error of a bad field reference or an unclosed argument list.
void ExprScanTerm(ExprToken* token);
// The token of the first term of the prepared expression, without
// evaluation. Leaves the prepared text as one new entry (token->text points
// into it); on a preparation error returns the code and leaves nothing.
ErrorCode ExprFirstTerm(StrRef text, ExprToken* token);
// View: argument n (1-based) of an argument list text, its arguments
// separated by ";" or ",", with nesting and quotes respected; empty when
// there is no such argument.
StrRef ExprArgText(StrRef list, uint16_t n);
// View: the text of the first term from position start, with its argument
// list when it has one.
StrRef ExprTermText(StrRef text, uint16_t start);
// A token over the argument list of a call or array element token,
// positioned at its first argument.
ExprToken ExprArgsToken(const ExprToken* call);

// ---- Precedence climbing ------------------------------------------------------------
// Evaluates the term of a scanned token, pushing exactly one value.
void ExprTermValue(ExprToken* token);
// With token's term value on top, applies the operators that follow while
// their precedence is at least minPrecedence; leaves one value in place of
// the operands and the token at the operator where it stopped.
void ExprApply(ExprToken* token, uint16_t minPrecedence);
// Evaluates the argument expression at token->next up to its ";" or ","
// (one new value entry, its text flag in token->flags). Returns 0, 0xffff
// when the argument is written as nothing (then nothing is pushed), or the
// error (nothing pushed).
ErrorCode ExprNextArgument(ExprToken* token);

// ---- Nesting ------------------------------------------------------------------------------
// Evaluation recurses for every bracket, call, array element, sign and
// chained assignment, and through the built-ins that evaluate other texts
// (EXEC$ files, MACRO$, procedures run from expressions). One counter of
// those levels bounds them all, so that a deep text is an error and never a
// stack overflow; real applications stay far below the bound.
constexpr uint16_t kExprMaxNesting = 256;
// Enters one level: 0, or 129 (Loop Failure) when the bound is reached, in
// which case nothing is entered.
ErrorCode ExprNestEnter();
// Leaves a level entered with ExprNestEnter.
void ExprNestLeave();
// The nesting the evaluator would reach on the expression, without
// evaluating it: the brackets open at a point plus, in each of them, the
// signs (empty operands) and assignments of the statement so far. 0 when it
// stays within the bound, else 129 with the expression as detail. Loaders of
// texts evaluated later (procedure files) use it to refuse such a line.
ErrorCode ExprNestingCheck(StrRef text);

// ---- The cache of prepared expressions ----------------------------------------------
// A fixed table (no allocation) of texts seen before, each with its prepared
// text, the scans of its terms (classes, operators, function numbers), the
// number literals read and, for a text of literals and operators only, its
// value. Every part is kept with what it depends on (the function list and
// the locale in list 0, _PRECIS, the wildcard bit of _AUXSTAT) and is used
// only while that is unchanged. Field references are resolved anew at every
// scan; a plan keeps its resolutions while the dictionary, the case of
// names and _CURFIL stay as they were. The hot texts stay: a new text
// replaces the least used one of its set. Texts longer than the bound are evaluated as without the
// cache.
constexpr uint16_t kExprCacheTextMax = 160;
// Turns the cache on (the default) or off, emptying it; the former setting.
int ExprCacheEnable(int on);
// Bookkeeping, for tests and diagnostics: texts found, texts stored,
// evaluations answered with a kept value and evaluations run from a plan.
struct ExprCacheCounts {
    uint32_t hits;
    uint32_t stored;
    uint32_t values;
    uint32_t planned;  // evaluations run from a plan of the text
};
ExprCacheCounts ExprCacheCountsNow();

// ---- Texts for other subsystems ----------------------------------------------------
// New ⟨NAME=value⟩: the value in apostrophes when the target's first term is
// a text; an empty value of a non-text target becomes "0".
StrRef ParamAssignText(StrRef target, StrRef value);
// New combined condition: A without a leading "1&&" alone; else B without
// it alone; else ⟨(A)⟩ J ⟨(B)⟩ when both are non-empty, else the non-empty one.
StrRef CondJoin(StrRef a, StrRef b, StrRef joiner);
// New: a value written so that it can be embedded in a generated expression
// (a search condition, a key bound) whatever it holds: in apostrophes when it
// has none, in double quotes when it has apostrophes only; a value holding
// both is assigned to one of kQuotedVariables text variables (QUOTED1$ ...,
// taken in turn) and the answer is that variable's name.
constexpr uint16_t kQuotedVariables = 8;
StrRef ExprQuoteValue(StrRef value);
// New: text with every "[$]" replaced by value, where a quoted section
// holding "[$]" is rewritten as one ExprQuoteValue of its content with the
// value put in, so that ⟨KEY$()>'[$]~'⟩ stays well formed for any value; a
// "[$]" outside quotes takes the value as it is.
StrRef ExprSubstituteQuoted(StrRef text, StrRef value);
