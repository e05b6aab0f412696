// Dates and times: the Gregorian calendar, typed dates with two-digit
// years, display formats with month names, date arithmetic, times of day.
#include "expr/dates.h"

#include <climits>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "platform/platform.h"

namespace {

constexpr int16_t kAuxNoToday = 64;  // _AUXSTAT: an empty date stays empty
constexpr int32_t kMaxYear = 9999;

// Days since 1 March of year 0 for a date whose month is 1 to 12 (the day
// may be outside the month: it simply counts on). Years may be negative.
int64_t DaySerial(int64_t y, int64_t m, int64_t d) {
    // January and February count as months 13 and 14 of the year before, so the leap day falls at
    // the very end of the counted year and never shifts a later month.
    if (m <= 2) {
        y--;
        m += 12;
    }
    // Months counted from March; leap days by the Gregorian rules.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    // The era is a floor division, so the year within it runs from 0 to 399 even for negative
    // years, and the divisions below need no sign handling.
    int64_t yoe = y - era * 400;
    // The days before each month, counted from March: April gives (153 + 2) / 5 = 31, May (306 +
    // 2) / 5 = 61. The day is added unchecked, which is what lets it count on past the month.
    int64_t doy = (153 * (m - 3) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// The inverse of DaySerial for any serial, negative ones included; the result is always a real
// calendar date, which is how DatePart turns overflowing days into proper dates.
void SerialToDate(int64_t serial, int64_t* y, int64_t* m, int64_t* d) {
    int64_t era = (serial >= 0 ? serial : serial - 146096) / 146097;
    int64_t doe = serial - era * 146097;
    // Leap days are taken out before dividing by 365, otherwise the last day of a leap cycle would
    // land in the next year: day 1460 gives (1460 - 1) / 365 = 3, so it is still 29 February
    // closing the fourth year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: 0 is March, 9 December, 10 and 11 are January and February, which
    // belong to the next calendar year.
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

// Brings a month outside 1 to 12 into range, moving the year.
void NormaliseMonth(int64_t* y, int64_t* m) {
    int64_t zero = *m - 1;
    // Rounds towards minus infinity, as plain division would leave month 0 in the same year. Month
    // 0 gives -1 year and month 12; month 14 gives +1 year and month 2.
    int64_t years = zero >= 0 ? zero / 12 : (zero - 11) / 12;
    *y += years;
    *m = zero - years * 12 + 1;
}

// The serial of a date whose month and day may lie outside their ranges:
// months carry into years, days into months.
int64_t LooseSerial(int64_t y, int64_t m, int64_t d) {
    // Months are settled before days are added, so the days count from the first of a real month:
    // 30 February 2017 is 1 February plus 29 days, 2 March.
    NormaliseMonth(&y, &m);
    return DaySerial(y, m, 1) + d - 1;
}

int32_t DateNumberOf(int64_t y, int64_t m, int64_t d) {
    int64_t n = y * kDateYearFactor + m * kDateMonthFactor + d;
    // Saturates instead of wrapping, so an oversized year cannot turn into a plausible date
    // number.
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

int DateValid(int64_t y, int64_t m, int64_t d) {
    // The range tests on year and month come before DaysInMonth, so the narrowing casts only see
    // values that fit.
    return y >= 0 && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 &&
           d <= DaysInMonth(static_cast<int32_t>(y), static_cast<int32_t>(m));
}

// The eight-digit text of a valid date.
StrRef DateDigits(int64_t y, int64_t m, int64_t d) {
    char text[8];
    int32_t n = DateNumberOf(y, m, d);
    // Filled from the right, so years below 1000 get their leading zeros: year 5 starts with 0005.
    // The digits are then copied to the area because the buffer dies with the call.
    for (int i = 7; i >= 0; i--) {
        text[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return StrCopy(StrMake(text, 8));
}

// A value of at most `width` digits, zero-filled on the left.
StrRef Padded(int32_t v, uint16_t width, char* buf) {
    return IntToTextPadded(v, width, '0', buf);
}

int EmptyDateIsToday() {
    return !VarSysTest(kSysAuxStat, kAuxNoToday);
}

// Item n (1-based) of the date texts: 1 the month names, 2 the long template.
StrRef DateLocaleItem(uint16_t n) {
    // Blanks go first so that any quotes stand at the ends when they are removed. Item 1 is itself
    // a comma list once unquoted, which DateFormat splits by month.
    return StrUnquote(StrTrimBlank(ListItem(LocaleDates(), ',', n), kTrimBoth));
}

}  // namespace

int DateDayFirst() {
    return ListIndex(STR("ES,FR,IT"), DynGet(kListGlobals, kGlobLanguage), ',') != 0;
}

int DaysInMonth(int32_t year, int32_t month) {
    switch (month) {
        case 2: {
            // Centuries are leap years only when divisible by 400: 2000 has 29 days in February,
            // 1900 has 28.
            int leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
            return leap ? 29 : 28;
        }
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}

StrRef DateText(int32_t dateNumber) {
    if (dateNumber < 0) return StrCopy(StrEmpty());
    int64_t y = dateNumber / kDateYearFactor;
    // For 20170611 the division gives 201706, and the remainder by 100 is month 6.
    int64_t m = dateNumber / kDateMonthFactor % 100;
    int64_t d = dateNumber % 100;
    if (!DateValid(y, m, d)) return StrCopy(StrEmpty());
    return DateDigits(y, m, d);
}

int32_t DateToday() {
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    return DateNumberOf(t.year, t.month, t.day);
}

int32_t TimeNow() {
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    return ((t.hour * 3600 + t.minute * 60 + t.second) * 1000) + t.milliseconds;
}

int32_t TimeElapsed(int32_t start, int32_t end) {
    int32_t d = end - start;
    // Allows for one midnight only: from 23:59 (86340000) to 00:01 (60000) is -86280000, which
    // becomes 120000, two minutes.
    return d < 0 ? d + kMillisPerDay : d;
}

StrRef DateParse(StrRef typed) {
    if (typed.ptr == nullptr) return typed;
    uint16_t mark = AreaMark();
    StrRef t = typed;
    // Declared at this level because t points into it after the block that fills it has ended.
    char rewritten[8];
    uint16_t sepAt = StrFindAny(t, 0, STR("-./"), 0);
    if (sepAt == kNotFound) {
        // Without a separator only six characters are taken apart. Any other non-empty text is
        // returned as a copy without a check, so an eight-digit date text passes through
        // unchanged.
        if (t.len != 6) {
            if (t.len == 0 && !EmptyDateIsToday()) return AreaAllocStr(8, ' ');
            if (t.len == 0) return DateText(DateToday());
            return StrCopy(t);
        }
        // DDMMYY in every language, laid out in the language's order.
        int dayFirst = DateDayFirst();
        const char* p = t.ptr;
        // For 110617 a day-first language gets 11-06-17 and the others 06-11-17, so the common
        // path below can read both with the language's own order.
        const char* first = dayFirst ? p : p + 2;
        const char* second = dayFirst ? p + 2 : p;
        rewritten[0] = first[0];
        rewritten[1] = first[1];
        rewritten[2] = '-';
        rewritten[3] = second[0];
        rewritten[4] = second[1];
        rewritten[5] = '-';
        rewritten[6] = p[4];
        rewritten[7] = p[5];
        t = StrMake(rewritten, 8);
        sepAt = 2;
    }
    // The first separator found splits the whole text. With mixed ones, as in 11-06/2017, there is
    // no third item and the result is empty.
    char sep = t.ptr[sepAt];
    StrRef firstText = ListItem(t, sep, 1);
    int64_t a = StrToInt(firstText);
    int64_t b = StrToInt(ListItem(t, sep, 2));
    StrRef yearText = ListItem(t, sep, 3);
    int64_t y = StrToInt(yearText);
    int64_t d = DateDayFirst() ? a : b;
    int64_t m = DateDayFirst() ? b : a;
    // A first item of four digits is a year: the date is written year,
    // month, day (⟨2024-03-05⟩) in every language.
    if (firstText.len == 4 && StrKeep(firstText, STR("0123456789")).len == 4 && yearText.len != 0) {
        y = a;
        m = b;
        d = StrToInt(yearText);
        yearText = firstText;
    }
    // Only a year of exactly two characters is moved into a century. With _BYEAR 2000 and _BKYEAR
    // 50, 49 becomes 2049 and 50 becomes 1950.
    if (yearText.len == 2) {
        y += VarSys(kSysBYear);
        if (y - VarSys(kSysBYear) >= VarSys(kSysBKYear)) y -= 100;
    }
    if (d == 0 || m == 0 || yearText.len == 0 || !DateValid(y, m, d)) {
        return AreaKeep(mark, StrEmpty());
    }
    return AreaKeep(mark, DateDigits(y, m, d));
}

int32_t DateValue(StrRef date, int code) {
    if (date.ptr == nullptr) return 0;
    uint16_t n = date.len;
    switch (code) {
        case kDateDay:
            // Day and month are read from the right end and the year from the left; the length
            // test keeps the start position from going negative.
            return n >= 2 ? StrToInt(StrSub(date, static_cast<int16_t>(n - 2), 2)) : 0;
        case kDateMonth:
            return n >= 4 ? StrToInt(StrSub(date, static_cast<int16_t>(n - 4), 2)) : 0;
        case kDateYear:
            return StrToInt(StrSub(date, 0, 4));
        case kDateNumber:
            return StrToInt(date);
        default:
            return 0;
    }
}

StrRef DateFormat(StrRef date, int format) {
    if (date.ptr == nullptr) return date;
    uint16_t mark = AreaMark();
    StrRef d = date;
    if (d.len == 0 && EmptyDateIsToday()) d = DateText(DateToday());
    // Going through the number and back is the validity check: an impossible date comes out empty,
    // and the parts below are read only from a text that passed.
    StrRef checked = DateText(DateValue(d, kDateNumber));
    if (checked.len == 0) {
        // The blanks match the width of the format, so columns stay aligned when there is no date;
        // the other formats give an empty text.
        uint16_t blanks = format == kDateShort ? 8 : (format == kDateFull ? 10 : 0);
        return AreaKeep(mark, AreaAllocStr(blanks, ' '));
    }
    int32_t day = DateValue(checked, kDateDay);
    int32_t month = DateValue(checked, kDateMonth);
    int32_t year = DateValue(checked, kDateYear);
    char b1[34], b2[34], b3[34];
    switch (format) {
        case kDateRaw:
            // Returns the text as it came in, or today's when it was empty, once the check has
            // passed.
            return AreaKeep(mark, d);
        case kDateShort:
        case kDateFull: {
            StrRef dd = Padded(day, 2, b1);
            StrRef mm = Padded(month, 2, b2);
            StrRef yy = format == kDateShort ? Padded(year % 100, 2, b3) : Padded(year, 4, b3);
            StrRef r = DateDayFirst() ? StrFormat(16, STR("%s-%s-%s"), dd, mm, yy)
                                      : StrFormat(16, STR("%s-%s-%s"), mm, dd, yy);
            return AreaKeep(mark, r);
        }
        case kDateMonthYear:
        case kDateLong: {
            StrRef name = ListItem(DateLocaleItem(1), ',', static_cast<uint16_t>(month));
            if (format == kDateMonthYear) name = StrSub(name, 0, 3);
            StrRef r = format == kDateMonthYear ? STR("[M] [Y]") : DateLocaleItem(2);
            r = StrReplace(r, STR("[D]"), Padded(day, 2, b1), 1);
            r = StrReplace(r, STR("[Y]"), Padded(year, 4, b3), 1);
            // The month name goes in last, so its own text is never searched for the other
            // placeholders.
            r = StrReplace(r, STR("[M]"), name, 1);
            return AreaKeep(mark, r);
        }
        default:
            return AreaKeep(mark, StrEmpty());
    }
}

int32_t DatePart(StrRef date, int32_t base, int code, ErrorCode* status) {
    if (status != nullptr) *status = 0;
    int64_t y = DateValue(date, kDateYear);
    int64_t m = DateValue(date, kDateMonth);
    int64_t d = DateValue(date, kDateDay);
    // Date numbers from year 1 on start at 10101, so they cannot be confused with an offset;
    // negative offsets also take this branch.
    if (base <= kDateYearFactor) {
        // An offset in days, months or years; the result is a valid date.
        if (code == kDateMonth) {
            // A day beyond the new month's length becomes its last day.
            m += base;
            NormaliseMonth(&y, &m);
            int dim = DaysInMonth(static_cast<int32_t>(y), static_cast<int32_t>(m));
            // 31 January 2017 plus one month is 28 February, not 3 March.
            if (d > dim) d = dim;
        } else if (code == kDateYear) {
            // The day is not shortened here: 29 February 2016 plus one year goes through
            // LooseSerial and becomes 1 March 2017.
            y += base;
        } else if (code != kDateDay && code != kDateNumber) {
            return 0;
        }
        // Only the day code adds base at this point, since months and years have already been
        // moved. With kDateNumber base is ignored and the date is just brought into calendar form.
        int64_t serial = LooseSerial(y, m, d) + (code == kDateDay ? base : 0);
        SerialToDate(serial, &y, &m, &d);
        if (y < 1 || y > kMaxYear) {
            if (status != nullptr) *status = kErrExpCalc;
            return 0;
        }
        return DateNumberOf(y, m, d);
    }
    // A base date: the difference date - base.
    int64_t by = base / kDateYearFactor;
    int64_t bm = base / kDateMonthFactor % 100;
    int64_t bd = base % 100;
    switch (code) {
        case kDateYear:
            // Year and month differences ignore the smaller parts: 1 January 2017 minus 31
            // December 2016 is one year, and also one month.
            return static_cast<int32_t>(y - by);
        case kDateMonth:
            return static_cast<int32_t>(12 * (y - by) + (m - bm));
        case kDateDay:
            return static_cast<int32_t>(LooseSerial(y, m, d) - LooseSerial(by, bm, bd));
        default:
            return 0;
    }
}

int32_t TimeParse(StrRef text) {
    if (text.ptr == nullptr) return 0;
    StrRef main = text;
    StrRef fraction = ListItem(text, '.', 2);
    if (fraction.len != 0) {
        main = ListItem(text, '.', 1);
    } else {
        fraction = StrEmpty();
    }
    // A text that is only a fraction also has an empty main part and so gives the current time.
    if (main.len == 0) return TimeNow();
    uint16_t mark = AreaMark();
    int64_t h = 0, m = 0, s = 0;
    // Without colons, four or six characters are read by position: 1430 is 14 hours 30 minutes.
    // Other lengths fall to the list branch as a single item.
    if (StrFindChar(main, 0, ':', 1) == kNotFound && (main.len == 4 || main.len == 6)) {
        h = StrToInt(StrSub(main, 0, 2));
        m = StrToInt(StrSub(main, 2, 2));
        if (main.len == 6) s = StrToInt(StrSub(main, 4, 2));
    } else {
        uint16_t items = ListCount(main, ':');
        if (items <= 3) {
            int64_t* parts[3] = {&h, &m, &s};
            // Items are aligned to the right, so the last is always seconds: 90 is 90 seconds, and
            // 05:30 is 5 minutes 30 seconds. With more than three items all parts stay 0.
            for (uint16_t k = 1; k <= items; k++) {
                *parts[3 - items + k - 1] = StrToInt(ListItem(main, ':', k));
            }
        }
    }
    int64_t ms = 0;
    if (fraction.len != 0) {
        StrRef digits = StrSub(fraction, 0, 3);
        static const int kScale[] = {1, 100, 10, 1};
        // Scaled by the number of digits, as a decimal fraction: .5 is 500 ms and .25 is 250 ms.
        // Digits after the third are dropped, so the index stays within the table.
        ms = static_cast<int64_t>(StrToInt(digits)) * kScale[digits.len];
    }
    AreaRelease(mark);
    // Computed in 64 bits, so that large hour counts reach the limits below instead of
    // overflowing.
    int64_t t = ((h * 60 + m) * 60 + s) * 1000 + ms;
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(t);
}

StrRef TimeFormat(int32_t millis, int format) {
    if (millis < 0) millis = 0;
    // Hours are not wrapped at 24, so durations longer than a day can be shown too.
    int32_t hours = millis / 3600000;
    int32_t minutes = millis / 60000 % 60;
    int32_t seconds = millis / 1000 % 60;
    int32_t ms = millis % 1000;
    char b1[34], b2[34], b3[34], b4[34];
    StrRef hh = Padded(hours, 2, b1);
    StrRef mm = Padded(minutes, 2, b2);
    StrRef ss = Padded(seconds, 2, b3);
    StrRef mmm = Padded(ms, 3, b4);
    int colons = format & kTimeColons;
    uint16_t mark = AreaMark();
    StrRef full = colons ? StrFormat(32, STR("%s:%s:%s.%s"), hh, mm, ss, mmm)
                         : StrFormat(32, STR("%s%s%s.%s"), hh, mm, ss, mmm);
    // The full text is always built and then cut to length: HH:MM:SS takes 8 characters, HHMM
    // takes 4, and the milliseconds add 4 for the point and three digits.
    uint16_t n = (format & kTimeSeconds) ? (colons ? 8 : 6) : (colons ? 5 : 4);
    if (format & kTimeMillis) n += 4;
    // Hours of three or more digits lengthen the text; the cut keeps its form.
    n = static_cast<uint16_t>(n + hh.len - 2);
    return AreaKeep(mark, StrSub(full, 0, n));
}

namespace {

StrRef LogDate() {
    return DateFormat(DateText(DateToday()), kDateFull);
}
StrRef LogTime() {
    return TimeFormat(TimeNow(), kTimeHH_MM);
}
// Lives as long as the program, because LogSetStamp is given its address.
const LogStamp kLogStamp = {LogDate, LogTime};

}  // namespace

void DateInstallLogStamp() {
    LogSetStamp(&kLogStamp);
}
