// The data-file control: open sets and their stack, opens with the same
// flags, read-only opens of missing files, lock files (also between
// processes), flushes and file states; saving with every save flag and the
// emptiness test, relations between files, the range loop update,
// conditional searches and selections.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "core/dynstrings.h"
#include "datafiles/store_fixture.h"
#include "platform/platform.h"

namespace {

using ControlOpenTest = RecordStoreTest;

TEST_F(ControlOpenTest, OpenSetsStackAndRestore) {
    ASSERT_EQ(OpenSetApply(Ref("1,2")), 0);
    EXPECT_EQ(DataFileSlot(1)->openFlags, kOpenReadOnly);
    EXPECT_EQ(DataFileSlot(2)->openFlags, kOpenCurrent);
    EXPECT_EQ(DataFileSlot(3)->dataHandle, kNotFound);
    EXPECT_EQ(VarSys(kSysCurFil), 2);
    ASSERT_EQ(OpenSetApply(Ref("lines;1, totals;2")), 0);
    EXPECT_EQ(DataFileSlot(1)->dataHandle, kNotFound);
    EXPECT_EQ(DataFileSlot(2)->openFlags, kOpenReadOnly);
    EXPECT_EQ(DataFileSlot(3)->openFlags, kOpenExclusive | kOpenCurrent);
    EXPECT_TRUE(PlatFileExists("totals.lock"));
    ASSERT_EQ(OpenSetApply(Ref("RESTORE")), 0);
    EXPECT_EQ(DataFileSlot(1)->openFlags, kOpenReadOnly);
    EXPECT_EQ(DataFileSlot(2)->openFlags, kOpenCurrent);
    EXPECT_EQ(DataFileSlot(3)->dataHandle, kNotFound);
    EXPECT_FALSE(PlatFileExists("totals.lock"));
    ASSERT_EQ(OpenSetApply(Ref("RESTORE")), 0);
    for (uint16_t f = 1; f <= 3; ++f) EXPECT_EQ(DataFileSlot(f)->dataHandle, kNotFound);
    EXPECT_EQ(OpenSetApply(Ref("RESTORE")), kErrInternal);
    EXPECT_EQ(OpenSetApply(Ref("items,nosuch")), kErrFileOpening);
    EXPECT_EQ(Detail(), "nosuch");
    EXPECT_EQ(DynCount(kListOpenSets), 0);
}

TEST_F(ControlOpenTest, RestoreToADepth) {
    EXPECT_EQ(OpenSetRestoreTo(0), 0);  // nothing pushed: no restore, no 141
    ASSERT_EQ(OpenSetApply(Ref("items")), 0);
    uint16_t depth = OpenSetDepth();
    ASSERT_EQ(OpenSetApply(Ref("lines")), 0);
    ASSERT_EQ(OpenSetApply(Ref("totals")), 0);
    EXPECT_EQ(OpenSetRestoreTo(depth), 0);
    EXPECT_EQ(OpenSetDepth(), depth);
    EXPECT_EQ(VarSys(kSysCurFil), kItems);
    EXPECT_EQ(DataFileSlot(kTotals)->dataHandle, kNotFound);
    EXPECT_EQ(OpenSetRestoreTo(depth), 0);
    EXPECT_NE(DataFileSlot(kItems)->dataHandle, kNotFound);
}

TEST_F(ControlOpenTest, OpenWithTheSameFlagsKeepsThePosition) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
    ASSERT_EQ(RecordMove(kItems, kMoveLast), 0);
    EXPECT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Current(kItems).substr(0, 1), "B");
    EXPECT_EQ(RecordMove(kItems, 0), 0);
    EXPECT_EQ(Current(kItems).substr(0, 1), "B");
    // Other flags reopen: the index is saved and the first record read.
    EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), 0);
    EXPECT_EQ(Current(kItems).substr(0, 1), "A");
    EXPECT_EQ(IndexWords("items")[1], 2u);
    EXPECT_EQ(Insert(kItems, Item("C", "c")), kErrDiskWrite);  // read-only
    EXPECT_EQ(Read("My Documents/items.FD").size(), 40u);
}

TEST_F(ControlOpenTest, ReadOnlyOpenOfAMissingFileCreatesItEmpty) {
    EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), kReadEnd);
    EXPECT_TRUE(Exists("My Documents/items.FD"));
    EXPECT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(DataFileSlot(kItems)->currentKey, 1);
    EXPECT_EQ(DataFileSlot(kItems)->lastStatus, kReadEnd);
}

TEST_F(ControlOpenTest, LockFileRefusesASecondExclusiveOpen) {
    ASSERT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    EXPECT_EQ(Read("items.lock"), " ");
    // Reopening its own file with other flags is allowed.
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive | kOpenCurrent), kReadEnd);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_FALSE(Exists("items.lock"));
    // Another holder of the lock file (a handle of its own, as another
    // program has).
    Write("items.lock", " ");
    PlatFile other = PlatFileOpenHandle("items.lock", kPlatOpenExisting);
    ASSERT_NE(other, kPlatNoFile);
    ASSERT_EQ(PlatFileLock(other, 1), 1);
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    Put(kItems, "edited");
    ErrorClear();
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
    EXPECT_NE(Detail().find("items.lock: another program has the file open"), std::string::npos)
        << Detail();
    EXPECT_EQ(DataFileSlot(kItems)->openFlags, 0);  // still open as before
    EXPECT_EQ(Current(kItems), std::string(20, ' '));
    EXPECT_TRUE(Exists("items.lock"));
    PlatFileClose(other);
    // Its holder gone, the lock file left behind is stale: taken over.
    ASSERT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    EXPECT_NE(
        Read("log.txt").find("items.lock: a lock left by a program that ended was taken over"),
        std::string::npos);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_FALSE(Exists("items.lock"));
    // In the temporary-files mode no lock is taken.
    VarSysSetBits(kSysUpStat, kUpStatTempFiles);
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    FileClose(kItems);
    VarSysClearBits(kSysUpStat, kUpStatTempFiles);
}

// Several processes open the same file exclusively at the same moment:
// exactly one gets it. The children wait at a barrier in shared memory and
// all try at once, and a winner keeps the file open until every child has
// tried, so a refusal can only come from the lock itself. Many children
// over many rounds keep the test's power on a busy or single processor.
TEST_F(ControlOpenTest, ExclusiveOpenFromManyProcessesAtOnce) {
    constexpr int kChildren = 8;
    constexpr int kRounds = 25;
    void* shared = mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* ready = new (shared) std::atomic<int>(0);
    auto* tried = new (static_cast<std::atomic<int>*>(shared) + 1) std::atomic<int>(0);
    for (int round = 0; round < kRounds; ++round) {
        ready->store(0);
        tried->store(0);
        pid_t children[kChildren];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ready->fetch_add(1);
                while (ready->load() < kChildren) sched_yield();
                uint16_t st = FileOpen(kItems, kOpenExclusive);
                tried->fetch_add(1);
                while (tried->load() < kChildren) sched_yield();
                _exit(st == kErrPermissionDenied ? 1 : st <= kReadEnd ? 0 : 8);
            }
        }
        int winners = 0, refused = 0;
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            winners += WEXITSTATUS(status) == 0;
            refused += WEXITSTATUS(status) == 1;
        }
        EXPECT_EQ(winners, 1) << "round " << round;
        EXPECT_EQ(refused, kChildren - 1) << "round " << round;
        std::filesystem::remove(Linux("items.lock"));
    }
    munmap(shared, 2 * sizeof(std::atomic<int>));
}

// A flush forces the record to disk in the transaction log and puts it in
// the data file; the index is written at close.
TEST_F(ControlOpenTest, FlushForcesTheLogAndKeepsTheFileOpen) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    EXPECT_EQ(Read("My Documents/items.FD"), "");
    uint32_t syncs = PlatIoPoints(kPlatPointSync);
    EXPECT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(PlatIoPoints(kPlatPointSync), syncs + 1);
    EXPECT_EQ(Read("My Documents/items.FD"), Item("A", "a"));
    EXPECT_TRUE(IndexWords("items").empty());
    EXPECT_NE(Read("My Documents/PLSAVES.LOG").find(Item("A", "a")), std::string::npos);
    EXPECT_EQ(FileFlush(kItems, kReadRepeated), kReadRepeated);
    ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{0, 2, 0, 1, 0, 1}));
    EXPECT_EQ(Read("My Documents/items.DIR.jnl"), "");
    EXPECT_EQ(Read("My Documents/PLSAVES.LOG").size(), 32u);  // emptied: its header
}

TEST_F(ControlOpenTest, FileStateComesBackWithItsBuffer) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(RecordRead(kItems, 2, Value("a"), 0), 0);
    uint16_t kept = AreaMark();
    FileStateSave state;  // its copy of the buffer stays on the area until released
    ASSERT_EQ(FileStateGet(kItems, &state), 0);
    Put(kItems, "changed");
    FileKeySet(kItems, 1);
    RecordMove(kItems, kMoveBlank);
    ASSERT_EQ(FileStatePut(&state), 0);
    EXPECT_EQ(FileKeyCurrent(kItems), 2);
    EXPECT_EQ(DataFileSlot(kItems)->lastStatus, 0);
    EXPECT_EQ(Current(kItems), Item("A", "a"));
    EXPECT_EQ(Stored(kItems), Item("A", "a"));
    AreaRelease(kept);
}

TEST_P(StoreCasesTest, SaveFlagsInsertDeleteAndTheEmptinessTest) {
    App("PLRELUP.DAT", {"0100 N#=N#+_SGN"});
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    Put(kItems, Item("A", "a"));
    EXPECT_EQ(FileSave(kSaveInsert | kSaveTestEmpty, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), 1);
    // Key 1 already there: 5, nothing written.
    Put(kItems, Item("A", "again"));
    EXPECT_EQ(FileSave(kSaveInsert | kSaveTestEmpty, kItems, StrEmpty(), StrEmpty()), kReadBadKey);
    EXPECT_EQ(Walk(kItems, 1).size(), 1u);
    EXPECT_EQ(Int("N#"), 1);
    // Blank key 1: not written, but the previous values are still removed.
    ASSERT_EQ(RecordRead(kItems, 1, Value("A"), 0), 0);
    Put(kItems, Item("", "a"));
    EXPECT_EQ(FileSave(kSaveUpdate | kSaveTestEmpty, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), 0);
    ASSERT_EQ(RecordRead(kItems, 1, Value("A"), 0), 0);
    EXPECT_EQ(Current(kItems), Item("A", "a"));
    // An emptiness expression that does not see the edited field: empty.
    EXPECT_EQ(FileIsEmpty(kItems, Ref("QTY{1}")), 1);
    EXPECT_EQ(FileIsEmpty(kItems, Ref("NAME{1}")), 0);
    EXPECT_EQ(Current(kItems), Item("A", "a"));
    EXPECT_EQ(FileSave(kSaveDelete, kItems, StrEmpty(), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), -1);
    EXPECT_EQ(Walk(kItems, 1).size(), 0u);
}

TEST_P(StoreCasesTest, RelationsReadInsertAndDeleteTheTarget) {
    App("PLREL.DAT", {"62:3R1K1=ITEM{2}:3R2K1='X'"});
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(DataFilesPrepare(), 0);
    ASSERT_EQ(FileOpen(kLines, 0), kReadEnd);
    ASSERT_EQ(FileOpen(kTotals, 0), kReadEnd);
    Put(kLines, "D1    0001T1");
    // Not found: inserted with the key value, after the update ran.
    EXPECT_EQ(RelationAccess(kLines, kTotals, 1, kReadPrepare | kRelInsert, Ref("SUM{3}='5'")),
              kReadEnd);
    EXPECT_EQ(VarSys(kSysRelRes), 4);
    ASSERT_EQ(RecordRead(kTotals, 1, Value("T1"), 0), 0);
    EXPECT_EQ(Current(kTotals), "T1    5       ");
    // Found: the update runs and the record is rewritten.
    EXPECT_EQ(RelationAccess(kLines, kTotals, 1, kReadPrepare, Ref("SUM{3}='7'")), 0);
    ASSERT_EQ(RecordRead(kTotals, 1, Value("T1"), 0), 0);
    EXPECT_EQ(Current(kTotals), "T1    7       ");
    // 0x04 with 0x08 deletes the found record.
    EXPECT_EQ(RelationAccess(kLines, kTotals, 1, kRelInsert | kRelOnly, StrEmpty()), 0);
    EXPECT_EQ(VarSys(kSysRelRes), 12);
    EXPECT_EQ(Walk(kTotals, 1).size(), 0u);
    EXPECT_EQ(RelationAccess(kLines, kTotals, 7, 0, StrEmpty()), kErrBadInputData);
}

TEST_P(StoreCasesTest, RangeUpdateSearchAndSelection) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    for (const char* r : {"A1    x", "A2    y", "B1    x", "A3    x"})
        ASSERT_LE(Insert(kItems, r), 6);
    ASSERT_EQ(RecordRead(kItems, 1, Value("B1"), 0), 0);
    ASSERT_EQ(FileRangeUpdate(kItems, 1, Value("A"), 0, Ref("QTY{1}='9'")), 0);
    EXPECT_EQ(Current(kItems).substr(0, 2), "B1");  // the state came back
    FileKeySet(kItems, 1);
    std::vector<std::string> qty;
    for (uint16_t st = RecordMove(kItems, kMoveFirst); st == 0;
         st = RecordMove(kItems, kMoveNext)) {
        qty.push_back(Current(kItems).substr(0, 2) + Current(kItems).substr(16, 1));
    }
    EXPECT_EQ(qty, (std::vector<std::string>{"A19", "A29", "A39", "B1 "}));
    // Conditional search from the first record within prefix A.
    ASSERT_EQ(RecordRead(kItems, 1, Value("A"), 0), 0);
    EXPECT_EQ(FileSearch(kItems, 0, Ref("NAME{1}=='y         '"), Value("A"), nullptr, nullptr), 0);
    EXPECT_EQ(Current(kItems).substr(0, 2), "A2");
    EXPECT_EQ(FileSearch(kItems, kSearchMoveFirst, Ref("NAME{1}=='y         '"), Value("A"),
                         nullptr, nullptr),
              kReadEnd);
    EXPECT_EQ(S(FileSearchCondition()), "NAME{1}=='y         '");
    // Selections: prefix A with condition, then everything after prefix A.
    EXPECT_EQ(SelectionBuild(kItems, 1, Value("A"), 1, Ref("NAME{1}=='x         '"), 0), 0);
    EXPECT_EQ(SelectionCount(), 2u);
    ASSERT_EQ(SelectionRead(kItems, 1, 1), 0);
    EXPECT_EQ(Stored(kItems).substr(0, 2), "A3");
    EXPECT_EQ(SelectionRead(kItems, 2, 0), kErrDataOutBound);
    EXPECT_EQ(SelectionBuild(kItems, 1, Value("A"), 2, StrEmpty(), 0), 0);
    EXPECT_EQ(SelectionCount(), 1u);
    Put(kItems, "kept");
    EXPECT_EQ(SelectionBuild(kItems, 1, Value("C"), 1, StrEmpty(), 0), kReadEnd);
    EXPECT_EQ(Current(kItems).substr(0, 4), "kept");
    EXPECT_EQ(SelectionBuild(kItems, 2, Value(""), 1, StrEmpty(), 3), 0);
    EXPECT_EQ(SelectionCount(), 3u);
    SelectionDrop();
    EXPECT_EQ(SelectionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCasesTest, ::testing::Values(Store::kFiles, Store::kDatabase),
                         StoreName);

}  // namespace
