// A tmux server of its own for the terminal tests: keys sent with
// send-keys, the screen read with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tool_run.h"

inline std::string Output(const std::string& command) {
    int exitCode;
    return CommandRun(command, &exitCode);
}

// A tmux server of its own (a private socket), 80 by 25, always killed.
class Tmux {
   public:
    Tmux() : socket_("pellinor-test-" + std::to_string(getpid())) {}
    ~Tmux() { Run("kill-server"); }
    int Start(const std::string& command, int columns = 80, int rows = 25) {
        return Run("-f /dev/null new-session -d -s demo -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " \"" + command + "\"");
    }
    void Keys(const std::string& keys) { Run("send-keys -t demo " + keys); }
    void Resize(int columns, int rows) {
        Run("resize-window -t demo -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }
    std::string Screen() { return Output(Prefix() + "capture-pane -p -t demo 2>/dev/null"); }
    // Waits until the screen holds (or, with present false, no longer holds) text.
    bool WaitFor(const std::string& text, bool present = true) {
        for (int i = 0; i < 80; i++) {
            if ((Screen().find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

   private:
    std::string Prefix() { return "tmux -L " + socket_ + " "; }
    int Run(const std::string& args) {
        return system((Prefix() + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};
