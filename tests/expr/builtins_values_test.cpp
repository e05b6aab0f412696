// The value functions: accumulators, conversions, sums, conditionals (and
// what they leave unevaluated), dates and times, stored texts, the string
// lists, and the balance of the argument stack across nested and failing
// calls.
#include <gtest/gtest.h>

#include <string>

#include "builtins_fixture.h"
#include "expr/builtins_fns.h"
#include "expr/dates.h"
#include "expr/hooks.h"

namespace {

// The cases run in order on one array, so each depends on the writes before it. Names count from
// zero: SALES is element 0 and COST element 1. A second number is an offset, which is why (1;1)
// and ('SALES';2) both read the 4.5 stored in element 2.
TEST_F(BuiltinsTest, AccumulatorsByNumberNameDimAndCls) {
    ASSERT_EQ(AssignText("_ACUMX$", "SALES,COST"), 0);
    ExpectCalls({
        {"_#('CLS')", "N 0"},  // no array yet: nothing to clear
        {"_#(3)", "N 0"},
        {"_#(2)=4.5", "N 4.5"},
        {"_#(1;1)", "N 4.5"},
        {"_#('COST')", "N 0"},
        {"_#(1)=2", "N 2"},
        {"_#('COST')", "N 2"},
        {"_#('SALES';2)", "N 4.5"},
        {"_#('OTHER')", "N 0"},
        {"_#('CLS';3;2)", "N 0"},
        {"_#(2)", "N 0"},
        {"_#(1)", "N 2"},
        {"_#('CLS')", "N 0"},
        {"_#(1)", "N 0"},
        {"_#()", "E 147"},
        {"_#(1;'a')", "E 128"},
    });
}

// The size given to DIM is the highest index, and element 0 exists too, so 20 makes 21 elements.
TEST_F(BuiltinsTest, DimCreatesTheArrayWithItsSize) {
    ExpectCalls({{"_#('DIM';20)", "N 0"}, {"_#(20)=1", "N 1"}, {"_#(20)", "N 1"}});
    const VarStruct* a = ArrayFind(T("_#("));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 21);
}

TEST_F(BuiltinsTest, NumbersAndDatesFromTexts) {
    ExpectCalls({
        {"FN#VALN('1234.5')", "N 1234.5"},
        {"FN#VALN(' -12 ';'N')", "N -12"},
        {"FN#VALN('20240131';'D')", "N 20240131"},
        {"FN#VALN('20240131';'D';1)", "N 20240201"},
        {"FN#VALN('20240131';'M';1)", "N 20240229"},
        {"FN#VALN('20240131';'Y';-1)", "N 20230131"},
        {"FN#VALN('20240131';'D';'20240101')", "N 30"},
        {"FN#VALN('20240131';'M';'20231130')", "N 2"},
        {"FN#VALN('20240131';'V';5)", "N 20240131"},
        // A base date given as a number is taken whole, not cut to 16 bits.
        {"FN#VALN('20240131';'D';20240101)", "N 30"},
        {"FN#VALN('+3')", "N 3"},
        // Date numbers past 2147 do not fit the held numbers at two
        // decimals, and no date lies outside the years 1 to 9999: 155.
        {"FN#VALN('21471231';'D')", "N 21471231"},
        {"FN#VALN('21480101';'D')", "E 155"},
        {"FN#VALN('21471231';'D';1)", "E 155"},
        {"FN#VALN('00010101';'D';-1)", "E 155"},
        {"FN#VALN('20240131';'X')", "E 147"},
        {"FN#VALN('1';'n')", "E 147"},
        {"FN#VALN(5)", "E 128"},
        {"FN#VALN()", "E 147"},
    });
}

// The counter is left one past the last value, 5 after 1 to 4, or at the start value when the
// range is empty. The 32767 case must stop although the 16-bit counter wraps to -32768, so
// comparing the stepped counter with the limit would not be enough.
TEST_F(BuiltinsTest, CountedAndConditionalSums) {
    ExpectCalls({
        {"FN#ACUM(I;I;1;4)", "N 10"},
        {"I", "N 5"},
        {"FN#ACUM((I*2);(I);(3);(1+1))", "N 0"},
        {"I", "N 3"},
        {"FN#ACUM(I;I;3;1+2)", "N 3"},
        {"FN#ACUM(0.5;J;1;3)", "N 1.5"},
        {"FN#ACUM('2';J;1;2)", "N 4"},
        {"FN#ACUM(1;J;32766;32767)", "N 2"},  // ends at the largest counter
        {"J", "N -32768"},
        {"FN#ACUM(I;X#;1;2)", "E 147"},
        {"FN#ACUM(I)", "E 147"},
        {"FN#ACUM(1;2;3;4;5)", "E 147"},
    });
    // The detail still names the X# of the earlier case: the two wrong argument counts after it
    // leave it in place.
    EXPECT_EQ(Detail().substr(0, 2), "X#");
    // K must start at 0, since the first condition steps it before each term is added: 1, 2 and 3
    // are summed, and 4 ends the loop.
    Let("K=0");
    // With three arguments the second runs once at the start and the first term is added before
    // the third is tested. K goes 0, 1, 2 and stops at 3, which makes three additions of 1.
    ExpectCalls({
        {"FN#ACUM(K;(K=K+1)<4)", "N 6"},  // the condition steps K: 1+2+3
        {"FN#ACUM(K;K>99)", "N 0"},
        {"FN#ACUM(1;(K=0)==0;(K=K+1)<3)", "N 3"},
        {"FN#ACUM(FN$MIDS('a');1<2)", "E 147"},
    });
}

TEST_F(BuiltinsTest, ConditionalsEvaluateOnlyTheBranchTaken) {
    // A starts at 1, so reading it after a call shows whether a skipped A=5 or A=7 ran. With a
    // false condition and four terms, A=2 does run before A+1, giving 3.
    Let("A=1");
    ExpectCalls({
        {"CHK#(1;10;20)", "N 10"},
        {"CHK#(0;10;20)", "N 20"},
        {"CHK#(1;10;A=5)", "N 10"},
        {"A", "N 1"},
        {"CHK#(0;A=7;30)", "N 30"},
        {"A", "N 1"},
        {"CHK#(0;10;A=2;A+1)", "N 3"},
        {"CHK#(0;10)", "N 0"},
        {"CHK#(1)", "N 0"},
        {"CHK$(1;'x';'y')", "T x"},
        {"CHK$(0;'x')", "T "},
        {"CHK$(1;;'y')", "T "},
        {"CHK$(0;'x';'y')", "T y"},
        {"CHK#(1;FN$MIDS('ab';1))", "E 125"},
        {"CHK$(1;5)", "T "},
        {"CHK#(0;FN$MIDS('a');'t';4)", "N 4"},  // an error in a skipped branch
        {"CHK#(1;FN$MIDS('a'))", "E 147"},
        {"CHK#('x';1)", "E 128"},
        {"CHK#()", "E 147"},
    });
}

TEST_F(BuiltinsTest, DatesFormattedFromTextsNumbersAndFiles) {
    ExpectCalls({
        {"FN$DATE('20240305';2)", "T 03-05-2024"},
        {"FN$DATE('20240305';1)", "T 03-05-24"},
        {"FN$DATE('3/5/2024';2)", "T 03-05-2024"},
        {"FN$DATE(20240305;2)", "T 03-05-2024"},
        {"FN$DATE('20240305')", "T 20240305"},
        {"FN$DATE('x';'y')", "E 128"},
        // A date written with separators that names no day is refused; a
        // year written first is read year, month, day.
        {"FN$DATE('2/29/2023')", "E 163"},
        {"FN$DATE('2/29/2024')", "T 20240229"},
        {"FN$DATE('2024-03-05';2)", "T 03-05-2024"},
        {"FN$DATE(1;2;3)", "E 147"},
    });
    EXPECT_EQ(Show("FN$DATE()"), "T " + ClockToday(kClockRaw));
    EXPECT_EQ(Show("FN$DATE('';1)"), "T " + ClockToday(kClockShortEnglish));
}

TEST_F(BuiltinsTest, TimesOfDay) {
    ExpectCalls({
        {"TIME$('1:02:03.5';7)", "T 01:02:03.500"},
        {"TIME$('90';3)", "T 00:01:30"},
        {"TIME$(90)", "E 128"},
        {"TIME$('1';2;3)", "E 147"},
    });
    // The clock moves between readings, so only the shape is checked: "T " and four digits, 6
    // characters, or 7 with the colon.
    std::string now = Show("TIME$()");
    ASSERT_EQ(now.size(), 6u);
    EXPECT_EQ(now.find_first_not_of("0123456789", 2), std::string::npos) << now;
    EXPECT_EQ(Show("TIME$(;1)").size(), 7u);
}

// A field-variable provider answering for "_QTY#" only.
StrRef QuantityProvider(StrRef name, int mode) {
    // FN$FLDS does not pass this 163 on: the _OTHER$ case below expects 147.
    if (S(name) != "_QTY#") return StrError(163);
    return mode == 2 ? T("saved") : T("  12");
}

// Number variables hold hundredths in four bytes, low byte first, and FN$FLDS returns those bytes
// untouched.
TEST_F(BuiltinsTest, StoredTextsWithoutConversion) {
    Let("N#=2.5");
    Let("W$='abc'");
    Let("M#(2)");  // the first read creates the array
    Let("M#(2)=7");
    ExpectCalls({
        {"FN$FLDS(W$)", "T abc"},
        {"FN$FLDS(NOPE$)", "E 147"},
        {"FN$FLDS()", "E 147"},
    });
    // A number variable's stored text is its held value, 250 for 2.5.
    EXPECT_EQ(Show("FN$FLDS(N#)"), "T " + std::string("\xfa\x00\x00\x00", 4));
    // 7 is held as 700, which is 0x02BC, hence the bytes BC 02 00 00.
    EXPECT_EQ(Show("FN$FLDS(M#(2))"), "T " + std::string("\xbc\x02\x00\x00", 4));
    // The provider's text also comes through as it is, with its leading spaces, and FN$FLDS's
    // second argument selects the saved text.
    ASSERT_EQ(HookInstall(kHookFieldVariables, QuantityProvider), 0);
    ExpectCalls({
        {"FN$FLDS(_QTY#)", "T   12"},
        {"FN$FLDS(_QTY#;2)", "T saved"},
        {"FN$FLDS(_OTHER$)", "E 147"},
    });
}

// Entry 0 pushes onto list 30, which is also the default list, and a negative entry drops that
// many from the top. After 'a' and 'b', -1 uncovers 'a', and -5 empties the list without an error
// although one entry is left. List 20 refuses negative entries.
TEST_F(BuiltinsTest, StringListsByEntryAndByTop) {
    ExpectCalls({
        {"_$(20;1;'one')", "T one"},
        {"_$(20;1)", "T one"},
        {"_$(20)", "T "},
        {"_$(30;0;'a')", "T a"},
        {"_$(;;'b')", "T b"},
        {"_$()", "T b"},
        {"_$(30;-1)", "T "},
        {"_$()", "T a"},
        {"_$(30;-5)", "T "},
        {"_$()", "T "},
        {"_$(20;-1)", "E 147"},
        {"_$(39)", "E 159"},
        {"_$(30;0;5)", "E 128"},
        {"_$(1;2;'x';4)", "E 147"},
    });
    // The refused push of the number 5 must not leave an entry behind either.
    EXPECT_EQ(DynCount(30), 0);
}

// Inner calls use the same argument stack as the call around them, so ExpectCalls checks its depth
// after each case, failing ones included. In the first case the inner results are 'ABCDEF', 2 and
// 3, which select BCD.
TEST_F(BuiltinsTest, ArgumentsAreFetchedLastFirstAndTheStackStaysBalanced) {
    ExpectCalls({
        {"FN$MIDS(FN$CHNG('abcdef';'UCASE');FN#SLEN('xy');FN#SLEN(FN$CHRS(65;3)))", "T BCD"},
        {"FN$PARM(FN$MIDS('a,b,c';1);FN#PARM('x,y';'y'))", "T b"},
        {"FN$MIDS(FN$MIDS('abc');1)", "E 147"},
        {"FN$TRIM(FN$MIDS('abc';1;FN#SLEN(5)))", "E 128"},
        {"CHK#(FN#SLEN('a');FN$MIDS('abc';FN#SLEN('ab'))=='bc';0)", "N 1"},
    });
}

TEST_F(BuiltinsTest, SeventeenArgumentsEvaluateOnlySixteen) {
    Let("A=0");
    // The seventeenth argument would assign A; it is never evaluated.
    EXPECT_EQ(Show("FN$CHNG('a';'b';'c';1;1;1;1;1;1;1;1;1;1;1;1;1;A=9)"), "E 147");
    EXPECT_EQ(ReadNumber("A"), 0);
    // The sixteen arguments already pushed must be removed although the function never gets to
    // fetch them.
    EXPECT_EQ(DynCount(kListArgs), 0);
}

}  // namespace

namespace {

// An extension function that fetches its arguments into slots by kind
// and shows them in order: numbers as integers, texts in brackets.
ErrorCode ShowSlots(const uint16_t* kinds, uint16_t count) {
    int16_t ints[3] = {0, 0, 0};
    StrRef texts[3] = {StrEmpty(), StrEmpty(), StrEmpty()};
    uint16_t mark = AreaMark();
    // Both arrays are indexed by argument position, so a text in second place fills texts[1] and
    // leaves ints[1] at 0. The limit of 3 matches the array sizes, and a fourth argument gives
    // 147.
    ErrorCode st = ArgsFetch(kinds, count, 3, ints, texts);
    std::string out;
    for (uint16_t i = 0; i < count && st == 0; ++i) {
        out += kinds[i] ? "[" + S(texts[i]) + "]" : std::to_string(ints[i]);
    }
    // The shown text is already in a std::string, so the area can go back to its mark before the
    // result is copied there.
    AreaRelease(mark);
    AreaCopy(T(out));
    return st;
}
// The same with no text slots at all.
ErrorCode NumbersOnly(const uint16_t* kinds, uint16_t count) {
    int16_t ints[2] = {0, 0};
    // With a null text array a text argument has nowhere to go and the fetch fails with 147.
    ErrorCode st = ArgsFetch(kinds, count, 2, ints, nullptr);
    AreaCopy(T(std::to_string(ints[0] + ints[1])));
    return st;
}

TEST_F(BuiltinsTest, ArgsFetchFillsSlotsByKind) {
    ASSERT_NE(BuiltinFind(T("_#")), 0);
    // The names in the list are separated by zero bytes, so the length 13 is given explicitly; a
    // plain C string would end at the first zero. SLOTS$ and NUMS$ become extensions 0 and 1 in
    // the order appended.
    std::string list = S(DynGet(kListGlobals, kGlobFunctions)) + std::string("\0SLOTS$\0NUMS$", 13);
    ASSERT_EQ(DynSet(kListGlobals, kGlobFunctions, T(list)), 0);
    ASSERT_EQ(BuiltinSetExtension(0, ShowSlots), 0);
    ASSERT_EQ(BuiltinSetExtension(1, NumbersOnly), 0);
    ExpectCalls({
        {"SLOTS$(1.6;'a';3)", "T 2[a]3"},
        {"SLOTS$('x';;)", "T [x]0"},
        {"SLOTS$()", "T "},
        {"SLOTS$(1;2;3;4)", "E 147"},
        {"NUMS$(1;2)", "T 3"},
        {"NUMS$(1;'b')", "E 147"},
    });
}

}  // namespace
