// Numbers and field types: conversions between the runtime's fixed-point
// numbers, number texts, the storage form of record fields and the display
// form a user sees and types. The masks that lay them out are in
// expr/masks.h.
//
// Number texts (the internal form): ASCII digits, "." as the decimal point,
// an optional leading "-", no group separators. Display forms use the locale
// characters, read from the locale parameters (DynStrings list 0 entry 0:
// the number texts, a NUL byte, the date texts, a NUL byte, a space).
//
// Every function returning StrRef gives a new StringArea entry (or an error
// text) unless said otherwise.
#pragma once

#include <cstdint>

#include "core/types.h"

// The built-in English locale texts: numbers (decimal point, group
// separator, accepted input characters, logical letters, logical words) and
// dates (month names, long date template). Used while list 0 entry 0 is empty.
constexpr const char* kLocaleNumbersBuiltIn = ".,'0123456789.-D',' NY','  ,NO,YES'";
constexpr const char* kLocaleDatesBuiltIn =
    "'January,February,March,April,May,June,July,August,September,October,November,December',"
    "'[M] [D],[Y]'";

constexpr uint16_t kNumberMaxDigits = 20;  // integer part of number texts, cleaned input

// ---- Locale parameters (views, valid until list 0 changes) -----------------
StrRef LocaleNumbers();  // the number texts (message 0019 as loaded)
StrRef LocaleDates();    // the date texts (message 0117 as loaded)
char LocaleDecimalPoint();
char LocaleGroupSeparator();
StrRef LocaleInputChars();            // new: characters accepted in numeric input
StrRef LocaleLogicalLetters();        // new: letters for blank, no, yes
StrRef LocaleLogicalWord(int which);  // new: 0 blank, 1 no, 2 yes

// ---- Numbers and number texts --------------------------------------------------
// The text read as a number scaled by 10^decimals, rounded half away from
// zero. Empty text: 0. *status (when given) gets 0, or 141 when the integer
// part has more than 20 characters or the value does not fit in 32 bits (the
// value is then 0, or the nearest 32-bit value).
int32_t NumberFromText(StrRef text, int decimals, ErrorCode* status = nullptr);
// The internal number text: 1234 with 2 decimals is ⟨12.34⟩, 50 is ⟨.5⟩,
// 0 is the empty text (⟨0⟩ with 0 decimals).
StrRef NumberToText(int32_t n, int decimals);
// Typed text to an internal number text of at most 20 characters.
StrRef NumberInputClean(StrRef typed);
// A number text read digit by digit, never through 32 bits: an optional
// sign ("+" or "-"), digits with at most one decimal point ("." or point),
// and an optional "D" with a count of zeros written after the last digit.
// The result has exactly `decimals` decimals (rounded half away from zero,
// or padded with zeros), no leading zeros, a "0" before the point when there
// is no integer digit and no sign for zero: ⟨-007.5⟩ with 2 is ⟨-7.50⟩, ⟨0⟩
// ⟨0.00⟩, ⟨+.125⟩ ⟨0.13⟩. {null, 163} when the text is not such a number or
// holds more than 64 digits.
StrRef NumberLayout(StrRef text, int decimals, char point = '.');
// NumberToText, with zero written ⟨0⟩: the text of a value that is there,
// for a mask or a field (NumberToText gives the empty text for zero).
StrRef NumberToTextKeepZero(int32_t n, int decimals);

// Small conversions at the current scale (_PRECIS).
int16_t NumberToInt(int32_t number);     // IntDivRound by 10^_PRECIS, 16 bits
int32_t NumberFromInt(int32_t value);    // value x 10^_PRECIS
StrRef NumberText(int32_t number);       // NumberToText(number, _PRECIS)
int32_t NumberFromIntText(StrRef text);  // StrToInt(text) x 10^_PRECIS

// ---- Field types --------------------------------------------------------------------
constexpr uint16_t kNoWidth = 0xffff;
// The type letters whose values are numbers in expressions.
constexpr const char* kFieldNumericTypes = "NL123456789";
// Whether a type letter is one of the number types ("N", "1" to "9").
int FieldIsNumberType(char type);
// The decimals of a number type: its digit for "1" to "9", else 0.
int FieldDecimals(char type);
// Whether a number field's text says zero: zeros, signs, separators and
// blanks only (what an untouched number field holds).
bool NumberTextIsZero(StrRef text);
// Whether a type's values are stored as texts, left-aligned and padded with
// spaces ("A", "B", "C", "P"); the others are right-aligned.
int FieldIsTextStorage(char type);
// Storage text of width w; a number too wide for the field gives {null,168}.
StrRef FieldFormat(char type, StrRef value, uint16_t width);
// Typed text to storage text; width kNoWidth leaves it unpadded. Text that
// does not read as the type gives what can be made of it (a number text
// that is no number: blank); FieldTyped refuses such text instead.
StrRef FieldInput(char type, StrRef typed, uint16_t width);
// Text typed by a user into a field of the type and width, checked: its
// storage text, or {null, 126} (Bad user data) when it cannot be read as
// the type: a number with other characters, group separators, more integer
// digits than the field's layout has room for, or beyond the runtime's
// numbers; a date that does not exist in the language's order; a code or
// digits field with other characters, or a code longer than the field; a
// logical value that is none of the language's letters. An empty text is
// nothing given: blank (a "D" date: today, unless _AUXSTAT bit 64). A code
// ("C") shorter than its width is filled with zeros on the left.
StrRef FieldTyped(char type, StrRef typed, uint16_t width);
// The form FieldTyped expects, to tell a user: the field's mask in the
// locale's characters for numbers (⟨#######.##⟩), the language's order for
// dates (⟨MM-DD-YY⟩), zeros for codes, the logical words (⟨NO/YES⟩); empty
// for the text types.
StrRef FieldTypedForm(char type, uint16_t width);
// Storage text to display text of width w.
StrRef FieldDisplay(char type, StrRef stored, uint16_t width);
// For a letter FieldFormat; for a digit "1" to "9" the value laid out in the
// default mask of the type at that position in "123456789ABCDFLNTV".
StrRef FieldNumberText(char type, StrRef value, uint16_t width);
