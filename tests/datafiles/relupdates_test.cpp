// Relational updates: the updates file, the selection rules, applying with
// _SGN, and the sample application's stock kept right by its movement
// lines.
#include <gtest/gtest.h>

#include "core/dynstrings.h"
#include "datafiles/store_fixture.h"
#include "expr/expr.h"

namespace {

TEST_P(StoreCasesTest, UpdatesLoadPerFileAndUnload) {
    App("PLRELUP.DAT",
        {"0100 A=1", "0201 B=2", "0100   C=3", "0102 D=4", "01xx ignored", "0105 E=5"});
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(FileOpen(kLines, 0), kReadEnd);
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("NONE")), 0);
    EXPECT_EQ(DataFileSlot(kItems)->updateBase, -1);
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    EXPECT_EQ(DataFileSlot(kItems)->updateBase, 0);
    EXPECT_EQ(RelUpdateCount(kItems), 6);
    EXPECT_EQ(S(RelUpdateEntry(kItems, 0)), "A=1;C=3");
    EXPECT_EQ(S(RelUpdateEntry(kItems, 1)), "");
    EXPECT_EQ(S(RelUpdateEntry(kItems, 5)), "E=5");
    uint16_t size = RelUpdateTableSize();
    ASSERT_EQ(RelUpdateLoad(kLines, Ref("")), 0);
    EXPECT_EQ(DataFileSlot(kLines)->updateBase, size);
    EXPECT_EQ(S(RelUpdateEntry(kLines, 1)), "B=2");
    EXPECT_EQ(Select(kItems, "'2,5'"), "A=1;C=3;D=4;E=5");
    EXPECT_EQ(Select(kItems, "NONE"), "");
    ASSERT_EQ(RelUpdateUnload(size), 0);
    EXPECT_EQ(DataFileSlot(kLines)->updateBase, -1);
    EXPECT_EQ(DataFileSlot(kItems)->updateBase, 0);
    EXPECT_EQ(Select(kLines, ""), "");
}

TEST_P(StoreCasesTest, DefaultSelectionFollowsTheEntriesAndTheLineNumber) {
    App("PLRELUP.DAT",
        {"0100 H0", "0101 H1", "0200 L0", "0201 L1", "0202 L2", "0300 T0", "0301 T1", "0302 T2"});
    for (uint16_t f : {kItems, kLines, kTotals}) {
        ASSERT_LE(FileOpen(f, 0), kReadEnd);
        ASSERT_EQ(RelUpdateLoad(f, Ref("")), 0);
    }
    EXPECT_EQ(Select(kItems, ""), "H0;H1");  // two entries: "1"
    Put(kLines, "D1    0000");
    EXPECT_EQ(Select(kLines, ""), "L0;L1");  // N_LINE 0: update 1
    Put(kLines, "D1    0003");
    EXPECT_EQ(Select(kLines, ""), "L0;L2");  // lines: update 2
    EXPECT_EQ(Select(kTotals, ""), "T0");    // three entries, no N_LINE: none
}

TEST_P(StoreCasesTest, ApplyingSetsTheSignAndRemovalSeesTheStoredRecord) {
    App("PLRELUP.DAT", {"0100 N#=N#+_SGN;SEEN$=NAME{1}", "0101 LAST#=_SGN"});
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    ASSERT_EQ(Insert(kItems, Item("A", "old")), 0);
    ASSERT_EQ(RecordRead(kItems, 1, Value("A"), 0), 0);
    Put(kItems, Item("A", "new"));
    EXPECT_EQ(FileSave(kSaveUpdate, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), 0);  // -1 then +1
    EXPECT_EQ(TextOf("SEEN$"), "new       ");
    EXPECT_EQ(Int("LAST#"), 1);
    EXPECT_EQ(VarSys(kSysSgn), 0);
    EXPECT_EQ(FileSave(kSaveRemove, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(TextOf("SEEN$"), "old       ");  // the record as it was read
    EXPECT_EQ(Current(kItems), Item("A", "new"));
    EXPECT_EQ(Int("N#"), -1);
    VarSysClearBits(kSysUpStat, kUpStatApply);
    EXPECT_EQ(FileSave(kSaveApply, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), -1);
    VarSysSetBits(kSysUpStat, kUpStatApply);
    EXPECT_EQ(FileSave(kSaveApply | kSaveNoUpdates, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), -1);
    // Applied directly, with either sign, and failing: the fixture checks
    // that nothing is left on the string area.
    EXPECT_EQ(RelUpdateApply(kItems, Ref("N#=N#+_SGN"), +1), 0);
    EXPECT_EQ(RelUpdateApply(kItems, Ref("N#=N#+_SGN"), -1), 0);
    EXPECT_EQ(Int("N#"), -1);
    EXPECT_GE(RelUpdateApply(kItems, Ref("N#=FN$MIDS(1)"), +1), kErrUserCanceled);
}

// The sample application: saving a movement line moves the stock of its
// warehouse and the item's stock on hand; deleting it puts them back.
TEST_P(StoreCasesTest, SampleMovementLineKeepsTheStockRight) {
    SampleDictionary();
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(DataFilesPrepare(), 0);
    uint16_t items = FileFind(Ref("items")), stock = FileFind(Ref("stock"));
    uint16_t movements = FileFind(Ref("movements")), lines = FileFind(Ref("movlines"));
    ASSERT_EQ(OpenSetApply(Ref("items;2,warehouses;2,stock;2,movements;2,movlines")), 0);
    ASSERT_EQ(RelUpdateLoad(lines, StrEmpty()), 0);
    ASSERT_EQ(RecordMove(items, kMoveBlank), kReadBlank);
    ASSERT_EQ(FieldSet(items, 1, Ref("BOLT")), 0);
    ASSERT_EQ(FieldSet(items, 5, Ref("10")), 0);
    ASSERT_EQ(RecordInsert(items), 0);
    ASSERT_EQ(RecordMove(movements, kMoveBlank), kReadBlank);
    for (auto [field, value] : {std::pair{1, "D1"}, {2, "20240105"}, {3, "W1"}, {4, "I"}}) {
        ASSERT_EQ(FieldSet(movements, field, Ref(value)), 0) << field;
    }
    ASSERT_EQ(RecordInsert(movements), 0);
    auto stockOf = [&](uint16_t file, uint16_t key, const char* value, uint16_t field) {
        uint16_t mark = AreaMark();
        std::string r = RecordRead(file, key, Ref(value), 0) == 0
                            ? S(StrTrimBlank(FieldGet(file, field, kHalfCurrent), kTrimBoth))
                            : "<none>";
        AreaRelease(mark);
        return r;
    };
    EXPECT_EQ(stockOf(items, 1, "BOLT", 5), "10.00");
    EXPECT_EQ(stockOf(stock, 1, "W1  BOLT", 3), "<none>");
    // A saved form's numbers are numbers: zero where nothing was given,
    // except in key 1 when the record is on file (an update keeps its key).
    ASSERT_EQ(RecordMove(lines, kMoveBlank), kReadBlank);
    ASSERT_EQ(RecordNumbersGiven(lines, true), 0);
    EXPECT_EQ(S(FieldGet(lines, 2, kHalfCurrent)), "    ") << "N_LINE is in key 1";
    EXPECT_EQ(S(FieldGet(lines, 4, kHalfCurrent)), "        0.00");
    ASSERT_EQ(RecordNumbersGiven(lines), 0);
    EXPECT_EQ(S(FieldGet(lines, 2, kHalfCurrent)), "   0");
    ASSERT_EQ(RecordMove(lines, kMoveBlank), kReadBlank);
    for (auto [field, value] : {std::pair{1, "D1"}, {2, "1"}, {3, "BOLT"}, {4, "3"}}) {
        ASSERT_EQ(FieldSet(lines, field, Ref(value)), 0) << field;
    }
    // An incoming movement of 3: the item's stock on hand goes up by 3 and
    // the warehouse's stock record is made with 3.
    ASSERT_EQ(FileSave(kSaveInsert | kSaveTestEmpty, lines, StrEmpty(), StrEmpty()), 0) << Detail();
    EXPECT_EQ(stockOf(items, 1, "BOLT", 5), "13.00");
    EXPECT_EQ(stockOf(stock, 1, "W1  BOLT", 3), "3.00");
    // Deleting the line takes both back.
    ASSERT_EQ(RecordRead(lines, 1, Ref("D1"), 0), 0);
    ASSERT_EQ(FileSave(kSaveDelete, lines, StrEmpty(), StrEmpty()), 0) << Detail();
    EXPECT_EQ(stockOf(items, 1, "BOLT", 5), "10.00");
    EXPECT_EQ(stockOf(stock, 1, "W1  BOLT", 3), "0.00") << "zero, in the field's own form";
    EXPECT_EQ(Walk(lines, 1).size(), 0u);
}

}  // namespace
