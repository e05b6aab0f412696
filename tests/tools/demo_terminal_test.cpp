// pellinor-demo in the terminal front end: driven under tmux (keys sent with
// send-keys, the screen read with capture-pane), its processor use while
// idle, and the terminal put back when a signal ends it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tmux.h"
#include "tool_run.h"

namespace {

const std::string kDemo = std::string(PELLINOR_BINARY_DIR) + "/pellinor-demo";

TEST(DemoTerminal, RunsUnderTmux) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kDemo + "' --terminal; echo EXITED \\$?; sleep 20") != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("+- Pellinor demo ---")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("|  Quantity >________")) << tmux.Screen();
    // Keys reach the program as the device's, with their modifiers; the
    // demo's bottom line names the last one.
    struct {
        const char* keys;
        const char* shown;
    } keys[] = {{"Escape 1", "Key: F1 (112)"},
                {"C-End", "Key: Ctrl+End (35)"},
                {"C-e", "Key: Ctrl+End (35)"},  // the alternative, after another key
                {"F11", "Key: F11 (122)"},
                {"Escape p", "Key: PageUp (33)"}};
    for (const auto& k : keys) {
        tmux.Keys(k.keys);
        EXPECT_TRUE(tmux.WaitFor(k.shown)) << k.keys << "\n" << tmux.Screen();
        tmux.Keys("Home");
        EXPECT_TRUE(tmux.WaitFor("Key: Home (36)")) << tmux.Screen();
    }
    tmux.Keys("F12");
    EXPECT_TRUE(tmux.WaitFor("Help       Esc ? or F12")) << tmux.Screen();
    tmux.Keys("x");  // any key goes back, and is not typed
    EXPECT_TRUE(tmux.WaitFor("Esc ? or F12", false)) << tmux.Screen();
    tmux.Keys("-l 123");
    tmux.Keys("Tab");
    tmux.Keys("-l sec");
    EXPECT_TRUE(tmux.WaitFor("|  Quantity  ____123_")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("|  Password >***_________")) << tmux.Screen();
    tmux.Keys("Tab Tab");
    EXPECT_TRUE(tmux.WaitFor(">Save<   [Close]")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("| (?) Save quantity 123? |")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor(">Yes<  [No]")) << tmux.Screen();
    tmux.Keys("n");
    EXPECT_TRUE(tmux.WaitFor("Save quantity", false)) << tmux.Screen();
    tmux.Keys("BTab Space");
    EXPECT_TRUE(tmux.WaitFor(">X< Remember")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Key: Shift+Tab (9)")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

// Shrinking the terminal lays the window out again, inside the screen.
TEST(DemoTerminal, AShrunkenTerminalKeepsTheWindowOnTheScreen) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kDemo + "' --terminal; sleep 20") != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("+- Pellinor demo ---")) << tmux.Screen();
    tmux.Resize(26, 10);
    EXPECT_TRUE(tmux.WaitFor("+- Pellinor demo ---")) << tmux.Screen();
    std::string screen = tmux.Screen();
    EXPECT_EQ(screen.find("+- Pellinor"), 0u) << screen;  // the frame at the top left
}

// On a small terminal the key help fits its width, says how to go back and
// scrolls to its last line.
TEST(DemoTerminal, TheKeyHelpFitsASmallTerminal) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kDemo + "' --terminal; sleep 20", 26, 10) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("Pellinor")) << tmux.Screen();
    tmux.Keys("F12");
    ASSERT_TRUE(tmux.WaitFor("Any key goes back.")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Keys (Up, Down scroll)")) << tmux.Screen();
    for (int i = 0; i < 30; i++) tmux.Keys("Down");
    EXPECT_TRUE(tmux.WaitFor("Help       Esc ?")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Any key goes back.")) << tmux.Screen();
    tmux.Keys("x");
    EXPECT_TRUE(tmux.WaitFor("Any key goes back.", false)) << tmux.Screen();
}

// The code page's letters show and type as they are in a UTF-8 locale; any
// other locale keeps to ASCII. Typed into the password field, each character
// the code page holds is one star; one it cannot hold (o double acute) is
// dropped in UTF-8 and becomes '?' byte by byte otherwise.
TEST(DemoTerminal, ShowsAndTypesAccentedLettersByLocale) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    struct {
        const char* locale;
        const char* caption;
        const char* password;
    } cases[] = {
        {"C.UTF-8", "|  C\u00F3digo: \u00D1and\u00FA 9,95 \u20AC", "|  Password >***_________"},
        {"C", "|  Codigo: Nandu 9,95 ?", "|  Password >****________"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Tmux tmux;
        if (tmux.Start(std::string("env LC_ALL=") + c.locale + " '" + kDemo +
                       "' --terminal; sleep 20") != 0)
            return TmuxUnavailable("tmux cannot start a server here");
        ASSERT_TRUE(tmux.WaitFor("+- Pellinor demo ---")) << tmux.Screen();
        EXPECT_TRUE(tmux.WaitFor(c.caption)) << tmux.Screen();
        tmux.Keys("Tab");
        tmux.Keys("-l \u00E9\u0151\u20ACx");
        EXPECT_TRUE(tmux.WaitFor(c.password)) << tmux.Screen();
    }
}

// Processor time (user and system) of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buffer[1024];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = 0;
    const char* p = strrchr(buffer, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    // After the name: state (field 3) ... utime (14) and stime (15).
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// Reads what the program writes for ms milliseconds (so that it never
// blocks on a full terminal) and returns it.
std::string Drain(int fd, int ms) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buffer[4096];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            out.append(buffer, (size_t)got);
        }
    }
    return out;
}

// The times the process went to sleep of its own accord so far (each idle
// wake-up ends one such sleep), or -1.
long Wakeups(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long n = -1;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) break;
    }
    fclose(f);
    return n;
}

// The demo in the terminal front end on a pseudo-terminal of 80 by 25;
// its process, or -1.
pid_t StartInPty(int* master) {
    winsize size{25, 80, 0, 0};
    pid_t pid = forkpty(master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        execl(kDemo.c_str(), kDemo.c_str(), "--terminal", (char*)nullptr);
        _exit(127);
    }
    return pid;
}

constexpr double kIdleAllowance = 0.1;  // seconds of processor time over two idle seconds

TEST(DemoTerminal, IdleUsesNoProcessorAndASignalRestoresTheTerminal) {
    int master = -1;
    pid_t pid = StartInPty(&master);
    ASSERT_GE(pid, 0);
    std::string screen = Drain(master, 500);
    double before = CpuSeconds(pid);
    Drain(master, 2000);
    double used = CpuSeconds(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, kIdleAllowance);
    EXPECT_NE(screen.find("Pellinor demo"), std::string::npos);
    kill(pid, SIGTERM);
    std::string after = Drain(master, 300);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_NE(after.find("\033[?1049l"), std::string::npos);  // the normal screen is back
}

// Many terminals share one host: idle, the program sleeps until input
// comes, waking at most about once a second.
TEST(DemoTerminal, IdleWakesAtMostAboutOnceASecond) {
    int master = -1;
    pid_t pid = StartInPty(&master);
    ASSERT_GE(pid, 0);
    Drain(master, 500);
    long before = Wakeups(pid);
    Drain(master, 3000);
    long woke = Wakeups(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LE(woke, 8) << "wake-ups in 3 s";
    // Input still comes at once.
    ASSERT_EQ(write(master, "7", 1), 1);
    std::string screen = Drain(master, 300);
    EXPECT_NE(screen.find("7"), std::string::npos);
    kill(pid, SIGTERM);
    Drain(master, 300);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
}

TEST(DemoTerminal, IdleHeadlessWaitingForItsScriptUsesNoProcessor) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[1]);
        freopen("/dev/null", "w", stdout);
        execl(kDemo.c_str(), kDemo.c_str(), "--headless", (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    double used = CpuSeconds(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, kIdleAllowance);
    close(in[1]);  // the end of the script: the program is asked to quit
    int status = -1;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
