// The Reorg process of the real program on a database: the backup writes
// every table as CSV below the application folder by host and database, and
// the restore, once asked, reads them back.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "pg_temp_root.h"
#include "tools/tool_run.h"

namespace {

// Drives the built program and the command-line tool as separate processes against one database,
// so what passes between them is only what the root folder and the database hold. Items loads rows
// and returns the table's listing, Run plays a headless script, and the test compares listings
// taken before the backup and after the restore.
class DbReorgProgram : public DatabaseRoot {
   protected:
    void SetUp() override {
        DatabaseRoot::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the setup would go on without its root or database.
        if (HasFatalFailure()) return;
        SampleDictionary();
        Folder("My Documents");
        Write("platform.cfg", pgtest::ConfigFor(database));
    }
    std::string Run(const std::string& script, int* code) {
        Write("script.txt", script);
        // Input comes from /dev/null, so the program cannot wait on a terminal, and 2>&1 puts
        // error output into the returned text.
        return CommandRun(std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                              " --headless --script=" + Linux("script.txt") +
                              " \"/RUN='Reorg'\" </dev/null 2>&1",
                          code);
    }
    std::string Items(const std::string& csv) {
        int code;
        Write("items.csv", csv);
        std::string out = ToolRun("import items '" + Linux("items.csv") + "' --root='" + root +
                                      "' 2>&1",
                                  &code);
        EXPECT_EQ(code, 0) << out;
        return ToolRun("records items --root='" + root + "' 2>&1", &code);
    }
};

TEST_F(DbReorgProgram, TheBackupIsTheTablesAsCsvAndTheRestoreAsksAndBringsThemBack) {
    int code = 0;
    std::string before = Items("BOLT,Bolt M6,pc,1.50,10\n");
    // Unlock, reorganise and back up, as proposed.
    std::string out = Run("expect Backup: [X]\nclick 3100\n"
                          "expect Process Completed Succesfully\nanswer ok\n",
                          &code);
    ASSERT_EQ(code, 0) << out;
    std::string folder = "Pellinor/Backup/Korvex/Backups" + pgtest::TheServer().folder + "/" +
                         database + "/";
    // The 38 characters are the 35 of the column line, its newline and the first two of BOLT, so a
    // header without rows fails.
    EXPECT_EQ(Read(folder + "items.csv").substr(0, 38), "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\nBO")
        << folder;
    EXPECT_FALSE(Exists("Backup/Korvex/Backups/items.FD"));
    std::string changed = Items("NUT,Nut M6,pc,0.20,5\n");
    // Were the listing unchanged here, the last comparison would pass even if nothing had been
    // restored.
    EXPECT_NE(changed, before);
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%m-%d-%y", std::localtime(&now));
    out = Run(std::string("expect Backup: [ ]\npress Space\npress Tab\npress Space\npress Tab 2\n"
                          "press Space\nexpect Restore: >X<\nclick 3100\n"
                          "expect Replace the database ") +
                  database + " with the backup of " + today +
                  "\nanswer yes\nexpect Process Completed Succesfully\nanswer ok\n",
              &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_EQ(ToolRun("records items --root='" + root + "' 2>&1", &code), before);
}

}  // namespace
