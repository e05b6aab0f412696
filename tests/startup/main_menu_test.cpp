// The program's main menu, run as an operator runs it: headless with key
// scripts over a copy of the sample application, and in a terminal under
// tmux as `make run` starts it.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

struct Outcome {
    int code;
    std::string output;  // standard output (the snapshots)
    std::string errors;  // standard error (failed steps, unexpected boxes)
};

class MainMenu : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
    }

    Outcome Run(const std::string& script, const std::string& options = "") {
        Write("script.txt", script);
        Outcome r{-1, "", ""};
        r.output = CommandRun("'" + kProgram + "' --root='" + root + "' --headless --script='" +
                                  Linux("script.txt") + "' " + options + " 2>'" +
                                  Linux("errors.txt") + "'",
                              &r.code);
        r.errors = Read("errors.txt");
        return r;
    }
};

TEST_F(MainMenu, ShowsTheSampleMenuAndOpensAndClosesASubmenu) {
    Outcome r =
        Run("inspect\n"
            "expect Pellinor  |\n"
            "expect >Items<\n"
            "expect [Warehouses]\n"
            "expect [Stock query]\n"
            "expect [Utilities]\n"
            "press Down 5\n"
            "expect >Reports<\n"
            "press Enter\n"
            "expect >Stock list<\n"
            "expect [Stock by warehouse]\n"
            "expect [Movement list]\n"
            "press Escape\n"
            "expect-not Stock list\n"
            "expect >Reports<\n"
            "press Down\n"
            "press Enter\n"
            "expect >Reorganise<\n"
            "expect [About]\n"
            "press Escape\n"
            "press Escape\n");
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    // The caption: the title, the date, no database, the application folder
    // and the footer text.
    EXPECT_NE(r.output.find("text=\" Pellinor  |  "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  |   Pellinor |  F1 Help  Esc Back\""), std::string::npos)
        << r.output;

    // Escape on the main menu ends the program there: a step after it is
    // never reached.
    r = Run("press Escape\nsnapshot after the last window\n");
    EXPECT_EQ(r.errors,
              "headless: script line 2: the program ended before this step: snapshot after the "
              "last window\n");
    EXPECT_EQ(r.output.find("after the last window"), std::string::npos) << r.output;
}

TEST_F(MainMenu, AnEntryWhoseProcessFailsShowsTheErrorOnce) {
    Write("Pellinor/FAIL.PMT", "Broken,MantMain NOSUCH\r\nHelp,Help\r\n");
    Outcome r =
        Run("press Enter\n"
            "expect Error File Not Found: NOSUCH.PAN\n"
            "answer ok\n"
            "expect-not NOSUCH\n"
            "expect >Broken<\n"
            "press Escape\n",
            "\"/RUN='Menu FAIL'\"");
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
}

// A Menu request given to RUN opens that level alone; closing it ends the
// program.
TEST_F(MainMenu, RunOpensTheLevelOfAMenuRequest) {
    Outcome r =
        Run("expect >Stock list<\n"
            "expect-not Items\n"
            "press Escape\n",
            "\"/RUN='Menu PLMENU,(5)'\"");
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
}

// A level with more entries than the device's eight rows gets a window
// tall enough to show every entry on a row of its own.
TEST_F(MainMenu, ALongLevelShowsEveryEntry) {
    std::string file, script;
    for (int i = 1; i <= 12; ++i) {
        file += "Entry " + std::to_string(i) + ",Help\r\n";
        script += i == 1 ? "expect >Entry 1<\n" : "expect [Entry " + std::to_string(i) + "]\n";
    }
    Write("Pellinor/LONG.PMT", file);
    Outcome r = Run(script + "press Up\nexpect >Entry 12<\npress Escape\n", "\"/RUN='Menu LONG'\"");
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
}

// The terminal is the one `make run` starts the program in: arrows and
// Enter drive the menu, Escape leaves it, and the shell's screen is back.
void DriveTheMenuInATerminal(int columns, int rows) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("clear; echo BEFORE; '" + kProgram + "' --terminal; echo EXITED \\$?; sleep 20",
                   columns, rows) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Down");
    EXPECT_TRUE(tmux.WaitFor(">Warehouses<")) << tmux.Screen();
    tmux.Keys("Up Up");  // wraps round to the last entry
    EXPECT_TRUE(tmux.WaitFor(">Utilities<")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor(">Reorganise<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("Reorganise", false)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor(">Utilities<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    // The shell's screen is back as it was before the program.
    EXPECT_TRUE(tmux.WaitFor("BEFORE")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Utilities", false)) << tmux.Screen();
}

TEST(MainMenuTerminal, RunsInAnEightyByTwentyFiveTerminal) {
    DriveTheMenuInATerminal(80, 25);
}

TEST(MainMenuTerminal, RunsInATwentySixByTenTerminal) {
    DriveTheMenuInATerminal(26, 10);
}

}  // namespace
