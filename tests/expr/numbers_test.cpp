// Number texts, numeric input and the field types, with the English locale
// and with a decimal-comma language module.
#include "expr/numbers.h"

#include <climits>

#include "core/errors.h"
#include "expr/dates.h"
#include "expr/masks.h"
#include "values_fixture.h"

namespace {

using NumbersTest = ValuesTest;

// The result is the number times 10^decimals, with halves rounded away from zero: -0.005 at two
// decimals is -0.5, held as -1. A D after whole digits is an exponent (5D2 is 500, held as 50000),
// but after a decimal point it ends the number, so 1.5D2 is 150.
TEST_F(NumbersTest, NumberFromTextRoundsToTheDecimals) {
    struct Case {
        const char* text;
        int decimals;
        int32_t value;
    } cases[] = {
        {"2.345", 2, 235},   {"-2.345", 2, -235}, {"7", 2, 700},      {"", 2, 0},
        {"5D2", 2, 50000},   {"1.5D2", 2, 150},   {" 12.5\t", 0, 13}, {"-0.005", 2, -1},
        {"12.344", 2, 1234}, {".5", 2, 50},       {"-.5", 2, -50},    {"+3", 1, 30},
    };
    for (const Case& c : cases) {
        // Starting at 1 shows that a successful call sets the status to 0 itself.
        ErrorCode status = 1;
        EXPECT_EQ(NumberFromText(T(c.text), c.decimals, &status), c.value) << c.text;
        EXPECT_EQ(status, 0) << c.text;
    }
    // The two overflows differ in their result: too many digits give 0, while 123456789012 times
    // 100 is past 2147483647 and is held at that limit.
    ErrorCode status = 0;
    EXPECT_EQ(NumberFromText(T("123456789012345678901"), 2, &status), 0);
    EXPECT_EQ(status, kErrInternal) << "more than 20 integer characters";
    EXPECT_EQ(NumberFromText(T("123456789012"), 2, &status), INT32_MAX);
    EXPECT_EQ(status, kErrInternal) << "beyond 32 bits";
}

// Zero at two decimals becomes an empty text, which is why ExprTest's Show puts a "0" in its
// place. INT32_MIN is included because its positive counterpart does not fit 32 bits.
TEST_F(NumbersTest, NumberToTextDropsTrailingZerosAndTheLeadingZero) {
    struct Case {
        int32_t n;
        int decimals;
        const char* text;
    } cases[] = {{1234, 2, "12.34"},
                 {1230, 2, "12.3"},
                 {1200, 2, "12"},
                 {50, 2, ".5"},
                 {5, 2, ".05"},
                 {-5, 2, "-.05"},
                 {-100, 2, "-1"},
                 {0, 2, ""},
                 {0, 0, "0"},
                 {42, 0, "42"},
                 {INT32_MIN, 2, "-21474836.48"}};
    for (const Case& c : cases) EXPECT_EQ(S(NumberToText(c.n, c.decimals)), c.text) << c.n;
}

// Leading blanks and surplus zeros go, and the text ends at the first character that cannot
// continue the number, so a thousands comma cuts "1,234" to 1. The cut at 20 digits matches the
// longest integer part NumberFromText accepts.
TEST_F(NumbersTest, InputCleanKeepsTheLeadingNumber) {
    struct Case {
        const char* typed;
        const char* clean;
    } cases[] = {{" 007.50", "7.50"},
                 {"1,234", "1"},
                 {"0", "0"},
                 {"0.5", "0.5"},
                 {"-12x", "-12"},
                 {"1-2", "1"},
                 {"000", "0"},
                 {"5D2", "5D2"},
                 {"1234567890123456789012345", "12345678901234567890"}};
    for (const Case& c : cases) EXPECT_EQ(S(NumberInputClean(T(c.typed))), c.clean) << c.typed;
}

// A number too wide for its field is an error, not a cut: 123456.7 rounds to six digits and does
// not fit five. Texts lose their right end instead, while a date keeps its last characters, so
// width 6 drops the century.
TEST_F(NumbersTest, FieldFormatGivesTheStorageForm) {
    struct Case {
        char type;
        const char* value;
        uint16_t width;
        const char* out;
    } cases[] = {
        {'N', "12345", 4, "<error 168>"},
        {'2', "12.345", 5, "12.35"},
        {'A', "abc", 5, "abc  "},
        {'N', "42", 5, "   42"},
        {'V', "x", 3, "   "},
        {'D', "20170611", 6, "170611"},
        {'A', "abcdef", 3, "abc"},
        {'N', "1234.5", 5, " 1235"},
        {'N', "123456.7", 5, "<error 168>"},
        {'T', "ab", 4, "  ab"},
        {'L', "1", 1, "1"},
        {'C', "12", 4, "12  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(FieldFormat(c.type, T(c.value), c.width)), c.out) << c.type << " " << c.value;
    }
}

// Input turns typed text into the storage form and display turns that form into what is shown. In
// type C blanks between or after digits become zeros ("1 2" at width 4 is "1020"), but an entirely
// blank text stays blank. kNoWidth leaves the text at its own length.
TEST_F(NumbersTest, FieldInputAndDisplayByType) {
    struct Case {
        char type;
        const char* text;
        uint16_t width;
        const char* out;
    } input[] = {
        {'L', "y", 1, "1"},
        {'L', "N", 1, "0"},
        {'L', "x", 1, " "},
        {'L', "", 1, " "},
        {'C', "1 2", 4, "1020"},
        {'C', "   ", 3, "   "},
        {'B', "1a2", 3, "12 "},
        {'N', "1,234", 6, "     1"},
        {'2', "007.5", 8, "    7.50"},
        {'A', "hi", kNoWidth, "hi"},
        {'2', "1.234", kNoWidth, "1.23"},
        {'D', "06/11/17", 8, "20170611"},
    };
    for (const Case& c : input) {
        EXPECT_EQ(S(FieldInput(c.type, T(c.text), c.width)), c.out) << c.type << " " << c.text;
    }
    // The words for type L come from the locale and are cut to the width, hence "YE". A date picks
    // its form by width: 10 gives a four-digit year, 8 a two-digit one, and 5 has room for neither
    // and stays blank.
    Case display[] = {
        {'L', "0", 3, "NO "},
        {'L', "", 3, "   "},
        {'L', "1", 2, "YE"},
        {'L', "x", 3, "NO "},
        {'N', "  42", 5, "   42"},
        {'2', "1234.5", 8, " 1234.50"},
        {'D', "20170611", 10, "06-11-2017"},
        {'D', "20170611", 8, "06-11-17"},
        {'D', "20170611", 5, "     "},
        {'F', "", 8, "        "},
        {'F', "        ", 10, "          "},
        {'A', "abc", 5, "abc  "},
        {'A', "abcdef", 3, "abc"},
        {'A', "abc", kNoWidth, "abc"},
    };
    for (const Case& c : display) {
        EXPECT_EQ(S(FieldDisplay(c.type, T(c.text), c.width)), c.out) << c.type << " " << c.text;
    }
    EXPECT_EQ(S(FieldDisplay('D', T("        "), 8)), ClockToday(kClockShortEnglish))
        << "an empty date shows today";
    // Bit 64 of _AUXSTAT switches off the replacement by today's date, so the empty date stays
    // blank.
    VarSysSetBits(kSysAuxStat, 64);
    EXPECT_EQ(S(FieldDisplay('D', T(""), 8)), "        ");

    EXPECT_EQ(S(FieldNumberText('2', T("12.345"), 6)), " 12.35");
    EXPECT_EQ(S(FieldNumberText('A', T("x"), 3)), "x  ");
}

// At scale 2 the held 250 is 2.50 and rounds away from zero to 3. The scale is looked up at each
// call, so after _PRECIS is set to 0 the same 7 is held as 7 and no longer as 700.
TEST_F(NumbersTest, ConversionsAtTheCurrentScale) {
    EXPECT_EQ(NumberToInt(250), 3);
    EXPECT_EQ(NumberToInt(-250), -3);
    EXPECT_EQ(NumberFromInt(7), 700);
    EXPECT_EQ(NumberFromIntText(T("YES")), 100);
    EXPECT_EQ(S(NumberText(1234)), "12.34");
    VarSysSet(kSysPrecis, 0);
    EXPECT_EQ(NumberFromInt(7), 7);
}

// The fixture has already installed English, so this also shows that a changed locale takes effect
// at once. The comma appears in typed and displayed texts only; stored texts keep the point, and
// "1,5" typed into P# is held as 150.
TEST_F(NumbersTest, ALanguageModuleWithADecimalComma) {
    SetLocale(kSpanishNumbers, kSpanishDates);
    SetLanguage("ES");
    EXPECT_EQ(S(MaskApply(T("###,###.##"), T("1234.5"))), "  1.234,50");
    EXPECT_EQ(S(FieldDisplay('2', T("1234.5"), 8)), " 1234,50");
    EXPECT_EQ(S(NumberInputClean(T("1,5"))), "1.5");
    EXPECT_EQ(S(FieldInput('1', T("1,5"), 5)), "  1.5") << "stored with the point";
    ASSERT_EQ(VarAssignInput(T("P#"), T("1,5"), 0), 0);
    EXPECT_EQ(ReadNumber("P#"), 150);
    EXPECT_EQ(S(FieldDisplay('L', T("1"), 3)), "SI ");
    EXPECT_EQ(S(FieldDisplay('L', T("0"), 3)), "NO ");
    EXPECT_EQ(S(FieldInput('L', T("s"), 1)), "1");
    EXPECT_EQ(S(FieldInput('L', T("y"), 1)), " ") << "not a letter of this language";
    EXPECT_EQ(S(DateParse(T("06/11/17"))), "20171106") << "day first";
    EXPECT_EQ(S(DateFormat(T("20171106"), kDateShort)), "06-11-17");
    EXPECT_EQ(S(FieldDisplay('D', T("20170611"), 10)), "11-06-2017");
    EXPECT_EQ(S(DateFormat(T("20170611"), kDateLong)), "11 de Junio de 2017");
}

// The entry is emptied after the fixture filled it, so the point, the word YES and the month name
// must come from built-in defaults.
TEST_F(NumbersTest, AnEmptyLocaleEntryReadsAsEnglish) {
    ASSERT_EQ(DynSet(kListGlobals, kGlobLocale, StrEmpty()), 0);
    EXPECT_EQ(LocaleDecimalPoint(), '.');
    EXPECT_EQ(S(FieldDisplay('L', T("1"), 3)), "YES");
    EXPECT_EQ(S(DateFormat(T("20170611"), kDateMonthYear)), "Jun 2017");
}

}  // namespace
