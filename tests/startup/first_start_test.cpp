// The program's first start, as `make run` starts it on a fresh clone: the
// sample data (the application's data folder) loaded into an empty data
// folder, through the import's checks, and never again once there are data
// files; pellinor-tool sample-data --replace (make reset-data) puts them
// back. The data files are checked with pellinor-tool records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

const char* const kFiles[] = {"items", "warehouses", "stock", "movements", "movlines"};

class FirstStart : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        // The build lays out the application folder with its data folder.
        std::filesystem::copy(std::string(PELLINOR_SOURCE_DIR) + "/app/data",
                              Linux("Pellinor/data"));
    }
    // Runs the program from its main menu on a script that must pass.
    void Passes(const std::string& script) {
        Write("script.txt", script);
        int code;
        std::string out =
            CommandRun("'" + std::string(PELLINOR_BINARY_DIR) + "/pellinor' --root='" + root +
                           "' --headless --script='" + Linux("script.txt") + "' </dev/null 2>&1",
                       &code);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + root + "' 2>&1", code);
    }
    // Every file's records as CSV, as `records --csv` gives them.
    std::string Csv() {
        std::string all;
        for (const char* f : kFiles) {
            int code;
            all += Tool(std::string("records --csv ") + f, &code);
        }
        return all;
    }
    static std::string SampleCsv() {
        std::string all;
        for (const char* f : kFiles) {
            std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/app/data/" + f + ".csv",
                             std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
};

TEST_F(FirstStart, TheFirstStartLoadsTheSampleDataAndLaterStartsKeepTheirOwn) {
    EXPECT_FALSE(Exists("My Documents/items.FD"));
    Passes(
        "press Enter\nexpect Items\nexpect A100\nexpect Bolts M6, hex\npress Escape\n"
        "press Escape\n");
    EXPECT_EQ(Csv(), SampleCsv());
    // A change stays: the next start loads nothing over it.
    int code;
    ASSERT_EQ(ToolImport(root, "items", "D500,Hinges,PR,2.00,0,0\n"), 0);
    std::string changed = Csv();
    Passes("press Enter\nexpect A100\npress Escape\npress Escape\n");
    EXPECT_EQ(Csv(), changed);
    // Without --replace the tool loads nothing either; with it the sample
    // comes back (make reset-data).
    Tool("sample-data", &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Csv(), changed);
    EXPECT_EQ(Tool("sample-data --replace", &code), "5 data files loaded with the sample data\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Csv(), SampleCsv());
}

// The sample goes through the import's checks: a row that fails them is
// left out and noted in the log; the others are loaded. An application
// without sample data starts with no data files.
TEST_F(FirstStart, ARowThatFailsTheChecksIsLeftOutAndNoted) {
    Write("Pellinor/data/items.csv",
          "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\nA100,Bolts,BOX,1.50,3,10\n"
          "A200,Nuts,BOX,abc,0,0\nA100,Twice,BOX,1,0,0\n\"A300\",\"Pins, brass\",BOX,0.10,0,0\n");
    Passes("press Enter\nexpect A100\npress Escape\npress Escape\n");
    int code;
    EXPECT_EQ(Tool("records items", &code),
              "A100\tBolts\tBOX\t1.50\t3.00\t10.00\nA300\tPins, brass\tBOX\t0.10\t0.00\t0.00\n");
    std::string log = Read("PLlog.txt");
    EXPECT_NE(log.find("items.csv:3: PRICE: 'abc' is not a number"), std::string::npos) << log;
    EXPECT_NE(log.find("items.csv:4: key 1 is already in the file (Bad Key)"), std::string::npos)
        << log;

    std::filesystem::remove_all(Linux("Pellinor/data"));
    std::filesystem::remove_all(Linux("My Documents"));
    Passes("press Escape\n");
    EXPECT_FALSE(Exists("My Documents/items.FD"));
}

// The clerk's day on the sample from the first start, from the main menu:
// goods received and issued, the stock looked up, the lists printed and a
// back-up made; the records and the files written checked afterwards.
TEST_F(FirstStart, AClerksDayOnTheSampleFromTheFirstStart) {
    const std::string movement =
        "type 000003\npress Tab 2\ntype W1\npress Tab\ntype I\n"
        "press Ctrl+End\ntype B300\npress Tab\ntype 40\npress Enter\n"
        "press Ctrl+End\nexpect Summary\nclick 3005\nexpect Header\n";
    std::string issue = movement;
    issue.replace(issue.find("000003"), 6, "000004");
    issue.replace(issue.find("type I"), 6, "type O");
    issue.replace(issue.find("type 40"), 7, "type 10");
    Passes("press Down 3\npress Enter\nexpect Stock movement\n" + movement + issue +
           "press Escape\nexpect >Movements<\n"
           // The stock query: B300 in W1.
           "press Down\npress Enter\ntype B300\npress Enter\ntype W1\npress Enter\n"
           "expect 30.00\npress Escape\nexpect >Stock query<\n"
           // The three lists.
           "press Down\npress Enter\npress Enter\nexpect Printed to\nanswer ok\n"
           "press Down\npress Enter\nanswer yes\ntype W1\npress Tab\ntype W2\npress Ctrl+End\n"
           "expect Printed to\nanswer ok\npress Escape\npress Down\npress Enter\n"
           "expect Printed to\nanswer ok\npress Escape\n"
           // The back-up the options propose.
           "press Down\npress Enter\npress Down\npress Enter\nexpect Reorg. Options\n"
           "expect Backup: [X]\nclick 3100\nexpect Process Completed\nanswer ok\n"
           "press Escape\npress Escape\n");
    int code;
    EXPECT_NE(Tool("records stock", &code).find("W1\tB300\t30"), std::string::npos);
    EXPECT_NE(Tool("records items", &code).find("B300\tWashers M6\tBAG\t0.35\t30"),
              std::string::npos);
    EXPECT_NE(Read("My Documents/movlist.txt").find("Movement 000004"), std::string::npos);
    EXPECT_NE(Read("My Documents/reports.txt").find("W1   B300"), std::string::npos);
    EXPECT_NE(Read("My Documents/stock.txt").find("B300"), std::string::npos);
    EXPECT_TRUE(Exists("Backup/Korvex/Backups/movlines.FD"));
}

// make run on a fresh clone, in the device's 26 by 10 terminal: the main
// menu, and the items' window showing the first item of the sample.
TEST_F(FirstStart, MakeRunInATwentySixByTenTerminalOpensOnTheSampleData) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start("'" + std::string(PELLINOR_BINARY_DIR) + "/pellinor' --root='" + root +
                       "' --terminal; echo EXITED \\$?; sleep 20",
                   26, 10) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("A100")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Bolts M6")) << tmux.Screen();
    tmux.Keys("NPage");
    EXPECT_TRUE(tmux.WaitFor("Nuts M6")) << tmux.Screen();
    // Escape leaves editing for browsing, then closes the window.
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(">>(? [x])X")) << tmux.Screen();  // browsing: no search
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    EXPECT_EQ(Csv(), SampleCsv());
}

}  // namespace
