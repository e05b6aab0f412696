// Arguments: evaluated in order onto the argument stack, fetched last
// first with their defaults, at most 16, and a failing one stops the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_fixture.h"

namespace {

TEST_F(CallTest, ArgumentsReachTheFunctionInOrder) {
    ASSERT_EQ(AssignText("X$", "ex"), 0);
    EXPECT_EQ(Show("PROBE$(1+1;'a'+'b';;X$;-2)"), "T done");
    EXPECT_EQ((gKinds == std::vector<uint16_t>{0, 1, 0, 1, 0}), true);
    EXPECT_EQ(gStackAtCall, 5);
    EXPECT_EQ((gFetched == std::vector<std::string>{"-200", "ex", "default", "ab", "200"}), true);
    EXPECT_EQ(DynCount(kListArgs), 0);
    // A trailing separator opens no argument; nested calls share the stack.
    EXPECT_EQ(Show("PROBE$(1;)"), "T done");
    EXPECT_EQ(gKinds.size(), 1u);
    EXPECT_EQ(Show("PROBE$()"), "T done");
    EXPECT_EQ(gKinds.size(), 0u);
    EXPECT_EQ(Show("PROBE$(PROBE$(1;2);3)+'!'"), "T done!");
    EXPECT_EQ(gKinds.size(), 2u);
    EXPECT_EQ(DynCount(kListArgs), 0);
    // Only the first 16 of 17 arguments are evaluated.
    EXPECT_EQ(Show("PROBE$(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17)"), "T done");
    EXPECT_EQ(gKinds.size(), 16u);
}

TEST_F(CallTest, FailingArgumentStopsTheCall) {
    gKinds.assign(1, 99);
    ErrorClear();
    EXPECT_EQ(Show("PROBE$(1;'a'*'b')"), "E 147");
    EXPECT_EQ(gKinds.size(), 1u);  // never called
    EXPECT_EQ(gKinds[0], 99);
    EXPECT_EQ(DynCount(kListArgs), 0);
}

}  // namespace
