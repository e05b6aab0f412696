// Device paths onto the device root: separators, drive parts, case-blind
// matching, names that differ only in case and "..".
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/plat_internal.h"
#include "temp_root.h"

namespace {

// Device paths are resolved to Linux paths below a small tree of known files. Map shows what
// PlatMapPath makes of a path, either relative to the root or as an error number, and the later
// tests check that PlatFileOpen, PlatFileExists and PlatIsFolder follow the same lookup. Linux
// tells names apart by case and the device does not, so much of this concerns which entry on disk
// a spelling leads to.
class PathsTest : public TempRoot {
   protected:
    void SetUp() override {
        // The base class comes first, since Write needs the temporary root.
        TempRoot::SetUp();
        Write("Apps/Sub/item.txt", "x");
        Write("top.txt", "t");
    }
    // The mapped path relative to the root, or "FAIL:<last error>".
    std::string Map(const char* device, int create = 0) {
        char out[PATH_MAX];
        if (!PlatMapPath(device, out, sizeof out, create))
            return "FAIL:" + std::to_string(PlatGetLastError());
        std::string s = out;
        // The root itself gives an empty string. A result that does not start with the root is
        // marked, so it cannot pass for a relative path.
        return s.compare(0, root.size(), root) == 0 ? s.substr(root.size()) : "OUTSIDE:" + s;
    }
};

TEST_F(PathsTest, MapsDevicePathsBelowTheRoot) {
    // With create set, only the last component may be missing: New.TXT is allowed in Apps, but
    // \Missing\new.txt gives 3. Without it the missing last name gives 2.
    struct Case {
        const char* device;
        int create;
        const char* expected;
    } cases[] = {
        {"\\Apps\\Sub\\item.txt", 0, "/Apps/Sub/item.txt"},
        {"top.txt", 0, "/top.txt"},  // relative names live at the root
        {"X:\\Apps\\Sub\\item.txt", 0, "/Apps/Sub/item.txt"},
        {"/Apps/Sub/item.txt", 0, "/Apps/Sub/item.txt"},
        {"\\apps\\SUB\\Item.TXT", 0, "/Apps/Sub/item.txt"},
        {"\\\\Apps\\\\/Sub\\item.txt\\", 0, "/Apps/Sub/item.txt"},
        {"\\Apps\\.\\Sub\\item.txt", 0, "/Apps/Sub/item.txt"},
        {"\\Apps\\Sub\\..\\..\\top.txt", 0, "/top.txt"},
        {"\\", 0, ""},
        {"", 0, ""},
        {"\\apps\\New.TXT", 1, "/Apps/New.TXT"},  // a new name keeps the case given
        {"\\apps\\New.TXT", 0, "FAIL:2"},
        {"\\Missing\\new.txt", 1, "FAIL:3"},
        {"\\top.txt\\x", 1, "FAIL:3"},  // a file is no folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Map(c.device, c.create), c.expected) << c.device;
    }
}

TEST_F(PathsTest, NothingReachesAboveTheRoot) {
    // The paths climb one level more than they descend, as in Apps/Sub followed by three "..". A
    // drive part does not change that.
    const char* escapes[] = {"..\\x.txt", "\\..\\x.txt", "\\Apps\\..\\..\\x.txt", "C:..\\x.txt",
                             "/Apps/Sub/../../../x.txt"};
    for (const char* e : escapes) {
        // create is set so that the missing x.txt cannot be the reason for the failure.
        EXPECT_EQ(Map(e, 1), "FAIL:123") << e;
        EXPECT_EQ(PlatFileOpen(e, "wb"), nullptr) << e;
    }
    // An open that got through with "wb" would have made this file beside the root.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "x.txt"));
}

// Symbolic links inside the root may lead to other places inside it, never
// outside: a file or folder reached through such a link is not opened,
// read, written, made or found, and no file is made through a link left
// dangling.
TEST_F(PathsTest, LinksThatLeadOutsideTheRootAreRefused) {
    std::string outside = root + "-outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "secret";
    std::filesystem::create_directory_symlink(outside, Linux("Apps/out"));
    std::filesystem::create_symlink(outside + "/secret.txt", Linux("Apps/secret.txt"));
    std::filesystem::create_symlink(outside + "/new.txt", Linux("Apps/dangling.txt"));
    std::filesystem::create_directory_symlink(Linux("Apps/Sub"), Linux("Apps/in"));
    for (const char* device : {"\\Apps\\out\\secret.txt", "\\Apps\\secret.txt", "\\Apps\\out"}) {
        EXPECT_EQ(Map(device), "FAIL:5") << device;
        EXPECT_EQ(PlatFileOpen(device, "rb"), nullptr) << device;
        EXPECT_EQ(PlatFileOpen(device, "ab"), nullptr) << device;
        EXPECT_EQ(PlatFileExists(device), 0) << device;
        EXPECT_EQ(PlatFileOpenHandle(device, kPlatOpenRead), kPlatNoFile) << device;
    }
    EXPECT_EQ(Map("\\Apps\\out\\made.txt", 1), "FAIL:5");
    EXPECT_EQ(PlatFileOpen("\\Apps\\dangling.txt", "wb"), nullptr);
    EXPECT_EQ(PlatFileOpenHandle("\\Apps\\out\\made.txt", kPlatOpenReadWrite), kPlatNoFile);
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/made.txt"));
    EXPECT_EQ(std::filesystem::file_size(outside + "/secret.txt"), 6u);
    // A link that stays inside the root is followed.
    EXPECT_EQ(Map("\\Apps\\in\\item.txt"), "/Apps/in/item.txt");
    EXPECT_EQ(PlatFileExists("\\Apps\\in\\item.txt"), 1);
    std::filesystem::remove_all(outside);
}

TEST_F(PathsTest, NamesDifferingOnlyInCaseAreNeverPickedSilently) {
    Write("Dup.txt", "1");
    Write("DUP.txt", "2");
    Write("Twin/a.txt", "");
    Write("TWIN/a.txt", "");
    EXPECT_EQ(Map("\\dup.txt"), "FAIL:2");
    EXPECT_EQ(Map("\\dup.txt", 1), "FAIL:2") << "create must not add a third twin";
    // An ambiguous folder counts as a missing path, error 3, while an ambiguous last name gives
    // error 2.
    EXPECT_EQ(Map("\\twin\\a.txt"), "FAIL:3");
    EXPECT_EQ(Map("\\DUP.txt"), "/DUP.txt") << "the exact name is no ambiguity";
}

TEST_F(PathsTest, NamesAreWindows1252OnTheDeviceAndUtf8OnLinux) {
    FILE* f = PlatFileOpen("\\caf\xE9 \x80.txt", "wb");  // "café €.txt"
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(Exists("caf\xC3\xA9 \xE2\x82\xAC.txt"));
    // The match works only if case is folded over the whole code page, since \xC9 and \xE9 lie
    // outside ASCII.
    EXPECT_EQ(Map("\\CAF\xC9 \x80.TXT"), "/caf\xC3\xA9 \xE2\x82\xAC.txt") << "É folds to é";
}

TEST_F(PathsTest, FileOpenReadsWritesAndRefusesFolders) {
    FILE* f = PlatFileOpen("\\APPS\\sub\\out.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    EXPECT_EQ(Read("Apps/Sub/out.txt"), "hello");

    // If the open made a new ITEM.txt instead, item.txt would still hold just "x".
    f = PlatFileOpen("\\apps\\sub\\ITEM.txt", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("y", f);
    std::fclose(f);
    EXPECT_EQ(Read("Apps/Sub/item.txt"), "xy") << "append reaches the existing file";

    EXPECT_EQ(PlatFileOpen("\\Apps\\missing.txt", "rb"), nullptr);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);
    // On Linux fopen can open a folder for reading, so the refusal has to come from a check of its
    // own.
    EXPECT_EQ(PlatFileOpen("\\Apps", "rb"), nullptr);
    EXPECT_EQ(PlatGetLastError(), kPlatErrAccessDenied);
}

TEST_F(PathsTest, FileExistsAndIsFolderTellFilesFromFolders) {
    // A missing entry gives 0 for both, so neither answer can be had by negating the other.
    struct Case {
        const char* device;
        int file;
        int folder;
    } cases[] = {
        {"\\apps\\sub\\item.TXT", 1, 0}, {"\\APPS\\Sub", 0, 1},      {"\\", 0, 1},
        {"\\Apps\\none.txt", 0, 0},      {"\\None\\item.txt", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatFileExists(c.device), c.file) << c.device;
        EXPECT_EQ(PlatIsFolder(c.device), c.folder) << c.device;
    }
}

// A folder's listing, kept for names asked for in another case, never hides
// a change: one made by another program (even one that puts the folder's
// times back as they were), or one made through the platform. The folders
// are left unchanged for a while first, as only such folders' listings are
// kept.
TEST_F(PathsTest, KeptListingsFollowEveryChangeOfTheirFolder) {
    // Puts a folder's access and modification times back to what they were.
    auto putBack = [this](const char* rel, const struct stat& was) {
        struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, Linux(rel).c_str(), times, 0), 0);
    };
    struct Case {
        const char* folder;
        const char* file;        // there from the start ("" for none)
        bool searchFirst;        // the listing is left by a search for a pattern
        const char* ask;         // looked for before and after the change
        const char* before;
        const char* after;
        std::function<void()> change;
    } cases[] = {
        {"Other", "", false, "\\other\\new.txt", "FAIL:2", "/Other/NEW.TXT",
         [&] {
             struct stat was;
             ASSERT_EQ(stat(Linux("Other").c_str(), &was), 0);
             Write("Other/NEW.TXT", "n");
             putBack("Other", was);
         }},
        {"Gone", "Old.txt", false, "\\gone\\OLD.TXT", "/Gone/Old.txt", "FAIL:2",
         [&] { std::filesystem::remove(Linux("Gone/Old.txt")); }},
        {"Twins", "e.txt", false, "\\twins\\E.txt", "/Twins/e.txt", "FAIL:2",
         [&] { Write("Twins/E.TXT", "t"); }},
        {"Found", "", true, "\\found\\g.txt", "FAIL:2", "/Found/G.TXT",
         [&] { Write("Found/G.TXT", "g"); }},
        {"Moved", "a.txt", false, "\\moved\\b.txt", "FAIL:2", "/Moved/B.txt",
         [] { EXPECT_EQ(PlatMoveFile("\\Moved\\a.txt", "\\Moved\\B.txt"), 1); }},
        {"Deleted", "c.txt", false, "\\deleted\\C.TXT", "/Deleted/c.txt", "FAIL:2",
         [] { EXPECT_EQ(PlatDeleteFile("\\Deleted\\c.txt"), 1); }},
        {"Made", "", false, "\\made\\d.TXT", "FAIL:2", "/Made/D.txt",
         [] {
             FILE* f = PlatFileOpen("\\Made\\D.txt", "wb");
             ASSERT_NE(f, nullptr);
             std::fclose(f);
         }},
        {"Copied", "", false, "\\copied\\top.TXT", "FAIL:2", "/Copied/Top.txt",
         [] { EXPECT_EQ(PlatCopyFile("\\top.txt", "\\Copied\\Top.txt", 1), 1); }},
        // More names than a kept listing holds: the folder is read every time.
        {"Crowded", "zz.txt", false, "\\crowded\\ZZ.TXT", "/Crowded/zz.txt", "FAIL:2",
         [&] { std::filesystem::remove(Linux("Crowded/zz.txt")); }},
    };
    for (const Case& c : cases) {
        Folder(c.folder);
        if (c.file[0] != '\0') Write(std::string(c.folder) + "/" + c.file, "x");
    }
    for (int i = 0; i < 400; ++i)
        Write("Crowded/" + std::string(100, 'n') + std::to_string(i) + ".txt", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (const Case& c : cases) {
        if (c.searchFirst) {
            PlatFindData data;
            std::string pattern = std::string("\\") + c.folder + "\\*.txt";
            EXPECT_EQ(PlatFindFirstFile(pattern.c_str(), &data), kPlatInvalidFind);
        }
        EXPECT_EQ(Map(c.ask), c.before) << c.folder;
        c.change();
        EXPECT_EQ(Map(c.ask), c.after) << c.folder << ", after the change";
    }
}

// A device root named below a folder known to hold no links (the program's
// own) is resolved as any other: links below that folder are followed and
// "." and ".." taken, whatever part of the name the known folder matches.
TEST_F(PathsTest, ARootBelowAResolvedFolderIsResolvedAsAnyOther) {
    Folder("real/dev");
    std::filesystem::create_directory_symlink(Linux("real"), Linux("link"));
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(Linux("real/dev").c_str(), resolved), nullptr);
    const std::string known = root;
    struct Case {
        std::string dir;
        std::string known;
    } cases[] = {
        {Linux("real/dev"), known},      {Linux("real/dev/"), known},
        {Linux("link/dev"), known},      {Linux("real/./dev"), known},
        {Linux("real/../real/dev"), known}, {root + "//real//dev", known},
        {Linux("link/dev"), root + "/li"}, {Linux("link/dev"), "/nowhere"},
        {Linux("link/dev"), ""},
    };
    for (const Case& c : cases) {
        PlatSetRootBelow(c.dir.c_str(), c.known.c_str());
        EXPECT_STREQ(PlatRoot(), resolved) << c.dir << " below " << c.known;
    }
    PlatSetRoot(root.c_str());
}

TEST_F(PathsTest, TooLongPathsFailCleanly) {
    // 300 bytes is more than the 255 that common Linux file systems allow in one name.
    std::string longName(300, 'a');
    EXPECT_EQ(Map(("\\" + longName).c_str(), 1), "FAIL:123");
    // "/top.txt" with its terminator needs nine bytes, even before the root is put in front.
    char small[8];
    EXPECT_EQ(PlatMapPath("\\top.txt", small, sizeof small, 0), 0);
}

}  // namespace
