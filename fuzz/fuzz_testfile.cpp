// The test files of pellinor-tool test, of any bytes: every line is taken
// as a step, a line of the runner or a fault, and the script handed to the
// program keeps a line for every line of the file, so that the program's
// line numbers are the file's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_test_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TestFile test;
    std::vector<TestFault> faults;
    bool sound = TestFileRead(text, &test, &faults);
    if (sound != faults.empty()) std::abort();
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    size_t scriptLines = 0;
    for (char c : test.script) scriptLines += c == '\n' ? 1 : 0;
    if (scriptLines != lines) std::abort();
    for (size_t i = 1; i < faults.size(); ++i) {
        if (faults[i].line < faults[i - 1].line) std::abort();  // in line order
    }
    if (sound && (test.columns < 20 || test.rows < 5 || test.date.size() != 8)) std::abort();
    return 0;
}
