// pellinor-tool print, run as the installer runs it, against a device root
// of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class PrintToolTest : public TempRoot {
   protected:
    void SetUp() override {
        // No dictionary: an installer checks a printer on any device root.
        TempRoot::SetUp();
        Folder("My Documents");
    }
    // Runs the tool with the arguments (already quoted for the shell) and
    // the given standard input; returns its standard output.
    std::string Run(const std::string& args, const std::string& input, int* exitCode) {
        Write("input.txt", input);
        return ToolRun(
            "print --root='" + root + "' " + args + " < '" + root + "/input.txt' 2>/dev/null",
            exitCode);
    }
};

TEST_F(PrintToolTest, SendsLinesAndReportsThePosition) {
    int code;
    // From a file: a line longer than the width continues on the next line.
    Write("page.txt", std::string(50, 'x') + "\nb\n");
    EXPECT_EQ(Run("'LPT1 /WD=40' '" + root + "/page.txt'", "", &code), "page 1 line 4 column 1\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("LPT1"), std::string(40, 'x') + "\r\n" + std::string(10, 'x') + "\r\nb\r\n");

    // From standard input, with a last line that has no line end.
    EXPECT_EQ(Run("'out.txt /LP=2'", "one\r\ntwo\nthree", &code), "page 2 line 2 column 1\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("out.txt"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(PrintToolTest, ReportsDeviceErrors) {
    Write("platform.cfg", "COM1=" + root + "/no-such-line\n");
    int code;
    EXPECT_EQ(Run("COM1:9600,8,N,1", "x\n", &code), "E 171 DEVICETIMEOUT: COM1:\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("out.pdf", "x\n", &code), "E 148 FEATUREREMOVED: Pdf_DevInit\n");
    EXPECT_EQ(code, 1);
    Run("", "", &code);
    EXPECT_EQ(code, 2);
}

}  // namespace
