// The file functions of the expression engine: the parameter file update,
// procedures and expression files, and the dates and times of files.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "builtins_fixture.h"
#include "expr/builtins_fns.h"
#include "expr/hooks.h"
#include "platform/platform.h"
#include "platform/temp_root.h"

namespace {

// A device root with the application folder "\\Pellinor" and the data folder.
class FileFunctionsTest : public BuiltinsTest, public DeviceRoot {
   protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        MakeRoot();
        Folder("Pellinor");
        Folder("My Documents");
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, T("\\Pellinor")), 0);
    }
    void TearDown() override {
        BuiltinsTest::TearDown();
        RemoveRoot();
    }
};

TEST_F(FileFunctionsTest, ParameterFileUpdate) {
    Write("My Documents/p.txt", "A=1;B$='x';C=3");
    Let("A=2");
    Let("B$='new'");
    EXPECT_EQ(Show("WRITE('\\My Documents\\p.txt';-2;'A=5,B$,D=A+1')"), "N 0");
    EXPECT_EQ(Read("My Documents/p.txt"), "A=5;B$='new';D=3;C=3");
    EXPECT_EQ(ReadNumber("A"), 500);
    EXPECT_EQ(ReadNumber("C"), 300);
    EXPECT_EQ(ReadNumber("D"), 300);
    EXPECT_EQ(ReadText("B$"), "new");
    // An assignment that fails writes nothing: the old file stays whole.
    EXPECT_EQ(Show("WRITE('\\My Documents\\p.txt';-2;'A=7,E=FN$MIDS(1)')"), "N 147");
    EXPECT_EQ(Read("My Documents/p.txt"), "A=5;B$='new';D=3;C=3");
    // A file that does not exist yet is made of the assignments alone.
    EXPECT_EQ(Show("WRITE('\\My Documents\\q.txt';-2;'F=1+1')"), "N 0");
    EXPECT_EQ(Read("My Documents/q.txt"), "F=2");
    EXPECT_FALSE(std::filesystem::exists(root + "/My Documents/q.txt.new"));
}

TEST_F(FileFunctionsTest, ExpressionFilesAndProcedures) {
    Write("Pellinor/calc.txt", "X=4\r\nY=X*2\r\n");
    Write("Pellinor/bad.txt", "Z=FN$MIDS(1)\n");
    Write("Pellinor/empty.txt", "");
    ExpectCalls({
        {"EXEC$('calc.txt')", "T "},
        {"Y", "N 8"},
        {"EXEC$('bad.txt')", "E 147"},
        {"EXEC$('empty.txt')", "E 164"},
        {"EXEC$('none.txt')", "E 164"},
        {"EXEC$(5)", "E 128"},
        {"EXEC$()", "E 147"},
    });
    EXPECT_EQ(Detail().substr(0, 8), "none.txt");
    // Without a procedure runner, a procedure call is a removed feature.
    EXPECT_EQ(Show("EXEC$('STEP1';'STOCK.PRC')"), "E 148");
    EXPECT_EQ(Detail().substr(0, 7), "EXEC$()");
    EXPECT_EQ(Show("EXEC$('STEP1')"), "E 148");
}

// A procedure runner that returns its entry and file through list 30, or
// fails for the entry FAIL.
ErrorCode FakeRunner(StrRef entry, StrRef file, uint16_t flags) {
    if (S(entry) == "FAIL") return 132;
    std::string r = S(entry) + "/" + S(file) + "/" + std::to_string(flags);
    return DynPush(kListResults, T(r));
}

TEST_F(FileFunctionsTest, ProceduresRunThroughTheRunner) {
    ASSERT_EQ(HookInstall(kHookProcedureRunner, FakeRunner), 0);
    uint16_t results = DynCount(kListResults);
    ExpectCalls({
        {"EXEC$('STEP1';'STOCK.PRC')", "T STEP1/STOCK.PRC/2"},
        {"EXEC$('STEP2')", "T STEP2//2"},
        {"EXEC$('FAIL';'X.PRC')", "E 132"},
    });
    EXPECT_EQ(DynCount(kListResults), results);
}

// A file's date and time are its universal time, as the device keeps them:
// the file written just now has the date and time of the clock in UTC.
TEST_F(FileFunctionsTest, DatesAndTimesOfFiles) {
    Write("My Documents/t.txt", "x");
    std::time_t written = std::time(nullptr);
    std::tm utc;
    ASSERT_NE(gmtime_r(&written, &utc), nullptr);
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_year % 100);
    std::string shown = Show("FN$DATE('\\My Documents\\t.txt';129)");
    std::string t = Show("TIME$('\\My Documents\\t.txt';131)");
    ASSERT_EQ(t.size(), 10u) << t;
    EXPECT_EQ(t[4], ':');
    int file = std::stoi(t.substr(2, 2)) * 3600 + std::stoi(t.substr(5, 2)) * 60 +
               std::stoi(t.substr(8, 2));
    int clock = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
    // Within a few seconds either way: the file system's clock and time()
    // may tick apart.
    int apart = (clock - file + 86400) % 86400;
    EXPECT_TRUE(apart <= 5 || apart >= 86400 - 5) << t;
    if (file <= clock) {  // not across midnight
        EXPECT_EQ(shown, "T " + std::string(date));
    }
}

}  // namespace
