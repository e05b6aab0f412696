// pellinor in the terminal front end, under tmux: the error box of a failed
// run is shown in the terminal, answered with a key, and the program ends
// with its code and the terminal as it was.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

TEST(ProgramTerminal, TheErrorBoxShowsAndAKeyEndsTheRun) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kProgram + "' --terminal /RUN=Nothing; echo EXITED \\$?; sleep 20") != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("Process not defined")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor(">OK<")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("EXITED 163")) << tmux.Screen();
}

}  // namespace
