// Masks: numbers and texts laid out by a mask, the mask shorthands of the
// field entries, and the default mask of each field type.
#include "expr/masks.h"

#include "values_fixture.h"

namespace {

using MasksTest = ValuesTest;

TEST_F(MasksTest, MaskApplyLaysOutNumbersAndTexts) {
    struct Case {
        const char* mask;
        const char* value;
        int mode;
        const char* out;
    } cases[] = {
        {"###,###.##", "1234.5", kMaskAuto, "  1,234.50"},
        {"###,###.##", "12", kMaskAuto, "     12.00"},
        {"##.##", "-1.5", kMaskAuto, "-1.50"},
        {"000000", "42", kMaskAuto, "000042"},
        {"\\\\-\\\\", "ABCD", kMaskAuto, "AB-CD"},
        {"?\?-?\?", "ABCD", kMaskAuto, "AB-D "},
        {"###", "AB", kMaskAuto, "###"},
        {"000000", "42", kMaskText, "000000"},
        {"#.##", ".5", kMaskAuto, "0.50"},
        {"##.##", "-.5", kMaskAuto, "-0.50"},
        {"#,###", "-123", kMaskAuto, " -123"},
        {"##", "12345", kMaskAuto, "45"},
        {"###,###", "1234567", kMaskAuto, "1234567"},
        {"##.##", "12.345", kMaskAuto, "12.35"},
        {"##", "1.5", kMaskAuto, " 2"},
        {"$###.##", "5", kMaskAuto, "$  5.00"},
        {"\\   \\", "ABCDEFG", kMaskAuto, "ABCDE"},
        {"\\ -\\", "AB", kMaskAuto, "A -B"},
        {"(\\\\\\)", "12345", kMaskText, "(123)"},
        {"no placeholder", "1", kMaskAuto, "no placeholder"},
        // The sign comes before any zero fill, and a number that does not
        // fit loses a digit, never its sign.
        {"000000", "-42", kMaskAuto, "-00042"},
        {"000,000", "-42", kMaskAuto, "-00,042"},
        {"####0", "-42", kMaskAuto, "  -42"},
        {"##00", "-5", kMaskAuto, " -05"},
        {"#", "-5", kMaskAuto, "-"},
        {"##", "-123", kMaskAuto, "-3"},
        // Zero keeps its point; nothing at all shows blanks.
        {"###.##", "0", kMaskAuto, "  0.00"},
        {"###.##", "", kMaskAuto, "      "},
        {"000.00", "", kMaskAuto, "000.00"},
        // A text value is rounded digit by digit, whatever _PRECIS is.
        {"###.####", "1.23456", kMaskAuto, "  1.2346"},
        {"#.######", "0.1234565", kMaskAuto, "0.123457"},
        {"###.##", "999.999", kMaskAuto, "1000.0"},
        // Separators only where the digits keep their groups of three.
        {"####,##0.00", "7050227.04", kMaskAuto, " 7050227.04"},
        {"####,##0.00", "705022.7", kMaskAuto, " 705,022.70"},
        {"#,###,##0.00", "7050227.04", kMaskAuto, "7,050,227.04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(MaskApply(T(c.mask), T(c.value), c.mode)), c.out)
            << c.mask << " <- " << c.value;
        // A prepared mask lays out the same in the automatic mode.
        if (c.mode != kMaskAuto) continue;
        MaskPrepared p;
        ASSERT_TRUE(MaskPrepare(T(c.mask), &p)) << c.mask;
        EXPECT_EQ(S(MaskApplyPrepared(&p, T(c.value))), c.out) << c.mask << " <- " << c.value;
    }
}

TEST_F(MasksTest, PreparedMasksLayOutAsMaskApply) {
    // Every mask against every value, texts and numbers alike, and the
    // masks too long to prepare refused.
    const char* masks[] = {"\\        \\", "#######0,.##", "?\?-?\?", "(\\\\\\)", "0000",
                           "##.## \\ \\",  "x?#",          "plain",   ""};
    const char* values[] = {"ABC", "1234.5", "-7", "", "  12 ", "1D", "a,b", "12345678901"};
    for (const char* m : masks) {
        MaskPrepared p;
        ASSERT_TRUE(MaskPrepare(T(m), &p)) << m;
        for (const char* v : values) {
            uint16_t mark = AreaMark();
            EXPECT_EQ(S(MaskApplyPrepared(&p, T(v))), S(MaskApply(T(m), T(v)))) << m << " <- " << v;
            AreaRelease(mark);
        }
    }
    MaskPrepared p;
    EXPECT_FALSE(MaskPrepare(T(std::string(kMaskPreparedMax + 1, '#').c_str()), &p));
    EXPECT_FALSE(MaskPrepare(StrError(kErrOutOfMemory), &p));
}

TEST_F(MasksTest, MaskShortFormsAndDefaults) {
    struct Case {
        const char* shorthand;
        const char* mask;
    } cases[] = {
        {"0000000,.2", "000,000.00"},
        {"#####0,.2", "##,##0.00"},
        {"000000,.0", "0,000,000"},
        {"Total: ##0,.1 EUR", "Total: ###0.0 EUR"},
        {"28", "#####.##"},
        {"N4", "####"},
        {"A3", "\\\\\\"},
        {"\\\\-\\\\", "\\\\-\\\\"},
        {"X0", "X0"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(MaskFromShorthand(T(c.shorthand))), c.mask) << c.shorthand;

    ASSERT_EQ(DynSet(kListGlobals, kGlobMaskParams, T("0,3,1")), 0);
    EXPECT_EQ(S(MaskFromShorthand(T("0000000,.2"))), "0000,000.0") << "n from item n + 1";

    EXPECT_EQ(S(MaskDefault('2', 8)), "#####.##");
    EXPECT_EQ(S(MaskDefault('N', 3)), "###");
    EXPECT_EQ(S(MaskDefault('D', 2)), "\\\\");
    EXPECT_EQ(S(MaskDefault('T', 4)), "");
    EXPECT_EQ(S(MaskDefault('9', 5)), "#####") << "no room for the point";
}

}  // namespace
