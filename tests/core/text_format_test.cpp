// Formatted text over typed arguments, integers to text, integer division
// and scaling, and the small record and cell helpers.
#include "core/errors.h"
#include "core/text_fixture.h"

namespace {

// The first column only labels a failure; the format really used is the one inside T(...). S
// copies each result into a std::string while the table is built, so later calls cannot disturb
// earlier results.
TEST_F(TextTest, FormatConversions) {
    // Width counts the sign, so "%05d" of -42 has three zero-filled places less one: "-0042".
    // Precision sets the least number of digits, so "%.3d" of 5 is "005". "%u" reads -1 as its
    // 32-bit pattern.
    struct Case {
        const char* format;
        std::string got;
        const char* want;
    } cases[] = {
        {"%s=%i", S(StrFormat(50, T("%s=%i"), "a", 5)), "a=5"},
        {"%d", S(StrFormat(50, T("%d"), -42)), "-42"},
        {"%5d|%-5d|", S(StrFormat(50, T("%5d|%-5d|"), 7, 7)), "    7|7    |"},
        {"%05d", S(StrFormat(50, T("%05d"), -42)), "-0042"},
        {"%.3d", S(StrFormat(50, T("%.3d"), 5)), "005"},
        {"%+d", S(StrFormat(50, T("%+d"), 5)), "+5"},
        {"%x %X", S(StrFormat(50, T("%x %X"), 255, 255)), "ff FF"},
        {"%u", S(StrFormat(50, T("%u"), -1)), "4294967295"},
        {"%ld", S(StrFormat(50, T("%ld"), 2147483648L)), "2147483648"},
        {"%hu", S(StrFormat(50, T("%hu"), 12u)), "12"},
        {"%c", S(StrFormat(50, T("[%c]"), 'x')), "[x]"},
        {"%.2s", S(StrFormat(50, T("%.2s|%4s|%-4s|"), "abc", "ab", "ab")), "ab|  ab|ab  |"},
        {"%%", S(StrFormat(50, T("100%%"))), "100%"},
        {"INT32_MIN", S(StrFormat(50, T("%i"), INT32_MIN)), "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.format;
    // Both lengths are given because the text holds a NUL. Measuring it with strlen would stop
    // after one byte and hide whether "%s" copies by length.
    EXPECT_EQ(S(StrFormat(50, T("%s"), T("a\0b", 3))), std::string("a\0b", 3));
}

// Format texts come from language modules: no placeholder may reach past
// the arguments given.
TEST_F(TextTest, FormatPlaceholdersThatDoNotFitAreCopied) {
    // A placeholder that does not fit the next argument is copied without using it up. In "%i/%s"
    // with "t", "%i" stays as written and "%s" still receives "t". "%*d" is copied whole and takes
    // neither number.
    struct Case {
        const char* format;
        std::string got;
        const char* want;
    } cases[] = {
        {"%n", S(StrFormat(50, T("a%nb"), 5)), "a%nb"},
        {"surplus", S(StrFormat(50, T("%s %s %i"), "x")), "x %s %i"},
        {"none", S(StrFormat(50, T("%s%d"))), "%s%d"},
        {"text for %i", S(StrFormat(50, T("%i/%s"), "t")), "%i/t"},
        {"int for %s", S(StrFormat(50, T("%s|%d"), 3)), "%s|3"},
        {"%f", S(StrFormat(50, T("%5.2f"), 3)), "%5.2f"},
        {"%*d", S(StrFormat(50, T("%*d"), 3, 4)), "%*d"},
        {"trailing %", S(StrFormat(50, T("50%"))), "50%"},
        {"open ph", S(StrFormat(50, T("%-5"), 1)), "%-5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.format;
}

TEST_F(TextTest, FormatTooLongIsRefusedAndNoted) {
    ErrorClear();
    // The mark is compared after the refusal to show that a failed format leaves no entry in the
    // area.
    uint16_t top = AreaMark();
    EXPECT_EQ(S(StrFormat(3, T("%i"), 1234)), Err(146));
    EXPECT_EQ(AreaMark(), top);
    EXPECT_EQ(ErrorLast() & 0xffff, kErrStringTooLong);
    EXPECT_EQ(ErrorLast() >> 16, kModFormatStrings);
    // The limit counts text bytes only: four digits fit a limit of 4 and fail at 3.
    EXPECT_EQ(S(StrFormat(4, T("%i"), 1234)), "1234");
    EXPECT_EQ(S(StrFormat(100, T("%99999d"), 1)), Err(146)) << "huge widths are bounded";
    // The argument's own code comes through, rather than the too-long code 146. A null C string is
    // likewise an error, 163, and not an empty text.
    EXPECT_EQ(S(StrFormat(10, T("%s"), StrError(140))), Err(140)) << "an error argument";
    EXPECT_EQ(S(StrFormat(10, T("%s"), static_cast<const char*>(nullptr))), Err(163));
}

TEST_F(TextTest, IntegersToText) {
    // Bases run from 2 to 36; 1 and 37 give an empty text. The longest result is INT32_MIN in base
    // 2: a sign, 32 digits and the closing NUL, so a buffer needs 34 bytes.
    struct Case {
        int32_t v;
        int base;
        const char* want;
    } cases[] = {
        {-255, 16, "-FF"},
        {0, 10, "0"},
        {35, 36, "Z"},
        {5, 2, "101"},
        {INT32_MIN, 2, "-10000000000000000000000000000000"},
        {INT32_MAX, 10, "2147483647"},
        {7, 1, ""},
        {7, 37, ""},
    };
    for (const Case& c : cases) {
        char buf[kIntTextSize];
        EXPECT_STREQ(IntToText(c.v, c.base, buf), c.want) << c.v << " base " << c.base;
    }
    char buf[16];
    EXPECT_EQ(S(IntToTextPadded(42, 5, '0', buf)), "00042");
    EXPECT_EQ(S(IntToTextPadded(-42, 2, ' ', buf)), "-42") << "wider than the width";
    uint16_t mark = AreaMark();
    StrRef r = IntToStr(-12);
    EXPECT_EQ(S(r), "-12");
    // The entry's length is the reserved space, not the text's: the returned view has 3 bytes
    // while the top entry has 20. Read the number through the view.
    EXPECT_EQ(AreaTop().len, 20) << "the entry reserves 20 bytes";
    EXPECT_EQ(AreaMark(), mark + 1);
}

TEST_F(TextTest, DivisionRoundsHalfAwayFromZero) {
    // The rounding depends on magnitude, so 5/2 gives 3 and -5/10 gives -1. A zero divisor gives
    // 0. INT32_MIN / -1 would be 2147483648 and is held to INT32_MAX. INT32_MAX / 2 checks that
    // adding the half does not overflow.
    struct Case {
        int32_t a;
        int32_t b;
        int32_t want;
    } cases[] = {
        {7, 2, 4},
        {5, 2, 3},
        {10, 3, 3},
        {1, 2, 1},
        {3, 4, 1},
        {1, 3, 0},
        {-7, 2, -4},
        {-1, 2, -1},
        {7, -2, -4},
        {-7, -2, 4},
        {9, 0, 0},
        {0, 5, 0},
        {-5, 10, -1},
        {INT32_MIN, 1, INT32_MIN},
        {INT32_MIN, 2, -1073741824},
        {INT32_MIN, -1, INT32_MAX},
        {INT32_MAX, 2, 1073741824},
    };
    for (const Case& c : cases) EXPECT_EQ(IntDivRound(c.a, c.b), c.want) << c.a << "/" << c.b;
    int32_t rem = -1;
    // Unlike IntDivRound, this cuts toward zero. The remainder carries no sign, so -3 * 2 + 1 does
    // not give -7 back.
    EXPECT_EQ(IntDivide(-7, 2, &rem), -3);
    EXPECT_EQ(rem, 1) << "remainder of the magnitudes";
    EXPECT_EQ(IntDivide(7, 0, &rem), 0);
    // The remainder pointer may be null when only the quotient is wanted.
    EXPECT_EQ(IntDivide(INT32_MIN, 3, nullptr), -715827882);
}

TEST_F(TextTest, ScaleCases) {
    // Raising the places multiplies: 12 from 0 to 1 is 120. Lowering them rounds to a multiple of
    // the power of ten but keeps the size: 345 from 2 to 1 is 34.5 tens, rounded to 35, so 350.
    // Results beyond 32 bits are held at the limits, and a step far larger than the value gives 0.
    struct Case {
        int32_t v;
        int from;
        int to;
        int32_t want;
    } cases[] = {
        {345, 2, 1, 350},
        {344, 2, 1, 340},
        {-345, 2, 1, -350},
        {12, 0, 1, 120},
        {5, 1, 0, 10},
        {4, 1, 0, 0},
        {7, 3, 3, 7},
        {1234567, 2, 0, 1234600},
        {INT32_MAX, 0, 2, INT32_MAX},
        {-3, 0, 12, INT32_MIN},
        {INT32_MAX, 12, 0, 0},
        {INT32_MAX, 1, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntScale(c.v, c.from, c.to), c.want) << c.v << " " << c.from << "->" << c.to;
    }
}

TEST_F(TextTest, RecordsAndCells) {
    EXPECT_EQ(IntFirstNonZero(0, 5), 5);
    // A negative first value counts as set; only zero falls through to the second.
    EXPECT_EQ(IntFirstNonZero(-1, 5), -1);
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMin(-3, 2), -3);

    const char table[] = "aaabbbcccbbb";
    // The result is a record index from 0, not a byte offset, and the first of the two matches is
    // returned.
    EXPECT_EQ(FindRecord(table, 4, "bbb", 3), 1);
    EXPECT_EQ(FindRecord(table, 4, "ddd", 3), kNotFound);
    // The first slot only needs some non-null value, so it holds its own address. The key passed
    // is the address of a null pointer, because records are compared as bytes.
    void* slots[3] = {&slots[0], nullptr, nullptr};
    void* none = nullptr;
    EXPECT_EQ(FindRecord(slots, 3, &none, sizeof(void*)), 1) << "first free pointer slot";

    int16_t cells[4] = {1, -2, 3, 4};
    // The size is in bytes, so four cells are 8 and index 4 is already outside. Reads give 0 for a
    // negative index, whereas writes count it from the end.
    EXPECT_EQ(Cell16Read(cells, sizeof cells, 1), -2);
    EXPECT_EQ(Cell16Read(cells, sizeof cells, 4), 0) << "outside";
    EXPECT_EQ(Cell16Read(cells, 7, 0), 0) << "size not a multiple of the cell";
    EXPECT_EQ(Cell16Read(cells, sizeof cells, -1), 0);
    EXPECT_EQ(Cell16Write(cells, sizeof cells, -1, 9), 9);
    EXPECT_EQ(cells[3], 9) << "negative index counts from the end";
    // -5 reaches before the first of four cells, so nothing is written and 0 comes back. A
    // successful write returns the stored value, so writing 0 looks the same as a refusal.
    EXPECT_EQ(Cell16Write(cells, sizeof cells, -5, 9), 0);
    EXPECT_EQ(Cell16Write(cells, sizeof cells, 4, 9), 0);
    int32_t wide[2] = {70000, -1};
    EXPECT_EQ(Cell32Read(wide, sizeof wide, 0), 70000);
    // Cell 0 would fit within 6 bytes, but a size that is not a multiple of 4 refuses every index.
    EXPECT_EQ(Cell32Read(wide, 6, 0), 0);
}

}  // namespace
