// The MantMain request: its arguments and its entry from the application's
// hook.
#include <gtest/gtest.h>

#include "maintenance/mant_fixture.h"
#include "process/process.h"

namespace {

// Blank arguments and zeros differ by position: a screen number of 0 becomes 1, while x and y keep
// a given 0 and are -1 only when absent. Flags of 0 count as absent and follow the caller's
// default.
TEST_F(MantTest, ArgumentsTakeTheirDefaultsWhenAbsent) {
    struct Case {
        const char* args;
        uint16_t defaults;
        const char* screen;
        uint16_t number;
        int16_t x, y;
        uint16_t flags;
        // Tells an absent tenth argument from a given one, as maxRow reads 0 when absent.
        bool hasMaxRow;
        int16_t maxRow;
    } cases[] = {
        {"ITEMS", kMantFromMenu, "ITEMS", 1, -1, -1, 0x56, false, 0},
        {"ITEMS,,,,,,0", kMantFromMenu, "ITEMS", 1, -1, -1, 0x56, false, 0},
        {"ITEMS,,,,,,0", kMantFromAccept, "ITEMS", 1, -1, -1, 0x66, false, 0},
        {" STOCK ,2,3,4,,,36,,,6", kMantFromMenu, "STOCK", 2, 3, 4, 36, true, 6},
        {"WAREHS,0,0,0", kMantFromMenu, "WAREHS", 1, 0, 0, 0x56, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        MantArgs a;
        ASSERT_EQ(MantArgsParse(Ref(c.args), c.defaults, &a), 0);
        EXPECT_EQ(Str(a.screen), c.screen);
        EXPECT_EQ(a.screenNumber, c.number);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.flags, c.flags);
        EXPECT_EQ(a.hasMaxRow, c.hasMaxRow);
        EXPECT_EQ(a.maxRow, c.maxRow);
    }
}

// A screen of blanks alone counts as missing, and the error detail quotes the arguments untrimmed.
TEST_F(MantTest, ARequestWithoutAScreenIsRefused) {
    for (const char* args : {"", ",2", " ,,,,,,36"}) {
        // Cleared on each pass so the detail checked below cannot be left from the previous case.
        ErrorClear();
        MantArgs a;
        EXPECT_EQ(MantArgsParse(Ref(args), kMantFromMenu, &a), kErrBadInputData) << args;
        EXPECT_EQ(Str(ErrorDetail()), std::string("MantMain ") + args);
    }
    ErrorClear();
    EXPECT_EQ(MantMainProcess(ProcessCode(0, kProcMantMain), STR(",1")), kErrBadInputData);
    EXPECT_EQ(Str(ErrorDetail()), "MantMain ,1");
}

// The refusal's detail, the same as from a direct call, shows that the hook led to MantMain.
TEST_F(MantTest, TheApplicationHookRoutesMantMainHere) {
    ProcessSetHook(gAppEntry.hook);
    ErrorClear();
    EXPECT_EQ(ProcessRun(STR("MantMain ,3"), ProcessDispatch), kErrBadInputData);
    EXPECT_EQ(Str(ErrorDetail()), "MantMain ,3");
}

}  // namespace
