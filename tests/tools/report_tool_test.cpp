// pellinor-tool report and check on the sample application's documents, and
// the program printing the same reports from its Report requests: what they
// print is compared byte for byte with the expected files kept here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

std::string Expected(const std::string& name) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/tests/tools/expected/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("My Documents");
        SampleApplication();
        Import("items",
               "BOLT10,Bolt 10 mm,u,0.10,500,100\n"
               "NUT10,Nut 10 mm,u,0.05,1200.5,200\n"
               "WASH10,Washer 10 mm,u,0.02,80,100\n");
        Import("warehouses", "N1,North\nS1,Shop\n");
        Import("stock", "N1,BOLT10,300\nN1,NUT10,1000\nS1,BOLT10,200\nS1,WASH10,80\n");
        Import("movlines", "000001,1,BOLT10,10\n000001,2,NUT10,20\n000002,1,WASH10,5\n");
    }
    void Import(const std::string& file, const std::string& csv) {
        Write(file + ".csv", csv);
        int rc = -1;
        ToolRun("import --root '" + root + "' " + file + " '" + Linux(file + ".csv") + "'", &rc);
        ASSERT_EQ(rc, 0) << file;
    }
    std::string Report(const std::string& args, int* rc) {
        return ToolRun("report --root '" + root + "' " + args, rc);
    }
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
        {"'\\My Documents\\movlist.txt /LP=0' MOVLIST.DOC --file 'movlines;1'", "movlist.txt",
         "movlist.txt"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        EXPECT_EQ(Report(c.args, &rc), "") << c.args;
        EXPECT_EQ(rc, 0) << c.args;
        EXPECT_EQ(Read(std::string("My Documents/") + c.output), Expected(c.expected)) << c.args;
    }
}

TEST_F(ReportToolTest, ProgramPrintsTheSameAsTheTool) {
    int rc = -1;
    Report("'\\My Documents\\tool-stock.txt' STOCK.DOC --file 'items;1'", &rc);
    ASSERT_EQ(rc, 0);
    Program("Report PLREP,1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("My Documents/stock.txt"), Read("My Documents/tool-stock.txt"));
    Program("Report PLREP,3", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("My Documents/movlist.txt"), Expected("movlist.txt"));
}

TEST_F(ReportToolTest, ErrorsAndUsage) {
    int rc = -1;
    EXPECT_EQ(Report("'\\My Documents\\x.txt' NONE.DOC", &rc), "E 164 File Not Found: NONE.DOC\n");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(Report("'\\My Documents\\x.txt' STOCK.DOC --file items --from ZZZ", &rc),
              "E 127 Out of Data: \n");
    EXPECT_EQ(rc, 1);
    Report("STOCK.DOC", &rc);
    EXPECT_EQ(rc, 2);
    Report("a b --bogus", &rc);
    EXPECT_EQ(rc, 2);
}

TEST_F(ReportToolTest, CheckFindsABrokenDocument) {
    int rc = -1;
    EXPECT_EQ(ToolRun("check --root '" + root + "'", &rc), "");
    EXPECT_EQ(rc, 0);
    Write("Pellinor/BAD.DOC", "0101 fine\r\n     :INCLUDE 'GONE.DOC'\r\n");
    EXPECT_EQ(ToolRun("check --root '" + root + "'", &rc),
              "BAD.DOC:2: E 164 File Not Found: GONE.DOC\n");
    EXPECT_EQ(rc, 1);
}

}  // namespace
