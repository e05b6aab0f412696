// The calendar, typed dates, display formats, date arithmetic and times.
#include <algorithm>

#include "expr/dates.h"

#include "core/errors.h"
#include "platform/platform.h"
#include "values_fixture.h"

namespace {

using DatesTest = ValuesTest;

// Century years decide the leap rule here: 1900 and 2100 divide by 100 but not by 400 and get 28
// days, while 2000 gets 29. Month numbers outside 1 to 12, such as 0 and 13, answer 31 rather than
// an error.
TEST_F(DatesTest, TheCalendarIsGregorian) {
    struct Case {
        int32_t year, month;
        int days;
    } cases[] = {{2016, 2, 29}, {2017, 2, 28},  {2000, 2, 29},  {1900, 2, 28}, {2100, 2, 28},
                 {2017, 4, 30}, {2017, 11, 30}, {2017, 12, 31}, {2017, 0, 31}, {2017, 13, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << c.month;

    // A date number is year * 10000 + month * 100 + day. Text output is padded to eight digits, so
    // 101 (year 0, January 1) becomes "00000101". A day the month lacks, a month 13, a day 0, a
    // fifth year digit or a negative number gives an empty text.
    struct Text {
        int32_t number;
        const char* text;
    } texts[] = {{20170611, "20170611"}, {20170631, ""}, {99991231, "99991231"},
                 {100000101, ""},        {21000229, ""}, {20000229, "20000229"},
                 {101, "00000101"},      {20171301, ""}, {20170600, ""},
                 {-20170611, ""}};
    for (const Text& t : texts) EXPECT_EQ(S(DateText(t.number)), t.text) << t.number;
}

TEST_F(DatesTest, ParseTypedDatesInTheLanguageOrder) {
    // Separated parts follow the language, so "2/29/2016" fails day first because 29 is then the
    // month. Six bare digits do not: "110617" is day, month, year in both columns. Eight bare
    // digits start with the year.
    struct Case {
        const char* typed;
        const char* monthFirst;
        const char* dayFirst;
    } cases[] = {
        {"06/11/17", "20170611", "20171106"},
        {"110617", "20170611", "20170611"},
        {"2/29/2016", "20160229", ""},
        {"2/29/2100", "", ""},
        {"2/30/2016", "", ""},
        {"01.02.85", "19850102", "19850201"},
        {"20170611", "20170611", "20170611"},
        {"31/04/2017", "", ""},
        {"1/1/1", "00010101", "00010101"},
        {"0/5/2017", "", ""},
        {"5/5/", "", ""},
        {"5-6-2017", "20170506", "20170605"},
        {"1/101/2017", "", ""},
        {"2024-03-05", "20240305", "20240305"},  // a year first: year, month, day
        {"2024/2/30", "", ""},
    };
    // Month first is the order the fixture starts with, so this loop must run before SetLanguage
    // changes it.
    for (const Case& c : cases) EXPECT_EQ(S(DateParse(T(c.typed))), c.monthFirst) << c.typed;
    for (const char* language : {"ES", "FR", "IT"}) {
        SetLanguage(language);
        for (const Case& c : cases) {
            EXPECT_EQ(S(DateParse(T(c.typed))), c.dayFirst) << language << " " << c.typed;
        }
    }
}

// Two-digit years below the pivot fall in the base's century, the others in the century before.
// The starting settings act as base 2000 and pivot 80: 79 gives 2079, 80 gives 1980.
TEST_F(DatesTest, TwoDigitYearsFollowTheBaseAndPivot) {
    EXPECT_EQ(S(DateParse(T("1/1/79"))), "20790101");
    EXPECT_EQ(S(DateParse(T("1/1/80"))), "19800101");
    VarSysSet(kSysBYear, 1900);
    // With base 1900 and pivot 50, 49 becomes 1949 and 50 becomes 1850.
    VarSysSet(kSysBKYear, 50);
    EXPECT_EQ(S(DateParse(T("1/1/49"))), "19490101");
    EXPECT_EQ(S(DateParse(T("1/1/50"))), "18500101");
    EXPECT_EQ(S(DateParse(T("1/1/050"))), "00500101") << "three digits are a year";
}

TEST_F(DatesTest, AnEmptyDateIsTodayUnlessSwitchedOff) {
    std::string today = ClockToday(kClockRaw);
    EXPECT_EQ(S(DateText(DateToday())), today);
    EXPECT_EQ(S(DateParse(StrEmpty())), today);
    EXPECT_EQ(S(DateFormat(StrEmpty(), kDateRaw)), today);
    // With this bit set, an empty date becomes blanks as wide as the result would be: eight for a
    // parsed date, ten for the full format.
    VarSysSetBits(kSysAuxStat, 64);
    EXPECT_EQ(S(DateParse(StrEmpty())), "        ");
    EXPECT_EQ(S(DateFormat(StrEmpty(), kDateFull)), "          ");
}

TEST_F(DatesTest, FormatsWithMonthNames) {
    // Impossible dates keep the column width in the numeric formats (eight or ten blanks) but give
    // an empty text in the long one, as does an unknown format number.
    struct Case {
        const char* date;
        int format;
        const char* out;
    } cases[] = {
        {"20170611", kDateLong, "June 11,2017"},
        {"20170611", kDateMonthYear, "Jun 2017"},
        {"20170607", kDateLong, "June 07,2017"},
        {"20170611", kDateShort, "06-11-17"},
        {"20170611", kDateFull, "06-11-2017"},
        {"20170611", kDateRaw, "20170611"},
        {"20170231", kDateShort, "        "},
        {"20170231", kDateFull, "          "},
        {"20170231", kDateLong, ""},
        {"20170611", 9, ""},
        {"20051209", kDateShort, "12-09-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(DateFormat(T(c.date), c.format)), c.out) << c.date << " " << c.format;
    }
    SetLanguage("IT");
    EXPECT_EQ(S(DateFormat(T("20170611"), kDateShort)), "11-06-17");
    EXPECT_EQ(S(DateFormat(T("20170611"), kDateFull)), "11-06-2017");
}

TEST_F(DatesTest, ValueReadsThePartsByPosition) {
    EXPECT_EQ(DateValue(T("20170611"), kDateDay), 11);
    EXPECT_EQ(DateValue(T("20170611"), kDateMonth), 6);
    EXPECT_EQ(DateValue(T("20170611"), kDateYear), 2017);
    EXPECT_EQ(DateValue(T("20170611"), kDateNumber), 20170611);
    // Unlike DateParse and DateFormat, an empty date does not stand for today here; its parts are
    // 0.
    EXPECT_EQ(DateValue(T(""), kDateMonth), 0);
}

TEST_F(DatesTest, DateArithmetic) {
    // The base has two meanings. A small number is an offset in the unit of the code, even 10000
    // days; a full date number is subtracted, so 20170310 less 20170105 is 26 + 28 + 10 = 64 days.
    // Adding a year to February 29 rolls on to March 1, whereas adding months lowers the day.
    struct Case {
        const char* date;
        int32_t base;
        int code;
        int32_t result;
    } cases[] = {
        {"20170131", 1, kDateMonth, 20170228},
        {"20171231", 1, kDateDay, 20180101},
        {"20170301", -1, kDateDay, 20170228},
        {"20171231", 2, kDateMonth, 20180228},  // the day lowered to February's length
        {"20170115", -13, kDateMonth, 20151215},
        {"20160229", 1, kDateYear, 20170301},
        {"20170115", 0, kDateNumber, 20170115},
        {"20170101", -1, kDateDay, 20161231},
        {"20160101", 366, kDateDay, 20170101},
        {"20000101", 10000, kDateDay, 20270519},
        {"20170310", 20170105, kDateDay, 64},
        {"20170310", 20160310, kDateMonth, 12},
        {"20160310", 20150310, kDateDay, 366},  // the leap day counts
        {"20170105", 20170310, kDateDay, -64},
        {"20170310", 20160310, kDateYear, 1},
        {"20170310", 20160310, kDateNumber, 0},
    };
    for (const Case& c : cases) {
        // Starting from 1 proves that DatePart itself writes the 0 on success.
        ErrorCode status = 1;
        EXPECT_EQ(DatePart(T(c.date), c.base, c.code, &status), c.result)
            << c.date << " " << c.base << " " << c.code;
        EXPECT_EQ(status, 0) << c.date;
    }
    // A moved date outside the years 1 to 9999 has no date number.
    Case outside[] = {
        {"99991231", 1, kDateDay, 0},
        {"00010101", -1, kDateDay, 0},
        {"99990115", 1, kDateYear, 0},
    };
    for (const Case& c : outside) {
        // Here the status starts at 0, so the error code must come from the call.
        ErrorCode status = 0;
        EXPECT_EQ(DatePart(T(c.date), c.base, c.code, &status), 0) << c.date;
        EXPECT_EQ(status, kErrExpCalc) << c.date;
    }
}

TEST_F(DatesTest, TimesParseAndFormat) {
    // Without colons the digit count picks the reading: "90" is seconds, "1230" hours and minutes,
    // "123045" adds seconds. Two parts with a colon are minutes and seconds. Fraction digits past
    // the third are dropped, four parts give 0, and hours may pass 24.
    struct Parse {
        const char* text;
        int32_t millis;
    } parses[] = {{"1:02:03.5", 3723500}, {"90", 90000},         {"1230", 45000000},
                  {"123045", 45045000},   {"1:2:3:4", 0},        {"10:00.1234", 600123},
                  {"0:0:1.05", 1050},     {"25:00:00", 90000000}};
    for (const Parse& p : parses) EXPECT_EQ(TimeParse(T(p.text)), p.millis) << p.text;

    // In these rows the format number works as bits: 1 adds colons, 2 seconds, 4 milliseconds.
    // Units left out are cut, not rounded, and hours do not wrap at 24 but widen to three digits
    // when needed.
    struct Format {
        int32_t millis;
        int format;
        const char* out;
    } formats[] = {
        {3723500, 0, "0102"},     {3723500, 1, "01:02"},      {3723500, 2, "010203"},
        {3723500, 3, "01:02:03"}, {3723500, 6, "010203.500"}, {3723500, 7, "01:02:03.500"},
        {90000, 3, "00:01:30"},   {90000000, 1, "25:00"},     {360000000, 1, "100:00"},
    };
    for (const Format& f : formats) {
        EXPECT_EQ(S(TimeFormat(f.millis, f.format)), f.out) << f.millis << " " << f.format;
    }
    for (const char* text : {"1230", "123045"}) {
        int format = std::strlen(text) == 4 ? kTimeHHMM : kTimeHHMMSS;
        EXPECT_EQ(S(TimeFormat(TimeParse(T(text)), format)), text) << "reads back unchanged";
    }
    // An end earlier than its start counts as past midnight: 86400000 - 86399000 + 1000 = 2000.
    EXPECT_EQ(TimeElapsed(86399000, 1000), 2000);
    EXPECT_EQ(TimeElapsed(1000, 5000), 4000);
}

TEST_F(DatesTest, NowComesFromTheLocalClock) {
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    int32_t now = TimeNow();
    int32_t clock = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
    // Apart by a few seconds at most, either way round (the wall clock may be
    // set back a little between two readings).
    auto apart = [](int32_t a, int32_t b) { return std::min(TimeElapsed(a, b), TimeElapsed(b, a)); };
    // TimeElapsed alone would turn a reading 10 ms earlier into 86399990; taking the smaller
    // direction keeps it at 10, also across midnight.
    EXPECT_LT(apart(clock, now), 5000);
    EXPECT_EQ(DateToday() / 10000, t.year);
    // An empty time parses as the present time, not as 0.
    EXPECT_LT(apart(TimeParse(StrEmpty()), TimeNow()), 5000);
}

}  // namespace
