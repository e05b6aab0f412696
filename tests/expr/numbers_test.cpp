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

// NumberFromText returns the number held as a 32-bit integer, scaled by 10 to the given decimals
// and rounded half away from zero. "2.345" at 2 decimals is 234.5, held as 235, and "-2.345" gives
// -235.
TEST_F(NumbersTest, NumberFromTextRoundsToTheDecimals) {
    struct Case {
        const char* text;
        int decimals;
        // Some rows look odd on purpose. "5D2" is 5 followed by two zeros, so 500 held as 50000,
        // but in "1.5D2" the D comes after a point and ends the reading, leaving 1.50, held as
        // 150. Text with no digits gives 0 without an error.
        int32_t value;
    } cases[] = {
        {"2.345", 2, 235},
        {"-2.345", 2, -235},
        {"7", 2, 700},
        {"", 2, 0},
        {"5D2", 2, 50000},
        {"1.5D2", 2, 150},
        {" 12.5\t", 0, 13},
        {"-0.005", 2, -1},
        {"12.344", 2, 1234},
        {".5", 2, 50},
        {"-.5", 2, -50},
        {"+3", 1, 30},
        // The plain form and its neighbours: rounding that carries, a point
        // with nothing after it, the range's ends, reading that stops at a
        // second point or a letter, signs and points alone, long texts.
        {"0.995", 2, 100},
        {"99.5", 0, 100},
        {"1.", 2, 100},
        {"-12.345", 3, -12345},
        {"21474836.47", 2, INT32_MAX},
        {"-21474836.48", 2, INT32_MIN},
        {"1.2.3", 2, 12},
        {"12a", 2, 12},
        {"-", 2, 0},
        {".", 2, 0},
        {"+-5", 2, 0},
        {"0000000000000012.5", 2, 1250},
        {"123456.7891", 4, 1234567891},
        {"1.5", 9, 1500000000},
        {"0.000000001", 9, 1},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the check below proves the call writes 0 on success, rather than
        // leaving the variable alone.
        ErrorCode status = 1;
        EXPECT_EQ(NumberFromText(T(c.text), c.decimals, &status), c.value) << c.text;
        EXPECT_EQ(status, 0) << c.text;
    }
    ErrorCode status = 0;
    // Two kinds of failure differ in the value returned: too many integer digits give 0, while a
    // value beyond the 32-bit range gives the nearest end of it.
    EXPECT_EQ(NumberFromText(T("123456789012345678901"), 2, &status), 0);
    EXPECT_EQ(status, kErrInternal) << "more than 20 integer characters";
    EXPECT_EQ(NumberFromText(T("123456789012"), 2, &status), INT32_MAX);
    EXPECT_EQ(status, kErrInternal) << "beyond 32 bits";
    // Scaled, this is -2147483648.5. Rounding away from zero gives -2147483649, one below
    // INT32_MIN, so the range has to be checked after rounding as well as before.
    EXPECT_EQ(NumberFromText(T("-21474836.485"), 2, &status), INT32_MIN);
    EXPECT_EQ(status, kErrInternal) << "rounded beyond 32 bits";
    // 12.5 at 9 decimals would be 12500000000, so a short text can also leave the range through
    // its scale.
    EXPECT_EQ(NumberFromText(T("12.5"), 9, &status), INT32_MAX);
    EXPECT_EQ(status, kErrInternal) << "scaled beyond 32 bits";
}

// Trailing zeros after the point go, then the point itself if nothing follows it, and a zero
// before the point. Held 0 at 2 decimals therefore leaves an empty text, whereas at 0 decimals it
// stays "0". INT32_MIN is in the table because its positive counterpart does not fit in 32 bits.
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

// Cleaning works on the text and does no rounding, so "7.50" keeps its last zero. Leading zeros
// go, except one that stands alone or before a point. Reading stops at the first character that
// cannot continue the number, such as a comma or a second sign, and the 25 digits of the last row
// are cut to 20.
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

// Numbers are set to the right and texts to the left of the width. A number too long for its field
// is refused with error 168, while an 'A' text is cut.
TEST_F(NumbersTest, FieldFormatGivesTheStorageForm) {
    struct Case {
        char type;
        const char* value;
        // The width is tested after rounding: "9999999.995" has become 10000000.00, 11 characters
        // for a field of 10, but "1234567.994" rounds to 1234567.99 and just fits. For a date,
        // width 6 keeps the last six digits of the YYYYMMDD form.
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
        // One form for a number whatever wrote it: the field's decimals,
        // zero with them, blank only for nothing.
        {'2', "8", 10, "      8.00"},
        {'2', "08.0", 10, "      8.00"},
        {'2', "0", 6, "  0.00"},
        {'2', "-.5", 6, " -0.50"},
        {'2', "", 6, "      "},
        {'2', "   ", 6, "      "},
        {'N', "+3", 4, "   3"},
        {'N', "-0", 4, "   0"},
        {'2', "12345678.99", 10, "<error 168>"},
        {'2', "9999999.995", 10, "<error 168>"},
        {'2', "1234567.994", 10, "1234567.99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(FieldFormat(c.type, T(c.value), c.width)), c.out) << c.type << " " << c.value;
    }
}

// FieldInput turns entered text into the stored form and FieldDisplay turns the stored form into
// what is shown. Both fill to the width, and kNoWidth turns the filling and cutting off.
TEST_F(NumbersTest, FieldInputAndDisplayByType) {
    struct Case {
        char type;
        const char* text;
        uint16_t width;
        // FieldInput is lenient: it takes what it can and drops the rest. 'N' reads "1,234" as 1,
        // 'B' drops the letter from "1a2", and 'L' turns an unknown letter into a blank. 'C' fills
        // with zeros, including the space inside "1 2", which gives "0102".
        const char* out;
    } input[] = {
        {'L', "y", 1, "1"},
        {'L', "N", 1, "0"},
        {'L', "x", 1, " "},
        {'L', "", 1, " "},
        {'C', "1 2", 4, "0102"},
        {'C', "3", 6, "000003"},
        {'C', "123456", 6, "123456"},
        {'2', "", 8, "        "},
        {'2', "+3", 8, "    3.00"},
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
    // The width also picks the date layout: 10 shows a four-digit year, 8 a two-digit one, and 5
    // has room for neither, so the field is blank. For 'L' an empty value stays blank, but a value
    // that is not recognised shows as NO.
    Case display[] = {
        {'L', "0", 3, "NO "},
        {'L', "", 3, "   "},
        {'L', "1", 2, "YE"},
        {'L', "x", 3, "NO "},
        {'N', "  42", 5, "   42"},
        {'2', "      ", 6, "      "},
        {'2', "  0.00", 6, "  0.00"},
        {'2', "10", 8, "   10.00"},
        {'2', "-5", 8, "   -5.00"},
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
    // The expected text comes from the platform clock, so a mistake in the runtime's own date
    // functions cannot hide itself. Type 'F', in the table above, stays blank where 'D' shows
    // today.
    EXPECT_EQ(S(FieldDisplay('D', T("        "), 8)), ClockToday(kClockShortEnglish))
        << "an empty date shows today";
    // With this bit set in _AUXSTAT, an empty 'D' date is shown as blanks instead of today.
    VarSysSetBits(kSysAuxStat, 64);
    EXPECT_EQ(S(FieldDisplay('D', T(""), 8)), "        ");

    EXPECT_EQ(S(FieldNumberText('2', T("12.345"), 6)), " 12.35");
    EXPECT_EQ(S(FieldNumberText('A', T("x"), 3)), "x  ");
}

// NumberLayout works on the digits as text, so a 30-digit number passes through unharmed. It gives
// exactly the decimals asked for, carrying where needed ("99.995" becomes "100.00"), and drops the
// minus when the result rounds to zero.
TEST_F(NumbersTest, NumberLayoutReadsDigitByDigit) {
    struct Case {
        const char* text;
        int decimals;
        // Unlike NumberFromText, which stops at the first character it cannot use, this refuses
        // the whole text with error 163, and empty text or a lone sign too. Yet "1.5D2" is
        // accepted and reads as 1.50.
        const char* out;
    } cases[] = {
        {"-007.5", 2, "-7.50"},
        {"0", 2, "0.00"},
        {"+.125", 2, "0.13"},
        {"-.125", 2, "-0.13"},
        {"-0.004", 2, "0.00"},
        {"5D2", 0, "500"},
        {"1.5D2", 2, "1.50"},
        {"99.995", 2, "100.00"},
        {"12", 0, "12"},
        {"123456789012345678901234567890", 0, "123456789012345678901234567890"},
        {"1.", 1, "1.0"},
        {"", 2, "<error 163>"},
        {"-", 2, "<error 163>"},
        {"1,50", 2, "<error 163>"},
        {"12abc", 2, "<error 163>"},
        {"1.2.3", 2, "<error 163>"},
        {"1D", 0, "<error 163>"},
        {"--1", 0, "<error 163>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(NumberLayout(T(c.text), c.decimals)), c.out) << c.text << " " << c.decimals;
    }
    // The third argument is a decimal point accepted on input; the result is still written with
    // '.'.
    EXPECT_EQ(S(NumberLayout(T("1,5"), 2, ',')), "1.50") << "the locale's point too";
}

// What a user types into a field: stored as it reads, or refused.
TEST_F(NumbersTest, TypedValuesAreStoredAsTheyReadOrRefused) {
    // FieldTyped is the strict counterpart of FieldInput: text that does not fully read as the
    // type, or does not fit, gives error 126 instead of being trimmed to something the user did
    // not mean.
    struct Case {
        char type;
        const char* typed;
        // Width is not the sole limit on numbers. "21474836.48" has 11 characters and would fit in
        // 12, but is held as 2147483648, one above INT32_MAX. Its negative is exactly INT32_MIN
        // and is accepted.
        uint16_t width;
        // With separators English dates read month first, so "31-12-26" fails on month 31, but six
        // bare digits read day first: "010226" is 1 February 2026. The 'A' row splits its literals
        // after \xF1 because the hex escape would otherwise take in the following "a".
        const char* out;
    } cases[] = {
        {'2', "1.5", 10, "      1.50"},
        {'2', " 1.505 ", 10, "      1.51"},
        {'2', "+3", 10, "      3.00"},
        {'2', "-21474836.48", 12, "-21474836.48"},
        {'2', "", 10, "          "},
        {'2', "1,50", 10, "<error 126>"},
        {'2', "1,234.50", 10, "<error 126>"},
        {'2', "12abc", 10, "<error 126>"},
        {'2', "12345678.99", 10, "<error 126>"},
        {'2', "9999999.995", 10, "<error 126>"},
        {'2', "21474836.48", 12, "<error 126>"},
        {'N', "1234", 4, "1234"},
        {'N', "12345", 4, "<error 126>"},
        {'N', "-123", 4, "-123"},
        {'N', "-1234", 4, "<error 126>"},
        {'C', "3", 6, "000003"},
        {'C', "123456", 6, "123456"},
        {'C', "", 6, "      "},
        {'C', "1234567", 6, "<error 126>"},
        {'C', "12a", 6, "<error 126>"},
        {'B', "12 3", 5, "12 3 "},
        {'B', "1-2", 5, "<error 126>"},
        {'L', "y", 1, "1"},
        {'L', "NO", 1, "0"},
        {'L', "1", 1, "1"},
        {'L', "", 1, " "},
        {'L', "x", 1, "<error 126>"},
        {'D', "12/31/26", 8, "20261231"},
        {'D', "010226", 8, "20260201"},
        {'D', "20260201", 8, "20260201"},
        {'D', "2026-02-01", 8, "20260201"},
        {'D', "31-12-26", 8, "<error 126>"},
        {'D', "2/29/2023", 8, "<error 126>"},
        {'D', "12-31-26x", 8, "<error 126>"},
        {'D', "1226", 8, "<error 126>"},
        {'D', "12-31-026", 8, "<error 126>"},
        {'F', "", 8, "        "},
        {'A',
         "Bolts \xF1"
         "and\xFA",
         15,
         "Bolts \xF1"
         "and\xFA    "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(FieldTyped(c.type, T(c.typed), c.width)), c.out) << c.type << " " << c.typed;
    }
    EXPECT_EQ(S(FieldTyped('D', T(""), 8)), ClockToday(kClockRaw)) << "an empty date is today";
    // The form shown to the user follows type, width and language. Width 10 with two decimals
    // leaves seven places before the point; a plain text has no form, so the result is empty.
    EXPECT_EQ(S(FieldTypedForm('2', 10)), "#######.##");
    EXPECT_EQ(S(FieldTypedForm('D', 8)), "MM-DD-YY");
    EXPECT_EQ(S(FieldTypedForm('F', 10)), "MM-DD-YYYY");
    EXPECT_EQ(S(FieldTypedForm('C', 6)), "000000");
    EXPECT_EQ(S(FieldTypedForm('L', 1)), "NO/YES");
    EXPECT_EQ(S(FieldTypedForm('A', 5)), "");
    // Changing the language entry alone is enough to turn the date order round; the locale
    // parameters are still the English ones here.
    SetLanguage("ES");
    EXPECT_EQ(S(FieldTyped('D', T("31-12-26"), 8)), "20261231") << "day first";
    EXPECT_EQ(S(FieldTyped('D', T("010226"), 8)), "20260201") << "six digits: day first always";
    EXPECT_EQ(S(FieldTypedForm('D', 8)), "DD-MM-YY");
}

// Held numbers carry _PRECIS decimals, 2 at start: 250 is 2.50 and rounds to 3. "YES" converts to
// 1, held as 100.
TEST_F(NumbersTest, ConversionsAtTheCurrentScale) {
    EXPECT_EQ(NumberToInt(250), 3);
    EXPECT_EQ(NumberToInt(-250), -3);
    EXPECT_EQ(NumberFromInt(7), 700);
    EXPECT_EQ(NumberFromIntText(T("YES")), 100);
    EXPECT_EQ(S(NumberText(1234)), "12.34");
    // At scale 0 the same 7 is held as 7, so the scale has to be read at each call and not kept
    // from an earlier one.
    VarSysSet(kSysPrecis, 0);
    EXPECT_EQ(NumberFromInt(7), 7);
}

TEST_F(NumbersTest, ALanguageModuleWithADecimalComma) {
    // Both settings are needed: the locale entry gives the decimal comma, the month names and the
    // yes letter, while the language gives the day-first order.
    SetLocale(kSpanishNumbers, kSpanishDates);
    SetLanguage("ES");
    // The comma belongs to what the user sees and types. Values are passed in and stored with '.',
    // so data written under one language can be read under another.
    EXPECT_EQ(S(MaskApply(T("###,###.##"), T("1234.5"))), "  1.234,50");
    EXPECT_EQ(S(FieldDisplay('2', T("1234.5"), 8)), " 1234,50");
    EXPECT_EQ(S(NumberInputClean(T("1,5"))), "1.5");
    EXPECT_EQ(S(FieldInput('1', T("1,5"), 5)), "  1.5") << "stored with the point";
    EXPECT_EQ(S(FieldTyped('2', T("1,50"), 6)), "  1.50");
    EXPECT_EQ(S(FieldTypedForm('2', 6)), "###,##");
    // The comma has to be turned into a point before conversion: 1,5 becomes 1.5, held as 150 at
    // scale 2. Were the comma taken as the end of the number, the result would be 100.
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

TEST_F(NumbersTest, AnEmptyLocaleEntryReadsAsEnglish) {
    // This must succeed for the test to mean anything, since the English entry made by SetUp would
    // satisfy the same checks.
    ASSERT_EQ(DynSet(kListGlobals, kGlobLocale, StrEmpty()), 0);
    EXPECT_EQ(LocaleDecimalPoint(), '.');
    EXPECT_EQ(S(FieldDisplay('L', T("1"), 3)), "YES");
    EXPECT_EQ(S(DateFormat(T("20170611"), kDateMonthYear)), "Jun 2017");
}

}  // namespace
