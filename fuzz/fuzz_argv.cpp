// The command lines of the program and of the authoring tool, of any bytes
// (arguments separated by NUL bytes): the program's usage and version, the
// platform's own options taken off and the runtime's options read back (a
// device root of the input's is never taken: --root= arguments are left
// out and the fuzzing root given); and the tool's option parser over the
// options its commands use, with the word count check.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_runtime.h"
#include "services/cmdline.h"
#include "startup/usage.h"
#include "tool.h"

// The tool's table of commands is its main's: none here, so help names no
// command.
const ToolCommand* ToolCommandNamed(const char*) {
    return nullptr;
}
void ToolPrintHelp(std::FILE*, const ToolCommand&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> words;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at <= bytes.size() && words.size() < 64;) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        std::string w = bytes.substr(at, end - at);
        if (w.compare(0, 6, "--root") != 0) words.push_back(w);
        at = end + 1;
    }
    std::string root = "--root=" + gFuzzRoot;
    std::vector<char*> argv = {const_cast<char*>("pellinor"), root.data()};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    static FILE* quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    if (ProgramInfo(argc, argv.data()) < 0 && PlatStartup(argc, argv.data()) == 0) {
        if (CommandLineStore(StrFromC(PlatGetCommandLine())) == 0) {
            for (uint16_t n = 0; n <= 20; ++n) {
                uint16_t at = AreaMark();
                OptionValue(n);
                AreaRelease(at);
            }
        }
    }
    // The tool: its command's name, then the arguments.
    argv[1] = const_cast<char*>("records");
    const char* value = nullptr;
    std::vector<const char*> values, found;
    bool flag = false;
    const ToolOption options[] = {
        {"--root", &value, nullptr, nullptr},  {"--key", &value, nullptr, nullptr},
        {"--from", nullptr, &values, nullptr}, {"--csv", nullptr, nullptr, &flag},
        {nullptr, nullptr, nullptr, nullptr},
    };
    if (ToolParseArgs(argc - 1, argv.data() + 1, options, &found) == kToolRun) {
        ToolWordCount("records", found, 1, 2);
    }
    PlatSetRoot(gFuzzRoot.c_str());
    FuzzEnd(mark);
    return 0;
}
