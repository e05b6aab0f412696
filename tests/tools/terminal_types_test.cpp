// The terminal front end under the terminal types people reach the floor's
// terminals with, in tmux, locally and over ssh -tt to a server on the
// loopback: every key the keys page lists (pellinor-demo names each key it
// gets), the key help and the bar key; a terminal that cannot move its
// cursor refused at start naming TERM; a terminal smaller than the
// application needs saying so until it is made larger.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ssh.h"
#include "tmux.h"
#include "tool_run.h"

namespace {

const std::string kDemo = std::string(PELLINOR_BINARY_DIR) + "/pellinor-demo";
const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

// A folder of the test's own, removed afterwards.
struct TempDirectory {
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "plsshXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDirectory() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string path;
};

const char* const kTypes[] = {"xterm",         "xterm-256color", "screen",
                              "tmux-256color", "linux",          "vt100"};

// A key as tmux sends it and what the demo's bottom line shows for it; each
// differs from the one before, so that every one is seen to arrive. The
// focus stays in the two fields (Tab, Enter and Down go on, Shift+Tab, Up
// and Ctrl+B back) and ends in the first.
struct KeyCase {
    const char* keys;
    const char* shown;
};
const KeyCase kKeys[] = {
    {"Left", "Key: Left (37)"},
    {"Right", "Key: Right (39)"},
    {"Home", "Key: Home (36)"},
    {"End", "Key: End (35)"},
    {"DC", "Key: Delete (46)"},
    {"BSpace", "Key: Backspace (8)"},
    {"PPage", "Key: PageUp (33)"},
    {"NPage", "Key: PageDown (34)"},
    {"F1", "Key: F1 (112)"},
    {"F2", "Key: F2 (113)"},
    {"F3", "Key: F3 (114)"},
    {"F4", "Key: F4 (115)"},
    {"F5", "Key: F5 (116)"},
    {"F6", "Key: F6 (117)"},
    {"F7", "Key: F7 (118)"},
    {"F8", "Key: F8 (119)"},
    {"F9", "Key: F9 (120)"},
    {"F10", "Key: F10 (121)"},
    {"F11", "Key: F11 (122)"},
    {"C-End", "Key: Ctrl+End (35)"},
    {"S-Left", "Key: Shift+Left (37)"},
    {"Escape 1", "Key: F1 (112)"},
    {"Escape 2", "Key: F2 (113)"},
    {"Escape 3", "Key: F3 (114)"},
    {"Escape 4", "Key: F4 (115)"},
    {"Escape 5", "Key: F5 (116)"},
    {"Escape 6", "Key: F6 (117)"},
    {"Escape 7", "Key: F7 (118)"},
    {"Escape 8", "Key: F8 (119)"},
    {"Escape 9", "Key: F9 (120)"},
    {"Escape 0", "Key: F10 (121)"},
    {"Escape -", "Key: F11 (122)"},
    {"C-e", "Key: Ctrl+End (35)"},
    {"Escape p", "Key: PageUp (33)"},
    {"Escape n", "Key: PageDown (34)"},
    {"Escape h", "Key: Home (36)"},
    {"Escape e", "Key: End (35)"},
    {"C-d", "Key: Delete (46)"},
    {"Tab", "Key: Tab (9)"},
    {"BTab", "Key: Shift+Tab (9)"},
    {"Down", "Key: Down (40)"},
    {"Up", "Key: Up (38)"},
    {"Enter", "Key: Enter (13)"},
    {"C-b", "Key: Shift+Tab (9)"},
};

// Runs the demo with command (which starts it in its terminal) and sends
// every key of the table, the key help by F12 and Esc ?, and the buttons
// by Esc b; the demo ends with Escape.
void EveryKey(const std::string& command, const char* type) {
    SCOPED_TRACE(type);
    Tmux tmux;
    if (tmux.Start(command + "; echo EXITED \\$?; sleep 20") != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("|  Quantity >________")) << tmux.Screen();
    for (const KeyCase& k : kKeys) {
        tmux.Keys(k.keys);
        ASSERT_TRUE(tmux.WaitFor(k.shown)) << k.keys << "\n" << tmux.Screen();
    }
    EXPECT_TRUE(tmux.WaitFor("|  Quantity >")) << tmux.Screen();
    for (const char* help : {"F12", "Escape ?"}) {
        tmux.Keys(help);
        EXPECT_TRUE(tmux.WaitFor("Any key goes back.")) << help << "\n" << tmux.Screen();
        tmux.Keys("x");
        EXPECT_TRUE(tmux.WaitFor("Any key goes back.", false)) << tmux.Screen();
    }
    // The buttons by keyboard: the first, the next, and back to the field.
    tmux.Keys("M-b");
    EXPECT_TRUE(tmux.WaitFor(">Save<   [Close]")) << tmux.Screen();
    tmux.Keys("Right");
    EXPECT_TRUE(tmux.WaitFor("[Save]   >Close<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("[Save]   [Close]")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("|  Quantity >")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

TEST(TerminalTypes, EveryListedKeyWorksUnderEveryType) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    for (const char* type : kTypes)
        EveryKey(std::string("TERM=") + type + " '" + kDemo + "'", type);
}

// The same over ssh -tt: ssh hands the terminal's TERM to the far end.
TEST(TerminalTypes, EveryListedKeyWorksUnderEveryTypeOverSsh) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    TempDirectory dir;
    LoopbackSsh ssh;
    std::string why = ssh.Start(dir.path + "/ssh");
    if (!why.empty()) return TmuxUnavailable(why);
    for (const char* type : kTypes)
        EveryKey(std::string("TERM=") + type + " " + ssh.Command("\\\"'" + kDemo + "'\\\""), type);
}

// A terminal that cannot move its cursor is refused at start, naming TERM,
// here and over ssh.
TEST(TerminalTypes, ADumbTerminalIsRefusedNamingIt) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    TempDirectory dir;
    LoopbackSsh ssh;
    std::string why = ssh.Start(dir.path + "/ssh");
    std::string local = "TERM=dumb '" + kProgram + "' --terminal";
    std::string remote = "TERM=dumb " + ssh.Command("\\\"'" + kProgram + "' --terminal\\\"");
    for (const std::string& command : {local, remote}) {
        if (command == remote && !why.empty()) return TmuxUnavailable(why);
        SCOPED_TRACE(command);
        Tmux tmux;
        if (tmux.Start(command + "; echo EXITED \\$?; sleep 20") != 0)
            return TmuxUnavailable("tmux cannot start a server here");
        EXPECT_TRUE(tmux.WaitFor("TERM=dumb: this terminal cannot move its cursor"))
            << tmux.Screen();
        EXPECT_TRUE(tmux.WaitFor("EXITED ")) << tmux.Screen();
        EXPECT_EQ(tmux.Screen().find("EXITED 0"), std::string::npos) << tmux.Screen();
        EXPECT_EQ(tmux.Screen().find("Items"), std::string::npos) << tmux.Screen();
    }
}

// A 20 by 5 terminal is too small for the sample: the program says what it
// needs and takes no keys; made 26 by 10 it shows its menu as it would
// have from the start, focus included.
TEST(TerminalTypes, ATooSmallTerminalSaysWhatItNeedsUntilItIsResized) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kProgram + "' --terminal; echo EXITED \\$?; sleep 20", 20, 5) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("The screen is 20 x")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("needs at least 26 x")) << tmux.Screen();
    tmux.Keys("Down Enter");  // not taken: nothing opens blind
    tmux.Resize(26, 10);
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("[Utilities]")) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find("Index search"), std::string::npos) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

}  // namespace
