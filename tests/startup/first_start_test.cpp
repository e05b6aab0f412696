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
    EXPECT_TRUE(tmux.WaitFor("(?)")) << tmux.Screen();  // browsing: no search
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    EXPECT_EQ(Csv(), SampleCsv());
}

}  // namespace
