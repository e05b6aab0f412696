// A program driven under tmux as a person at a terminal drives it: a tmux
// server of its own (a private socket) with one session of a given size,
// keys sent with send-keys, the screen read with capture-pane. The server is
// always killed.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/tool_run.h"

class TmuxSession {
   public:
    // Each session has a socket of its own: a server just killed may still
    // be going away.
    TmuxSession()
        : socket_("pellinor-test-" + std::to_string(getpid()) + "-" + std::to_string(Next())) {}
    ~TmuxSession() { Run("kill-server"); }
    static bool Installed() { return system("command -v tmux >/dev/null 2>&1") == 0; }
    // Starts command (run by the shell) in a session of columns by rows; 0
    // when the server started.
    int Start(const std::string& command, int columns = 80, int rows = 25) {
        return Run("-f /dev/null new-session -d -s demo -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"" + command + "\"");
    }
    void Keys(const std::string& keys) { Run("send-keys -t demo " + keys); }
    std::string Screen() {
        int exitCode;
        return CommandRun(Prefix() + "capture-pane -p -t demo 2>/dev/null", &exitCode);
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
        static int sessions = 0;
        return ++sessions;
    }
    std::string Prefix() { return "tmux -L " + socket_ + " "; }
    int Run(const std::string& args) {
        return system((Prefix() + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};
