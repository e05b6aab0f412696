// The command handlers: a procedure's commands reach the first handler
// installed, with their text expanded; slots beyond the table are refused.
#include "proc_fixture.h"

namespace {

using CommandsTest = ProcTest;

TEST_F(CommandsTest, CommandsReachTheFirstHandler) {
    // Static, because a lambda that becomes a plain function pointer cannot capture a local.
    static std::string seen;
    seen.clear();
    ProcCommandHandler handler = [](uint16_t command, uint16_t count, const uint16_t* kinds,
                                    const int32_t* integers, const StrRef* texts) -> ErrorCode {
        seen += S(ProcKeywordName(command)) + "(" + std::to_string(count) + ")";
        for (uint16_t i = 0; i < count; ++i) {
            seen += " " + std::to_string(kinds[i]) + ":" + std::to_string(integers[i]) + ":" +
                    S(texts[i]);
        }
        seen += ";";
        return command == kPrcLastCommand ? kErrSystemCmd : 0;
    };
    ASSERT_EQ(ProcSetCommandHandler(16, handler), 255);
    // The handler sits in slot 3 with the lower slots unset, so finding it as the first shows that
    // empty slots are skipped.
    ASSERT_EQ(ProcSetCommandHandler(3, handler), 0);
    EXPECT_EQ(ProcCommandHandlerFirst(), handler);
    Set("QTY#=2.5");
    Source("CMD.PRC", {"print 'Qty: [QTY#]', QTY#, 7", "WAIT", "ACCEPT ,'x'", "X=1"});
    EXPECT_EQ(RunFile("CMD.PRC"), "N 1");
    // Each argument reads kind:integer:text. Kind 1 is text with integer 0; kind 0 is a number,
    // its integer rounded, so 2.5 gives 3. The argument left out before ACCEPT's comma arrives as
    // kind 0 with empty text.
    EXPECT_EQ(seen, "PRINT(3) 1:0:Qty: 2.5 0:3:2.5 0:7:7;WAIT(0);ACCEPT(2) 0:0: 1:0:x;");

    Source("CMD.PRC", {"SYSTEM 'ls'", "X=2"});
    EXPECT_EQ(RunFile("CMD.PRC"), "E 173: Line: 1 (+ remmarks):\r\nSYSTEM 'ls'");
    // Seventeen arguments are refused before the handler runs, and the argument list must still
    // end up empty.
    std::string seventeen = "PRINT 1";
    for (int i = 2; i <= 17; ++i) seventeen += "," + std::to_string(i);
    Source("CMD.PRC", {seventeen});
    seen.clear();
    EXPECT_EQ(RunFile("CMD.PRC").substr(0, 6), "E 147:");
    EXPECT_EQ(seen, "") << "the handler is not called";
    EXPECT_EQ(DynCount(kListArgs), 0);
}

}  // namespace
