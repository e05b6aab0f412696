// Dates and times.
//
// A date number is year x 10000 + month x 100 + day; a date text is that
// number as exactly eight digits ⟨YYYYMMDD⟩ (the empty text: no date). The
// calendar is the Gregorian one, years 0 to 9999. Dates are written and read
// day first when the language (DynStrings list 0 entry 4) is ES, FR or IT,
// month first otherwise. Two-digit years go through _BYEAR and _BKYEAR.
// Times are milliseconds since midnight, from the platform's local time.
//
// Every function returning StrRef gives a new StringArea entry.
#pragma once

#include <cstdint>

#include "core/types.h"

// DateFormat formats.
constexpr int kDateRaw = 0;        // the date text as given
constexpr int kDateShort = 1;      // DD-MM-YY or MM-DD-YY
constexpr int kDateFull = 2;       // DD-MM-YYYY or MM-DD-YYYY
constexpr int kDateMonthYear = 3;  // "Jun 2017"
constexpr int kDateLong = 4;       // the long template, "June 11,2017"

// TimeFormat bits: 0x01 colons, 0x02 seconds, 0x04 milliseconds.
constexpr int kTimeColons = 0x01;
constexpr int kTimeSeconds = 0x02;
constexpr int kTimeMillis = 0x04;
constexpr int kTimeHHMM = 0;      // ⟨HHMM⟩
constexpr int kTimeHH_MM = 1;     // ⟨HH:MM⟩
constexpr int kTimeHHMMSS = 2;    // ⟨HHMMSS⟩
constexpr int kTimeHH_MM_SS = 3;  // ⟨HH:MM:SS⟩

// DateValue and DatePart codes.
constexpr int kDateDay = 1;
constexpr int kDateMonth = 2;
constexpr int kDateYear = 4;
constexpr int kDateNumber = 15;

constexpr int32_t kDateYearFactor = 10000;
constexpr int32_t kDateMonthFactor = 100;
constexpr int32_t kMillisPerDay = 86400000;

// Whether the current language writes dates day first.
int DateDayFirst();
// 28 to 31; 31 for a month outside 2 to 11.
int DaysInMonth(int32_t year, int32_t month);
// The date text of a date number, or the empty text for an impossible date.
StrRef DateText(int32_t dateNumber);
int32_t DateToday();  // today's date number
int32_t TimeNow();    // milliseconds since midnight
// end - start, plus a day when the end lies past midnight.
int32_t TimeElapsed(int32_t start, int32_t end);
// A typed date to its date text (empty when impossible; see dates.cpp).
StrRef DateParse(StrRef typed);
// A date text for display; the empty date is today unless _AUXSTAT bit 64.
StrRef DateFormat(StrRef date, int format);
// Day, month, year or date number of an eight-digit date text.
int32_t DateValue(StrRef date, int code);
// Date arithmetic: with base up to 10000 the date moved by base days,
// months or years (as a date number); with a larger base (a date number) the
// difference date - base in days, months or years. A moved date outside the
// years 1 to 9999 has no date number: *status (when given) gets 155
// (EXPCALCERROR) and the result is 0; otherwise *status gets 0.
int32_t DatePart(StrRef date, int32_t base, int code, ErrorCode* status = nullptr);
// A time text (⟨HH:MM:SS.mmm⟩, ⟨HHMM⟩, ⟨HHMMSS⟩, ⟨90⟩...) to milliseconds;
// the empty text is now.
int32_t TimeParse(StrRef text);
StrRef TimeFormat(int32_t millis, int format);

// Dates the log's records (LogSetStamp) in the locale's order of day and
// month; start-up installs it.
void DateInstallLogStamp();
