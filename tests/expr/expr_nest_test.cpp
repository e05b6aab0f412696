// Deep nesting: brackets, calls, elements, signs and chained assignments
// far beyond the bound end with 129 instead of exhausting the stack, with
// the area left as it was; texts within the bound still evaluate; and the
// same measure taken without evaluating.
#include <gtest/gtest.h>

#include <string>

#include "core/blocks.h"
#include "expr/textexpand.h"
#include "expr_fixture.h"

namespace {

// The string area the program runs with (512 entries), so that the bound
// and not the area is what deep texts reach first.
class NestTest : public ExprTest {
   protected:
    void SetUp() override {
        MemorySetup(512, kNotFound);
        ExprTest::SetUp();
    }
};

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The text open levels deep: open, n times, the inner text, then close, n
// times.
std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   size_t n) {
    return Repeat(open, n) + inner + Repeat(close, n);
}

struct DeepCase {
    const char* what;
    std::string deep;     // far beyond the bound (each as deep as a text can hold)
    std::string shallow;  // the same shape within the bound
    const char* shallowShown;
};

std::vector<DeepCase> DeepCases() {
    return {
        {"signs", "0" + Repeat("-", 50000) + "1", "0" + Repeat("-", 200) + "1", "N 1"},
        {"sign after each sum", Repeat("1+-", 20000) + "1", Repeat("1+-", 100) + "1", "N -99"},
        {"brackets", Nested("(", "1", ")", 32000), Nested("(", "1", ")", 200), "N 1"},
        {"signed brackets", Nested("-(", "1", ")", 21000), Nested("-(", "1", ")", 100), "N 1"},
        {"calls", Nested("FN$TRIM(", "1", ")", 7000), Nested("FN$TRIM(", "1", ")", 200), "T 1"},
        {"elements", Nested("A(", "1", ")", 21000), Nested("A(", "1", ")", 200), "N 0"},
        {"accumulators", Nested("_#(", "1", ")", 16000), Nested("_#(", "1", ")", 200), "N 0"},
        {"chained assignment", Repeat("A=", 30000) + "1", Repeat("A=", 200) + "1", "N 1"},
    };
}

TEST_F(NestTest, NestingBeyondTheBoundIsLoopFailure) {
    for (const DeepCase& c : DeepCases()) {
        uint16_t m = AreaMark();
        ErrorClear();
        EXPECT_EQ(Show(c.deep), "E 129") << c.what;
        EXPECT_EQ(AreaMark(), m) << c.what;
        EXPECT_EQ(Show(c.shallow), c.shallowShown) << c.what;
        // The level count comes back down: a deep text leaves none entered.
        EXPECT_EQ(Show(Nested("(", "2", ")", kExprMaxNesting - 1)), "N 2") << c.what;
        EXPECT_EQ(AreaMark(), m) << c.what;
    }
    // Texts too long for the detail leave it empty; a shorter one names the
    // statement that went too deep.
    ErrorClear();
    EXPECT_EQ(Show(Nested("(", "1", ")", 300)), "E 129");
    EXPECT_NE(Detail().find("(((1)))"), std::string::npos) << Detail();
}

TEST_F(NestTest, ExpansionSharesTheBound) {
    uint16_t m = AreaMark();
    EXPECT_EQ(StrStatus(TextExpand(T("x[" + Nested("(", "1", ")", 30000) + "]"), 0)),
              kErrLoopFailure);
    EXPECT_EQ(S(TextExpand(T("x[" + Nested("(", "1", ")", 100) + "]"), 0)), "x1");
    EXPECT_EQ(AreaMark(), m + 1);
}

TEST_F(NestTest, NestingCheckWithoutEvaluation) {
    struct Case {
        std::string text;
        ErrorCode code;
    } cases[] = {
        {"", 0},
        {"A=B=C=5;-(-(1))", 0},
        {Nested("(", "1", ")", kExprMaxNesting), 0},
        {Nested("(", "1", ")", kExprMaxNesting + 1), kErrLoopFailure},
        {"0" + Repeat("-", 50000) + "1", kErrLoopFailure},
        {Repeat("A=", 30000) + "1", kErrLoopFailure},
        // Statements end the count; comparisons are no assignments; quotes
        // hide what they hold.
        {Repeat("-1;", 5000), 0},
        {Repeat("A==1&&", 1000) + "1", 0},
        {"'" + Repeat("(", 50000) + "'", 0},
        {Nested("FN$TRIM(", "'x'", ")", 7000), kErrLoopFailure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExprNestingCheck(T(c.text)), c.code) << c.text.substr(0, 40);
    }
}

}  // namespace
