// The sample reports run as an operator runs them: from the Reports
// submenu of the main menu, headless with key scripts, over sample data
// imported with pellinor-tool; what they print is compared byte for byte
// with the expected files of the tool tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/pty_port.h"
#include "tools/report_data.h"
#include "tools/tmux.h"

namespace {

const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

class ReportMenu : public ReportData {
   protected:
    // Runs the script from the main menu; *errors gets standard error.
    int Run(const std::string& script, std::string* errors) {
        Write("script.txt", script);
        int code = -1;
        CommandRun("'" + kProgram + "' --root='" + root + "' --headless --script='" +
                       Linux("script.txt") + "' 2>'" + Linux("errors.txt") + "'",
                   &code);
        *errors = Read("errors.txt");
        return code;
    }
};

// From the main menu: Down 5 is Reports; its entries in order.
const char kToReports[] = "press Down 5\npress Enter\nexpect >Stock list<\n";

TEST_F(ReportMenu, SampleReportsFromTheMenu) {
    std::string errors;
    EXPECT_EQ(Run(std::string(kToReports) + "press Enter\n"  // Stock list
                                                             // It says where it went.
                                            "expect Printed to \\My Documents\\stock.txt\n"
                                            "answer ok\n"
                                            "expect >Stock list<\n"  // back in the submenu
                                            "press Down\n"
                                            "press Enter\n"  // Stock by warehouse
                                            // The proposal of reports.txt, asked.
                                            "expect Device Selection\n"
                                            "expect Print to \\My Documents\\reports.txt?\n"
                                            "answer yes\n"
                                            "expect Warehouse from\n"  // its limits form
                                            "type S1\npress Tab\ntype S1\npress Ctrl+End\n"
                                            "expect Printed to \\My Documents\\reports.txt\n"
                                            "answer ok\n"
                                            "press Escape\n"  // the form again: done
                                            "press Down\n"
                                            "press Enter\n"  // Movement list
                                            "expect Printed to \\My Documents\\movlist.txt\n"
                                            "answer ok\n"
                                            "expect >Movement list<\n"
                                            "press Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Read("My Documents/stock.txt"), ExpectedReport("stock.txt"));
    EXPECT_EQ(Read("My Documents/movlist.txt"), ExpectedReport("movlist.txt"));
    EXPECT_EQ(Read("My Documents/reports.txt"), ExpectedReport("stockwh-S1.txt"));
}

// The limits form of the stock list by warehouse, from the Reports submenu.
const char kToLimitsForm[] =
    "press Down 5\npress Enter\nexpect >Stock list<\n"
    "press Down\nanswer yes\npress Enter\nexpect Warehouse from\n";

// Types the limits over what the form offers and confirms them.
std::string Limits(const std::string& from, const std::string& to) {
    return "press Backspace 4\ntype " + from + "\npress Tab\npress Backspace 4\ntype " + to +
           "\npress Ctrl+End\n";
}

TEST_F(ReportMenu, TheLimitsFormComesAgainAfterEachPrintUntilEscape) {
    std::string errors;
    const std::string printed = "expect Printed to\nanswer ok\n";
    EXPECT_EQ(Run(std::string(kToLimitsForm) + Limits("N1", "N1") + printed +
                      "expect Warehouse from\n" + Limits("S1", "S1") + printed +
                      "expect Warehouse from\n"
                      "press Escape\n"
                      "expect >Stock by warehouse<\n"  // back in the submenu, no box
                      "press Up\npress Enter\n"        // the stock list: no limits form
                      "expect Printed to\nanswer ok\n"
                      "expect >Stock list<\n"
                      "press Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Read("My Documents/reports.txt"), ExpectedReport("stockwh-S1.txt"));
    // The limits typed last do not limit a report without a limits form.
    EXPECT_EQ(Read("My Documents/stock.txt"), ExpectedReport("stock.txt"));
}

TEST_F(ReportMenu, CancellingTheLimitsFormReturnsQuietly) {
    std::string errors;
    EXPECT_EQ(Run(std::string(kToLimitsForm) +
                      "press Escape\n"
                      "expect >Stock by warehouse<\npress Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");  // no box came
    EXPECT_EQ(Read("My Documents/reports.txt"), "");
}

// Limits that no record reaches: "Out of Data" is shown once, nothing is
// printed, and the submenu stays for the next choice.
TEST_F(ReportMenu, LimitsOutsideTheDataFromTheMenuGiveOutOfData) {
    std::string errors;
    EXPECT_EQ(Run(std::string(kToLimitsForm) + Limits("X1", "X9") +
                      "expect Out of Data\n"
                      "answer ok\n"
                      "expect >Stock by warehouse<\n"  // the submenu is still there
                      "press Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Read("My Documents/reports.txt"), "");
}

TEST_F(ReportMenu, DeclinedProposalPrintsNothing) {
    std::string errors;
    EXPECT_EQ(Run(std::string(kToReports) + "press Down\n"
                                            "answer no\n"
                                            "press Enter\n"
                                            "expect >Stock by warehouse<\n"
                                            "press Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(Exists("My Documents/reports.txt"));
}

TEST_F(ReportMenu, LimitsOutsideTheDataGiveOutOfData) {
    Write("Pellinor/PLREP.PPN",
          Read("Pellinor/PLREP.PPN") +
              "04 DEVICE$=\"\\My Documents\\none.txt\":DOCNAME$=\"STOCK.DOC\":OPEN$=\"items;1\"\r\n"
              "04 LIMITS$=\"'ZZZ',''\"\r\n");
    int code = -1;
    std::string out = CommandRun("'" + kProgram + "' --root='" + root +
                                     "' --headless \"/RUN='Report PLREP,4'\" </dev/null 2>&1",
                                 &code);
    EXPECT_NE(out.find("Out of Data"), std::string::npos) << out;
    EXPECT_FALSE(Exists("My Documents/none.txt"));
}

TEST_F(ReportMenu, StockListToASerialPrinter) {
    PtyPort port;
    ASSERT_TRUE(port.Open());
    Write("platform.cfg", "COM1=" + port.path + "\n");
    Write("Pellinor/PLREP.PPN",
          Read("Pellinor/PLREP.PPN") +
              "05 DEVICE$=\"COM1:9600,8,N,1,LP=0\":DOCNAME$=\"STOCK.DOC\":OPEN$=\"items;1\"\r\n");
    int code = -1;
    std::string out = CommandRun("'" + kProgram + "' --root='" + root +
                                     "' --headless \"/RUN='Report PLREP,5'\" </dev/null 2>&1",
                                 &code);
    EXPECT_EQ(code, 0) << out;
    std::string expected = ExpectedReport("stock.txt");
    EXPECT_EQ(port.Read(expected.size()), expected);
    port.Close();
}

// In a terminal: the device proposal is a box on the screen, and Enter on
// its Yes prints the report.
TEST_F(ReportMenu, ProposalBoxInATerminal) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + kProgram + "' --root='" + root +
                   "' --terminal; echo EXITED \\$?; sleep 20") != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Down Down Down Down Down Enter");
    ASSERT_TRUE(tmux.WaitFor(">Stock list<")) << tmux.Screen();
    tmux.Keys("Down Enter");
    ASSERT_TRUE(tmux.WaitFor("reports.txt")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Warehouse from")) << tmux.Screen();
    tmux.Keys("S 1 Tab S 1 C-End");
    ASSERT_TRUE(tmux.WaitFor("Printed to")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Printed to", false)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Warehouse from")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(">Stock by warehouse<")) << tmux.Screen();
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor(">Reports<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    EXPECT_EQ(Read("My Documents/reports.txt"), ExpectedReport("stockwh-S1.txt"));
}

}  // namespace
