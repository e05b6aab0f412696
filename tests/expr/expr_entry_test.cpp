// The entry points of the expression engine: truth, integer, text and
// check, and what each leaves on the string area when an evaluation fails.
#include <gtest/gtest.h>

#include "expr_fixture.h"

namespace {

// A failing or warning evaluation answers its code through every entry point
// and leaves the string area as it found it, so that a condition checked in a
// loop cannot run the area out.
TEST_F(ExprTest, EntryPointsLeaveNothingOnFailure) {
    const struct {
        const char* expr;
        ErrorCode code;
    } cases[] = {
        {"CHK#(1;'a')", kErrTypeWarning},
        {"'A'+1", kErrTypeMismatch},
        {"A B", kErrSyntax},
        {"1+", kErrSyntax},
        {"1000000*100", kErrExpCalc},
    };
    for (const auto& c : cases) {
        uint16_t m = AreaMark();
        EXPECT_EQ(ExprTruth(T(c.expr)), c.code) << c.expr;
        EXPECT_EQ(AreaMark(), m) << "ExprTruth " << c.expr;
        EXPECT_EQ(ExprInt(T(c.expr)), 0) << c.expr;
        EXPECT_EQ(AreaMark(), m) << "ExprInt " << c.expr;
        EXPECT_EQ(StrStatus(ExprText(T(c.expr))), c.code) << c.expr;
        EXPECT_EQ(AreaMark(), m) << "ExprText " << c.expr;
    }
}

TEST_F(ExprTest, EntryPoints) {
    EXPECT_EQ(ExprTruth(T("")), 1);
    EXPECT_EQ(ExprTruth(T("'X'")), 0);
    EXPECT_EQ(ExprTruth(T("2>1")), 1);
    EXPECT_EQ(ExprTruth(T("0")), 0);
    EXPECT_EQ(ExprTruth(T("'A'+1")), kErrTypeMismatch);
    EXPECT_EQ(ExprInt(T("7/2")), 4);
    EXPECT_EQ(ExprInt(T("-7/2")), -4);
    EXPECT_EQ(ExprInt(T("'x'")), 0);
    EXPECT_EQ(ExprInt(T("A B")), 0);
    uint16_t m = AreaMark();
    EXPECT_EQ(S(ExprText(T("1/2"))), ".5");
    EXPECT_EQ(S(ExprText(T("0"))), "");
    EXPECT_EQ(S(ExprText(T("'a'+'b'"))), "ab");
    EXPECT_EQ(S(ExprText(T("(A"))), "<error 129>");
    AreaRelease(m);
    EXPECT_EQ(ExprCheck(T("'A'+1")), kErrTypeMismatch);
    EXPECT_EQ(ExprCheck(T("Q=5")), 0);
    EXPECT_EQ(ReadNumber("Q"), 500);
    EXPECT_EQ(AreaMark(), mark_);
    ASSERT_EQ(AssignText("W$", "North"), 0);
    EXPECT_EQ(S(ExprTextIfText(T("W$+'x'"))), "Northx");
    EXPECT_EQ(S(ExprTextIfText(T("W$"))), "North");
    EXPECT_EQ(S(ExprTextIfText(T("'A'>B"))), "'A'>B");
    EXPECT_EQ(S(ExprTextIfText(T("QTY*2"))), "QTY*2");
}

}  // namespace
