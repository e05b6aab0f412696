// Records by key: searches, reads, moves, inserts, updates, deletes, range
// checks, reads and writes by number, positions and reorganisation.
#include <gtest/gtest.h>

#include "datafiles/store_fixture.h"

namespace {

// The cases every store passes alike; a store's own ways (its files, the
// numbers it gives deleted records) are checked under Files().
class StoreRecordsTest : public RecordStoreTest, public ::testing::WithParamInterface<Store> {
   protected:
    void SetUp() override {
        RecordStoreTest::SetUp();
        UseStore(GetParam());
        ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    }
    bool Files() const { return GetParam() == Store::kFiles; }
    // The record of a number, as RecordReadNumber gives it ("" when none).
    std::string ByNumber(uint32_t n) {
        if (RecordReadNumber(kItems, n, kPartCurrent) != 0) return "";
        return Current(kItems);
    }
    void Fill() {
        for (const char* r : {"B20   pear", "A10   apple", "C30   fig", "A15   banana"}) {
            ASSERT_EQ(Insert(kItems, r), 0) << r << ": " << Detail();
        }
    }
};

TEST_P(StoreRecordsTest, PrefixSearchFindsFirstEqualOrNextGreater) {
    Fill();
    struct Case {
        const char* value;
        uint16_t status;
        const char* lands;  // code of the record read, "" when the buffer is unchanged
    } cases[] = {
        {"A1", kReadFound, "A10   "},  // shorter than the key: first beginning with it
        {"", kReadFound, "A10   "},    // empty: the first record
        {"A15", kReadFound, "A15   "},
        {"A2", kReadNotFound, "B20   "},  // accepted next greater (read flag 0x02)
        {"Z", kReadEnd, ""},
    };
    for (const Case& c : cases) {
        Put(kItems, "untouched");
        EXPECT_EQ(RecordRead(kItems, 1, Value(c.value), kReadNextGreater), c.status) << c.value;
        EXPECT_EQ(Current(kItems).substr(0, 6), *c.lands ? c.lands : "untouc") << c.value;
        EXPECT_EQ(DataFileSlot(kItems)->lastStatus, c.status);
    }
    // Not found without 0x02 leaves the buffer; with 0x01 a blank record carries the key.
    Put(kItems, "untouched");
    EXPECT_EQ(RecordRead(kItems, 1, Value("A2"), 0), kReadNotFound);
    EXPECT_EQ(Current(kItems).substr(0, 9), "untouched");
    EXPECT_EQ(RecordRead(kItems, 1, Value("X99"), kReadPrepare), kReadEnd);
    EXPECT_EQ(Current(kItems), Item("X99", ""));
    EXPECT_EQ(Stored(kItems), Item("", ""));
    // A read by key 2 makes it the current key.
    EXPECT_EQ(RecordRead(kItems, 2, Value("fig"), 0), kReadFound);
    EXPECT_EQ(FileKeyCurrent(kItems), 2);
    EXPECT_EQ(Stored(kItems), Item("C30", "fig"));
}

TEST_P(StoreRecordsTest, MovesClampAtBothEnds) {
    Fill();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "A15", "B20", "C30"}));
    EXPECT_EQ(Walk(kItems, 2, 16),
              (std::vector<std::string>{
                  Item("A10", "apple").substr(0, 16), Item("A15", "banana").substr(0, 16),
                  Item("C30", "fig").substr(0, 16), Item("B20", "pear").substr(0, 16)}));
    FileKeySet(kItems, 1);
    // Previous from the first: status 1; with 0x02 the first again, else blank.
    ASSERT_EQ(RecordMove(kItems, kMoveFirst), 0);
    EXPECT_EQ(RecordMove(kItems, kMovePrevious | kMoveClamp), kReadNotFound);
    EXPECT_EQ(Current(kItems).substr(0, 3), "A10");
    EXPECT_EQ(RecordMove(kItems, kMovePrevious), kReadNotFound);
    EXPECT_EQ(Current(kItems), std::string(20, ' '));
    // Next from the last: status 2, blank, position stays on the last.
    ASSERT_EQ(RecordMove(kItems, kMoveLast), 0);
    EXPECT_EQ(RecordMove(kItems, kMoveNext), kReadEnd);
    EXPECT_EQ(Current(kItems), std::string(20, ' '));
    EXPECT_EQ(RecordMove(kItems, 0), 0);
    EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
    EXPECT_EQ(RecordMove(kItems, kMoveBlank), kReadBlank);
    EXPECT_EQ(Stored(kItems), std::string(20, ' '));
}

TEST_P(StoreRecordsTest, EqualKeysKeepInsertionOrderAndReportRepeats) {
    FileKeySet(kItems, 2);
    EXPECT_EQ(Insert(kItems, Item("K1", "same")), 0);
    EXPECT_EQ(Insert(kItems, Item("K2", "same")), kReadRepeated);
    EXPECT_EQ(Insert(kItems, Item("K0", "same")), kReadRepeated);
    EXPECT_EQ(Walk(kItems, 2), Codes({"K1", "K2", "K0"}));
    EXPECT_EQ(Walk(kItems, 1), Codes({"K0", "K1", "K2"}));
    // A file with an N_LINE field never reports repeats.
    ASSERT_EQ(FileOpen(kLines, 0), kReadEnd);
    Put(kLines, "D1    0001I1");
    EXPECT_EQ(RecordInsert(kLines), 0);
    EXPECT_EQ(RecordInsert(kLines), 0);
}

TEST_P(StoreRecordsTest, DeleteMarksTheRecordAndItsNumberIsReused) {
    Fill();
    ASSERT_EQ(RecordRead(kItems, 1, Value("A15"), 0), 0);
    uint32_t n = RecordNumberCurrent(kItems);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(RecordDelete(kItems, kReadNextGreater), 0);
    EXPECT_EQ(Current(kItems).substr(0, 3), "B20");  // landed on the record that followed
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    EXPECT_EQ(Walk(kItems, 2), Codes({"A10", "C30", "B20"}));
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    if (!Files()) {
        // The database's row goes and its number is not given again.
        EXPECT_EQ(ByNumber(n), "");
        EXPECT_EQ(Insert(kItems, Item("D40", "date")), 0);
        EXPECT_EQ(RecordNumberCurrent(kItems), 4u);
        EXPECT_EQ(StoreRecordCount(kItems), 5u);
        return;
    }
    std::string data = Read("My Documents/items.FD");
    EXPECT_EQ(data.size(), 80u);
    EXPECT_EQ(data[60], kDeletedMark);
    EXPECT_EQ(Insert(kItems, Item("D40", "date")), 0);
    EXPECT_EQ(RecordNumberCurrent(kItems), n);
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(Read("My Documents/items.FD").size(), 80u);
    EXPECT_EQ(Read("My Documents/items.FD").substr(60, 20), Item("D40", "date"));
}

// Where a file stands after a delete and after a read beyond the last
// record: the position then holds the record that followed (the last one
// when none did), and beyond the end previous gives the last record.
TEST_P(StoreRecordsTest, PositionsAfterADeleteAndBeyondTheEnd) {
    Fill();  // by code: A10 A15 B20 C30
    struct Case {
        const char* deleted;
        uint16_t move;
        uint16_t status;
        const char* lands;
    } cases[] = {
        {"A15", 0, kReadFound, "B20"},
        {"A15", kMoveNext, kReadFound, "C30"},
        {"A15", kMovePrevious, kReadFound, "A10"},
        {"C30", 0, kReadFound, "B20"},
        {"C30", kMoveNext, kReadEnd, "   "},
        {"C30", kMovePrevious, kReadFound, "A15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deleted) + " then move " + std::to_string(c.move));
        ASSERT_EQ(RecordRead(kItems, 1, Value(c.deleted), 0), 0);
        std::string record = Current(kItems);
        ASSERT_EQ(RecordDelete(kItems, 0), 0);
        EXPECT_EQ(RecordMove(kItems, c.move), c.status);
        EXPECT_EQ(Current(kItems).substr(0, 3), c.lands);
        Put(kItems, record);
        ASSERT_EQ(RecordInsert(kItems), 0);
    }
    // Beyond the last: previous is the last record, next stays beyond it.
    EXPECT_EQ(RecordRead(kItems, 1, Value("Z"), 0), kReadEnd);
    EXPECT_EQ(RecordMove(kItems, kMovePrevious), kReadFound);
    EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
    EXPECT_EQ(RecordRead(kItems, 1, Value("Z"), 0), kReadEnd);
    EXPECT_EQ(RecordMove(kItems, kMoveNext), kReadEnd);
    EXPECT_EQ(RecordMove(kItems, kMovePrevious), kReadFound);
    EXPECT_EQ(Current(kItems).substr(0, 3), "B20");
}

TEST_P(StoreRecordsTest, UpdateReplacesOnlyChangedKeys) {
    Fill();
    ASSERT_EQ(RecordRead(kItems, 1, Value("A10"), 0), 0);
    EXPECT_EQ(RecordUpdate(kItems), 0);  // unchanged: nothing to do
    Put(kItems, Item("A10", "zucchini", "7"));
    EXPECT_EQ(RecordUpdate(kItems), 0);
    EXPECT_EQ(Walk(kItems, 2), Codes({"A15", "C30", "B20", "A10"}));
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "A15", "B20", "C30"}));
    ASSERT_EQ(RecordRead(kItems, 1, Value("A10"), 0), 0);
    Put(kItems, Item("B25", "zucchini", "7"));
    EXPECT_EQ(RecordUpdate(kItems), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A15", "B20", "B25", "C30"}));
    ASSERT_EQ(FileClose(kItems), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A15", "B20", "B25", "C30"}));
}

TEST_P(StoreRecordsTest, RangeCheckComparesThePrefixWithTheCurrentKey) {
    Fill();
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    struct Case {
        const char* prefix;
        uint16_t flags;
        uint16_t result;
    } cases[] = {
        {"", 0, 0},
        {"B", 0, 0},
        {"B2", kMoveBackward, 0},
        {"A", 0, kReadEnd},
        {"C", 0, 0},
        {"A", kMoveBackward, 0},
        {"C", kMoveBackward, kReadEnd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RangeCheck(kItems, c.flags, Value(c.prefix)), c.result) << c.prefix;
    }
    EXPECT_EQ(RecordMove(kItems, kMoveLast | 0), 0);
    EXPECT_EQ(RecordMove(kItems, kMoveNext), kReadEnd);
    EXPECT_EQ(RangeCheck(kItems, 0, Value("C")), kReadEnd);  // last status above 1
}

TEST_P(StoreRecordsTest, ByNumberAndPosition) {
    Fill();
    EXPECT_EQ(RecordReadNumber(kItems, 2, kPartCurrent), 0);
    EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
    EXPECT_NE(Stored(kItems).substr(0, 3), "C30");
    EXPECT_EQ(RecordReadNumber(kItems, 2, kPartCurrentStored), 0);
    EXPECT_EQ(Stored(kItems).substr(0, 3), "C30");
    EXPECT_EQ(RecordReadNumber(kItems, 9, kPartCurrent), kErrDiskRead);
    Put(kItems, Item("C30", "fig", "12"));
    EXPECT_EQ(RecordWriteNumber(kItems, 2), 0);
    EXPECT_EQ(ByNumber(2), Item("C30", "fig", "12"));
    if (Files()) {
        // In the data file once the flush has committed it.
        ASSERT_EQ(FileFlush(kItems, 0), 0);
        EXPECT_EQ(Read("My Documents/items.FD").substr(40, 20), Item("C30", "fig", "12"));
    }
    FileKeySet(kItems, 1);
    StorePositionInfo info;
    if (!Files()) {
        // A position is the record's number, which StorePosition takes back.
        ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
        ASSERT_EQ(StorePosition(kItems, kNoRecord, &info), 0);
        EXPECT_EQ(info.record, 0u);
        ASSERT_EQ(RecordMove(kItems, kMoveFirst), 0);
        ASSERT_EQ(StorePosition(kItems, info.position, &info), 0);
        EXPECT_EQ(info.record, 0u);
        EXPECT_EQ(RecordMove(kItems, kMoveNext), 0);
        EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
        return;
    }
    ASSERT_EQ(StorePosition(kItems, 2, &info), 0);
    EXPECT_EQ(info.record, 0u);  // B20 is the third by code and record 0
    EXPECT_EQ(info.position, 2u);
    EXPECT_EQ(info.n, 4u);
    EXPECT_EQ(info.f, 0u);
    EXPECT_EQ(RecordMove(kItems, kMoveNext), 0);
    EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
}

// A record that starts at byte 65535, the stream's "end of file" position,
// is written where it belongs and leaves its neighbours intact.
TEST_F(RecordStoreTest, RecordAtTheStreamsEndPositionIsWrittenInPlace) {
    App("PLDICC.DAT", {FileLine(1, "", 0, "ODD"), FieldLine(15, 'A', "CODE")});
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(DataFilesPrepare(), 0);
    ASSERT_EQ(FileOpen(1, 0), kReadEnd);
    char code[16];
    for (int i = 0; i < 4371; ++i) {
        std::snprintf(code, sizeof code, "%015d", i);
        Put(1, code);
        ASSERT_EQ(RecordInsert(1), 0) << i;
    }
    std::snprintf(code, sizeof code, "%015d", 4369);
    ASSERT_EQ(RecordRead(1, 1, Value(code), 0), 0);
    EXPECT_EQ(RecordNumberCurrent(1), 4369u);
    Put(1, "rewritten000000");
    ASSERT_EQ(RecordUpdate(1), 0);
    ASSERT_EQ(FileClose(1), 0);
    std::string data = Read("My Documents/odd.FD");
    ASSERT_EQ(data.size(), 4371u * 15);
    EXPECT_EQ(data.substr(65535 - 15, 15), "000000000004368");
    EXPECT_EQ(data.substr(65535, 15), "rewritten000000");
    EXPECT_EQ(data.substr(65550, 15), "000000000004370");
}

TEST_P(StoreRecordsTest, ReorganizeDropsDeletedRecordsAndKeepsTheOldOrder) {
    Fill();
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    ASSERT_EQ(RecordDelete(kItems, 0), 0);
    std::vector<std::string> seen;
    static std::vector<std::string>* progress;
    progress = &seen;
    ASSERT_EQ(
        Reorganize(kItems,
                   [](uint32_t total, StrRef key) {
                       progress->push_back(std::to_string(total) + std::string(key.ptr, key.len));
                   }),
        0);
    if (Files()) {
        EXPECT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[1], "4A10   ");
        EXPECT_EQ(Read("My Documents/items.FD"),
                  Item("A10", "apple") + Item("C30", "fig") + Item("A15", "banana"));
        EXPECT_FALSE(Exists("My Documents/items.TMP"));
    } else {
        EXPECT_EQ(seen.size(), 3u);
    }
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    // Numbered afresh in the old order, as a rebuilt data file holds them.
    EXPECT_EQ(ByNumber(0), Item("A10", "apple"));
    EXPECT_EQ(ByNumber(1), Item("C30", "fig"));
    EXPECT_EQ(ByNumber(2), Item("A15", "banana"));
    EXPECT_EQ(StoreRecordCount(kItems), 3u);
    ASSERT_EQ(FileClose(kItems), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "A15", "C30"}));
    EXPECT_EQ(Walk(kItems, 2), Codes({"A10", "A15", "C30"}));
    // Every record deleted: an empty data file and an index of F = 0, N = 0.
    while (RecordMove(kItems, kMoveFirst) == 0) ASSERT_EQ(RecordDelete(kItems, 0), 0);
    ASSERT_EQ(Reorganize(kItems, nullptr), 0);
    ASSERT_EQ(FileOpen(kItems, kOpenReadOnly), kReadEnd);
    EXPECT_EQ(StoreRecordCount(kItems), 0u);
    if (!Files()) return;
    EXPECT_EQ(Read("My Documents/items.FD"), "");
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRecordsTest,
                         ::testing::Values(Store::kFiles, Store::kDatabase), StoreName);

}  // namespace
