// The scanner: term classes, operators, argument lists and the texts of
// arguments and terms.
#include <gtest/gtest.h>

#include <string>

#include "expr/builtins.h"
#include "expr_fixture.h"

namespace {

// What the scanner should report for the first term. termLength leaves out the brackets, argLength
// counts the text between them, and next is the offset behind the operator. For "A$(1;2)*3" that
// is 2 for A$, 3 for "1;2", and 2+1+3+1+1 = 8.
struct ScanCase {
    const char* expr;
    uint16_t flags;
    uint16_t op;
    uint16_t termLength;
    uint16_t argLength;
    uint16_t next;
};

TEST_F(ExprTest, FirstTermClassesAndOperators) {
    // A separator gives kOpNone but is still passed over: "12.5;3" has next 5. The same goes for
    // "=<" and "+=", which count as two characters without being an operator. The \xF7 text is
    // split because a following B would be read as part of the hex escape.
    static const ScanCase kCases[] = {
        {"'a'+1", kClassQuoted, kOpAdd, 3, 0, 4},
        {"A$(1;2)*3", kTermArray | kClassTextVar, kOpMul, 2, 3, 8},
        {"FN$TRIM(X)", kTermCall | kClassTextVar, kOpNone, 7, 1, 10},
        {"fn#valn(X)", kTermCall | kClassNumberVar, kOpNone, 7, 1, 10},
        {"(1)<>2", kTermArray | kTermSubExpr, kOpNotEqual, 0, 1, 5},
        {"_PRECIS>=2", kClassInteger, kOpGreaterEq, 7, 0, 9},
        {"T#=-1", kClassNumberVar, kOpAssign, 2, 0, 3},
        {".lang||1", kClassLiteral, kOpOr, 5, 0, 7},
        {"12.5;3", kClassLiteral, kOpNone, 4, 0, 5},
        {"A=<B", kClassInteger, kOpNone, 1, 0, 3},
        {"A:B", kClassInteger, kOpNone, 1, 0, 2},
        {"A+=B", kClassInteger, kOpNone, 1, 0, 3},
        {"A&&B", kClassInteger, kOpAnd, 1, 0, 3},
        {"A@@B", kClassInteger, kOpAtAt, 1, 0, 3},
        {"A\xF7"
         "B",
         kClassInteger, kOpDiscount, 1, 0, 2},
        {"'x(y'", kClassQuoted, kOpNone, 5, 0, 5},
    };
    for (const ScanCase& c : kCases) {
        uint16_t m = AreaMark();
        ExprToken t;
        ASSERT_EQ(ExprFirstTerm(T(c.expr), &t), 0) << c.expr;
        EXPECT_EQ(t.flags, c.flags) << c.expr;
        EXPECT_EQ(t.op, c.op) << c.expr;
        EXPECT_EQ(t.termLength, c.termLength) << c.expr;
        EXPECT_EQ(t.argLength, c.argLength) << c.expr;
        EXPECT_EQ(t.next, c.next) << c.expr;
        EXPECT_EQ(t.status, 0) << c.expr;
        AreaRelease(m);
    }
    // A bracket left open is an error of the call itself, for a plain name and for a function
    // alike.
    ExprToken t;
    ASSERT_EQ(ExprFirstTerm(T("F(1;2"), &t), kErrLoopFailure);
    ASSERT_EQ(ExprFirstTerm(T("FN$TRIM(X"), &t), kErrLoopFailure);
}

// Arguments count from 1, and both ";" and "," separate them, except inside brackets or quotes. A
// number past the last argument gives an empty text, just as an empty list does. ExprTermText
// takes a character offset from 0 instead: 12 is the 3 behind the "*".
TEST_F(ExprTest, ArgumentAndTermTexts) {
    StrRef list = T("A;F(B,C);'x;y',D");
    EXPECT_EQ(S(ExprArgText(list, 1)), "A");
    EXPECT_EQ(S(ExprArgText(list, 2)), "F(B,C)");
    EXPECT_EQ(S(ExprArgText(list, 3)), "'x;y'");
    EXPECT_EQ(S(ExprArgText(list, 4)), "D");
    EXPECT_EQ(S(ExprArgText(list, 5)), "");
    EXPECT_EQ(S(ExprArgText(T(""), 1)), "");
    StrRef text = T("X+ARR#(I;2)*3");
    EXPECT_EQ(S(ExprTermText(text, 0)), "X");
    EXPECT_EQ(S(ExprTermText(text, 2)), "ARR#(I;2)");
    EXPECT_EQ(S(ExprTermText(text, 12)), "3");
}

}  // namespace
