// The text library: construction, substrings, comparison, plain and
// quote-aware search, separated lists, parameter texts, quotes and brackets,
// trimming and tokens, transformations, formatted text and integer helpers.
//
// Every operation is either a view (its result points into its input) or
// "new": its result is exactly one new entry on top of the StringArea
// (core/area.h) and it leaves nothing else there. A new result stays valid
// until the caller releases an area mark taken before the call. A failing
// new-result operation leaves the area as it was and returns an error text.
//
// Quote-aware ("plain" flag 0) searches never match inside a section opened
// by an apostrophe or a double quote and closed by the same byte; an
// unclosed quote hides the rest of the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types.h"

// ---- A. Construction, status, copies -------------------------------------
StrRef StrMake(const char* p, uint16_t len);     // view as given
StrRef StrFromC(const char* s);                  // view; null -> {null,163}
StrRef StrError(ErrorCode code);                 // {null, code}
ErrorCode StrStatus(StrRef s);                   // 0, or len, or 0xffff
StrRef StrEmpty();                               // the constant empty text
StrRef StrOr(StrRef a, StrRef b);                // a when a.len != 0, else b
StrRef StrCopy(StrRef s);                        // new
StrRef StrConcat(StrRef a, StrRef b);            // new
StrRef StrJoin(StrRef a, StrRef sep, StrRef b);  // new; sep left out when a or b empty
char* StrToC(StrRef s);                          // new, NUL-terminated; "" for an error input
StrRef StrChar(char c);                          // new one-byte text
StrRef StrRepeat(StrRef s, uint16_t count);      // new
StrRef StrArrayItem(uint16_t count, const StrRef* items, uint16_t n);  // 1-based; empty outside

// ---- B. Substrings and writing into texts --------------------------------
StrRef StrSub(StrRef s, int16_t start, uint16_t count);           // view
ErrorCode StrPut(StrRef dest, int16_t pos, StrRef src);           // writes into dest, truncated
StrRef StrOverlay(StrRef s, int16_t pos, StrRef src);             // new
StrRef TextBufferWrite(TextBuffer* b, StrRef src, uint16_t pos);  // pos 0xffff = append

// ---- C. Comparison --------------------------------------------------------
int StrCompare(StrRef a, StrRef b);                        // -1, 0, 1; 159 on a null pointer
int MemCompare(const void* a, const void* b, uint16_t n);  // -1, 0, 1; 159 on a null pointer

// ---- D. Search (positions relative to the text's start, or 0xffff) -------
uint16_t StrFindChar(StrRef s, uint16_t start, char c, int plain);
uint16_t StrFindAny(StrRef s, uint16_t start, StrRef set, int plain);
uint16_t StrFind(StrRef s, StrRef pattern, int plain);
enum StrFindKind { kFindAnyOf = 0, kFindByte = 1, kFindPattern = 2 };
uint16_t StrFindLast(StrRef s, StrRef what, int kind, int plain);
uint16_t StrCount(StrRef s, StrRef pattern, int plain);
uint16_t StrLenZ(const char* p, uint16_t bound);

// ---- E. Lists (items numbered from 1) ------------------------------------
StrRef ListItem(StrRef list, char sep, uint16_t n);  // view
StrSpan ListItemSpan(StrRef list, char sep, uint16_t n);
StrRef ListRest(StrRef list, char sep);  // view
uint16_t ListCount(StrRef list, char sep);
uint16_t ListIndex(StrRef list, StrRef item, char sep);         // 0 when absent
StrRef ListSet(StrRef list, StrRef item, char sep, int16_t n);  // new
uint16_t ListItemLen(StrRef list, char sep, int mode);          // 1 shortest, 0 longest
// New array of views, one per item, as one area entry; *items points at
// it. On failure (an error list, no room) *items is null and 0 is returned.
uint16_t ListSplit(StrRef list, char sep, StrRef** items);
enum ListMergeMode { kListUnion = 0, kListDifference = 1 };
StrRef ListMerge(StrRef a, char sepA, StrRef b, char sepB, int mode);  // new
int ListItemInt(StrRef list, char sep, uint16_t n);
int RangeContains(StrRef item, int32_t number);
uint16_t RangeListFind(StrRef list, int32_t number);
// The items of a literal list, at compile time: static_asserts check with it
// that a table parallel to a list of names has one entry per name.
template <size_t N>
constexpr size_t ListCountOf(const char (&list)[N], char sep) {
    size_t n = 1;
    for (size_t i = 0; i + 1 < N; i++) n += list[i] == sep;
    return n;
}

// ---- F. Parameter texts ⟨NAME:value⟩ / ⟨NAME=value⟩ -----------------------
constexpr int kParamUnquote = 1;
constexpr int kParamToken = 2;    // with kParamUnquote: StrToken instead
constexpr int kParamNulForm = 4;  // entries separated by NUL bytes
StrSpan ParamFind(StrRef text, StrRef name, int flags);
StrRef ParamValue(StrRef text, StrRef name, int flags);
ErrorCode ParamCopy(StrRef text, StrRef name);  // value pushed as a new entry (AreaTop)
StrRef ParamMake(StrRef name, StrRef value);    // new ⟨NAME=value⟩

// ---- G. Quotes and brackets -----------------------------------------------
StrRef StrUnquote(StrRef s);                // view
StrRef StrQuote(StrRef s, char preferred);  // new
StrRef StrEnclose(StrRef s, char c);        // new
char BracketPartner(char c);
int StrIsEnclosed(StrRef s, char c);
StrRef StrBetween(StrRef s, char open, int plain);  // view
StrSpan StrInnermost(StrRef s, char open, char close, int plain);

// ---- H. Trimming, tokens, booleans, numbers from text --------------------
constexpr int kTrimLeading = 1;
constexpr int kTrimTrailing = 2;
constexpr int kTrimBoth = 3;
StrRef StrTrim(StrRef s, int flags, StrRef set);  // view
StrRef StrTrimBlank(StrRef s, int flags);         // view
StrRef StrToken(StrRef s);                        // new
int StrIsTrue(StrRef s);
int StrToInt(StrRef s);
int32_t StrToLong(StrRef s);

// ---- I. Transformations (all new) ------------------------------------------
constexpr int kCaseUpper = 1;
StrRef StrCase(StrRef s, int mode);
StrRef StrTranslate(StrRef s, const char* from, const char* to);
StrRef StrTranslateSeq(StrRef s, StrRef groups, StrRef target);
StrRef StrSqueeze(StrRef s, char c, int plain);
StrRef StrKeep(StrRef s, StrRef set);
StrRef StrReplace(StrRef s, StrRef pattern, StrRef replacement, int plain);
char* StrSortFixed(const char* p, uint16_t width, uint16_t count);

// ---- J. Formatted text, numbers to text, integer arithmetic --------------
// One typed argument of StrFormat: a text or an integer. The formatter is
// the runtime's own: %s %i %d %u %x %X %c %% with the flags - 0 + and space,
// a width and a precision; the length modifiers l and h are accepted and
// ignored. Each placeholder takes the next unused argument when that
// argument is of its kind (a text for %s, an integer for the others);
// otherwise the placeholder is copied as it stands and the argument is left
// for the next placeholder. Unknown placeholders (%n, %f, %*d...) and
// placeholders with no argument left are copied as they stand too. Format
// texts come from language modules, so nothing in them can make the
// formatter read or write outside its arguments. An error text among the
// arguments is the result.
struct FmtArg {
    enum Kind : uint8_t { kInt, kText } kind;
    int64_t i;
    StrRef s;
    FmtArg(int v) : kind(kInt), i(v), s{nullptr, 0} {}
    FmtArg(long v) : kind(kInt), i(v), s{nullptr, 0} {}
    FmtArg(unsigned v) : kind(kInt), i(v), s{nullptr, 0} {}
    FmtArg(unsigned long v) : kind(kInt), i(static_cast<int64_t>(v)), s{nullptr, 0} {}
    FmtArg(StrRef v) : kind(kText), i(0), s(v) {}
    FmtArg(const char* v) : kind(kText), i(0), s(StrFromC(v)) {}
};
// New formatted text; {null,146} (noted for FormatStrings) when the output
// does not fit in max bytes.
StrRef StrFormatArgs(uint16_t max, StrRef format, const FmtArg* args, int count);
template <typename... A>
StrRef StrFormat(uint16_t max, StrRef format, A... a) {
    if constexpr (sizeof...(A) == 0) {
        return StrFormatArgs(max, format, nullptr, 0);
    } else {
        const FmtArg args[] = {FmtArg(a)...};
        return StrFormatArgs(max, format, args, static_cast<int>(sizeof...(A)));
    }
}

// NUL-terminated text of v in base 2 to 36 (digits 0-9 then A-Z, a leading
// '-' when negative); an empty text for any other base. buf holds at least
// kIntTextSize bytes: base 2 of INT32_MIN is a sign, 32 digits and the NUL.
constexpr uint16_t kIntTextSize = 34;
char* IntToText(int32_t v, int base, char* buf);
// Decimal text of v right-aligned in width, filled on the left with fill;
// no NUL. buf holds at least max(width, 11) bytes.
StrRef IntToTextPadded(int32_t v, uint16_t width, char fill, char* buf);
StrRef IntToStr(int32_t v);  // new
int32_t IntDivide(int32_t a, int32_t b, int32_t* remainder);
int32_t IntDivRound(int32_t a, int32_t b);  // half away from zero; 0 when b is 0
int32_t IntScale(int32_t v, int from, int to);

// ---- K. Small utilities ---------------------------------------------------
int16_t IntFirstNonZero(int16_t a, int16_t b);
int16_t IntMax(int16_t a, int16_t b);
int16_t IntMin(int16_t a, int16_t b);
uint16_t FindRecord(const void* array, uint16_t count, const void* key, uint16_t width);
int32_t Cell16Read(const void* block, uint32_t size, int32_t index);
int32_t Cell32Read(const void* block, uint32_t size, int32_t index);
int32_t Cell16Write(void* block, uint32_t size, int32_t index, int16_t value);

// Convenience for C literals in runtime code: a view of a literal.
#define STR(lit) StrMake((lit), static_cast<uint16_t>(sizeof(lit) - 1))
