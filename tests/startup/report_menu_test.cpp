// The sample reports run as an operator runs them: from the Reports
// submenu of the main menu, headless with key scripts, over sample data
// imported with pellinor-tool; what they print is compared byte for byte
// with the expected files of the tool tests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/pty_port.h"
#include "platform/temp_root.h"
#include "tools/tool_run.h"

namespace {

const std::string kProgram = std::string(PELLINOR_BINARY_DIR) + "/pellinor";

std::string Expected(const std::string& name) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/tests/tools/expected/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportMenu : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        Import("items",
               "BOLT10,Bolt 10 mm,u,0.10,500,100\n"
               "NUT10,Nut 10 mm,u,0.05,1200.5,200\n"
               "WASH10,Washer 10 mm,u,0.02,80,100\n");
        Import("stock", "N1,BOLT10,300\nN1,NUT10,1000\nS1,BOLT10,200\nS1,WASH10,80\n");
        Import("movlines", "000001,1,BOLT10,10\n000001,2,NUT10,20\n000002,1,WASH10,5\n");
    }
    void Import(const std::string& file, const std::string& csv) {
        Write(file + ".csv", csv);
        int rc = -1;
        ToolRun("import --root '" + root + "' " + file + " '" + Linux(file + ".csv") + "'", &rc);
        ASSERT_EQ(rc, 0) << file;
    }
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
    EXPECT_EQ(Run(std::string(kToReports) + "press Enter\n"          // Stock list
                                            "expect >Stock list<\n"  // back in the submenu
                                            "press Down\n"
                                            "answer yes\n"   // the proposal of reports.txt
                                            "press Enter\n"  // Stock by warehouse
                                            "press Down\n"
                                            "press Enter\n"  // Movement list
                                            "expect >Movement list<\n"
                                            "press Escape\npress Escape\n",
                  &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Read("My Documents/stock.txt"), Expected("stock.txt"));
    EXPECT_EQ(Read("My Documents/movlist.txt"), Expected("movlist.txt"));
    std::string wh = Read("My Documents/reports.txt");
    EXPECT_NE(wh.find("N1   NUT10         1,000.00"), std::string::npos) << wh;
    EXPECT_NE(wh.find("Total              1,580.00"), std::string::npos) << wh;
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
    std::string expected = Expected("stock.txt");
    EXPECT_EQ(port.Read(expected.size()), expected);
    port.Close();
}

}  // namespace
