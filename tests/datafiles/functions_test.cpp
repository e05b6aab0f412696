// The functions over the data files, on the sample application's
// dictionary: open sets and RESTORE, reads by key with insertion, record
// actions, key values and statuses, relation access; and files and streams
// by name and handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/builtins_fixture.h"
#include "platform/temp_root.h"

namespace {

// A device root with the sample application's dictionary read and its
// files prepared.
class DataFileFunctionsTest : public BuiltinsTest, public DeviceRoot {
   protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        MakeRoot();
        SampleDictionary();
        Folder("My Documents");
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, T("\\Pellinor")), 0);
        ASSERT_EQ(DictRead(T("\\Pellinor"), T("PL"), T("\\My Documents")), 0) << Detail();
        ASSERT_EQ(DataFilesPrepare(), 0);
    }
    void TearDown() override {
        FileCloseAll();
        DictFree();
        BuiltinsTest::TearDown();
        RemoveRoot();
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
};

TEST_F(DataFileFunctionsTest, OpenSetsAndRestore) {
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

TEST_F(DataFileFunctionsTest, ReadsByKeyInsertAndReportStatuses) {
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

TEST_F(DataFileFunctionsTest, RecordActionsMoveAndDelete) {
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

TEST_F(DataFileFunctionsTest, KeyValuesBySegmentsAndHalves) {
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

// KEY$ is evaluated from plans, alone, compared, in brackets and as an
// argument, with the same values, errors and details as without the cache.
TEST_F(DataFileFunctionsTest, KeyValuesFromPlansAsWithoutTheCache) {
    AddItems();
    Let("FILEFIND('A002')");
    const char* texts[] = {
        "(KEY$()>'A001')",      "(KEY$()>'~')",    "KEY$(1;2;1;1)+'|'",
        "FN$MIDS(KEY$(1);1;2)", "(KEY$('x')>'A')", "FN#SLEN((KEY$(1;2;1;1;1)+'a'))",
        "FN#SLEN((KEY$()))",
    };
    auto run = [&]() {
        std::vector<std::string> seen;
        for (int pass = 0; pass < 3; ++pass) {
            for (const char* text : texts) {
                uint16_t m = AreaMark();
                ErrorClear();
                ErrorCode st = ExprEval(T(text));
                std::string out = std::string(text) + " -> " + std::to_string(st);
                if (st <= 1) out += " " + S(st == 1 ? AreaTop() : NumberToText(AreaInt(), 2));
                AreaRelease(m);
                seen.push_back(out + " | " + S(ErrorDetail()) + " | " +
                               std::to_string(ErrorLast()));
            }
        }
        return seen;
    };
    ExprCacheEnable(0);
    std::vector<std::string> off = run();
    ExprCacheEnable(1);
    ExprCacheCounts before = ExprCacheCountsNow();
    std::vector<std::string> on = run();
    EXPECT_EQ(on, off);
    EXPECT_GE(ExprCacheCountsNow().planned - before.planned, 7u);
}

TEST_F(DataFileFunctionsTest, RelationAccessFromStockToItems) {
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

TEST_F(DataFileFunctionsTest, FilesByNameReadAndWrite) {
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

TEST_F(DataFileFunctionsTest, StreamsByHandle) {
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

}  // namespace
