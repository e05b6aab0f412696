// pellinor-tool report and check on the sample application's documents, and
// the program printing the same reports from its Report requests: what they
// print is compared byte for byte with the expected files kept here.
#include <gtest/gtest.h>

#include <string>

#include "tools/report_data.h"

namespace {

// Prints reports in separate processes over the fixture's imported data and compares the files
// they leave in My Documents with the expected ones. Report() and Program() only build the shell
// line around the shared root; the report itself goes to a file, while the returned text holds
// messages and rc the exit code.
class ReportToolTest : public ReportData {
   protected:
    std::string Report(const std::string& args, int* rc) {
        return ToolRun("report --root '" + root + "' " + args, rc);
    }
    // The double quotes keep the single quotes around the request, so the program receives them as
    // part of /RUN. Standard error is merged into the returned text.
    std::string Program(const std::string& request, int* rc) {
        return CommandRun("PELLINOR_ROOT='" + root +
                              "' '" PELLINOR_BINARY_DIR "/pellinor' \"/RUN='" + request +
                              "'\" 2>&1",
                          rc);
    }
};

TEST_F(ReportToolTest, SampleDocumentsPrintAsExpected) {
    const struct {
        const char* args;
        const char* output;
        const char* expected;
    } cases[] = {
        {"'\\My Documents\\stock.txt' STOCK.DOC --file 'items;1'", "stock.txt", "stock.txt"},
        {"'\\My Documents\\wh.txt' STOCKWH.DOC --file 'stock;1' --from S1 --to S1", "wh.txt",
         "stockwh-S1.txt"},
        {"'\\My Documents\\movlist.txt /LP=0' MOVLIST.DOC --file 'movements;1,movlines;1'",
         "movlist.txt", "movlist.txt"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        EXPECT_EQ(Report(c.args, &rc), "") << c.args;
        EXPECT_EQ(rc, 0) << c.args;
        EXPECT_EQ(Read(std::string("My Documents/") + c.output), ExpectedReport(c.expected))
            << c.args;
    }
}

TEST_F(ReportToolTest, ProgramPrintsTheSameAsTheTool) {
    int rc = -1;
    Report("'\\My Documents\\tool-stock.txt' STOCK.DOC --file 'items;1'", &rc);
    ASSERT_EQ(rc, 0);
    // The program says where the report went (no front end here: the box
    // goes to standard error).
    EXPECT_NE(Program("Report PLREP,1", &rc).find("Printed to \\My Documents\\stock.txt"),
              std::string::npos);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("My Documents/stock.txt"), Read("My Documents/tool-stock.txt"));
    Program("Report PLREP,3", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("My Documents/movlist.txt"), ExpectedReport("movlist.txt"));
}

TEST_F(ReportToolTest, ErrorsAndUsage) {
    int rc = -1;
    EXPECT_EQ(Report("'\\My Documents\\x.txt' NONE.DOC", &rc), "E 164 File Not Found: NONE.DOC\n");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(Report("'\\My Documents\\x.txt' STOCK.DOC --file items --from ZZZ", &rc),
              "E 127 Out of Data:\n");
    EXPECT_EQ(rc, 1);
    // A range with no record in it: nothing to print is said the same way.
    EXPECT_EQ(Report("'\\My Documents\\x.txt' STOCKWH.DOC --file 'stock;1' --from M1 --to M1", &rc),
              "E 127 Out of Data:\n");
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(Exists("My Documents/x.txt"));
    Report("STOCK.DOC", &rc);
    EXPECT_EQ(rc, 2);
    Report("a b --bogus", &rc);
    EXPECT_EQ(rc, 2);
}

TEST_F(ReportToolTest, CheckFindsABrokenDocument) {
    int rc = -1;
    // The untouched sample must pass silently first, so that the message after the write can only
    // come from BAD.DOC. The 2 in it is the place of the INCLUDE line in that file.
    EXPECT_EQ(ToolRun("check --root '" + root + "'", &rc), "");
    EXPECT_EQ(rc, 0);
    Write("Pellinor/BAD.DOC", "0101 fine\r\n     :INCLUDE 'GONE.DOC'\r\n");
    EXPECT_EQ(ToolRun("check --root '" + root + "'", &rc),
              "BAD.DOC:2: E 164 File Not Found: GONE.DOC\n");
    EXPECT_EQ(rc, 1);
}

}  // namespace
