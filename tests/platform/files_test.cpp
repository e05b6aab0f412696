// Searches, attributes and times, and the folder and file operations with
// the device's answers for each failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "temp_root.h"

namespace {

// Device paths go into the search and file calls, and the results are checked from the Linux side
// through the temporary folder. Names and Find wrap the open, read and close of a search handle,
// while SetTimes gives a file known times and Listing shows what is really on disk. A call reports
// failure by 0 or kPlatInvalidFind and leaves the reason in PlatGetLastError, which is read before
// another platform call can change it.
class FilesTest : public TempRoot {
   protected:
    // Every name a search finds, or "FAIL:<last error>".
    std::set<std::string> Names(const char* pattern) {
        PlatFindData d;
        PlatFindHandle h = PlatFindFirstFile(pattern, &d);
        if (h == kPlatInvalidFind) return {"FAIL:" + std::to_string(PlatGetLastError())};
        std::set<std::string> names;
        // PlatFindFirstFile has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do {
            names.insert(d.name);
        } while (PlatFindNextFile(h, &d));
        // A 0 from PlatFindNextFile may mean the end or an error, and the last error tells them
        // apart. It is read before PlatFindClose can disturb it.
        EXPECT_EQ(PlatGetLastError(), kPlatErrNoMoreFiles);
        EXPECT_EQ(PlatFindClose(h), 1);
        return names;
    }
    PlatFindData Find(const char* name) {
        PlatFindData d{};
        PlatFindHandle h = PlatFindFirstFile(name, &d);
        // EXPECT, not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_NE(h, kPlatInvalidFind) << name << " error " << PlatGetLastError();
        PlatFindClose(h);
        return d;
    }
    // Sets a file's access and write times (UTC seconds and milliseconds).
    void SetTimes(const std::string& rel, time_t secs, long ms) {
        // The order is access time, then write time. Milliseconds become nanoseconds: 789 gives
        // 789000000.
        struct timespec t[2] = {{secs, ms * 1000000}, {secs, ms * 1000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, Linux(rel).c_str(), t, 0), 0);
    }
    std::vector<std::string> Listing(const std::string& rel) {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::directory_iterator(Linux(rel)))
            v.push_back(e.path().filename().string());
        // The directory iterator promises no order. Sorting is by byte, so capitals come before
        // small letters.
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(FilesTest, SearchesMatchPatternsInTheLastComponent) {
    Write("Docs/a.txt", "");
    Write("Docs/B.TXT", "");
    Write("Docs/c.dat", "");
    Write("Docs/noext", "");
    Folder("Docs/Sub");
    Folder("Empty");
    using Set = std::set<std::string>;
    // Error 2 means the folder exists but nothing in it matches, error 3 that the folder itself is
    // missing. A pattern ending in a separator has an empty last component and finds nothing.
    struct Case {
        const char* pattern;
        Set expected;
    } cases[] = {
        {"\\docs\\*.txt", {"a.txt", "B.TXT"}},
        {"\\Docs\\*.*", {"a.txt", "B.TXT", "c.dat", "noext", "Sub"}},
        {"/Docs/?.DAT", {"c.dat"}},
        {"\\Docs\\noext.*", {"noext"}},
        {"\\Docs\\b.txt", {"B.TXT"}},  // a plain name gives the entry's real name
        {"\\DOCS\\SUB", {"Sub"}},
        {"\\Docs\\*.fd", {"FAIL:2"}},
        {"\\Empty\\*", {"FAIL:2"}},
        {"\\Docs\\none.txt", {"FAIL:2"}},
        {"\\Missing\\*", {"FAIL:3"}},
        {"\\Docs\\", {"FAIL:2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(c.pattern), c.expected) << c.pattern;
}

TEST_F(FilesTest, SearchesGiveNamesInTheCodePageAndSkipOthers) {
    Write("caf\xC3\xA9.txt", "");               // "café.txt"
    Write("\xE6\x97\xA5\xE6\x9C\xAC.txt", "");  // no Windows-1252 form
    // Both files match on disk. The second is left out of the results instead of being reported
    // under an altered name that would not lead back to it.
    EXPECT_EQ(Names("*.txt"), std::set<std::string>{"caf\xE9.txt"});
}

TEST_F(FilesTest, AttributesAndSizes) {
    Write("plain.txt", "12345");
    Write(".hidden", "");
    Write("locked.txt", "");
    Folder("Folder");
    chmod(Linux("locked.txt").c_str(), 0444);
    // A leading dot gives the hidden attribute and a mode without write bits the read-only one. A
    // folder reports size 0, whatever size Linux gives it.
    struct Case {
        const char* name;
        uint32_t attributes;
        uint64_t size;
    } cases[] = {
        {"plain.txt", kAttrArchive, 5},
        {".hidden", kAttrArchive | kAttrHidden, 0},
        {"locked.txt", kAttrArchive | kAttrReadOnly, 0},
        {"folder", kAttrDirectory, 0},
    };
    for (const Case& c : cases) {
        PlatFindData d = Find(c.name);
        EXPECT_EQ(d.attributes, c.attributes) << c.name;
        EXPECT_EQ(d.size, c.size) << c.name;
    }
}

TEST_F(FilesTest, WriteTimeIsUniversalTimeInDeviceTicks) {
    Write("stock.FD", "");
    SetTimes("stock.FD", 1457181296, 789);  // 2016-03-05 12:34:56.789 UTC, a Saturday
    PlatFindData d = Find("\\stock.fd");
    // Ticks are 100 nanoseconds counted from 1601, which is 11644473600 seconds before the Unix
    // epoch: (1457181296 + 11644473600) * 10000000 + 789 * 10000.
    EXPECT_EQ(d.lastWriteTime.ticks, 131016548967890000ull);
    EXPECT_EQ(d.lastAccessTime.ticks, 131016548967890000ull);
    EXPECT_GT(d.creationTime.ticks, 131016548967890000ull) << "status change: now";
    PlatSystemTime t;
    ASSERT_EQ(PlatFileTimeToSystemTime(&d.lastWriteTime, &t), 1);
    EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 20160305);
    // 12:34:56 is 45296 seconds, so with the milliseconds the sum is 45296789.
    EXPECT_EQ(((t.hour * 3600 + t.minute * 60 + t.second) * 1000) + t.milliseconds, 45296789);
    EXPECT_EQ(t.dayOfWeek, 6);
}

TEST(FileTimeTest, TicksToCalendar) {
    // Tick 0 is Monday, 1 January 1601, with weekdays counted from Sunday as 0. The second row is
    // the Unix epoch, 11644473600 seconds later.
    struct Case {
        uint64_t ticks;
        int ymd, hms, dayOfWeek;
    } cases[] = {
        {0, 16010101, 0, 1},
        {116444736000000000ull, 19700101, 0, 4},
        {125963423990000000ull, 20000229, 235959, 2},  // a leap day of a century year
        {126227808000000000ull, 20010101, 0, 1},
    };
    for (const Case& c : cases) {
        PlatFileTime ft{c.ticks};
        PlatSystemTime t;
        ASSERT_EQ(PlatFileTimeToSystemTime(&ft, &t), 1);
        EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, c.ymd) << c.ticks;
        EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, c.hms) << c.ticks;
        EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << c.ticks;
    }
    // The first value with the top bit set, one more than a signed 64-bit number holds, is
    // refused.
    PlatFileTime tooLate{0x8000000000000000ull};
    PlatSystemTime t;
    EXPECT_EQ(PlatFileTimeToSystemTime(&tooLate, &t), 0);
}

TEST_F(FilesTest, SearchHandlesAreCheckedAndReused) {
    Write("a.txt", "");
    PlatFindData d;
    // No search is open yet, so a handle with a plausible number must be refused as firmly as -1.
    EXPECT_EQ(PlatFindNextFile(3, &d), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrInvalidHandle);
    EXPECT_EQ(PlatFindClose(-1), 0);
    std::vector<PlatFindHandle> open;
    PlatFindHandle h;
    while ((h = PlatFindFirstFile("*", &d)) != kPlatInvalidFind) open.push_back(h);
    EXPECT_EQ(PlatGetLastError(), kPlatErrTooManyOpenFiles);
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(PlatFindClose(open.back()), 1);
    EXPECT_EQ(PlatFindClose(open.back()), 0) << "closed twice";
    // Closing the last handle left one free slot in a full table, so this search succeeds only if
    // that slot is used again.
    open.back() = PlatFindFirstFile("*", &d);
    EXPECT_NE(open.back(), kPlatInvalidFind) << "a closed slot serves again";
    // Searches left open would take slots from the tests that follow in the same process.
    for (PlatFindHandle o : open) PlatFindClose(o);
}

TEST_F(FilesTest, CreateAndDelete) {
    EXPECT_EQ(PlatCreateDirectory("\\Backup"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(Linux("Backup")));
    EXPECT_EQ(PlatCreateDirectory("\\BACKUP"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrAlreadyExists);
    // The parent \No is missing; folders on the way are not created.
    EXPECT_EQ(PlatCreateDirectory("\\No\\Such"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrPathNotFound);

    Write("Backup/old.txt", "");
    EXPECT_EQ(PlatDeleteFile("\\backup\\OLD.TXT"), 1);
    EXPECT_FALSE(Exists("Backup/old.txt"));
    EXPECT_EQ(PlatDeleteFile("\\backup\\old.txt"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);
    EXPECT_EQ(PlatDeleteFile("\\Backup"), 0) << "a folder is no file";
    EXPECT_TRUE(Exists("Backup"));
}

TEST_F(FilesTest, MoveNeverReplacesAnExistingTarget) {
    Write("a.txt", "A");
    Write("b.txt", "B");
    // b.txt counts as the existing target although the call spells it B.TXT.
    EXPECT_EQ(PlatMoveFile("\\a.txt", "\\B.TXT"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrAlreadyExists);
    EXPECT_EQ(Read("a.txt"), "A");
    EXPECT_EQ(Read("b.txt"), "B");

    Folder("Dir");
    EXPECT_EQ(PlatMoveFile("\\A.txt", "\\dir\\moved.txt"), 1);
    EXPECT_EQ(Read("Dir/moved.txt"), "A");
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(PlatMoveFile("\\a.txt", "\\c.txt"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);

    // The case-blind lookup of the target finds the source itself, so the rule against existing
    // targets needs an exception here.
    EXPECT_EQ(PlatMoveFile("\\b.txt", "\\B.txt"), 1) << "a change of case only";
    EXPECT_EQ(Listing(""), (std::vector<std::string>{"B.txt", "Dir"}));
    EXPECT_EQ(PlatMoveFile("\\Dir", "\\Folder"), 1) << "folders move too";
    EXPECT_EQ(Read("Folder/moved.txt"), "A");
}

TEST_F(FilesTest, ReplacePutsANewFileInPlace) {
    Write("data.FD", "old");
    Write("data.tmp", "new");
    EXPECT_EQ(PlatReplaceFile("\\data.tmp", "\\DATA.fd"), 1);
    // The target keeps the name it has on disk, data.FD, not the DATA.fd of the call. A single
    // entry shows that the source is gone and no second spelling was added.
    EXPECT_EQ(Listing(""), std::vector<std::string>{"data.FD"});
    EXPECT_EQ(Read("data.FD"), "new");
    Write("next.tmp", "n");
    EXPECT_EQ(PlatReplaceFile("\\next.tmp", "\\fresh.FD"), 1) << "no target yet";
    EXPECT_EQ(Read("fresh.FD"), "n");
    // A missing source must be noticed before the target is touched, as the unchanged content
    // below shows.
    EXPECT_EQ(PlatReplaceFile("\\gone.tmp", "\\data.FD"), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);
    EXPECT_EQ(Read("data.FD"), "new");
}

TEST_F(FilesTest, CopyOverwritesUnlessAskedNotTo) {
    Write("src.txt", "source");
    Write("dst.txt", "target");
    SetTimes("src.txt", 1457181296, 0);
    // The last argument 1 forbids overwriting. The error differs from that of PlatMoveFile, which
    // gives kPlatErrAlreadyExists for a target in the way.
    EXPECT_EQ(PlatCopyFile("\\src.txt", "\\DST.txt", 1), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileExists);
    EXPECT_EQ(Read("dst.txt"), "target");

    EXPECT_EQ(PlatCopyFile("\\src.txt", "\\DST.txt", 0), 1);
    EXPECT_EQ(Read("dst.txt"), "source");
    // The copy carries the source's time of 1457181296 seconds, not the moment of copying.
    EXPECT_EQ(Find("dst.txt").lastWriteTime.ticks, 131016548960000000ull) << "times kept";
    EXPECT_EQ(PlatCopyFile("\\src.txt", "\\new.txt", 1), 1);
    EXPECT_EQ(Read("new.txt"), "source");

    // Both names lead to one file; emptying the target before reading the source would lose the
    // content.
    EXPECT_EQ(PlatCopyFile("\\src.txt", "\\SRC.TXT", 0), 1) << "onto itself";
    EXPECT_EQ(Read("src.txt"), "source");
    EXPECT_EQ(PlatCopyFile("\\none.txt", "\\x.txt", 0), 0);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);
    EXPECT_EQ(Listing(""), (std::vector<std::string>{"dst.txt", "new.txt", "src.txt"}))
        << "no temporary file is left behind";
}

TEST_F(FilesTest, ACopyThatCannotBeWrittenLeavesTheTargetAlone) {
    Write("src.txt", "source");
    Write("Locked/dst.txt", "target");
    chmod(Linux("src.txt").c_str(), 0);
    // A user such as root can read the file even with mode 0, so the unreadable source has to be a
    // folder there.
    if (access(Linux("src.txt").c_str(), R_OK) == 0) {
        // Permissions do not bind this user; a folder as source fails the same way.
        EXPECT_EQ(PlatCopyFile("\\Locked", "\\Locked\\dst.txt", 0), 0);
    } else {
        EXPECT_EQ(PlatCopyFile("\\src.txt", "\\Locked\\dst.txt", 0), 0);
    }
    EXPECT_EQ(PlatGetLastError(), kPlatErrAccessDenied);
    EXPECT_EQ(Read("Locked/dst.txt"), "target");
    // The failed copy may leave neither a partial target nor a temporary file beside it.
    EXPECT_EQ(Listing("Locked"), std::vector<std::string>{"dst.txt"});
}

}  // namespace
