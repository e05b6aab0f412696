// Opening and closing data files: open sets and their stack, opens with the
// same flags, read-only opens of missing files, lock files (also between two
// processes), flushes and file states.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dynstrings.h"
#include "datafiles/store_fixture.h"
#include "platform/platform.h"

namespace {

using ControlOpenTest = StoreTest;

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

// Two processes open the same file exclusively at the same moment: exactly
// one gets it.
TEST_F(ControlOpenTest, ExclusiveOpenFromTwoProcessesAtOnce) {
    for (int round = 0; round < 5; ++round) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                char c;
                close(go[1]);
                if (read(go[0], &c, 1) != 0) _exit(9);
                uint16_t st = FileOpen(kItems, kOpenExclusive);
                usleep(100000);
                _exit(st == kErrPermissionDenied ? 1 : st <= kReadEnd ? 0 : 8);
            }
        }
        close(go[0]);
        close(go[1]);  // both start
        int results[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            waitpid(children[i], &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            results[i] = WEXITSTATUS(status);
        }
        EXPECT_EQ(results[0] + results[1], 1) << results[0] << " " << results[1];
        std::filesystem::remove(Linux("items.lock"));
    }
}

// A flush forces the record and its journal entry to disk; the index is
// written at close.
TEST_F(ControlOpenTest, FlushForcesTheJournalAndKeepsTheFileOpen) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    EXPECT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_TRUE(IndexWords("items").empty());
    EXPECT_EQ(Read("My Documents/items.DIR.jnl"), std::string("\0\0\0\0", 4));
    EXPECT_EQ(FileFlush(kItems, kReadRepeated), kReadRepeated);
    ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(IndexWords("items"), (std::vector<uint32_t>{0, 2, 0, 1, 0, 1}));
    EXPECT_EQ(Read("My Documents/items.DIR.jnl"), "");
}

TEST_F(ControlOpenTest, FileStateComesBackWithItsBuffer) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(RecordRead(kItems, 2, Value("a"), 0), 0);
    FileStateSave state;
    ASSERT_EQ(FileStateGet(kItems, &state), 0);
    Put(kItems, "changed");
    FileKeySet(kItems, 1);
    RecordMove(kItems, kMoveBlank);
    ASSERT_EQ(FileStatePut(&state), 0);
    EXPECT_EQ(FileKeyCurrent(kItems), 2);
    EXPECT_EQ(DataFileSlot(kItems)->lastStatus, 0);
    EXPECT_EQ(Current(kItems), Item("A", "a"));
    EXPECT_EQ(Stored(kItems), Item("A", "a"));
}

}  // namespace
