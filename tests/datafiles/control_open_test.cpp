// Opening and closing data files: open sets and their stack, opens with the
// same flags, read-only opens of missing files, lock files (also between
// processes), flushes and file states.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "core/dynstrings.h"
#include "datafiles/store_fixture.h"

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
    EXPECT_TRUE(FileLockCreate(kItems));
    EXPECT_EQ(Read("items.lock"), " ");
    EXPECT_FALSE(FileLockCreate(kItems)) << "made once only";
    std::filesystem::remove(Linux("items.lock"));
    ASSERT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    EXPECT_EQ(Read("items.lock"), " ");
    // Reopening its own file with other flags is allowed.
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive | kOpenCurrent), kReadEnd);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_FALSE(Exists("items.lock"));
    Write("items.lock", " ");  // another program holds it
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    Put(kItems, "edited");
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
    EXPECT_EQ(DataFileSlot(kItems)->openFlags, 0);  // still open as before
    EXPECT_EQ(Current(kItems), std::string(20, ' '));
    EXPECT_TRUE(Exists("items.lock"));
    // In the temporary-files mode no lock is taken.
    VarSysSetBits(kSysUpStat, kUpStatTempFiles);
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    FileClose(kItems);
    VarSysClearBits(kSysUpStat, kUpStatTempFiles);
}

// Several processes open the same file exclusively at the same moment:
// exactly one gets it. The children wait at a barrier in shared memory and
// all try at once, and a winner never removes its lock (it ends without
// closing), so a refusal can only come from the lock itself. Many children
// over many rounds keep the test's power on a busy or single processor.
TEST_F(ControlOpenTest, ExclusiveOpenFromManyProcessesAtOnce) {
    constexpr int kChildren = 8;
    constexpr int kRounds = 25;
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* ready = new (shared) std::atomic<int>(0);
    for (int round = 0; round < kRounds; ++round) {
        ready->store(0);
        pid_t children[kChildren];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ready->fetch_add(1);
                while (ready->load() < kChildren) sched_yield();
                uint16_t st = FileOpen(kItems, kOpenExclusive);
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
    munmap(shared, sizeof(std::atomic<int>));
}

TEST_F(ControlOpenTest, FlushWritesTheIndexAndKeepsTheFileOpen) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    EXPECT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{0, 1, 0, 0}));
    EXPECT_EQ(FileFlush(kItems, kReadRepeated), kReadRepeated);
    ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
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

}  // namespace
