// A start of the runtime against a start of Lua doing the same small work:
// `pellinor-tool eval 1+1` (the tool beside this program, over the device
// root of its build) and `lua5.4 -e 'print(1+1)'`, each started 300 times
// a round, the two taking turns start by start, three rounds. Printed: the
// median time of a start of each per round, the medians of the rounds with
// their range, the ratio (the tool's time / Lua's, at most 1 is as fast or
// faster) and the peak memory of a start.
//
// The tool is timed as an installer lays it down: a copy written in one
// piece beside it (removed at the end). The file the linker leaves, written
// in many small pieces, sits in the page cache in small pages and starts
// some 5 % slower, bytes for bytes the same; Lua's program is timed as its
// package installed it.
//
// Run: make bench && build-bench/bench_startup [tool [root]]
// (another pellinor-tool, over another device root, to compare builds)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kStarts = 300;
constexpr int kRounds = 3;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts the program with its output thrown away and waits for it: the
// seconds it took, -1 when it could not start or failed; *peakKb gets its
// peak resident memory.
double Start(const std::vector<std::string>& argv, long* peakKb) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto t = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Copies the program to path in one write, executable; false when it
// cannot.
bool CopyWhole(const std::string& from, const std::string& path) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string bytes;
    char buf[1 << 16];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    close(in);
    if (n < 0) return false;
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) return false;
    bool ok = write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(out) == 0 && ok;
}

std::string Folder() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = Folder();
    std::string program = argc > 1 ? argv[1] : folder + "/pellinor-tool";
    std::string root = argc > 2 ? argv[2] : folder + "/device";
    std::string installed = program + "-timed";
    if (!CopyWhole(program, installed)) {
        std::fprintf(stderr, "bench_startup: %s cannot be copied to %s\n", program.c_str(),
                     installed.c_str());
        return 1;
    }
    std::vector<std::string> tool = {installed, "--root", root, "eval", "1+1"};
    std::vector<std::string> lua = {"lua5.4", "-e", "print(1+1)"};
    long toolKb = 0, luaKb = 0;
    std::vector<double> toolRounds, luaRounds;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> a, b;
        for (int i = 0; i < kStarts; ++i) {
            long kb = 0;
            double s = Start(tool, &kb);
            if (s < 0) {
                std::fprintf(stderr, "bench_startup: %s failed\n", tool[0].c_str());
                unlink(installed.c_str());
                return 1;
            }
            a.push_back(s);
            toolKb = std::max(toolKb, kb);
            s = Start(lua, &kb);
            if (s < 0) {
                std::fprintf(stderr,
                             "bench_startup: lua5.4 could not run (make bench installs it)\n");
                unlink(installed.c_str());
                return 1;
            }
            b.push_back(s);
            luaKb = std::max(luaKb, kb);
        }
        toolRounds.push_back(Median(a));
        luaRounds.push_back(Median(b));
        std::printf("round %d: pellinor-tool eval 1+1 %.3f ms, lua5.4 -e 'print(1+1)' %.3f ms\n",
                    round + 1, toolRounds.back() * 1e3, luaRounds.back() * 1e3);
    }
    auto range = [](const std::vector<double>& v) {
        char buf[64];
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        std::snprintf(buf, sizeof buf, "%.3f ms [%.3f-%.3f]", Median(v) * 1e3, *lo * 1e3,
                      *hi * 1e3);
        return std::string(buf);
    };
    std::printf("median of %d rounds of %d starts: pellinor-tool %s, lua5.4 %s\n", kRounds, kStarts,
                range(toolRounds).c_str(), range(luaRounds).c_str());
    std::printf("ratio (pellinor-tool time / lua5.4 time, at most 1.00 is as fast): %.2fx\n",
                Median(toolRounds) / Median(luaRounds));
    std::printf("peak memory of a start: pellinor-tool %ld KB, lua5.4 %ld KB\n", toolKb, luaKb);
    unlink(installed.c_str());
    return 0;
}
