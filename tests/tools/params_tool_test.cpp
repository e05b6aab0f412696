// pellinor-tool params and lines against a device root of their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// Runs the params and lines commands on small files written into a temporary root and compares
// their output and exit codes. Run appends the root after the arguments, so the tool must accept
// an option behind them.
class ParamsToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
    }
    // Runs the tool with the arguments (already quoted for the shell);
    // returns its standard output.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>/dev/null", exitCode);
    }
};

TEST_F(ParamsToolTest, ParamsPrintsTheKeysParametersAsTheyAreRead) {
    // Reading starts at the first 03 line, goes on through the next lines with that key and stops
    // at another key: the 03 line after 04 is not read, so "late" is not printed.
    Write("Pellinor/STOCK.PPN",
          "03 FD$=\"_SUM#,_TOT#\":ASSIGN$=\",_SUM#+_TOT#\"\r\n"
          "04 FD$=\"other\"\r\n"
          "03 INDEX%=2 WINNAME$:Count\r\n"
          "03 FD$=\"late\"\r\n");
    int code;
    EXPECT_EQ(Run("params STOCK 3", &code),
              "FD$=_SUM#,_TOT#\nASSIGN$=,_SUM#+_TOT#\nINDEX%=2\nWINNAME$=Count\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("params '\\Pellinor\\STOCK.PPN' 4", &code), "FD$=other\n");
    EXPECT_EQ(Run("params STOCK 9", &code), "");
    EXPECT_EQ(code, 0);
}

TEST_F(ParamsToolTest, LinesPrintsTheTextsOfAKey) {
    // Unlike params, lines collects a key's texts past other keys, so "second" is found after
    // 0002.
    Write("Pellinor/HELP.HLP", "0001 first\n0002 other\n0001 second\n");
    int code;
    EXPECT_EQ(Run("lines HELP.HLP 3 1", &code), "first\nsecond\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("lines NONE.HLP 3 1", &code), "E 164 File Not Found: NONE.HLP\n");
    EXPECT_EQ(code, 1);
}

TEST_F(ParamsToolTest, UsageErrors) {
    // Neither file exists in this test, so a 2 shows that the arguments are refused before a file
    // is looked for; a missing one gives lines a 1.
    const char* cases[] = {"params",
                           "params STOCK",
                           "params STOCK x",
                           "params STOCK 1 2",
                           "lines HELP.HLP 7 1",
                           "lines HELP.HLP 3",
                           "lines HELP.HLP 3 -1"};
    for (const char* args : cases) {
        int code;
        Run(args, &code);
        EXPECT_EQ(code, 2) << args;
    }
}

}  // namespace
