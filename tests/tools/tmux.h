// A tmux server of a test's own, for driving a program in a real terminal:
// keys sent with send-keys, the screen read with capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tool_run.h"

// Where tmux is missing or cannot start a server, a test that needs it is
// skipped; with PELLINOR_REQUIRE_TMUX=1 in the environment (as CI runs) it
// fails instead, so that a broken installation cannot pass unnoticed.
// Called as "return TmuxUnavailable(why);" from the test body.
inline void TmuxUnavailable(const std::string& why) {
    const char* required = std::getenv("PELLINOR_REQUIRE_TMUX");
    if (required != nullptr && std::string(required) == "1") {
        ADD_FAILURE() << why << " (PELLINOR_REQUIRE_TMUX=1)";
    } else {
        GTEST_SKIP() << why;
    }
}

inline bool TmuxInstalled() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// A server on a socket no other session of this process has used (a server
// just killed may still hold its socket for a moment), 80 by 25, killed at
// the end and waited for.
class Tmux {
   public:
    Tmux() : socket_("pellinor-test-" + std::to_string(getpid()) + "-" + std::to_string(Next())) {}
    ~Tmux() {
        Run("kill-server");
        for (int i = 0; i < 100 && Run("has-session") == 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // 0 when the session started running command, in a terminal of columns
    // by rows.
    int Start(const std::string& command, int columns = 80, int rows = 25) {
        return Run("-f /dev/null new-session -d -s demo -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"" + command + "\"");
    }
    void Keys(const std::string& keys) { Run("send-keys -t demo " + keys); }
    void Resize(int columns, int rows) {
        Run("resize-window -t demo -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }
    std::string Screen() {
        int exitCode;
        return CommandRun(Prefix() + "capture-pane -p -t demo 2>/dev/null", &exitCode);
    }
    // The cursor's cell as "column,row" from the top left, as the program
    // left it.
    std::string Cursor() {
        int exitCode;
        std::string at = CommandRun(
            Prefix() + "display-message -p -t demo '#{cursor_x},#{cursor_y}' 2>/dev/null",
            &exitCode);
        while (!at.empty() && at.back() == '\n') at.pop_back();
        return at;
    }
    // Waits until the screen holds (or, with present false, no longer holds) text.
    bool WaitFor(const std::string& text, bool present = true) {
        for (int i = 0; i < 80; i++) {
            if ((Screen().find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

   private:
    static int Next() {
        static int count = 0;
        return ++count;
    }
    std::string Prefix() { return "tmux -L " + socket_ + " "; }
    int Run(const std::string& args) {
        return std::system((Prefix() + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};
