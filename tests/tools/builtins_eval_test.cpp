// pellinor-tool eval with the built-in functions: results, argument errors,
// expression files of the application folder and a procedure call without
// a procedure runner.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class BuiltinsEvalTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("Pellinor");
        Folder("My Documents");
    }
    // Runs eval with the expressions (already quoted for the shell).
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(
            "eval --root='" + root + "' --app '\\Pellinor' " + args + " </dev/null 2>/dev/null",
            exitCode);
    }
};

TEST_F(BuiltinsEvalTest, FunctionsAnswerThroughTheTool) {
    int code;
    std::string out =
        Run("\"FN\\$MIDS('ABCDE';-3;1)\" \"SORT\\$('b,a,c')\" \"CHK#(0;A=5;20)\" 'A' "
            "\"FN#ACUM(I;I;1;4)\" \"FN\\$TRIM('x';'MID')\" \"FN#SLEN(5)\"",
            &code);
    EXPECT_EQ(out,
              "T C\n"
              "T a,b,c\n"
              "N 20\n"
              "N 0\n"
              "N 10\n"
              "E 147 SINTAXERROR: FN$TRIM('x';'MID')\\r\\nFN$TRIM('x';'MID')\n"
              "E 128 Type Mismatch: FN#SLEN(5)\\r\\nFN#SLEN(5)\n");
    EXPECT_EQ(code, 0) << "an expression's error is a line of output, not a failed run";
}

TEST_F(BuiltinsEvalTest, ExpressionFilesAndProcedures) {
    Write("Pellinor/calc.txt", "X=6\r\nY=X*7\r\n");
    Write("Pellinor/STOCK.PRC", "DEF_FN STEP1\r\nY*2\r\nEND\r\n");
    int code;
    std::string out = Run("\"EXEC\\$('calc.txt')\" 'Y' \"EXEC\\$('STEP1';'STOCK.PRC')\"", &code);
    // The program's runtime has its procedure runner from start-up on.
    EXPECT_EQ(out,
              "T \n"
              "N 42\n"
              "T 84\n");
    EXPECT_EQ(code, 0);
}

}  // namespace
