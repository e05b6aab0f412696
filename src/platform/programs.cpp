// Other programs run from this one (see programs.h): posix_spawn with the
// standard streams opened on files, a process group of its own, and a wait
// that polls so that a time limit can end it.
#include "platform/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace {

// The environment of the child: the entries given, then every entry of the
// running program's own whose name they do not set.
std::vector<const char*> ChildEnvironment(const char* const* extra) {
    std::vector<const char*> env;
    for (const char* const* e = extra; e != nullptr && *e != nullptr; ++e) env.push_back(*e);
    size_t given = env.size();
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        size_t name = eq != nullptr ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (size_t i = 0; i < given && !replaced; ++i) {
            replaced = std::strncmp(env[i], *e, name) == 0;
        }
        if (!replaced) env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

uint64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void SleepMs(long ms) {
    struct timespec t {
        ms / 1000, (ms % 1000) * 1000000
    };
    nanosleep(&t, nullptr);
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int PlatRunProgram(const PlatProgramRun& run, int* exitCode) {
    *exitCode = -1;
    if (run.argv == nullptr || run.argv[0] == nullptr || run.output == nullptr ||
        run.errors == nullptr)
        return kPlatRunNotStarted;
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&files, 0, run.input != nullptr ? run.input : "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, run.output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&files, 2, run.errors, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // A group of its own, the default signal actions and no blocked signal,
    // whatever the running program set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    std::vector<const char*> env = ChildEnvironment(run.env);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, run.argv[0], &files, &attr, const_cast<char* const*>(run.argv),
                             const_cast<char* const*>(env.data()));
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) return kPlatRunNotStarted;

    // The wait polls, first often (most runs are short), then every 20 ms.
    uint64_t start = NowMs();
    long pause = 1;
    for (;;) {
        int status = 0;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            *exitCode = ExitCodeOf(status);
            return kPlatRunEnded;
        }
        if (got < 0 && errno != EINTR) return kPlatRunNotStarted;
        if (run.timeoutMs != 0 && NowMs() - start >= run.timeoutMs) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            *exitCode = ExitCodeOf(status);
            return kPlatRunTimedOut;
        }
        SleepMs(pause);
        if (pause < 20) pause *= 2;
    }
}

const char* PlatProgramFolder(char* out, size_t outSize) {
    if (outSize < 2) return nullptr;
    ssize_t n = readlink("/proc/self/exe", out, outSize - 1);
    if (n <= 0 || static_cast<size_t>(n) >= outSize - 1) return nullptr;
    out[n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (slash == nullptr) return nullptr;
    if (slash == out) slash++;  // the executable is in "/"
    *slash = '\0';
    return out;
}

void PlatStopSelf() {
    raise(SIGSTOP);
}
