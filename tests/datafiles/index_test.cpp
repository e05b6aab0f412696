// The index file: its exact layout, room grown in memory and the index
// written at flush and close, loads in pieces, the chunked key orders
// against a plain model, damaged indexes refused at open, a missing index,
// partial records, and an index save killed half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "datafiles/store_fixture.h"

namespace {

class StoreIndexTest : public RecordStoreTest {
   protected:
    std::string IndexBytes(std::initializer_list<uint32_t> words) {
        std::string s;
        for (uint32_t w : words) {
            for (int i = 0; i < 4; ++i) s += static_cast<char>((w >> (8 * i)) & 0xff);
        }
        return s;
    }
};

TEST_F(StoreIndexTest, LayoutIsFreeListThenOneOrderPerKey) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("B", "y")), 0);
    ASSERT_EQ(Insert(kItems, Item("A", "z")), 0);
    ASSERT_EQ(Insert(kItems, Item("C", "x")), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{0, 3, 1, 0, 2, 2, 0, 1}));
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    ASSERT_EQ(RecordRead(kItems, 1, Value("B"), 0), 0);
    ASSERT_EQ(RecordDelete(kItems, 0), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{1, 2, 0, 1, 2, 2, 1}));
    EXPECT_FALSE(Exists("My Documents/items.DIR~new"));
}

// More entries than one piece of 8192, and more than one step of growth:
// room grows in memory; a flush forces the journal, and the index reaches
// the disk at close.
TEST_F(StoreIndexTest, LargeIndexRoundTripsInPieces) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    char code[16];
    for (int i = 0; i < 9000; ++i) {
        std::snprintf(code, sizeof code, "%06d", 8999 - i);
        ASSERT_EQ(Insert(kItems, Item(code, code)), 0);
        if (i == 64) {
            EXPECT_TRUE(IndexWords("items").empty());  // room ran out: nothing written
        }
        if (i == 4000) {
            ASSERT_EQ(FileFlush(kItems, 0), 0);
            EXPECT_TRUE(IndexWords("items").empty());
            EXPECT_EQ(Read("My Documents/items.FD").size(), 4001u * 20);
        }
    }
    ASSERT_EQ(FileClose(kItems), 0);
    std::vector<uint32_t> words = IndexWords("items");
    ASSERT_EQ(words.size(), 2u + 2 * 9000);
    EXPECT_EQ(words[2], 8999u);  // key 1 starts with the record holding 000000
    EXPECT_EQ(words[2 + 8999], 0u);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Current(kItems).substr(0, 6), "000000");
    ASSERT_EQ(RecordRead(kItems, 2, Value("004321"), 0), 0);
    EXPECT_EQ(RecordNumberCurrent(kItems), 8999u - 4321);
}

// Thousands of inserts, updates and deletes in a random mix, with many
// equal names, against a plain model of the index: one sorted array per
// key (equal keys in insertion order, an updated key after its last equal)
// and a free list reused from its end. The index written at close must be
// the model's entry for entry, before and after a reload, and every insert
// must leave the position on the new record.
TEST_F(StoreIndexTest, ManyChangesKeepTheOrdersOfThePlainModel) {
    struct Model {
        std::vector<std::string> records;  // by record number
        std::vector<uint32_t> order[2];
        std::vector<uint32_t> free;
        std::string KeyOf(uint32_t r, int k) const {
            return k == 0 ? records[r].substr(0, 6) : records[r].substr(6, 10);
        }
        uint32_t After(int k, const std::string& value) const {
            uint32_t at = 0;
            while (at < order[k].size() && KeyOf(order[k][at], k) <= value) ++at;
            return at;
        }
        std::vector<uint32_t> Words() const {
            std::vector<uint32_t> w = {static_cast<uint32_t>(free.size()),
                                       static_cast<uint32_t>(order[0].size())};
            w.insert(w.end(), free.begin(), free.end());
            for (const auto& o : order) w.insert(w.end(), o.begin(), o.end());
            return w;
        }
    } m;
    std::mt19937 rng(7);
    char code[16], name[16];
    auto insert = [&](uint32_t i) {
        std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng() % 100000));
        std::snprintf(name, sizeof name, "N%03u", static_cast<unsigned>(rng() % 300));
        std::string r = Item(code, name);
        uint32_t record = m.free.empty() ? static_cast<uint32_t>(m.records.size()) : m.free.back();
        if (m.free.empty()) {
            m.records.push_back(r);
        } else {
            m.free.pop_back();
            m.records[record] = r;
        }
        for (int k = 0; k < 2; ++k) {
            m.order[k].insert(m.order[k].begin() + m.After(k, m.KeyOf(record, k)), record);
        }
        // The repeated-key check leaves the position on the first record
        // with the new code: the new one, unless the code was there before.
        uint32_t first = 0;
        while (m.KeyOf(m.order[0][first], 0) != code) ++first;
        uint16_t status = Insert(kItems, r);
        ASSERT_EQ(status, m.order[0][first] == record ? kReadFound : kReadRepeated) << i;
        StorePositionInfo info;
        ASSERT_EQ(StorePosition(kItems, kNoRecord, &info), 0);
        ASSERT_EQ(info.position, first) << i;
        ASSERT_EQ(info.record, m.order[0][first]) << i;
    };
    auto change = [&](uint32_t i, bool remove) {
        uint32_t at = rng() % m.order[0].size();
        uint32_t record = m.order[0][at];
        StorePositionInfo info;
        ASSERT_EQ(StorePosition(kItems, at, &info), 0);
        ASSERT_EQ(RecordMove(kItems, 0), 0) << i;
        if (remove) {
            ASSERT_EQ(RecordDelete(kItems, 0), 0) << i;
            for (auto& o : m.order) o.erase(std::find(o.begin(), o.end(), record));
            m.free.push_back(record);
            return;
        }
        std::snprintf(name, sizeof name, "N%03u", static_cast<unsigned>(rng() % 300));
        std::memcpy(RecordImage(kItems, kHalfCurrent) + 6, name, 4);
        ASSERT_EQ(RecordUpdate(kItems), 0) << i;
        if (m.records[record].compare(6, 4, name) == 0) return;  // unchanged: stays
        m.records[record].replace(6, 4, name);
        auto& o = m.order[1];
        o.erase(std::find(o.begin(), o.end(), record));
        o.insert(o.begin() + m.After(1, m.KeyOf(record, 1)), record);
    };
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    // Growing splits chunks; shrinking merges and empties them; growing
    // again takes the emptied ones back.
    struct Stage {
        uint32_t operations, inserts, deletes;  // out of 10
    } stages[] = {{3000, 7, 1}, {2500, 0, 9}, {2000, 7, 2}};
    for (int round = 0; round < 2; ++round) {
        uint32_t i = 0;
        for (const Stage& stage : stages) {
            for (uint32_t done = 0; done < stage.operations; ++done, ++i) {
                uint32_t pick = rng() % 10;
                if (m.order[0].empty() || pick < stage.inserts) {
                    insert(i);
                } else {
                    change(i, pick < stage.inserts + stage.deletes);
                }
                if (HasFatalFailure()) return;
            }
        }
        ASSERT_EQ(FileClose(kItems), 0);
        ASSERT_EQ(IndexWords("items"), m.Words()) << "round " << round;
        ASSERT_EQ(FileOpen(kItems, 0), 0);
    }
}

// Orders of many leaves and groups: inserts in random order split leaves
// and groups, deletes merge and empty them; after a reopen the orders are
// shared with the index file's map, and changes copy the leaves they
// touch. Every key order stays sorted and whole, through each stage and
// each reopen.
TEST_F(StoreIndexTest, LargeOrdersSplitMergeAndShareTheIndexFile) {
    std::mt19937 rng(11);
    std::vector<uint32_t> numbers(200000);
    for (uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<std::pair<std::string, std::string>> live;  // code, name
    size_t next = 0;
    char code[16], name[16];
    auto insert = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, ++next) {
            std::snprintf(code, sizeof code, "%06u", numbers[next]);
            std::snprintf(name, sizeof name, "N%06u", numbers[numbers.size() - 1 - next]);
            ASSERT_EQ(Insert(kItems, Item(code, name)), 0) << next;
            live.emplace_back(code, name);
        }
    };
    auto remove = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            size_t at = rng() % live.size();
            ASSERT_EQ(RecordRead(kItems, 1, Value(live[at].first), 0), 0) << live[at].first;
            ASSERT_EQ(RecordDelete(kItems, 0), 0) << live[at].first;
            live[at] = live.back();
            live.pop_back();
        }
    };
    auto check = [&](const char* stage) {
        std::vector<std::pair<std::string, std::string>> byCode = live, byName = live;
        std::sort(byCode.begin(), byCode.end());
        std::sort(byName.begin(), byName.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<std::string> codes, names;
        for (const auto& r : byCode) codes.push_back(r.first);
        for (const auto& r : byName) names.push_back(r.first);
        EXPECT_EQ(Walk(kItems, 1), codes) << stage;
        EXPECT_EQ(Walk(kItems, 2), names) << stage;
    };
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    insert(100000);
    check("grown");
    remove(85000);
    check("shrunk");
    ASSERT_EQ(FileClose(kItems), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    check("reopened");
    insert(80000);
    remove(30000);
    check("changed after the reopen");
    ASSERT_EQ(FileClose(kItems), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    check("reopened again");
    remove(live.size());
    check("emptied");
    insert(20);
    check("grown again");
}

TEST_F(StoreIndexTest, DamagedIndexFailsTheOpenAndReorganizeRecoversIt) {
    std::string data = Item("A", "a") + Item("B", "b");
    struct Case {
        const char* what;
        std::string index;
    } cases[] = {
        {"counts beyond the file", IndexBytes({0, 9, 0, 1})},
        {"record beyond the data", IndexBytes({0, 2, 0, 7, 0, 1})},
        {"truncated order", IndexBytes({0, 2, 0, 1, 0})},
        {"more numbers than records", IndexBytes({1, 2, 1, 0, 1, 0, 1})},
    };
    for (const Case& c : cases) {
        Write("My Documents/items.FD", data);
        Write("My Documents/items.DIR", c.index);
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, 0), kErrDiskIO) << c.what;
        EXPECT_NE(Detail().find("items.DIR"), std::string::npos) << Detail();
        EXPECT_NE(Detail().find("reorganise"), std::string::npos) << Detail();
        EXPECT_EQ(DataFileSlot(kItems)->dataHandle, kNotFound);
        EXPECT_EQ(Read("My Documents/items.FD"), data);
        ASSERT_EQ(Reorganize(kItems, nullptr), 0) << c.what;
        ASSERT_EQ(FileOpen(kItems, 0), 0) << c.what;
        EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"})) << c.what;
        ASSERT_EQ(FileClose(kItems), 0);
    }
}

// A missing index beside records does not account for them: the open
// fails and reorganising finds them all.
TEST_F(StoreIndexTest, MissingIndexLosesNoRecords) {
    Write("My Documents/items.FD", Item("A", "a") + Item("B", "b"));
    ASSERT_EQ(FileOpen(kItems, 0), kErrDiskIO);
    EXPECT_EQ(Read("My Documents/items.FD"), Item("A", "a") + Item("B", "b"));
    ASSERT_EQ(Reorganize(kItems, nullptr), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
}

TEST_F(StoreIndexTest, PartialLastRecordIsIgnoredAndOverwritten) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    Write("My Documents/items.FD", Item("A", "a") + "torn");
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(StoreRecordCount(kItems), 1u);
    EXPECT_EQ(RecordReadNumber(kItems, 1, kPartCurrent), kErrDiskRead);
    ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(Read("My Documents/items.FD"), Item("A", "a") + Item("B", "b"));
}

// A child inserts records in batches of 500 and saves the index after each
// batch, telling the test through a pipe where it is: 'h' half-way through
// a batch, 's' as a save begins, 'e' when it has ended. The test kills it
// at such a point (in the second save, between saves, in the middle of the
// third batch), never after a mere delay, so that there is always work on
// disk. The index left behind is whole: the file opens, or fails with 130,
// and reorganising recovers every record that reached the data file.
TEST_F(StoreIndexTest, KilledIndexSaveLeavesAWholeIndex) {
    struct Point {
        char event;
        int count;  // killed as the child reports the event for this time
    } points[] = {{'s', 2}, {'e', 2}, {'h', 3}};
    for (const Point& point : points) {
        SCOPED_TRACE(std::string(1, point.event) + " " + std::to_string(point.count));
        std::filesystem::remove_all(Linux("My Documents"));
        Folder("My Documents");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            auto tell = [&](char event) {
                if (write(report[1], &event, 1) != 1) _exit(6);
            };
            char code[16];
            for (int i = 0;; ++i) {
                if (FileOpen(kItems, 0) > kReadEnd) _exit(3);
                for (int j = 0; j < 500; ++j) {
                    std::snprintf(code, sizeof code, "%06d", i * 500 + j);
                    Put(kItems, Item(code, code));
                    if (RecordInsert(kItems) != 0) _exit(4);
                    if (j == 250) tell('h');
                }
                tell('s');
                if (FileClose(kItems) != 0) _exit(5);
                tell('e');
            }
        }
        close(report[1]);
        int seen = 0;
        char event;
        while (seen < point.count && read(report[0], &event, 1) == 1) {
            if (event == point.event) ++seen;
        }
        kill(child, SIGKILL);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(seen, point.count) << "the child stopped reporting";
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
        // The open puts back what the log holds; every insert that returned
        // is there.
        uint16_t opened = FileOpen(kItems, 0);
        EXPECT_TRUE(opened <= kReadEnd || opened == kErrDiskIO) << opened;
        FileClose(kItems);
        size_t written = Read("My Documents/items.FD").size() / 20;
        EXPECT_GE(written, point.event == 'h' ? 251u : 500u);
        ASSERT_EQ(Reorganize(kItems, nullptr), 0);
        ASSERT_LE(FileOpen(kItems, 0), kReadEnd);
        StorePositionInfo info;
        ASSERT_EQ(StorePosition(kItems, kNoRecord, &info), 0);
        EXPECT_EQ(info.n, written);
        EXPECT_EQ(Walk(kItems, 1).size(), written);
        ASSERT_EQ(FileClose(kItems), 0);
    }
}

}  // namespace
