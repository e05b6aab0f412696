// A start of the runtime against a start of Lua doing the same small work:
// `pellinor-tool eval 1+1` (the tool beside this program, over the device
// root of its build) and `lua5.4 -e 'print(1+1)'`, each started 300 times
// a round, the two taking turns start by start, three rounds. Printed: the
// median time of a start of each per round, the medians of the rounds with
// their range, the ratio (the tool's time / Lua's, at most 1 is as fast or
// faster) and the peak memory of a start.
//
// Run: make bench && build-bench/bench_startup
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

std::string Folder() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main() {
    std::string folder = Folder();
    std::vector<std::string> tool = {folder + "/pellinor-tool", "--root", folder + "/device", "eval",
                                     "1+1"};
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
                return 1;
            }
            a.push_back(s);
            toolKb = std::max(toolKb, kb);
            s = Start(lua, &kb);
            if (s < 0) {
                std::fprintf(stderr, "bench_startup: lua5.4 could not run (make bench installs it)\n");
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
        std::snprintf(buf, sizeof buf, "%.3f ms [%.3f-%.3f]", Median(v) * 1e3, *lo * 1e3, *hi * 1e3);
        return std::string(buf);
    };
    std::printf("median of %d rounds of %d starts: pellinor-tool %s, lua5.4 %s\n", kRounds, kStarts,
                range(toolRounds).c_str(), range(luaRounds).c_str());
    std::printf("ratio (pellinor-tool time / lua5.4 time, at most 1.00 is as fast): %.2fx\n",
                Median(toolRounds) / Median(luaRounds));
    std::printf("peak memory of a start: pellinor-tool %ld KB, lua5.4 %ld KB\n", toolKb, luaKb);
    return 0;
}
