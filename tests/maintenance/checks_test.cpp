// Record and line checks written as ALARM$ items: refusals, questions asked
// once, and conditions that cannot be evaluated.
#include "maintenance/checks.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "expr/expr.h"
#include "maintenance_fixture.h"

namespace {

class Checks : public MaintenanceTest {};

TEST_F(Checks, EachItemRefusesOrAsksWhenItsConditionFails) {
    ASSERT_EQ(ExprEval(STR("N#=3")), 0);
    AreaRelease(mark);
    struct Case {
        const char* list;
        std::vector<int> answers;
        uint32_t answeredBefore;
        ErrorCode result;
        uint32_t answeredAfter;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", {}, 0, 0, 0, {}},
        {"'Too few';N#>2,'Too many';N#<5", {}, 0, 0, 0, {}},
        // The first failing refusal is shown, expanded, and stops the list.
        {"'Fine';N#>2,'[N#] is too many';N#<3,'Never reached';0",
         {},
         0,
         kErrBadUserData,
         0,
         {"Information Message|3 is too many"}},
        // A question: No stops; Yes goes on and is kept, so that it is not
        // asked again.
        {"'Go on?';N#<3,'Never reached';0",
         {kIdNo},
         0,
         kErrUserCanceled,
         0,
         {"Information Request|Go on?"}},
        {"'Go on?';N#<3,'Last';1", {kIdYes}, 0, 0, 1, {"Information Request|Go on?"}},
        {"'Go on?';N#<3", {}, 1, 0, 1, {}},
        // A condition that cannot be evaluated is shown with the item.
        {"'Bad';FN$TRIM(N#;'NOSUCH')", {}, 0, kErrSyntax, 0, {}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        ErrorClear();
        uint32_t answered = c.answeredBefore;
        EXPECT_EQ(ChecksRun(StrFromC(c.list), &answered), c.result) << c.list;
        EXPECT_EQ(answered, c.answeredAfter) << c.list;
        if (c.result == kErrSyntax) {
            ASSERT_EQ(boxes.size(), 1u) << c.list;
            EXPECT_NE(boxes[0].find("FN$TRIM(N#;'NOSUCH')"), std::string::npos) << boxes[0];
        } else {
            EXPECT_EQ(boxes, c.boxes) << c.list;
        }
    }
}

}  // namespace
