// Failures and other programs: a write, sync or rename that fails at each
// point of the store is reported with the file and the cause, leaves the
// operation undone or done whole, and loses nothing flushed before it; a second read/write open of
// a file another program holds is refused; a read-only open beside a writer sees what was there
// when it opened and changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datafiles/store_fixture.h"
#include "platform/platform.h"

namespace {

using StoreFaultsTest = RecordStoreTest;

TEST_F(StoreFaultsTest, FailedStepIsReportedAndLosesNothingFlushed) {
    struct Case {
        const char* what;
        int kind;
        uint32_t nth;
        char step;  // 'I' insert C, 'F' insert C and flush, 'C' insert C and close,
                    // 'O' exclusive reopen
        uint16_t error;
        const char* detail;
        std::vector<std::string> after;  // records at the next open
    } cases[] = {
        // An insert writes its frame and its commit frame to the log, in
        // one write.
        {"log write", kPlatFaultWrite, 1, 'I', kErrDiskWrite,
         "PLSAVES.LOG: no space left on the device", Codes({"A", "B"})},
        // A flush forces the log: when that fails, what it was to force is
        // taken back. Then it writes the record into the data file; when
        // that fails the record stays in the log, and the close, which
        // tries again, reports it.
        {"log sync", kPlatFaultSync, 1, 'F', kErrFileIO, "PLSAVES.LOG: no space left on the device",
         Codes({"A", "B"})},
        {"record write", kPlatFaultWrite, 2, 'C', kErrDiskWrite,
         "items.FD: no space left on the device", Codes({"A", "B", "C"})},
        // A close flushes, then forces the data file and writes the index.
        {"data sync", kPlatFaultSync, 2, 'C', kErrFileIO, "items.FD: no space left on the device",
         Codes({"A", "B", "C"})},
        {"index write", kPlatFaultWrite, 3, 'C', kErrDiskIO,
         "items.DIR: no space left on the device", Codes({"A", "B", "C"})},
        {"index rename", kPlatFaultRename, 1, 'C', kErrDiskIO,
         "items.DIR: no space left on the device", Codes({"A", "B", "C"})},
        {"lock file write", kPlatFaultWrite, 1, 'O', kErrDiskWrite,
         "items.lock: no space left on the device", Codes({"A", "B"})},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Linux("My Documents"));
        Folder("My Documents");
        ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
        ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
        ASSERT_EQ(Insert(kItems, Item("B", "b")), 0);
        ASSERT_EQ(FileClose(kItems), 0);
        ASSERT_EQ(FileOpen(kItems, 0), 0);
        ErrorClear();
        PlatFaultInject(c.kind, c.nth, kPlatErrDiskFull);
        uint16_t got = 0;
        switch (c.step) {
            case 'I':
                got = Insert(kItems, Item("C", "c"));
                break;
            case 'F':
                ASSERT_EQ(Insert(kItems, Item("C", "c")), 0);
                got = FileFlush(kItems, 0);
                break;
            case 'C':
                ASSERT_EQ(Insert(kItems, Item("C", "c")), 0);
                got = FileClose(kItems);
                break;
            default:
                // The lock file is made before the file is closed.
                got = FileOpen(kItems, kOpenExclusive);
                break;
        }
        PlatFaultInject(c.kind, 0, 0);
        EXPECT_EQ(got, c.error) << c.what;
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << c.what << ": " << Detail();
        EXPECT_EQ(FileClose(kItems), 0) << c.what << ": " << Detail();
        ASSERT_EQ(FileOpen(kItems, 0), 0) << c.what << ": " << Detail();
        EXPECT_EQ(Walk(kItems, 1), c.after) << c.what;
        EXPECT_EQ(Walk(kItems, 2), c.after) << c.what;
        ASSERT_EQ(FileClose(kItems), 0);
    }
}

// The error of an index that cannot be written at close reaches the open
// set's "RESTORE", which closes the file.
TEST_F(StoreFaultsTest, RestoreReportsTheIndexSaveError) {
    ASSERT_EQ(OpenSetApply(Ref("ITEMS")), 0);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    PlatFaultInject(kPlatFaultRename, 1, kPlatErrDiskFull);
    EXPECT_EQ(OpenSetApply(Ref("RESTORE")), kErrDiskIO);
    PlatFaultInject(kPlatFaultRename, 0, 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A"}));
}

// Another program's handles of the files, with the operating system's
// locks it holds while it has them open.
class OtherProgram {
   public:
    explicit OtherProgram(const char* path) : h_(PlatFileOpenHandle(path, kPlatOpenExisting)) {
        locked_ = h_ != kPlatNoFile && PlatFileLock(h_, 1) == 1;
    }
    ~OtherProgram() {
        if (h_ != kPlatNoFile) PlatFileClose(h_);
    }
    bool locked() const { return locked_; }

   private:
    PlatFile h_;
    bool locked_ = false;
};

TEST_F(StoreFaultsTest, SecondReadWriteOpenIsRefused) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    for (uint8_t flags : {uint8_t{0}, kOpenExclusive}) {
        OtherProgram writer("\\My Documents\\items.FD");
        ASSERT_TRUE(writer.locked());
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, flags), kErrPermissionDenied) << int(flags);
        EXPECT_NE(Detail().find("items.FD: in use by another program"), std::string::npos)
            << Detail();
        EXPECT_FALSE(Exists("items.lock"));
        // Reading beside it is allowed.
        EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), 0);
        ASSERT_EQ(FileClose(kItems), 0);
    }
    EXPECT_EQ(FileOpen(kItems, 0), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    // A real second program: a child holds the file open read/write until
    // it is killed; then the file is free again, with its lock file.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = FileOpen(kItems, kOpenExclusive) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(FileOpen(kItems, 0), kErrPermissionDenied);
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
    EXPECT_NE(Detail().find("items.lock: another program has the file open"), std::string::npos)
        << Detail();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(Exists("items.lock"));
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A"}));
}

// A reader beside a writer (a second program) sees the records committed
// before it opened, never those committed after nor those of a save still
// running, and leaves the files as they are; a flush of the reader takes
// the file again.
TEST_F(StoreFaultsTest, ReaderBesideAWriterSeesWhatWasCommittedWhenItOpened) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto tell = [&](char c) {
            if (write(toParent[1], &c, 1) != 1) _exit(1);
        };
        auto wait = [&]() {
            char c;
            if (read(toChild[0], &c, 1) != 1) _exit(1);
        };
        if (FileOpen(kItems, 0) != 0) _exit(2);
        Put(kItems, Item("B", "b"));
        if (RecordInsert(kItems) != 0 || FileFlush(kItems, 0) != 0) _exit(3);
        tell('f');
        wait();
        Put(kItems, Item("C", "c"));
        if (RecordInsert(kItems) != 0 || RecordRead(kItems, 1, Value("A"), 0) != 0) _exit(4);
        std::memcpy(RecordImage(kItems, kHalfCurrent), "Z", 1);
        if (RecordUpdate(kItems) != 0 || FileFlush(kItems, 0) != 0) _exit(5);
        tell('f');
        wait();
        if (StoreBegin(kTxSave) != 0) _exit(6);
        Put(kItems, Item("D", "d"));
        if (RecordInsert(kItems) != 0) _exit(6);
        tell('m');
        wait();
        if (StoreEnd(kTxSave, 0) != 0) _exit(7);
        tell('f');
        for (;;) pause();
    }
    auto heard = [&]() {
        char c = 0;
        EXPECT_EQ(read(toParent[0], &c, 1), 1);
        return c;
    };
    auto go = [&]() { ASSERT_EQ(write(toChild[1], "g", 1), 1); };
    auto files = [&]() {
        return Read("My Documents/items.FD") + "|" + Read("My Documents/items.DIR") + "|" +
               Read("My Documents/items.DIR.jnl") + "|" + Read("My Documents/PLSAVES.LOG");
    };
    ASSERT_EQ(heard(), 'f');
    std::string before = files();
    ASSERT_EQ(FileOpen(kItems, kOpenReadOnly), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    go();
    ASSERT_EQ(heard(), 'f');
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"B", "C", "Z"}));
    go();
    ASSERT_EQ(heard(), 'm');
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"B", "C", "Z"})) << "a save still running";
    go();
    ASSERT_EQ(heard(), 'f');
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"B", "C", "D", "Z"}));
    std::string now = files();
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(files(), now) << "the reader changed the files";
    EXPECT_NE(before, now);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// A reader that opens two files while a writer commits transactions that
// add a line to one and count it in the other finds the count and the
// lines agreeing every time: it never sees half a transaction.
TEST_F(StoreFaultsTest, AReaderNeverSeesHalfATransaction) {
    ASSERT_EQ(FileOpen(kTotals, 0), kReadEnd);
    Put(kTotals, "T     0");
    ASSERT_EQ(RecordInsert(kTotals), 0);
    ASSERT_EQ(FileCloseAll(), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (FileOpen(kLines, 0) > kReadEnd || FileOpen(kTotals, 0) > kReadEnd) _exit(2);
        for (int i = 1;; ++i) {
            if (StoreBegin(kTxSave) != 0) _exit(3);
            char line[32], sum[32];
            std::snprintf(line, sizeof line, "D%05d%04d", i, 1);
            Put(kLines, line);
            if (RecordInsert(kLines) != 0) _exit(3);
            std::snprintf(sum, sizeof sum, "T     %-8d", i);
            Put(kTotals, sum);
            if (RecordWriteNumber(kTotals, 0) != 0) _exit(4);
            // Saved as a window saves: committed, then flushed.
            if (StoreEnd(kTxSave, 0) != 0 || FileFlush(kLines, 0) != 0) _exit(5);
        }
    }
    struct Killer {
        pid_t pid;
        ~Killer() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } killer{child};
    int agreed = 0;
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(OpenSetApply(Ref("LINES;1,TOTALS;1")), 0) << Detail();
        uint32_t lines = StoreRecordCount(kLines);
        ASSERT_EQ(RecordReadNumber(kTotals, 0, kPartCurrent), 0);
        std::string sum = Current(kTotals).substr(6, 8);
        ASSERT_EQ(std::to_string(lines), sum.substr(0, sum.find(' '))) << "round " << round;
        ++agreed;
        ASSERT_EQ(OpenSetApply(Ref("RESTORE")), 0);
    }
    EXPECT_EQ(agreed, 200);
}

// A key byte changed behind the index of a cleanly closed file: a read by
// key or a save that meets the records out of order is refused (130, the
// file named) instead of missing the record or adding a second one with
// its key; reorganising keeps key 1 unique, setting the second aside.
TEST_F(StoreFaultsTest, KeysOutOfOrderAreRefusedAndReorganisingKeepsKeyOneUnique) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    for (const char* code : {"A", "B", "C", "D", "E"}) {
        ASSERT_EQ(Insert(kItems, Item(code, std::string("n") + code)), 0);
    }
    ASSERT_EQ(FileClose(kItems), 0);
    // C becomes A on the disk: A B A D E.
    std::string data = Read("My Documents/items.FD");
    data[40] = 'A';
    Write("My Documents/items.FD", data);
    ASSERT_EQ(FileOpen(kItems, 0), 0) << "a clean close's index is taken as it is";
    ErrorClear();
    EXPECT_EQ(RecordRead(kItems, 1, Value("B"), 0), kErrDiskIO);
    EXPECT_NE(Detail().find("items.DIR"), std::string::npos) << Detail();
    Put(kItems, Item("B", "again"));
    EXPECT_EQ(FileSave(kSaveInsert | kSaveTestEmpty, kItems, StrEmpty(), StrEmpty()), kErrDiskIO);
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(Read("My Documents/items.FD"), data);
    ASSERT_EQ(Reorganize(kItems, nullptr), 0) << Detail();
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B", "D", "E"}));
    EXPECT_EQ(Read("My Documents/items.DUP"), Item("A", "nC"));
    EXPECT_NE(Read("log.txt").find("1 records whose key 1 another record holds were set aside"),
              std::string::npos);
}

// While a reorganisation runs in another program, a read/write open is
// refused instead of completing it, and a read-only open is told the file
// is being reorganised; afterwards every record is there once.
TEST_F(StoreFaultsTest, ARunningReorganisationIsLeftToFinish) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    for (const char* code : {"A", "B", "C"}) ASSERT_EQ(Insert(kItems, Item(code, code)), 0);
    ASSERT_EQ(FileClose(kItems), 0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    static int gTell, gWait;
    gTell = toParent[1];
    gWait = toChild[0];
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        ErrorCode st = Reorganize(kItems, [](uint32_t, StrRef) {
            static bool told = false;
            if (told) return;
            told = true;
            char c = 'r';
            if (write(gTell, &c, 1) != 1 || read(gWait, &c, 1) != 1) _exit(1);
        });
        _exit(st == 0 ? 0 : 2);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ErrorClear();
    EXPECT_EQ(FileOpen(kItems, 0), kErrPermissionDenied);
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
    ErrorClear();
    EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), kErrPermissionDenied);
    EXPECT_NE(Detail().find("items.FD: being reorganised by another program"), std::string::npos)
        << Detail();
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    ASSERT_EQ(FileOpen(kItems, 0), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B", "C"}));
}

// A program that ended without closing its files: the next open puts its
// committed saves into the data files and the index, and says so in the
// log, in lines of text only.
TEST_F(StoreFaultsTest, WhatAProgramLeftIsPutBackAndNoted) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (FileOpen(kItems, 0) != kReadEnd) _exit(2);
        Put(kItems, Item("A", "a"));
        if (RecordInsert(kItems) != 0 || FileFlush(kItems, 0) != 0) _exit(3);
        Put(kItems, Item("B", "b"));
        if (RecordInsert(kItems) != 0) _exit(4);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(FileOpen(kItems, 0), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("PLSAVES.LOG: 2 saves of a program that ended were completed (2 records "
                       "in 1 files)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("items.DIR: the index was brought up to date from 2 changes left by a "
                       "program that did not close the file"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\0'), std::string::npos);
}

// Damage the open must refuse, beside a data file of two live records and
// one deleted: each case is 130 naming the index, and reorganising brings
// the live records back.
TEST_F(StoreFaultsTest, IndexThatDoesNotAccountForEveryRecordIsRefused) {
    std::string data = Item("A", "b") + Item("B", "a") + "\x1b" + Item("C", "c").substr(1);
    auto words = [](std::initializer_list<uint32_t> w) {
        std::string s;
        for (uint32_t v : w) {
            for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        return s;
    };
    // The sound index: record 2 free; key 1 A, B; key 2 (names) B, A.
    std::string sound = words({1, 2, 2, 0, 1, 1, 0});
    struct Case {
        const char* what;
        std::string index;
        std::string data;
    } cases[] = {
        {"an empty index", "", data},
        {"an index of zeros", std::string(28, '\0'), data},
        {"a record twice in a key order", words({1, 2, 2, 0, 0, 1, 0}), data},
        {"a key order out of order", words({1, 2, 2, 1, 0, 1, 0}), data},
        {"the free list naming a live record", words({1, 2, 1, 0, 1, 1, 0}), data},
        {"a record missing", words({0, 2, 0, 1, 1, 0}), data},
        {"a record length that changed", sound,
         Item("A", "b") + "12345" + Item("B", "a") + "12345" + Item("C", "c") + "12345"},
    };
    Write("My Documents/items.FD", data);
    Write("My Documents/items.DIR", sound);
    ASSERT_EQ(FileOpen(kItems, 0), 0) << Detail();
    ASSERT_EQ(FileClose(kItems), 0);
    for (const Case& c : cases) {
        // Indexes as a crash of an earlier build or damage on the disk left
        // them: no journal beside them says a close of this store wrote them.
        std::filesystem::remove(Linux("My Documents/items.DIR.jnl"));
        Write("My Documents/items.FD", c.data);
        Write("My Documents/items.DIR", c.index);
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, 0), kErrDiskIO) << c.what;
        EXPECT_NE(Detail().find("items.DIR: the index does not fit the data file; reorganise"),
                  std::string::npos)
            << c.what << ": " << Detail();
        EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), kErrDiskIO) << c.what;
        EXPECT_EQ(Read("My Documents/items.FD"), c.data) << c.what;
        EXPECT_EQ(Read("My Documents/items.DIR"), c.index) << c.what;
    }
    Write("My Documents/items.FD", data);
    ASSERT_EQ(Reorganize(kItems, nullptr), 0);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    EXPECT_EQ(Walk(kItems, 2), Codes({"B", "A"}));
}

// A record may not begin with the deleted mark: it would read as deleted
// after a crash and vanish at reorganisation.
TEST_F(StoreFaultsTest, RecordBeginningWithTheDeletedMarkIsRefused) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    EXPECT_EQ(Insert(kItems,
                     "\x1b"
                     "ABC"),
              kErrBadInputData);
    ASSERT_EQ(Insert(kItems, Item("A", "a")), 0);
    RecordImage(kItems, kHalfCurrent)[0] = kDeletedMark;
    EXPECT_EQ(RecordUpdate(kItems), kErrBadInputData);
    ASSERT_EQ(FileFlush(kItems, 0), 0);
    EXPECT_EQ(Read("My Documents/items.FD"), Item("A", "a"));
}

// A reorganisation stopped after it had copied some records: the next
// read/write open completes it from the old file, every record once; a
// read-only open is refused meanwhile.
TEST_F(StoreFaultsTest, StoppedReorganisationIsCompletedByTheNextOpen) {
    std::string old = Item("A", "a") + "\x1b" + Item("X", "x").substr(1) + Item("B", "b");
    Write("My Documents/items.TMP", old);
    Write("My Documents/items.FD", Item("A", "a"));
    EXPECT_EQ(FileOpen(kItems, kOpenReadOnly), kErrDiskIO);
    ASSERT_EQ(FileOpen(kItems, 0), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A", "B"}));
    EXPECT_FALSE(Exists("My Documents/items.TMP"));
    ASSERT_EQ(FileClose(kItems), 0);
    // Beside a data file that is not the start of the copy nothing is
    // touched.
    Write("My Documents/items.TMP", old);
    Write("My Documents/items.FD", Item("C", "c"));
    EXPECT_EQ(FileOpen(kItems, 0), kErrFileExist);
    EXPECT_EQ(Read("My Documents/items.TMP"), old);
    EXPECT_EQ(Read("My Documents/items.FD"), Item("C", "c"));
}

}  // namespace
