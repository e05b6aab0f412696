// The expression engine: operators and precedence, rounding, texts and
// wildcards, preparation errors and assignment.
#include <gtest/gtest.h>

#include "expr_fixture.h"

namespace {

// Numbers are held in hundredths, so 10/3 is kept as 333 and shown as 3.33. The row "2*1|1" fixes
// that "|" binds tighter than "*": 1|1 is 0 and 2*0 is 0, where the other order would start from
// 2|1. In "(1;2)+1" a bracket with several statements counts as its last one, so 2+1.
TEST_F(ExprTest, NumbersPrecedenceAndSigns) {
    // The \xF7 literals are split because a hex escape takes in every hex digit after it; written
    // in one piece, the 15 would become part of the character.
    static const Case kCases[] = {
        {"1+2*3", "N 7"},
        {"(1+2)*3", "N 9"},
        {"7/2", "N 3.5"},
        {"10/3", "N 3.33"},
        {"1/0", "N 0"},
        {"10-2-3", "N 5"},
        {"8/2/2", "N 2"},
        {"2*-3+1", "N -4"},
        {"-3*2", "N -6"},
        {"5--3", "N 8"},
        {"2*-3", "N -6"},
        {"5*", "E 147"},
        {"+", "E 147"},
        {"200%15", "N 30"},
        {"200\xF7"
         "15",
         "N 170"},
        {"3.456!1", "N 3.5"},
        {"1.5!3", "N 15"},
        {"1234.56!-2", "N 1200"},
        {"6&3", "N 2"},
        {"1|1", "N 0"},
        {"1|0", "N 1"},
        {"2*1|1", "N 0"},
        {"1@1", "N 0"},
        {"1@@1", "N 0"},
        {"0@@0", "N 0"},
        {"2@@1", "N 1"},
        {"1&&0", "N 0"},
        {"2&&3", "N 1"},
        {"0||0", "N 0"},
        {"0||2", "N 1"},
        {"1+2>2", "N 1"},
        {"2>=2", "N 1"},
        {"2<=1", "N 0"},
        {"2<>2", "N 0"},
        {"3==3", "N 1"},
        {"1<2&&2<3", "N 1"},
        {"((1+2)*(3+4))", "N 21"},
        {"(1;2)+1", "N 3"},
        {"", "N 0"},
        {"1;2;3", "N 3"},
        {".datem*2", "N 200"},
        {".xyz", "N 0"},
        {"5D2", "N 500"},
        {"1.5D2", "N 1.5"},
        {"-.05", "N -.05"},
        // The whole held value is the truth of "&&" and "||": 655.36 is held
        // as 65536, whose low 16 bits are all clear.
        {"655.36&&1", "N 1"},
        {"655.36||0", "N 1"},
    };
    ExpectCases(kCases);
}

// "&&" and "||" bind less tightly than the comparisons, and evaluate
// between themselves from left to right.
TEST_F(ExprTest, LogicalOperatorsComeAfterComparisons) {
    // AssignNumber takes the held value, so 100 and 200 store 1 and 2.
    ASSERT_EQ(AssignNumber("A", 100), 0);
    ASSERT_EQ(AssignNumber("B", 200), 0);
    // "1||0&&0" tells this order from that of C: (1||0)&&0 is 0, while "&&" first would give 1.
    // "0&&0||1" rules out "||" first, which would give 0.
    static const Case kCases[] = {
        {"A==1&&B==2", "N 1"}, {"A==2||B==2", "N 1"}, {"1&&2>1", "N 1"},
        {"1||0&&0", "N 0"},    {"0&&0||1", "N 1"},
    };
    ExpectCases(kCases);
}

// A product, quotient or percentage beyond the held precision is rounded
// half away from zero, on either sign, once: .13 % 11.5 is .01495, .01.
TEST_F(ExprTest, ProductsAndQuotientsRoundHalvesAwayFromZero) {
    // In held units .05/2 is 5/2, or 2.5, which goes to 3. For .13%11.5 the exact value is 1.495
    // held units and goes to 1; rounding it to 1.50 on the way would wrongly end at 2.
    static const Case kCases[] = {
        {".05/2", "N .03"},
        {".01*.5", "N .01"},
        {"-.05/2", "N -.03"},
        {"-.01*.5", "N -.01"},
        {".05/-2", "N -.03"},
        {".04/2", "N .02"},
        {".13%11.5", "N .01"},
        {"-.13%11.5", "N -.01"},
        {".13%11.6", "N .02"},
        {".13\xF7"
         "11.5",
         "N .12"},
    };
    ExpectCases(kCases);
}

// Products and the operand times the scale are formed in 64 bits; results
// beyond the held value are errors, never wrapped numbers.
TEST_F(ExprTest, ArithmeticNeverWraps) {
    // The held value is a signed 32-bit number, so the largest is 2147483647, shown as
    // 21474836.47. 500*500 multiplies 50000 by 50000, which passes that limit, but dividing by 100
    // brings it back to 25000000. 21474836.46!1 fails because it rounds up to 2147483650, while
    // 21474836.44!1 rounds down and fits.
    static const Case kCases[] = {
        {"500*500", "N 250000"},
        {"1000000*100", "E 155"},
        {"20000000/.5", "E 155"},
        {"21474836.47+.01", "E 155"},
        {"-21474836.47-.02", "E 155"},
        {"21474836.47", "N 21474836.47"},
        {"99999999999", "E 155"},
        {"999999999999999999", "E 155"},  // the longest literal read directly
        {"99999999999999999.9", "E 155"},
        {"1000000%300", "N 3000000"},
        {"1000000\xF7"
         "50",
         "N 500000"},
        {"1!12", "E 155"},
        // Rounding is an operation like the others: past the range, 155.
        {"21474836.46!1", "E 155"},
        {"-21474836.46!1", "E 155"},
        {"21474836.44!1", "N 21474836.4"},
        // The range's own minimum can be written with its sign.
        {"-21474836.48", "N -21474836.48"},
        {"1+-21474836.48", "N -21474835.48"},
        {"-21474836.49", "E 155"},
        {"-21474836.48-.01", "E 155"},
    };
    ExpectCases(kCases);
    // The error read here is the one left by the table's last row, so that row has to keep failing
    // in the arithmetic. The low 16 bits hold the code and the bits above them the module.
    EXPECT_EQ(ErrorLast() & 0xffff, kErrExpCalc);
    EXPECT_EQ(ErrorLast() >> 16, kModExpExec);
}

TEST_F(ExprTest, TextsComparisonsAndWildcards) {
    // Only "==" takes "*" as a wildcard; that is why 'ab' both equals 'AB*' and differs from it
    // under "<>". Text after a second part's star is not compared, as 'AB*XY' shows.
    static const Case kCases[] = {
        {"'AB'+'C'", "T ABC"},  {"'B'>'AB'", "N 1"},       {"'A'<'AB'", "N 1"},
        {"'ab'=='AB*'", "N 1"}, {"'ab'<>'AB*'", "N 1"},    {"'ab'=='AB*XY'", "N 1"},
        {"'a'=='AB*'", "N 0"},  {"'XABY'=='*AB*'", "N 1"}, {"'XY'=='*AB*'", "N 0"},
        {"'xy'=='*'", "N 1"},   {"'AB'>='AB*'", "N 0"},    {"'A'+1", "E 128"},
        {"1+'A'", "E 128"},     {"'A'*'B'", "E 147"},      {"'A'-'B'", "E 147"},
        {"'A'+-1", "E 147"},    {"'a b'", "T a b"},        {"\"q\"", "T q"},
        {"x'y'", "T X'Y'"},     {"'a;b'+'c'", "T a;bc"},   {".lf$", "T \r\n"},
    };
    ExpectCases(kCases);
    // Set after the table because it stays in force for the rest of the test: with 128 stored
    // here, the table's own 'ab'=='AB*' row would answer 0.
    ASSERT_EQ(AssignNumber("_AUXSTAT", 128 * 100), 0);
    EXPECT_EQ(Show("'ab'=='AB*'"), "N 0");
}

TEST_F(ExprTest, PreparationErrorsAndDetail) {
    static const struct {
        const char* expr;
        const char* shown;
        const char* detail;
    } kCases[] = {
        {"A B", "E 147", "B"},
        {" A", "E 147", "A"},
        {"A+B ", "E 147", ""},
        {"(A", "E 129", "(A"},
        {"A)+(", "E 147", ""},
        {"'A'+1", "E 128", "'A'+1"},
        {"1;'A'+1", "E 128", "'A'+1"},
        {"A@", "E 147", "A@"},
        {"1+X#(0)", "E 147", "X#(0)\r\n1+X#(0)"},
    };
    for (const auto& c : kCases) {
        // Cleared for each case so that a detail left by the row before cannot satisfy this one.
        ErrorClear();
        EXPECT_EQ(Show(c.expr), c.shown) << c.expr;
        // An empty detail in the table means that it is not checked, not that it must be empty.
        if (c.detail[0] != '\0') {
            EXPECT_EQ(Detail(), c.detail) << c.expr;
        }
    }
    // The first three rows count on A and B being unset, so the row assigning 3 and 4 must stay
    // behind them.
    static const Case kAccepted[] = {
        {"A + B", "N 0"},        {"A +B", "N 0"},      {"A+ B", "N 0"},
        {"A=3;B=4;A=<B", "N 4"}, {"'x  y'", "T x  y"},
    };
    ExpectCases(kAccepted);
}

TEST_F(ExprTest, Assignment) {
    EXPECT_EQ(Show("A=5;B=A*2"), "N 10");
    EXPECT_EQ(ReadNumber("A"), 500);
    EXPECT_EQ(ReadNumber("B"), 1000);
    // The sum is worked out before either assignment, and the value then passes from D on to C.
    EXPECT_EQ(Show("C=D=5+1"), "N 6");
    EXPECT_EQ(ReadNumber("C"), 600);
    EXPECT_EQ(ReadNumber("D"), 600);
    // A plain name keeps whole numbers, so 2.5 is stored as 3; X# below keeps its decimals.
    EXPECT_EQ(Show("N=2.5;N"), "N 3");
    EXPECT_EQ(Show("M=-1"), "N -1");
    EXPECT_EQ(Show("X#=1.25*2"), "N 2.5");
    EXPECT_EQ(Show("S$='a'+'b'"), "T ab");
    EXPECT_EQ(ReadText("S$"), "ab");
    // A value of the wrong type for its target answers 128, a target that is no variable 147, and
    // a function call as target 149.
    static const Case kErrors[] = {
        {"A$=5", "E 128"},    {"A#='x'", "E 128"},        {"5=3", "E 147"},
        {".lang=3", "E 147"}, {"'x'=3", "E 147"},         {"FN$TRIM(1)=2", "E 149"},
        {"(A)=1", "E 147"},   {"K=1;K=2+'x';K", "E 128"},
    };
    ExpectCases(kErrors);
    // Values assigned before an error stay.
    EXPECT_EQ(ReadNumber("K"), 100);
}

TEST_F(ExprTest, ArrayElementsAndAccumulators) {
    EXPECT_EQ(Show("T#(2;3)"), "N 0");  // the first read creates a 3 x 4 array
    // Elements are found by their position row by row, so a column past its own extent can still
    // land inside: in the 3 x 4 array (0;5) is 0*4+5 and (1;1) is 1*4+1, both position 5. Below,
    // (3;0) is position 12, past the last one, 11.
    EXPECT_EQ(Show("T#(1;1)=4.5;T#(0;5)"), "N 4.5");
    EXPECT_EQ(Show("T#(3;0)"), "E 168");
    EXPECT_EQ(Show("I=1;T#(I;I+1)=2;T#(1;2)+T#(1;1)"), "N 6.5");
    EXPECT_EQ(Show("U#(1)=2"), "E 149");  // writing never creates an array
    EXPECT_EQ(Show("_#(3)=7"), "N 7");
    const VarStruct* acc = ArrayFind(T("_#("));
    ASSERT_NE(acc, nullptr);
    // The extent does not come from the subscript 3 used above, which would have given 4.
    EXPECT_EQ(acc->extents[0], 257);
    EXPECT_EQ(Show("X#(0)"), "E 147");  // a one-element array cannot exist
}

TEST_F(ExprTest, ParamAssignTextAndCondJoin) {
    // The "$" ending the name decides on quotes, and an empty number becomes 0 so that the
    // assignment keeps a right side.
    EXPECT_EQ(S(ParamAssignText(T("NAME$"), T("Bob"))), "NAME$='Bob'");
    EXPECT_EQ(S(ParamAssignText(T("QTY"), T(""))), "QTY=0");
    EXPECT_EQ(S(ParamAssignText(T("QTY"), T("5"))), "QTY=5");
    // A condition starting with "1&&" replaces the other one and loses that prefix. Otherwise both
    // are bracketed, so that operators inside them cannot regroup around the joining one, and an
    // empty side leaves the other as it is.
    static const struct {
        const char* a;
        const char* b;
        const char* joined;
    } kJoins[] = {
        {"1&&X>1", "Y", "X>1"}, {"X", "1&&Y", "Y"}, {"X", "Y", "(X)&&(Y)"},
        {"", "Y", "Y"},         {"X", "", "X"},     {"", "", ""},
    };
    for (const auto& j : kJoins) EXPECT_EQ(S(CondJoin(T(j.a), T(j.b), T("&&"))), j.joined);
}

TEST_F(ExprTest, QuotedValuesStayWellFormed) {
    static const struct {
        const char* value;
        const char* quoted;
    } kQuotes[] = {{"NUT10", "'NUT10'"}, {"O'B", "\"O'B\""}, {"", "''"}};
    for (const auto& q : kQuotes) EXPECT_EQ(S(ExprQuoteValue(T(q.value))), q.quoted);
    // Both kinds of quote: compared through a variable.
    StrRef both = ExprQuoteValue(T("a'b\"c"));
    // No single literal can hold both kinds of quote, so the right side is put together from
    // pieces; "+" is done before "==".
    EXPECT_EQ(Show(S(both) + "=='a'+\"'\"+'b'+'\"'+'c'"), "N 1");
    // Inside quotes the value may change the quotes around it: O'B turns '[$]~' into "O'B~", with
    // the rest of the literal kept. Outside quotes the value goes in bare, as in X=7.
    static const struct {
        const char* text;
        const char* value;
        const char* result;
    } kSubstitutes[] = {
        {"(KEY$()>'[$]~')", "O'B", "(KEY$()>\"O'B~\")"},
        {"KEY$()<='[$]'+'z'", "AB", "KEY$()<='AB'+'z'"},
        {"X=[$]", "7", "X=7"},
        {"'no dollar'", "7", "'no dollar'"},
        {"'open [$]", "7", "'open [$]"},  // an unclosed quote hides the rest
    };
    for (const auto& c : kSubstitutes) {
        EXPECT_EQ(S(ExprSubstituteQuoted(T(c.text), T(c.value))), c.result) << c.text;
    }
    EXPECT_EQ(Show(S(ExprSubstituteQuoted(T("'[$]'"), T("it's")))), "T it's");
}

}  // namespace
