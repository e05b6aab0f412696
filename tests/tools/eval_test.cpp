// pellinor-tool eval, run as an author runs it, against a device root of its
// own with an application folder and, unless a test gives it the sample
// application's, no dictionary.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class EvalToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("Pellinor");
        Folder("My Documents");
    }
    // Runs the tool with the arguments (already quoted for the shell) and
    // the given standard input; returns its standard output.
    std::string Run(const std::string& args, int* exitCode, const std::string& input = "") {
        Write("input.txt", input);
        return ToolRun(
            "eval --root='" + root + "' " + args + " < '" + root + "/input.txt' 2>/dev/null",
            exitCode);
    }
};

TEST_F(EvalToolTest, PrintsOneLinePerExpression) {
    int code;
    std::string out =
        Run("'7/2' '.05' '0' '1-5' \"'a'+'b'\" \"'x'+.lf\\$+'\\\\'\" 'A B' \"'A'+1\"", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "N 3.5\n"
              "N .05\n"
              "N 0\n"
              "N -4\n"
              "T ab\n"
              "T x\\r\\n\\\\\n"
              "E 147 SINTAXERROR: B\n"
              "E 128 Type Mismatch: 'A'+1\n");
}

TEST_F(EvalToolTest, VariablesPersistAndOptionsApply) {
    int code;
    std::string out =
        Run("--precis 3 --set 'Q=4' --set \"W\\$='North'\" 'Q*1.5' 'R=Q+1' 'R*2' "
            "'W$' '_PRECIS'",
            &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "N 6\nN 5\nN 10\nT North\nN 3\n");
    // Expressions from standard input, one a line.
    out = Run("", &code, "A=2\nA*3\n'\xE9'\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "N 2\nN 6\nT \\xE9\n");
}

// With the application folder's dictionary the file functions reach its
// data files; the tool's shutdown closes them, so what one run writes the
// next one reads. A dictionary that cannot be read stops the tool.
TEST_F(EvalToolTest, FileFunctionsUseTheApplicationsDictionary) {
    SampleDictionary();
    int code;
    EXPECT_EQ(Run("items movlines \"FILESEL('items')\" \"FILEFIND('A002';items;1;4)\" "
                  "\"FN#FLEN('items')\"",
                  &code),
              "N 1\nN 5\nN 0\nN 2\nN 1\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("\"FILESEL('items')\" \"FILEFIND('A002';items;1)\" \"KEY\\$()\"", &code),
              "N 0\nN 0\nT A002      \n");

    Write("Pellinor/PLDICC.DAT", "01*  *00A\r\n01       0x4 ACODE\r\n");
    EXPECT_EQ(Run("'1'", &code), "");
    EXPECT_EQ(code, 1);
}

// "--" ends the options: what follows is an expression however it looks.
TEST_F(EvalToolTest, DoubleDashEndsTheOptions) {
    int code;
    EXPECT_EQ(Run("-- --1 -h", &code), "N 1\nN 0\n");
    EXPECT_EQ(code, 0);
}

// Without expressions, or with "-", eval reads them from standard input:
// blank lines are skipped and no prompt is shown when no one types. Results
// that are errors keep exit code 0 unless --strict.
TEST_F(EvalToolTest, CalculatorReadsStandardInput) {
    int code;
    for (const char* args : {"", "-"}) {
        EXPECT_EQ(Run(args, &code, "1+1\n\n   \r\nA=\n'x'"), "N 2\nE 147 SINTAXERROR: A=\nT x\n")
            << args;
        EXPECT_EQ(code, 0) << args;
    }
    EXPECT_EQ(Run("--strict -", &code, "A=\n"), "E 147 SINTAXERROR: A=\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("--strict 1", &code), "N 1\n");
    EXPECT_EQ(code, 0);
}

// On a terminal the calculator shows a prompt before each expression, and
// Ctrl-D ends it.
TEST_F(EvalToolTest, CalculatorPromptsOnATerminal) {
    int code;
    std::string shown = TerminalRun({"eval", "--root=" + root}, "2*3\n\n\x04", &code);
    // The typed keys are echoed among what the tool shows.
    EXPECT_LT(shown.find("> "), shown.find("N 6")) << shown;
    EXPECT_NE(shown.find("N 6\r\n> "), std::string::npos) << shown;
    EXPECT_EQ(code, 0);
}

TEST_F(EvalToolTest, UsageErrors) {
    static const char* const kBad[] = {"--precis x '1'", "--precis 12 '1'", "--set Q '1'",
                                       "--bogus '1'", "--lang"};
    for (const char* args : kBad) {
        int code;
        EXPECT_EQ(Run(args, &code), "") << args;
        EXPECT_EQ(code, 2) << args;
    }
}

}  // namespace
