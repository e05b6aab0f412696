// The conventions a command-line user expects of pellinor and pellinor-tool:
// help on standard output with exit code 0, usage faults named with exit
// code 2, "--" ending the options, and help texts that agree with the docs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// Runs the built programs through the shell and compares the text and exit code that come back.
// ProgramRun starts pellinor and ToolRun the tool; redirections in the argument text decide which
// stream the returned string holds. The help test takes its commands from this list, so a command
// added to the tool is held to the help rules only once it is named here too. The later tests walk
// tables of arguments and expected output: exit code 2 for usage faults, 1 for work that failed.
const std::vector<std::string> kCommands = {"help",   "check",   "proc",   "eval",
                                            "dict",   "records", "import", "reorg",
                                            "params", "lines",   "print",  "grid",
                                            "test"};

// The quotes cover only the path, so a build folder with spaces works; args reach the shell as
// they are, and redirections in them take effect.
std::string ProgramRun(const std::string& args, int* exitCode) {
    return CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor' " + args, exitCode);
}

// A file that cannot be opened gives an empty string, so searches in it fail as missing text.
std::string SourceFile(const std::string& rel) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProgramOptions, HelpAndVersionGoToStandardOutput) {
    for (const char* help :
         {"--help", "-h", "/?", "-?", "/HELP", "/help", "--root=/nowhere --help"}) {
        int code;
        std::string out = ProgramRun(std::string(help) + " 2>/dev/null", &code);
        EXPECT_EQ(code, 0) << help;
        // rfind from position 0 can match only at the very start, so this tests a prefix; text
        // printed ahead of the usage line gives npos.
        EXPECT_EQ(out.rfind("usage: pellinor ", 0), 0u) << help;
        for (const char* part : {"--root=DIR", "--headless", "--script=FILE", "/RUN=REQUEST",
                                 "\"/RUN='MantMain ITEMS'\"", "PELLINOR_ROOT", "PLlog.txt"}) {
            EXPECT_NE(out.find(part), std::string::npos) << help << ": " << part;
        }
    }
    int code;
    EXPECT_EQ(ProgramRun("--version", &code), "pellinor 0.1.0\n");
    EXPECT_EQ(code, 0);
    // A help option with a value is an option like any other, not a request
    // for this text.
    EXPECT_EQ(ProgramRun("/HELP=NO /RUN=Nothing 2>/dev/null", &code), "");
    EXPECT_EQ(code, 163);
}

TEST(ToolOptions, EveryCommandHasItsHelp) {
    int code;
    EXPECT_EQ(ToolRun("--version", &code), "pellinor-tool 0.1.0\n");
    EXPECT_EQ(code, 0);
    std::string list = ToolRun("--help", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(list.find("Exit codes: 0 success; 1 "), std::string::npos);
    std::string docs = SourceFile("docs/authoring-tool.md");
    for (const std::string& c : kCommands) {
        // The newline and indent before the name and the blank after it keep it from matching
        // inside a sentence or a longer command name.
        EXPECT_NE(list.find("\n  " + c + " "), std::string::npos) << c;
        std::string help = ToolRun("help " + c, &code);
        EXPECT_EQ(code, 0) << c;
        EXPECT_EQ(help.rfind("usage: pellinor-tool " + c, 0), 0u) << c;
        EXPECT_EQ(ToolRun(c + " --help", &code), help) << c;
        EXPECT_EQ(code, 0) << c;
        // Standard error is joined here, so a stray message there would make the text differ.
        EXPECT_EQ(ToolRun(c + " -h 2>&1", &code), help) << c;
        // Every option of the usage line is explained, and the docs give the
        // same usage line.
        std::string usage = help.substr(0, help.find('\n'));
        for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
            // The name ends at a blank, a bracket or an equals sign: "[--root=DIR]" gives
            // "--root". With none of them left, substr takes the rest of the line.
            std::string option = usage.substr(at, usage.find_first_of(" ]=", at) - at);
            EXPECT_NE(help.find("\n  " + option), std::string::npos) << c << ": " << option;
        }
        // Dropping 7 characters removes "usage: "; the docs must hold the rest as one line,
        // indented by four blanks.
        EXPECT_NE(docs.find("    " + usage.substr(7) + "\n"), std::string::npos) << usage;
    }
    EXPECT_EQ(ToolRun("help nosuch 2>&1", &code),
              "pellinor-tool help: unknown command 'nosuch'\n"
              "usage: pellinor-tool help [COMMAND]\n"
              "Try 'pellinor-tool help help' for more.\n");
    EXPECT_EQ(code, 2);
}

TEST(ToolOptions, UsageFaultsAreNamedWithExitCodeTwo) {
    struct Case {
        const char* args;
        const char* first;  // the first line on standard error
    } cases[] = {
        {"records items --bogus", "pellinor-tool records: unknown option --bogus"},
        {"eval --bogus=3 1", "pellinor-tool eval: unknown option --bogus"},
        {"import items", "pellinor-tool import: missing arguments"},
        {"params A.PPN 1 2", "pellinor-tool params: unexpected argument '2'"},
        {"records items --key", "pellinor-tool records: --key needs a value"},
        {"records items --csv=yes", "pellinor-tool records: --csv takes no value"},
        {"reorg", "pellinor-tool reorg: give the files or --all"},
        {"dict --prefix X", "pellinor-tool dict: --prefix takes two characters"},
        {"nosuch", "pellinor-tool: unknown command 'nosuch'"},
        {"", "usage: pellinor-tool COMMAND [ARGS]"},
    };
    for (const Case& c : cases) {
        int code;
        // The order of the redirections matters: standard error joins the captured output first,
        // then standard output is dropped. Swapped, both would end in /dev/null.
        std::string err = ToolRun(std::string(c.args) + " 2>&1 >/dev/null", &code);
        EXPECT_EQ(err.substr(0, err.find('\n')), c.first) << c.args;
        EXPECT_EQ(code, 2) << c.args;
    }
}

// The root may also come before the command.
TEST(ToolOptions, RootBeforeTheCommand) {
    int code;
    EXPECT_EQ(ToolRun("--root='" + std::string(PELLINOR_BINARY_DIR) + "/device' eval 2*3", &code),
              "N 6\n");
    EXPECT_EQ(ToolRun("--root=/nowhere eval 1 2>&1", &code),
              "pellinor-tool: --root '/nowhere' is not a folder\n");
    // A bad root counts as a failure, not as a usage fault, hence 1 and not 2.
    EXPECT_EQ(code, 1);
}

using ToolExitCodeTest = TempRoot;

// One exit-code rule: 1 whenever an error line was printed.
TEST_F(ToolExitCodeTest, FailuresExitWithOne) {
    Folder("My Documents");
    Write("Pellinor/BROKEN.PRC", "X=1\r\nGOTO NOWHERE\r\n");
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"proc NOSUCH.PRC", "E 164 File Not Found: NOSUCH.PRC\n"},
        {"proc BROKEN.PRC",
         "E 147 SINTAXERROR: \\r\\nLabel 'NOWHERE' in line 2 (+ remmarks) not found\n"},
        {"params NOSUCH.PPN 1", "E 164 File Not Found: NOSUCH.PPN\n"},
        {"lines NOSUCH.TXT 1 1", "E 164 File Not Found: NOSUCH.TXT\n"},
        {"check",
         "BROKEN.PRC:2: E 147 SINTAXERROR:\n  Label 'NOWHERE' in line 2 (+ remmarks) not found\n"},
        {"print COM1:9600,8,Q,1 /dev/null",
         "pellinor-tool print: the device 'COM1:9600,8,Q,1' refused its settings (see "
         "docs/devices.md)\n"},
    };
    for (const Case& c : cases) {
        int code;
        EXPECT_EQ(ToolRun(std::string(c.args) + " --root='" + root + "' 2>&1", &code), c.out)
            << c.args;
        EXPECT_EQ(code, 1) << c.args;
    }
}

}  // namespace
