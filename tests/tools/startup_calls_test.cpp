// A start does what its work needs and no more: the system calls of
// `pellinor-tool eval 1+1` over the sample application, traced by strace,
// stay within a bound that a regression passes at once (the shared
// libraries loaded again, file streams that seek and flush at every read
// and write, files looked up twice, a folder read again for every name
// looked for in it). The bound has room for the paths of other machines; it
// is not the count itself. Past the bound the test shows the calls made.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

#ifdef PELLINOR_STATIC_LINK
constexpr bool kStaticLink = true;
#else
constexpr bool kStaticLink = false;
#endif

constexpr int kStartBound = 95;  // the count here is 84

// The calls of each kind in an strace log (one call a line, "PID name(...)"
// under -f), and their total under "total".
std::map<std::string, int> Count(const std::string& trace) {
    std::map<std::string, int> calls;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of("0123456789 ");
        if (at == std::string::npos) continue;
        size_t open = line.find('(', at);
        if (open == std::string::npos || line.compare(at, 3, "+++") == 0 ||
            line.compare(at, 3, "---") == 0 || line.compare(at, 4, "<...") == 0)
            continue;
        calls[line.substr(at, open - at)]++;
        calls["total"]++;
    }
    return calls;
}

class StartupCallsTest : public TempRoot {};

TEST_F(StartupCallsTest, AnEvaluationStartsInFewSystemCalls) {
    if (!kStaticLink) GTEST_SKIP() << "the programs are linked for the sanitizers";
    int code = 0;
    CommandRun("strace -o /dev/null true 2>/dev/null", &code);
    if (code != 0) GTEST_SKIP() << "strace is missing or cannot trace here";
    SampleApplication();
    Folder("My Documents");
    Folder("trace");  // the log is made there, so that the root stays unchanged
    std::string out = ToolRun("--root '" + root + "' eval 1+1 2>/dev/null", &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(out, "N 2\n");
    // An installed device's folders have not changed for a while: only then
    // are their listings kept (a folder changed in the last two seconds is
    // read again at every look).
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::string trace =
        CommandRun("strace -f -o '" + root + "/trace/calls.txt' '" + std::string(PELLINOR_BINARY_DIR) +
                       "/pellinor-tool' --root '" + root + "' eval 1+1 >/dev/null 2>&1; cat '" +
                       root + "/trace/calls.txt'",
                   &code);
    std::map<std::string, int> calls = Count(trace);
    ASSERT_GT(calls["total"], 0) << trace;
    EXPECT_LE(calls["total"], kStartBound) << "the calls of the start:\n" << trace;
    EXPECT_EQ(calls["lseek"], 0) << "streams read and write where they stand\n" << trace;
    EXPECT_LE(calls["openat"], 12) << "the C library and the application's files\n" << trace;
    EXPECT_LE(calls["getdents64"], 4) << "the root and the application folder, each read once\n"
                                      << trace;
}

}  // namespace
