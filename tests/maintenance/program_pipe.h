// A run of the real program driven step by step through its standard
// input, as another program drives the headless front end: steps are sent
// as the test goes, and a snapshot step marks the point the program has
// reached, so that the test knows what it did before going on (another
// run's save in between, a wait timed).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

class ProgramPipe {
   public:
    // Starts pellinor at the device root with the options (one argument
    // each) and the environment's entries ("NAME=value") over its own;
    // standard error goes to errorsPath.
    bool Start(const std::string& root, const std::vector<std::string>& options,
               const std::string& errorsPath, const std::vector<std::string>& env = {}) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
        std::vector<std::string> args{program, "--root=" + root, "--headless"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries = env;
        std::vector<char*> envp;
        for (std::string& e : entries) envp.push_back(e.data());
        for (char** e = environ; *e != nullptr; ++e) {
            const char* eq = std::strchr(*e, '=');
            size_t n = eq != nullptr ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
            bool given = false;
            for (const std::string& g : env) given = given || g.compare(0, n, *e, n) == 0;
            if (!given) envp.push_back(*e);
        }
        envp.push_back(nullptr);
        int spawned =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    ~ProgramPipe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }

    pid_t Pid() const { return pid_; }

    // Sends steps (lines ending in a newline).
    bool Send(const std::string& steps) {
        size_t at = 0;
        while (at < steps.size()) {
            ssize_t n = write(in_, steps.data() + at, steps.size() - at);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    // Sends a snapshot step labelled label and waits for it: the screen it
    // printed, or "" when the program ended or the time ran out first.
    std::string Reach(const std::string& label, int seconds = 120) {
        if (!Send("snapshot " + label + "\n")) return "";
        return Await(label, seconds * 1000);
    }
    // Waits for a snapshot step labelled label sent before: its screen, or
    // "" when the program ended or the time (milliseconds) ran out first.
    std::string Await(const std::string& label, int milliseconds) {
        std::string begin = "--- snapshot: " + label + "\n";
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            size_t at = output_.find(begin);
            if (at != std::string::npos) {
                size_t stop = output_.find("--- end", at);
                if (stop != std::string::npos) {
                    size_t line = output_.find('\n', stop);
                    if (line != std::string::npos) {
                        std::string screen = output_.substr(at, line - at);
                        output_.erase(0, line + 1);
                        return screen;
                    }
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char buffer[8192];
            ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) return "";
            output_.append(buffer, static_cast<size_t>(got));
        }
    }

    // Ends the script (the program quits once idle) and waits for the
    // exit code; -1 when it did not exit by itself within the time.
    int Finish(int seconds = 60) {
        if (in_ >= 0) close(in_);
        in_ = -1;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Standard output is drained, so that the program never waits
            // to write.
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[8192];
                if (read(out_, buffer, sizeof buffer) <= 0) {
                    close(out_);
                    out_ = -1;
                }
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (out_ < 0) usleep(20000);
        }
        return -1;
    }

   private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
};
