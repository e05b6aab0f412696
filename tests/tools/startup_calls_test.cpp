// A start does what its work needs and no more: the system calls of
// `pellinor-tool eval 1+1` over the sample application, counted by strace,
// stay within a bound that a regression passes at once (the shared
// libraries loaded again, file streams that seek and flush at every read
// and write, files looked up twice). The bound has room for the paths of
// other machines; it is not the count itself.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

#ifdef PELLINOR_STATIC_LINK
constexpr bool kStaticLink = true;
#else
constexpr bool kStaticLink = false;
#endif

constexpr int kStartBound = 120;  // the count here is 97

// The calls of each kind in strace's summary, and their total.
std::map<std::string, int> Summary(const std::string& text) {
    std::map<std::string, int> calls;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // "% time seconds usecs/call calls [errors] syscall"
        if (f.size() < 5 || f[0].find('.') == std::string::npos) continue;
        calls[f.back()] = std::stoi(f[3]);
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
    std::string out =
        ToolRun("--root '" + root + "' eval 1+1 2>/dev/null", &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(out, "N 2\n");
    std::string summary = CommandRun("strace -f -c -o '" + root + "/calls.txt' '" +
                                         std::string(PELLINOR_BINARY_DIR) +
                                         "/pellinor-tool' --root '" + root +
                                         "' eval 1+1 >/dev/null 2>&1; cat '" + root +
                                         "/calls.txt'",
                                     &code);
    std::map<std::string, int> calls = Summary(summary);
    ASSERT_TRUE(calls.count("total")) << summary;
    EXPECT_LE(calls["total"], kStartBound) << summary;
    EXPECT_EQ(calls["lseek"], 0) << "streams read and write where they stand\n" << summary;
    EXPECT_LE(calls["openat"], 12) << "the C library and the application's files\n" << summary;
}

}  // namespace
