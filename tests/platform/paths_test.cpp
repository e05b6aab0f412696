// Device paths onto the device root: separators, drive parts, case-blind
// matching, names that differ only in case and "..".
#include <limits.h>

#include <cstring>

#include "platform/plat_internal.h"
#include "temp_root.h"

namespace {

class PathsTest : public TempRoot {
   protected:
    void SetUp() override {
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
        return s.compare(0, root.size(), root) == 0 ? s.substr(root.size()) : "OUTSIDE:" + s;
    }
};

TEST_F(PathsTest, MapsDevicePathsBelowTheRoot) {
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
    const char* escapes[] = {"..\\x.txt", "\\..\\x.txt", "\\Apps\\..\\..\\x.txt", "C:..\\x.txt",
                             "/Apps/Sub/../../../x.txt"};
    for (const char* e : escapes) {
        EXPECT_EQ(Map(e, 1), "FAIL:123") << e;
        EXPECT_EQ(PlatFileOpen(e, "wb"), nullptr) << e;
    }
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
    EXPECT_EQ(Map("\\twin\\a.txt"), "FAIL:3");
    EXPECT_EQ(Map("\\DUP.txt"), "/DUP.txt") << "the exact name is no ambiguity";
}

TEST_F(PathsTest, NamesAreWindows1252OnTheDeviceAndUtf8OnLinux) {
    FILE* f = PlatFileOpen("\\caf\xE9 \x80.txt", "wb");  // "café €.txt"
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(Exists("caf\xC3\xA9 \xE2\x82\xAC.txt"));
    EXPECT_EQ(Map("\\CAF\xC9 \x80.TXT"), "/caf\xC3\xA9 \xE2\x82\xAC.txt") << "É folds to é";
}

TEST_F(PathsTest, FileOpenReadsWritesAndRefusesFolders) {
    FILE* f = PlatFileOpen("\\APPS\\sub\\out.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    EXPECT_EQ(Read("Apps/Sub/out.txt"), "hello");

    f = PlatFileOpen("\\apps\\sub\\ITEM.txt", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("y", f);
    std::fclose(f);
    EXPECT_EQ(Read("Apps/Sub/item.txt"), "xy") << "append reaches the existing file";

    EXPECT_EQ(PlatFileOpen("\\Apps\\missing.txt", "rb"), nullptr);
    EXPECT_EQ(PlatGetLastError(), kPlatErrFileNotFound);
    EXPECT_EQ(PlatFileOpen("\\Apps", "rb"), nullptr);
    EXPECT_EQ(PlatGetLastError(), kPlatErrAccessDenied);
}

TEST_F(PathsTest, FileExistsAndIsFolderTellFilesFromFolders) {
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

TEST_F(PathsTest, TooLongPathsFailCleanly) {
    std::string longName(300, 'a');
    EXPECT_EQ(Map(("\\" + longName).c_str(), 1), "FAIL:123");
    char small[8];
    EXPECT_EQ(PlatMapPath("\\top.txt", small, sizeof small, 0), 0);
}

}  // namespace
