// The variable store of the expression language.
//
// A variable's kind follows from its name alone: the first of "@", "(", "$",
// "#" found anywhere in the name decides (invalid, array, text, number), and
// a name with none of them is a 16-bit integer. Variables are never declared:
// the first assignment creates a scalar, the first read of an element creates
// an array.
//
// Names live in DynStrings list 12 (entry 0 integers, 1 numbers, 2 texts,
// 3 arrays, each one comma-separated text in creation order; a name's 0-based
// position there is its index). Integer and number values live in record
// tables (expr/tables.h), text values in list 13, arrays in a table of
// VarStruct records whose elements are in a block of their own.
//
// Values travel on the StringArea: a number is an entry of exactly 4 bytes
// holding the value x 10^_PRECIS, a text an entry holding its bytes; which
// one an entry is, is known from the context, never from the entry.
//
// Names that begin with "_" are first offered to the field-variable provider
// (hook slot 0, expr/hooks.h); only its answer 163 sends them to the store.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/tables.h"

// Kind codes of names (also used by the expression engine and built-ins).
constexpr int16_t kKindInvalid = 0;
constexpr int16_t kKindInteger = 2;
constexpr int16_t kKindText = 3;
constexpr int16_t kKindNumber = 6;
constexpr int16_t kKindArray = 16;

// Name lists (entries of DynStrings list 12).
constexpr int16_t kVarListIntegers = 0;
constexpr int16_t kVarListNumbers = 1;
constexpr int16_t kVarListTexts = 2;
constexpr int16_t kVarListArrays = 3;

// The result of looking a name up.
struct VarLookup {
    int16_t kind;    // kind code of the name
    int16_t list;    // 0 integer, 1 number, 2 text, 3 array (invalid names: 0)
    uint16_t index;  // 0-based index in that list; 0xffff when absent
};

// One array descriptor.
struct VarStruct {
    int16_t kind;         // element kind: 2, 3 or 6
    uint16_t width;       // bytes per element
    uint16_t dimensions;  // 1 to 4
    uint16_t count;       // number of elements, the product of the extents
    uint16_t extents[4];  // per dimension, highest index + 1
    uint8_t* data;        // count x width bytes, owner kOwnerVarStruct; null
                          // when creation failed after the name was listed
};

// Evaluated index values of an array reference, as the expression engine
// produces them: numbers as held (x 10^_PRECIS). An index that evaluated to a
// text has its bit set in textMask and makes the reference fail with 128.
struct ArrayIndexes {
    uint16_t count;     // indexes given; at most 4 are used
    uint16_t textMask;  // bit k: index k was a text
    int32_t value[4];
};

// What VarMark records and VarRelease goes back to.
struct VarMarkRecord {
    uint16_t nameLength[4];  // length of each name-list text
    uint16_t nameCount[4];   // number of names in each
    uint16_t integers;       // integer records
    uint16_t numbers;        // number records
    uint16_t texts;          // list 13 entries
    uint16_t arrays;         // array records
};

// System variables: their index in the integer list (they are created first,
// in this order, so index and position agree) and the three texts after them.
enum SysVar : uint16_t {
    kSysAuxStat = 0,
    kSysRelRes,
    kSysCurFil,
    kSysCurEdFld,
    kSysDevHig,
    kSysDevWid,
    kSysDevLin,
    kSysDevPos,
    kSysDevPag,
    kSysCurRow,
    kSysStat,
    kSysLastKey,
    kSysSgn,
    kSysUpStat,
    kSysIer,
    kSysSysCompat,
    kSysSqlStk,
    kSysCount,
    kSysHCount,
    kSysAdmStat,
    kSysCompat,
    kSysScrStat,
    kSysLMax,
    kSysLNum,
    kSysLLst,
    kSysHNum,
    kSysSafe,
    kSysLb,
    kSysAux,
    kSysKeyMap,
    kSysTrace,
    kSysPrecis,
    kSysBYear,
    kSysBKYear,
    kSysDx,
    kSysInHnd,
    kSysOutHnd,
    kSysDate,
    kSysDocSt,
    kSysWMaxRow,
    kSysUser01,
    kSysUser02,
    kSysUser03,
    kSysIntegers  // number of integer system variables
};
enum SysText : uint16_t { kSysAcum = 0, kSysAcumX, kSysLText };

// ---- Kinds and lookup -------------------------------------------------------
int16_t VarKindOf(StrRef name);  // kind code; 0 for an empty name
// Finds the name in its kind's list, comparing bytes exactly. Names found or
// created are remembered in a small cache, so a repeated lookup does not walk
// the list; every change of the name lists goes through this file, which
// keeps the cache true to them.
VarLookup VarFind(StrRef name);

// The hash the name caches use (FNV-1a over the bytes); constexpr so fixed
// name tables can be hashed at compile time.
constexpr uint32_t VarNameHash(const char* p, uint16_t n) {
    uint32_t h = 2166136261u;
    for (uint16_t i = 0; i < n; i++) {
        h ^= static_cast<uint8_t>(p[i]);
        h *= 16777619u;
    }
    return h;
}

// ---- Scalars --------------------------------------------------------------------
// Pushes the variable's value as one new entry: unknown scalars read as 0 or
// the empty text and are not created; arrays and invalid names give 147.
ErrorCode VarRead(StrRef name);
// Stores value (an entry above the caller's mark, 4 bytes for integers and
// numbers), creating the variable when needed; value stays as that entry.
// 157 when the name cannot be listed, 147 for arrays and invalid names.
ErrorCode VarAssign(StrRef name, StrRef value);
// Assigns the number whose value is n (pushed as n x 10^_PRECIS).
ErrorCode VarAssignNumber(StrRef name, int32_t n);
// Assigns a text typed into a screen field: unless isValue is set, the text
// is cleaned as numeric input and converted to a number first. A plain name
// goes to VarAssign, an element ⟨NAME(i;j)⟩ to ArrayWrite; other names: 128.
ErrorCode VarAssignInput(StrRef name, StrRef input, int isValue);
// Pushes text converted to a value of the kind; 147 for other kinds.
ErrorCode VarFromText(int16_t kind, StrRef text);

// ---- Resolved scalars ---------------------------------------------------------
// Where an existing scalar's value lives, for callers that read or assign
// the same names over and over (the expression engine's cache). A slot
// holds while the name lists are unchanged (their DynChanges count), since
// creating or forgetting names is what moves values.
struct VarSlot {
    int16_t kind;    // kKindInteger, kKindNumber or kKindText
    uint16_t index;  // in the kind's values
    uint32_t names;  // DynChanges of the name lists when it was resolved
};
// Fills *slot for the name: an existing scalar whose reads and writes go
// straight to the store gets its place (and 1 is returned); other names
// (those beginning with "_", which the field-variable provider sees first,
// escapes, arrays, unknown names) get kind 0 (and 0 is returned).
int VarResolve(StrRef name, VarSlot* slot);
// Whether the names changed since the slot was filled (a slot never filled,
// names 0, is stale too).
int VarSlotStale(const VarSlot* slot);
// VarRead and VarAssign of the slot's variable; 0xffff, with nothing done,
// when the slot no longer holds or has no place.
ErrorCode VarReadSlot(const VarSlot* slot);
ErrorCode VarAssignSlot(const VarSlot* slot, StrRef value);

// ---- Arrays (names with their "(") -------------------------------------------
// Creates an array with the given highest indexes (count of them, 1 to 4).
ErrorCode ArrayCreate(StrRef name, const int32_t* highest, uint16_t count);
// Pushes the element; an array that does not exist is first created with
// these indexes as its highest ones.
ErrorCode ArrayRead(StrRef name, const ArrayIndexes* indexes);
// Stores the value (valueIsText tells its kind) into the element.
ErrorCode ArrayWrite(StrRef name, const ArrayIndexes* indexes, StrRef value, int valueIsText);
// Stores the value into the elements from flat position first up to (not
// including) last, stopping at the element count; 168 when there is no array.
ErrorCode ArrayFill(StrRef name, StrRef value, int valueIsText, uint16_t first, uint16_t last);
// Number elements: sets element index (flat) to n, or adds n when add is set;
// 149 when the array does not exist.
ErrorCode ArrayAddNumber(StrRef name, uint16_t index, int32_t n, int add);
// Descriptor of an existing array, or null.
const VarStruct* ArrayFind(StrRef name);

// Turns an index list text ⟨i;j⟩ into index values. The expression engine
// installs its evaluator (a list of argument expressions); until then number
// literals and variable names are read.
using ArrayIndexEvaluator = ErrorCode (*)(StrRef indexList, ArrayIndexes* out);
void ArraySetIndexEvaluator(ArrayIndexEvaluator fn);  // null restores the default
ErrorCode ArrayIndexesFromText(StrRef indexList, ArrayIndexes* out);

// ---- Screen codes, constants, escapes --------------------------------------------
// Reads "_V<n>$": *code gets its first byte, *number the integer of the rest.
// 181 when the variable does not exist.
ErrorCode ScreenCodeVar(int32_t n, char* code, int32_t* number);
// A term "." + constant name: 1 and *value (a plain integer, to be pushed as a
// number), or 0 when the term is not a named constant.
int VarNamedConstant(StrRef term, int32_t* value);
// The fixed text of an escape name (".lf$", ".tab$", ".pchr$", ".null$"), or
// an error text (163) for any other name.
StrRef VarEscape(StrRef name);

// ---- Mark and release ----------------------------------------------------------
VarMarkRecord VarMark();
// Forgets every variable created after the mark; 141 when the mark does not
// match the store.
ErrorCode VarRelease(const VarMarkRecord* mark);

// ---- System variables ----------------------------------------------------------
// Creates the string lists store when it does not exist yet, the record
// tables and the system variables with their initial values.
ErrorCode VarInitSystem();
// Frees every array's block and the record tables, and empties the name and
// value lists; the DynStrings block itself goes with the memory shutdown.
ErrorCode VarFreeAll();

// The runtime's own reads and writes of its integer system variables; they
// do not go through the field-variable provider. 0 before VarInitSystem.
inline int16_t VarSys(SysVar v);
void VarSysSet(SysVar v, int16_t value);
int VarSysTest(SysVar v, int16_t bits);  // 1 when value AND bits is non-zero
void VarSysSetBits(SysVar v, int16_t bits);
void VarSysClearBits(SysVar v, int16_t bits);

// The scale of numbers: _PRECIS (limited to 0 to 9) and 10 to that power.
inline int VarPrecis();
inline int32_t VarScale();

// File-number variables: once the data files are known, every file gets an
// integer variable named by its bare name in lower case, valued by its number.
// bareName(i) gives the bare name of file i (1-based, i up to fileCount); the
// data dictionary supplies it. The first error stops the loop.
using VarFileNameFn = StrRef (*)(uint16_t file);
ErrorCode VarAssignFileNumbers(uint16_t fileCount, VarFileNameFn bareName);

// ---- The reads every evaluation makes, inline -------------------------------------

inline int16_t VarSys(SysVar v) {
    const int16_t* r = static_cast<const int16_t*>(TableRecord(kTableIntegers, v));
    return r == nullptr ? 0 : *r;
}

inline int VarPrecis() {
    // Beyond 9 decimals 10^_PRECIS no longer fits a 32-bit number.
    int p = VarSys(kSysPrecis);
    return p < 0 ? 0 : (p > 9 ? 9 : p);
}

inline int32_t VarScale() {
    static constexpr int32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
    return kPowers[VarPrecis()];
}
