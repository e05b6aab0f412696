// Other programs run from this one: exit codes and signals as the run's
// outcome, the standard streams in files, the environment given, a program
// that cannot start, and the time limit ending the program with everything
// it started.
#include "platform/programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_root.h"

namespace {

class Programs : public TempRoot {
   protected:
    // Runs sh -c script; the outcome, *code and what it wrote on each
    // stream.
    int Shell(const std::string& script, const char* const* env, uint32_t timeoutMs, int* code) {
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        std::string out = Linux("out.txt"), err = Linux("err.txt");
        PlatProgramRun run{argv, env, nullptr, out.c_str(), err.c_str(), timeoutMs};
        return PlatRunProgram(run, code);
    }
};

TEST_F(Programs, ExitCodesSignalsStreamsAndEnvironment) {
    struct Case {
        const char* script;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {"exit 3", 3, "", ""},
        {"echo out; echo err >&2", 0, "out\n", "err\n"},
        {"echo \"$PL_A-$PL_B\"", 0, "one-two\n", ""},
        {"kill -TERM $$", 128 + SIGTERM, "", ""},
        {"read x; echo \"[$x]\"", 0, "[]\n", ""},  // standard input is empty
    };
    const char* env[] = {"PL_A=one", "PL_B=two", nullptr};
    setenv("PL_B", "not this", 1);
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Shell(c.script, env, 0, &code), kPlatRunEnded) << c.script;
        EXPECT_EQ(code, c.code) << c.script;
        EXPECT_EQ(Read("out.txt"), c.out) << c.script;
        EXPECT_EQ(Read("err.txt"), c.err) << c.script;
    }
    unsetenv("PL_B");
}

TEST_F(Programs, AProgramThatCannotStartIsSaid) {
    const char* argv[] = {"/nonexistent/program", nullptr};
    std::string out = Linux("out.txt"), err = Linux("err.txt");
    int code = 0;
    EXPECT_EQ(
        PlatRunProgram(PlatProgramRun{argv, nullptr, nullptr, out.c_str(), err.c_str(), 0}, &code),
        kPlatRunNotStarted);
    EXPECT_EQ(code, -1);
    const char* none[] = {nullptr};
    EXPECT_EQ(
        PlatRunProgram(PlatProgramRun{none, nullptr, nullptr, out.c_str(), err.c_str(), 0}, &code),
        kPlatRunNotStarted);
}

TEST_F(Programs, TheTimeLimitEndsTheProgramAndWhatItStarted) {
    auto start = std::chrono::steady_clock::now();
    int code = -1;
    EXPECT_EQ(Shell("sleep 30 & echo $! > '" + Linux("child") + "'; wait", nullptr, 300, &code),
              kPlatRunTimedOut);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(code, 128 + SIGKILL);
    pid_t child = static_cast<pid_t>(std::stol(Read("child")));
    // The background sleep went with its group (it may linger as a zombie
    // of no one for a moment: a signal 0 then still answers).
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = kill(child, 0) != 0 && errno == ESRCH;
        if (!gone) {
            std::ifstream in("/proc/" + std::to_string(child) + "/stat");
            std::stringstream stat;
            stat << in.rdbuf();
            gone = stat.str().find(") Z") != std::string::npos;
        }
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "the program's own child is still running";
}

TEST(ProgramFolder, IsTheFolderOfThisTestProgram) {
    char folder[4096];
    ASSERT_NE(PlatProgramFolder(folder, sizeof folder), nullptr);
    EXPECT_EQ(std::string(folder), std::string(PELLINOR_BINARY_DIR) + "/tests");
    char tiny[4];
    EXPECT_EQ(PlatProgramFolder(tiny, sizeof tiny), nullptr);
}

}  // namespace
