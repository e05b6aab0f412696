// The file functions on the sample application's dictionary: open sets
// and RESTORE, reads by key with insertion, record actions, key values and
// statuses, relation access; and files and streams by name and handle, the
// parameter file update, procedures and expression files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins_fixture.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/builtins_fns.h"
#include "expr/hooks.h"
#include "platform/platform.h"

namespace {

class FileFunctionsTest : public BuiltinsTest {
   protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "plfnXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        PlatSetRoot(root_.c_str());
        std::filesystem::create_directories(root_ + "/Pellinor");
        std::filesystem::create_directories(root_ + "/My Documents");
        for (const char* name : {"PLDICC.DAT", "PLREL.DAT", "PLRELUP.DAT"}) {
            std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                       root_ + "/Pellinor/" + name);
        }
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, T("\\Pellinor")), 0);
        ASSERT_EQ(DictRead(T("\\Pellinor"), T("PL"), T("\\My Documents")), 0) << Detail();
        ASSERT_EQ(DataFilesPrepare(), 0);
    }
    void TearDown() override {
        FileCloseAll();
        DictFree();
        BuiltinsTest::TearDown();
        std::filesystem::remove_all(root_);
    }
    void Write(const std::string& rel, const std::string& content) const {
        std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(root_ + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Items A001 to A003 in the items file, opened for writing as the
    // current file.
    void AddItems() {
        ExpectCalls({
            {"FILESEL('items')", "N 0"},
            {"FILEFIND('A002';1;1;4)", "N 2"},  // not found at the end: inserted
            {"FILEFIND('A003';1;1;4)", "N 2"},
            {"FILEFIND('A001';1;1;5)", "N 1"},  // not at the end: not inserted
            {"FILEFIND('A001';1;1;0)", "N 1"},
        });
        // A001 sorts before the others: inserted through a blank record.
        Let("CODE{1}='A001'");
        ASSERT_EQ(RecordInsert(1), 0);
    }
    std::string root_;
};

TEST_F(FileFunctionsTest, OpenSetsAndRestore) {
    ExpectCalls({
        {"FILESEL('items,warehouses')", "N 0"},
        {"_CURFIL", "N 2"},
        {"FILESEL('stock')", "N 0"},
        {"_CURFIL", "N 3"},
        {"FILESEL('RESTORE')", "N 0"},
        {"_CURFIL", "N 2"},
        {"FILESEL('RESTORE')", "N 0"},
        {"FILESEL('RESTORE')", "E 141"},
        {"FILESEL('nofile')", "E 166"},
        {"FILESEL()", "E 147"},
    });
    EXPECT_EQ(gDataFileCtrl[0].openFlags, 0);
}

TEST_F(FileFunctionsTest, ReadsByKeyInsertAndReportStatuses) {
    AddItems();
    ExpectCalls({
        {"FILEFIND('A002')", "N 0"},
        {"KEY$()", "T A002      "},
        {"FILEFIND('A0';items;1)", "N 0"},  // a prefix finds the first
        {"KEY$(1)", "T A001      "},
        {"FILEFIND('B')", "N 2"},
        {"IER()", "N 2"},
        {"IER(1)", "N 2"},
        {"FILEFIND('A00';1;1;2)", "N 0"},
        {"FILEFIND('A0025';1;1;2)", "N 1"},  // the next greater, with read flag 2
        {"KEY$()", "T A003      "},
        {"FILEFIND('';1;1;8)", "N 0"},  // first, then the next
        {"KEY$()", "T A002      "},
        {"FILEFIND(5)", "E 128"},
        {"FILEFIND()", "E 147"},
        {"FN#FLEN('items')", "N 3"},
    });
}

TEST_F(FileFunctionsTest, RecordActionsMoveAndDelete) {
    AddItems();
    ExpectCalls({
        {"FILELOCATE('TOP')", "N 0"},
        {"KEY$()", "T A001      "},
        {"FILELOCATE('NEXT')", "N 0"},
        {"KEY$()", "T A002      "},
        {"FILELOCATE('nxt';1)", "N 0"},
        {"KEY$()", "T A003      "},
        {"FILELOCATE('NXT')", "N 2"},
        {"FILELOCATE('BOTTOM')", "N 0"},
        {"FILELOCATE('PREVIOUS')", "N 0"},
        {"KEY$()", "T A002      "},
        {"FILELOCATE('RLD')", "N 0"},
        {"KEY$(1;1;2)", "T A002      "},
        {"FILELOCATE('DEL')", "N 0"},
        {"FILEFIND('A002')", "N 1"},
        {"FILELOCATE('TOP')", "N 0"},
        {"FILELOCATE('NXT')", "N 0"},
        {"KEY$()", "T A003      "},
        {"FILELOCATE('NEW')", "N 3"},
        {"KEY$()", "T           "},
        {"FILELOCATE('next')", "N 3"},  // not an action: flags 255 blank the record
        {"FILELOCATE(;1)", "E 128"},
        {"FILELOCATE(5)", "E 128"},
    });
}

TEST_F(FileFunctionsTest, KeyValuesBySegmentsAndHalves) {
    AddItems();
    Let("FILEFIND('A002')");
    Let("DESC{1}='Bolt'");
    ExpectCalls({
        {"FN#SLEN(KEY$(1;2))", "N 40"},
        {"KEY$(1;2;1;1)", "T Bolt                          "},
        {"FN$TRIM(KEY$(1;2;2;1))", "T "},  // the stored image is not edited
        {"KEY$(1;1;1;1)", "T A002      "},
        {"KEY$(1;3)", "T "},
        {"KEY$(1;2;1;1;1)", "E 147"},
        {"KEY$('x')", "E 128"},
    });
    FileCloseAll();
    VarSysSet(kSysCurFil, 0);
    EXPECT_EQ(Show("KEY$()"), "T ");
    EXPECT_EQ(Show("IER()"), "N 0");
}

TEST_F(FileFunctionsTest, RelationAccessFromStockToItems) {
    AddItems();
    ExpectCalls({
        {"FILESEL('stock,items')", "N 0"},  // items stays open for writing
        {"ITEM{3}='A003'", "T A003"},
        {"FILEREL(3;1;1)", "N 0"},
        {"KEY$(1)", "T A003      "},
        {"FILEREL(3;1;1;0;DESC{1}='Washer')", "N 0"},
        {"FILEFIND('A001';1)", "N 0"},
        {"FILEFIND('A003';1)", "N 0"},
        {"FN$TRIM(FN$FLDS(DESC{1}))", "T Washer"},
        {"FN$TRIM(FN$FLDS(DESC{1};2))", "T Washer"},
        {"ITEM{3}='Z9'", "T Z9"},
        {"FILEREL(3;1;1)", "N 2"},
        {"FILEREL(3;1;7)", "E 163"},
        {"FILEREL(3;'1';1)", "E 147"},
        {"FILEREL(3;1)", "E 147"},
    });
}

TEST_F(FileFunctionsTest, FilesByNameReadAndWrite) {
    const char* name = "'\\My Documents\\a.txt'";
    auto call = [&](const std::string& f, const std::string& rest) {
        return Show(f + "(" + name + rest + ")");
    };
    EXPECT_EQ(call("WRITE", ";0;'hello'"), "N 0");
    EXPECT_EQ(call("READ$", ""), "T hello");
    EXPECT_EQ(call("READ$", ";1;3"), "T ell");
    EXPECT_EQ(call("WRITE", ";-1;' world'"), "N 0");  // -1: at the end
    EXPECT_EQ(call("READ$", ""), "T hello world");
    EXPECT_EQ(call("WRITE", ";-3;'new'"), "N 0");  // -3: the whole file replaced
    EXPECT_EQ(Read("My Documents/a.txt"), "new");
    EXPECT_EQ(call("FN#FLEN", ""), "N 3");
    EXPECT_EQ(Show("READ$('\\My Documents\\none.txt')"), "T ");
    EXPECT_EQ(Show("READ$('%APPPATH_DATA%\\a.txt')"), "T new");
    EXPECT_EQ(Show("WRITE('\\No Such\\Folder\\x.txt';0;'x')"), "N 131");
    EXPECT_EQ(call("WRITE", ";0"), "E 147");
    EXPECT_EQ(call("WRITE", ";0;5"), "E 128");
    EXPECT_EQ(Show("READ$()"), "E 147");
}

TEST_F(FileFunctionsTest, StreamsByHandle) {
    Write("My Documents/s.txt", "one\r\ntwo\r\n");
    Let("H=FILESEL('\\My Documents\\s.txt';1)");
    EXPECT_GE(ReadNumber("H"), 3);
    ExpectCalls({
        {"READ$(H;0)", "T one"},
        {"READ$(H;-1)", "T two"},  // -1: on from where the stream is
        {"READ$(H;-1;0)", "T \x1a"},
        {"READ$(H;0;2)", "T on"},
        {"READ$(H;-1;0)", "T "},
        {"WRITE(H;-1;'three')", "N 0"},
        {"FILESEL(H)", "N 0"},
        {"WRITE(H;-1;'four')", "N -1"},
        {"READ$(H;0)", "T "},
    });
    EXPECT_EQ(Read("My Documents/s.txt"), "one\r\ntwo\r\nthree");
    EXPECT_EQ(Show("FILESEL('\\No Such\\x.txt';8)"), "E 164");
}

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
    EXPECT_FALSE(std::filesystem::exists(root_ + "/My Documents/q.txt.new"));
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
