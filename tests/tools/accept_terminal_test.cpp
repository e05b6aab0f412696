// The sample stock query in the terminal, under tmux, with the keyboard
// alone: an item typed shows its description and stock on hand, a
// warehouse typed shows the item's stock there, and Escape ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_root.h"
#include "tmux.h"
#include "tool_run.h"

namespace {

const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

class AcceptTerminal : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
        std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/STOCKQ.PPN",
                                   Linux("Pellinor/STOCKQ.PPN"));
    }
};

TEST_F(AcceptTerminal, TheStockQueryWorksWithTheKeyboardAlone) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    ASSERT_EQ(ToolImport(root, "items", "NUT,\"Nut, M6\",pc,0.20,5\n"), 0);
    ASSERT_EQ(ToolImport(root, "stock", "MAIN,NUT,3\nSHOP,NUT,2\n"), 0);
    Tmux tmux;
    if (tmux.Start("'" + kProgram + "' --terminal --root='" + root +
                   "' \\\"/RUN='AcceptRun STOCKQ,1'\\\"; echo EXITED \\$?; sleep 20") != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("Stock query")) << tmux.Screen();
    tmux.Keys("N U T Enter");
    EXPECT_TRUE(tmux.WaitFor("Nut, M6")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("5.00")) << tmux.Screen();
    tmux.Keys("S H O P Up");
    EXPECT_TRUE(tmux.WaitFor("2.00")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

}  // namespace
