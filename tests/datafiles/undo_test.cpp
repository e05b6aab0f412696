// A save and its relational updates succeed or fail together: when an
// update fails, the record saved and every related record written before
// it are back as they were, on disk and in the index.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "datafiles/store_fixture.h"

namespace {

// Lines (DOC, N_LINE, ITEM) carry three updates: 0 makes or rewrites the
// total of the line's item, 1 renames the item, 2 fails. Saving with the
// selection "1" runs 0 and 1; with "1,2" the third fails after both wrote.
class SaveUndoTest : public ControlSaveTest {
   protected:
    void SetUp() override {
        ControlSaveTest::SetUp();
        App("PLREL.DAT", {"62:3R1K1=ITEM{2}:1R1K1=ITEM{2}"});
        ASSERT_EQ(Load(), 0) << Detail();
        ASSERT_EQ(DataFilesPrepare(), 0);
    }

    void Updates(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> lines = {"0200 FILEREL(2;3;1;5;SUM{3}=DOC{2})",
                                          "0201 FILEREL(2;1;1;1;NAME{1}=DOC{2})",
                                          "0202 N#=FN$MIDS(1)"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        App("PLRELUP.DAT", lines);
        Reopen();
    }
    void Reopen() {
        for (uint16_t f : {kItems, kLines, kTotals}) ASSERT_LE(FileOpen(f, 0), kReadEnd);
        ASSERT_EQ(RelUpdateLoad(kLines, StrEmpty()), 0);
    }

    // Two items, one total and one line, written to disk with their index.
    void Records() {
        ASSERT_EQ(Insert(kItems, Item("I1", "first")), 0);
        ASSERT_EQ(Insert(kItems, Item("I2", "second")), 0);
        Put(kTotals, "I1    OLD");
        ASSERT_EQ(RecordInsert(kTotals), 0);
        Put(kLines, "D1    0001I1");
        ASSERT_EQ(RecordInsert(kLines), 0);
        for (uint16_t f : {kItems, kLines, kTotals}) ASSERT_EQ(FileFlush(f, 0), 0);
    }

    // Every file closed and its data, index and journal gone.
    void Wipe() {
        ASSERT_EQ(FileCloseAll(), 0);
        for (const char* name : {"items", "lines", "totals"}) {
            for (const char* ext : {".FD", ".DIR", ".DIR.jnl"}) {
                std::filesystem::remove(Linux(std::string("My Documents/") + name + ext));
            }
        }
    }

    // Everything a save may change: each data file's bytes and journal, and
    // the records in the order of each key.
    std::vector<std::string> Disk(bool journals = true) {
        std::vector<std::string> out;
        for (const char* name : {"items", "lines", "totals"}) {
            std::string base = std::string("My Documents/") + name;
            out.push_back(Read(base + ".FD"));
            if (!journals) continue;
            out.push_back(Exists(base + ".DIR.jnl") ? Read(base + ".DIR.jnl") : "<no journal>");
        }
        for (auto [file, key] : {std::pair{kItems, 1}, {kItems, 2}, {kLines, 1}, {kTotals, 1}}) {
            std::string order;
            for (const std::string& r : Walk(file, key, FileRecordLength(file))) order += r + "|";
            out.push_back(order);
        }
        return out;
    }

    // Every record of the file is found again by the value of every key.
    void FoundByEveryKey(uint16_t file) {
        uint16_t keys = DictFile(file)->keyCount;
        std::vector<std::string> all = Walk(file, 1, FileRecordLength(file));
        for (uint16_t k = 1; k <= keys; ++k) {
            for (const std::string& r : all) {
                Put(file, r);
                uint16_t mark = AreaMark();
                std::string value = S(KeyValue(file, k, RecordImage(file, kHalfCurrent)));
                AreaRelease(mark);
                ASSERT_EQ(RecordRead(file, k, Ref(value), 0), kReadFound) << file << " " << k;
                EXPECT_EQ(Current(file), r);
            }
        }
    }
};

struct SaveCase {
    const char* name;
    uint16_t flags;
    const char* record;  // the line as it is saved
};

const SaveCase kSaves[] = {
    {"insert", kSaveInsert, "D2    0001I2"},
    {"insert of a new total", kSaveInsert, "D3    0001I9"},
    {"update", kSaveUpdate, "D1    0001I2"},
    {"delete", kSaveDelete, "D1    0001I1"},
};

TEST_F(SaveUndoTest, AFailingUpdateLeavesEveryFileAsItWas) {
    Updates();
    Records();
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RecordRead(kLines, 1, Value("D1"), 0), kReadFound);
        Put(kLines, c.record);
        std::vector<std::string> before = Disk();
        ASSERT_EQ(RecordRead(kLines, 1, Value("D1"), 0), kReadFound);
        Put(kLines, c.record);
        uint16_t failed = FileSave(c.flags, kLines, Ref("'1,2'"), StrEmpty());
        EXPECT_TRUE(ErrorIsFailure(failed)) << failed;
        EXPECT_EQ(failed, RelUpdateApply(kLines, Ref("N#=FN$MIDS(1)"), +1))
            << "the failure's own code";
        std::string typed = c.record;
        typed.resize(FileRecordLength(kLines), ' ');
        EXPECT_EQ(Current(kLines), typed) << "the buffer as it was saved, to save again";
        EXPECT_EQ(Disk(), before);
        for (uint16_t f : {kItems, kLines, kTotals}) FoundByEveryKey(f);
    }
    // Closed and opened again, the index on disk fits the records.
    std::vector<std::string> kept = Disk(false);
    ASSERT_EQ(FileCloseAll(), 0);
    for (uint16_t f : {kItems, kLines, kTotals}) ASSERT_EQ(FileOpen(f, 0), kReadFound) << Detail();
    EXPECT_EQ(Disk(false), kept);
    for (uint16_t f : {kItems, kLines, kTotals}) FoundByEveryKey(f);
}

TEST_F(SaveUndoTest, ASaveThatSucceedsKeepsWhatItsUpdatesWrote) {
    Updates();
    Records();
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> before = Disk();
        ASSERT_EQ(RecordRead(kLines, 1, Value("D1"), 0), kReadFound);
        Put(kLines, c.record);
        EXPECT_EQ(FileSave(c.flags, kLines, Ref("'1'"), StrEmpty()), 0) << Detail();
        EXPECT_NE(Disk(), before);
        std::string item = std::string(c.record).substr(10, 2);
        ASSERT_EQ(RecordRead(kTotals, 1, Value(item), 0), kReadFound);
        EXPECT_EQ(Current(kTotals).substr(6, 2), std::string(c.record).substr(0, 2));
        // Put back as it was for the next case.
        Wipe();
        Reopen();
        Records();
    }
}

// A reused record number goes back on the free list, and a record whose
// keys moved goes back to its old place among equal keys.
TEST_F(SaveUndoTest, TheFreeListAndTheOrderOfEqualKeysComeBack) {
    Updates();
    Records();
    ASSERT_EQ(Insert(kItems, Item("I3", "first")), 0);  // a second "first" in key 2
    ASSERT_EQ(RecordRead(kLines, 1, Value("D1"), 0), kReadFound);
    ASSERT_EQ(RecordDelete(kLines, 0), 0);  // line record 0 is free now
    ASSERT_EQ(FileFlush(kLines, 0), 0);
    std::vector<std::string> before = Disk();
    // The rename of I1 moves it in key 2, the insert takes record 0 back.
    Put(kLines, "D5    0001I1");
    EXPECT_TRUE(ErrorIsFailure(FileSave(kSaveInsert, kLines, Ref("'1,2'"), StrEmpty())));
    EXPECT_EQ(Disk(), before);
    StorePositionInfo info;
    ASSERT_EQ(StorePosition(kLines, kNoRecord, &info), 0);
    EXPECT_EQ(info.f, 1u);
    EXPECT_EQ(info.n, 0u);
}

// A save takes back whatever number of records it wrote: here a line, its
// total and 300 totals more made by one update before another fails.
TEST_F(SaveUndoTest, ASaveOfManyRecordsIsTakenBackWhole) {
    std::string many = "0203 ";
    for (int i = 0; i < 300; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "K%03d", i % 1000);
        many += std::string(i > 0 ? ";" : "") + "FILEFIND('" + value + "';3;1;4)";
    }
    Updates({many});
    std::vector<std::string> before = Disk();
    Put(kLines, "D9    0001I1");
    EXPECT_TRUE(ErrorIsFailure(FileSave(kSaveInsert, kLines, Ref("'3,2'"), StrEmpty())));
    EXPECT_EQ(Disk(), before);
    EXPECT_EQ(StoreRecordCount(kTotals), 0u);
    EXPECT_EQ(StoreRecordCount(kLines), 0u);
}

}  // namespace
