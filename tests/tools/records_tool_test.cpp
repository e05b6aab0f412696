// pellinor-tool import and records, run as an author runs them on the
// sample application: rows go in through the record store (a row that does
// not fit is reported and skipped), come out in key order as tabs or CSV,
// and a line imported with its relational updates moves the stock.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class RecordsToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
    }
    // Output and exit code of the tool; standard error joins the output.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>&1", exitCode);
    }
    std::string Import(const std::string& file, const std::string& csv, int* code,
                       const std::string& more = "") {
        Write(file + ".csv", csv);
        return Run("import " + file + " '" + Linux(file + ".csv") + "' " + more, code);
    }
};

TEST_F(RecordsToolTest, ImportThenListInKeyOrder) {
    int code;
    EXPECT_EQ(Import("items",
                     "NUT,\"Nut, M6\",pc,0.20,5\n"
                     "BOLT,Bolt M6,pc,1.50,10\n"
                     "ACODETOOLONG,x\n"
                     "WASHER,Washer,pc,0.05\n",
                     &code),
              "line 3: field 1 does not fit (168)\n3 imported, 1 skipped\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records items", &code),
              "BOLT\tBolt M6\tpc\t1.50\t10\t\n"
              "NUT\tNut, M6\tpc\t0.20\t5\t\n"
              "WASHER\tWasher\tpc\t0.05\t\t\n");
    EXPECT_EQ(code, 0);
    // By description (key 2), from a value, as CSV; the file by number.
    EXPECT_EQ(Run("records 1 --key 2 --from Nut --csv", &code),
              "NUT,\"Nut, M6\",pc,0.20,5,\n"
              "WASHER,Washer,pc,0.05,,\n");
    EXPECT_EQ(Run("records nosuch", &code),
              "pellinor-tool: no data file 'nosuch' in the dictionary\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records items --key 3", &code), "pellinor-tool: file 'items' has no key 3\n");
    Run("records", &code);
    EXPECT_EQ(code, 2);
}

TEST_F(RecordsToolTest, ImportWithRelationalUpdatesMovesTheStock) {
    int code;
    Import("items", "BOLT,Bolt M6,pc,1.50,10\n", &code);
    Import("movements", "D1,20240105,W1,I,first\n", &code);
    EXPECT_EQ(Import("movlines", "D1,1,BOLT,3\n", &code, "--relupdates"),
              "1 imported, 0 skipped\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("records stock", &code), "W1\tBOLT\t3\n");
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt M6\tpc\t1.50\t13\t\n");
    // Without the option the line goes in alone.
    Import("movlines", "D1,2,BOLT,4\n", &code);
    EXPECT_EQ(Run("records stock", &code), "W1\tBOLT\t3\n");
    EXPECT_EQ(Run("records movlines --csv", &code), "D1,1,BOLT,3\nD1,2,BOLT,4\n");
}

}  // namespace

namespace {

// An index that cannot be put in place at close (the rename fails, as on a
// full disk): the import says so, names the file and exits with 1; the rows
// are not lost, the next run finds them through the journal.
TEST_F(RecordsToolTest, IndexSaveFailureReachesTheExitCode) {
    int code;
    std::string out = Import("items", "NUT,Nut,pc,0.20,5\nBOLT,Bolt,pc,1.50,10\n", &code);
    EXPECT_EQ(code, 0) << out;
    Write("more.csv", "WASHER,Washer,pc,0.05\n");
    out = ToolRun("import items '" + Linux("more.csv") + "' --root='" + root + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
    out = CommandRun("PELLINOR_FAULT=rename:1 '" + std::string(PELLINOR_BINARY_DIR) +
                         "/pellinor-tool' import items '" + Linux("more.csv") + "' --root='" +
                         root + "' 2>&1",
                     &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("items.DIR: no space left on the device"), std::string::npos) << out;
    EXPECT_EQ(Run("records items", &code),
              "BOLT\tBolt\tpc\t1.50\t10\t\n"
              "NUT\tNut\tpc\t0.20\t5\t\n"
              "WASHER\tWasher\tpc\t0.05\t\t\n"
              "WASHER\tWasher\tpc\t0.05\t\t\n");
    EXPECT_EQ(code, 0);
}

}  // namespace
