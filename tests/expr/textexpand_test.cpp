// Text expansion with each flag, the "[$]" substitution, and the process
// request parser, which expands its text before reading the type.
#include "expr/textexpand.h"

#include <gtest/gtest.h>

#include "expr_fixture.h"
#include "process/process.h"
#include "services/cmdline.h"

namespace {

// Gives each expansion test the same two variables to refer to: a whole number and a text.
class ExpandTest : public ExprTest {
   protected:
    void SetUp() override {
        ExprTest::SetUp();
        // The value is passed as held at scale 2, so QTY is 3; the expected texts "6" for [QTY*2]
        // and "0" for [QTY-3] rest on this.
        ASSERT_EQ(AssignNumber("QTY", 300), 0);
        ASSERT_EQ(AssignText("WH$", "North"), 0);
    }
    static std::string X(const char* templ, uint16_t flags, const char* values = "") {
        uint16_t m = AreaMark();
        // The result is copied into a std::string before the release below, because the expanded
        // text may lie in the area that the release gives back.
        std::string r = S(TextExpand(T(templ), flags, T(values)));
        AreaRelease(m);
        return r;
    }
};

TEST_F(ExpandTest, FlagsAndReplacements) {
    // Each row differs from a neighbour in one flag or one character, so that a failure points to
    // a single rule.
    static const struct {
        const char* templ;
        // By default brackets inside quotes are left alone, and kExpandPlain lifts that.
        // kExpandQuote puts quotes round a replacement, and kExpandDoubleQuote changes which kind.
        // kExpandZeroEmpty makes a zero result disappear.
        uint16_t flags;
        // With kExpandLookup a name is first sought in this list and its value comes back in
        // capitals. A name not listed, such as QTY, is still evaluated as an expression.
        const char* values;
        const char* expanded;
    } kCases[] = {
        {"Total [QTY*2] units", 0, "", "Total 6 units"},
        {"[WH$]", 0, "", "North"},
        {"[ WH$ ]", 0, "", "<error 147>"},
        {"[7/2] [2.50*1]", 0, "", "3.5 2.5"},
        {"[]|[QTY-3]", 0, "", "0|0"},
        {"[]|[QTY-3]", kExpandZeroEmpty, "", "|"},
        {"Rate [15%]", 0, "", "Rate 15%"},
        {"Rate [15%]", kExpandLookup, "", "Rate "},
        {"[WH$]", kExpandQuote, "", "'North'"},
        {"[WH$]", kExpandQuote | kExpandDoubleQuote, "", "\"North\""},
        {"[WH$]", kExpandLookup, "WH$=South", "SOUTH"},
        {"[QTY]", kExpandLookup, "WH$=South", "3"},
        {"'[WH$]'", 0, "", "'[WH$]'"},
        {"'[WH$]'", kExpandPlain, "", "'North'"},
        {"[' x ']", 0, "", "x"},
        {"[' x ']", kExpandKeep, "", " x "},
        {"\\{x\\}", kExpandEscapes, "", "[x]"},
        {"\\{{x\\}}", kExpandEscapes, "", "\\{x\\}"},
        {"a\\b", kExpandEscapes, "", "a\\b"},
        {"[abc", 0, "", "[abc"},
        {"x]y[", 0, "", "x]y["},
        {"[WH$][WH$]", 0, "", "NorthNorth"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(X(c.templ, c.flags, c.values), c.expanded) << c.templ << " flags " << c.flags;
    }
    EXPECT_EQ(AreaMark(), mark_);
}

TEST_F(ExpandTest, InnermostFirstAndSearchingAgain) {
    ASSERT_EQ(AssignNumber("B", 100), 0);
    ASSERT_EQ(AssignNumber("A1", 700), 0);
    // The inner [B] gives 1, which leaves "[A1]". One pass stops there; with kExpandAgain the new
    // bracket is found as well and A1 gives 7.
    EXPECT_EQ(X("[A[B]]", 0), "[A1]");
    EXPECT_EQ(X("[A[B]]", kExpandAgain), "7");
    // A replacement that expands to itself stops after a bounded number of rounds.
    ASSERT_EQ(AssignText("L$", "[L$]"), 0);
    EXPECT_EQ(X("x[L$]", kExpandAgain), "<error 129>");
    EXPECT_EQ(X("x[L$]", 0), "x[L$]");
}

TEST_F(ExpandTest, NamesFromTheCommandLine) {
    ASSERT_EQ(CommandLineStore(T("/DEVICE=COM1 /user=ana")), 0);
    // Switch names match in either case, and the values come back in capitals: "ana" is read as
    // "ANA".
    EXPECT_EQ(X("[DEVICE]", kExpandLookup), "COM1");
    EXPECT_EQ(X("[device]", kExpandLookup), "COM1");
    EXPECT_EQ(X("[USER]", kExpandLookup), "ANA");
    // TextExpandWith takes no flags, but the list is searched and the zero from [QTY-3] vanishes,
    // leaving the space before it.
    EXPECT_EQ(S(TextExpandWith(T("[N] [QTY-3]"), T("N=7"))), "7 ");
}

TEST_F(ExpandTest, DollarSubstitute) {
    EXPECT_EQ(S(DollarSubstitute(T("Page [$] of 3"), T("2"))), "Page 2 of 3");
    EXPECT_EQ(S(DollarSubstitute(T("[$]-[$]"), T("x"))), "x-x");
    EXPECT_EQ(S(DollarSubstitute(T("none"), T("x"))), "none");
}

TEST_F(ExpandTest, ProcessRequestsAreExpanded) {
    uint16_t m = AreaMark();
    ProcessRequest r = ProcessParse(T("Report [WH$].ppn"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.type, kProcReport);
    // The arguments are read before the area is released, since they may point into it. The one
    // mark m serves all three requests.
    EXPECT_EQ(S(r.args), "North.ppn");
    AreaRelease(m);
    // Brackets inside quotes are expanded too (plain search).
    r = ProcessParse(T("Menu,'[WH$]'"));
    EXPECT_EQ(r.type, kProcMenu);
    EXPECT_EQ(S(r.args), "'North'");
    AreaRelease(m);
    // After expansion the first word is "North", which names no process type, so the request is
    // refused.
    r = ProcessParse(T("[WH$] x"));
    EXPECT_EQ(r.status, kErrBadInputData);
    AreaRelease(m);
}

}  // namespace
