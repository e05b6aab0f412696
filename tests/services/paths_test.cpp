// Paths, folder kinds, references in file names and file services.
#include "services/paths.h"

#include <sys/time.h>

#include <algorithm>
#include <regex>
#include <set>

#include "core/errors.h"
#include "core/runtime_fixture.h"

namespace {

// Checks the path helpers in two groups: those that only work on text (splitting, joining,
// resolving, expanding references) and those that touch real files. The text group takes its
// folders from globals, so a test sets these before it calls FolderOf or PathExpand. The file
// group creates its files with Write under a root folder that backslash paths such as "\\t.txt"
// lead to, and Linux gives the host path for checking the outcome.
class Paths : public RuntimeTest {};

// The parts are bits: 1 drive, 2 folder, 4 name, 8 extension. So 7 gives "C:\\A\\B\\x" and 12
// gives "x.txt". A separator appears only between two pieces that are both present, which is why 3
// has no trailing backslash and "\\x" with 6 is just "x".
TEST_F(Paths, PathPartSelectsPieces) {
    const struct {
        const char* path;
        uint16_t parts;
        const char* result;
    } cases[] = {
        {"C:\\A\\B\\x.txt", 1, "C:"},
        {"C:\\A\\B\\x.txt", 3, "C:\\A\\B"},
        {"C:\\A\\B\\x.txt", 4, "x"},
        {"C:\\A\\B\\x.txt", 7, "C:\\A\\B\\x"},
        {"C:\\A\\B\\x.txt", 8, "txt"},
        {"C:\\A\\B\\x.txt", 12, "x.txt"},
        {"C:x.txt", 5, "C:x"},
        {"\\A.B\\c", 8, ""},
        {"\\A.B\\c", 15, "\\A.B\\c"},
        {"file", 4, "file"},
        {"file", 3, ""},
        {"\\x", 6, "x"},
        {"a.b:c", 12, "c"},  // a full stop before the colon is no extension
        {"", 15, ""},
    };
    for (const auto& c : cases) {
        uint16_t mark = AreaMark();
        EXPECT_EQ(S(PathPart(Ref(c.path), c.parts)), c.result) << c.path << " " << c.parts;
        AreaRelease(mark);
    }
}

TEST_F(Paths, JoinExtensionAndResolve) {
    EXPECT_EQ(S(PathJoin(STR("\\A"), STR("b/c.txt"))), "\\A\\b\\c.txt");
    // A separator is added only when the base lacks one at its end. The second part keeps its own
    // leading backslash, so two stand together here.
    EXPECT_EQ(S(PathJoin(STR("\\A\\"), STR("\\b"))), "\\A\\\\b");
    EXPECT_EQ(S(PathJoin(StrEmpty(), STR("b"))), "b");
    EXPECT_EQ(S(PathJoin(STR("/A/"), StrEmpty())), "\\A\\");
    // Slashes turn into backslashes outside quotes only.
    EXPECT_EQ(S(PathJoin(STR("\\A"), STR("'x/y'"))), "\\A\\'x/y'");
    EXPECT_EQ(S(PathWithExt(STR("a"), STR("FD"))), "a.FD");
    EXPECT_EQ(S(PathWithExt(STR("a"), StrEmpty())), "a");
    const struct {
        const char* base;
        const char* rel;
        const char* result;
    } cases[] = {
        {"\\A\\B", "..\\x", "\\A\\x"},      {"\\A\\B\\C", "..\\..\\x", "\\A\\x"},
        {"\\A", "\\Help", "\\A\\Help"},     {"\\A", "Help", "\\A\\Help"},
        {"\\A", ".\\x\\.\\y", "\\A\\x\\y"}, {"\\A\\B", "..", "\\A"},
    };
    for (const auto& c : cases) {
        uint16_t mark = AreaMark();
        // Each ".." takes one folder off the base, so "\\A\\B\\C" with two of them leaves "\\A". A
        // "." step vanishes wherever it stands, and a leading backslash does not make the second
        // path absolute.
        EXPECT_EQ(S(PathResolve(Ref(c.base), Ref(c.rel))), c.result) << c.base << " + " << c.rel;
        AreaRelease(mark);
    }
}

TEST_F(Paths, FolderKindsFromTheGlobals) {
    SetGlobal(kGlobCommandLine, "'\\Program Files\\App\\pl.exe' /RUN=x");
    SetGlobal(kGlobAppFolder, "\\Apps");
    // The unquoted host comes back as HOST1 while the quoted 'Db' keeps its case, as seen in the
    // APPPATH_BACKREL row.
    SetGlobal(kGlobDatabase, "host1,'Db',user,secret");
    const struct {
        uint16_t kind;
        const char* folder;
    } withDefaults[] = {
        {APPPATH_RUNPATH, "\\Program Files\\App"},
        {APPPATH_DEFAULT, "\\Apps"},
        {APPPATH_DATA, "\\My Documents"},
        {APPPATH_DOCS, "\\Apps"},
        {APPPATH_HELP, "\\Apps\\Help"},
        {APPPATH_BACKUP, "\\Backup\\Korvex\\Backups"},
        {APPPATH_BACKREL, "\\Apps\\Backup\\Korvex\\Backups\\HOST1\\Db"},
        {0, ""},
        {8, ""},
    };
    for (const auto& c : withDefaults) {
        EXPECT_EQ(S(FolderOf(c.kind)), c.folder) << c.kind;
    }
    // With these two set, the fallbacks to the application folder no longer apply. The backup
    // folder also moves, from the root to below the document folder.
    SetGlobal(kGlobDocFolder, "\\Docs");
    SetGlobal(kGlobHelpFolder, "\\Hlp");
    EXPECT_EQ(S(FolderOf(APPPATH_DOCS)), "\\Docs");
    EXPECT_EQ(S(FolderOf(APPPATH_HELP)), "\\Hlp");
    EXPECT_EQ(S(FolderOf(APPPATH_BACKUP)), "\\Docs\\Backup\\Korvex\\Backups");
    EXPECT_EQ(S(FolderFile(STR("x.FD"), APPPATH_DATA)), "\\My Documents\\x.FD");
}

// An unknown name is replaced by nothing, but "%%" holds no name and stays. DATAPATH yields the
// application folder and HELPPATH the document folder, which the next test uses to build its
// cycle.
TEST_F(Paths, PathExpandReplacesReferences) {
    SetGlobal(kGlobCommandLine, "\\P\\p.exe");
    SetGlobal(kGlobAppId, "PL0001");
    SetGlobal(kGlobTitle, "Stock");
    SetGlobal(kGlobLanguage, "ES");
    SetGlobal(kGlobAppFolder, "\\Apps");
    SetGlobal(kGlobDocFolder, "\\Docs");
    SetGlobal(kGlobDatabase, "srv,base,usr,pw");
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"%APPPATH_HELP%\\x.hlp", "\\Apps\\Help\\x.hlp"},
        {"%temp%\\a", "\\a"},
        {"%Temp%\\a", "\\a"},
        {"%APNAME%menu.ppn", "PLmenu.ppn"},
        {"%UNKNOWN%x", "x"},
        {"%DATAPATH%%APPPATH_HELP%", "\\Apps"},
        {"%APPPATH_HELP%%DATAPATH%", "\\Apps\\Help\\Apps"},
        {"%APDESCRIP%-%LANGMODULE.DOCPATH%-%HELPPATH%", "Stock-ES-\\Docs"},
        {"%DATABASE_HOST%:%DATABASE_DBNAME%", "SRV:BASE"},
        {"%COMMANDLINE%", "\\P\\p.exe"},
        {"a%%b", "a%%b"},
        {"no references", "no references"},
        {"%APPPATH_DATA%\\%APPPATH_DATA%", "\\My Documents\\\\My Documents"},
    };
    for (const auto& c : cases) {
        uint16_t mark = AreaMark();
        EXPECT_EQ(S(PathExpand(Ref(c.text))), c.result) << c.text;
        AreaRelease(mark);
    }
}

// References that cannot be replaced (inside quotes) or that keep naming
// each other must still end.
TEST_F(Paths, PathExpandEndsOnReferencesItCannotResolve) {
    // DATAPATH now expands to %HELPPATH% and that back to %DATAPATH%, so replacing until none is
    // left would never finish.
    SetGlobal(kGlobAppFolder, "%HELPPATH%");
    SetGlobal(kGlobDocFolder, "%DATAPATH%");
    uint16_t mark = AreaMark();
    StrRef quoted = PathExpand(STR("'%APNAME%'x"));
    EXPECT_EQ(S(quoted), "'%APNAME%'x");
    AreaRelease(mark);
    StrRef cycle = PathExpand(STR("%DATAPATH%"));
    EXPECT_NE(cycle.ptr, nullptr);
    AreaRelease(mark);
    // Here each replacement puts two references in place of one: 1, 2, 4, 8 and so on. The text
    // grows without end, so a null result is accepted as well as a non-empty one.
    SetGlobal(kGlobAppFolder, "%DATAPATH%%DATAPATH%");
    StrRef growing = PathExpand(STR("%DATAPATH%"));
    EXPECT_TRUE(growing.ptr == nullptr || growing.len > 0);
    AreaRelease(mark);
    EXPECT_EQ(AreaMark(), mark);
}

TEST_F(Paths, FileKindExtensions) {
    EXPECT_EQ(S(FileKindExt(kFileKindStruct)), "FD");
    EXPECT_EQ(S(FileKindExt(kFileKindStruct | kFileKindLower)), "fd");
    EXPECT_EQ(S(FileKindExt(kFileKindIndex)), "NDX");
    EXPECT_EQ(S(FileKindExt(kFileKindText | kFileKindLower)), "txt");
    EXPECT_EQ(S(FileKindExt(kFileKindNone)), "");
    EXPECT_EQ(S(FileKindExt(7)), "");
    EXPECT_EQ(S(FileKindExt(0)), "");
}

TEST_F(Paths, FindFilesListsNamesSeparatedByNul) {
    Write("D/one.txt", "1");
    Write("D/TWO.TXT", "22");
    Write("D/other.dat", "3");
    StrRef names;
    ASSERT_EQ(FindFiles(STR("\\D\\*.txt"), &names), 0);
    std::string s = S(names);
    // The NUL stands between names and not after the last, so two names give exactly one.
    ASSERT_EQ(std::count(s.begin(), s.end(), '\0'), 1);
    // A set is compared because the order of the names is not part of the check. TWO.TXT shows
    // that the pattern ignores case.
    std::set<std::string> got{s.substr(0, s.find('\0')), s.substr(s.find('\0') + 1)};
    EXPECT_EQ(got, (std::set<std::string>{"one.txt", "TWO.TXT"}));
    EXPECT_EQ(FindFiles(STR("\\D\\*.none"), &names), kErrFileNotFound);
    EXPECT_EQ(S(names), "");
    EXPECT_EQ(FindFiles(STR("\\Missing\\*"), &names), kErrFileNotFound);
}

TEST_F(Paths, FindInFoldersTriesTheNameThenEachFolder) {
    Write("B/k.ppn", "b");
    Write("C/k.ppn", "c");
    Write("k2.ppn", "root");
    // Both \\B and \\C hold the file, so the order of the list decides.
    EXPECT_EQ(S(FindInFolders(STR("\\A,\\B,\\C"), STR("k.ppn"))), "\\B\\k.ppn");
    EXPECT_EQ(S(FindInFolders(STR("\\A,\\B"), STR("k2.ppn"))), "k2.ppn");
    EXPECT_EQ(S(FindInFolders(STR("\\A"), STR("k.ppn"))), "");
    EXPECT_EQ(S(FindInFolders(StrEmpty(), STR("none"))), "");
}

// The time zone for a scope, put back after it.
class ZoneFor {
   public:
    explicit ZoneFor(const char* zone) : had_(getenv("TZ") != nullptr) {
        // The text is copied first, since setenv may invalidate the pointer that getenv returned.
        if (had_) before_ = getenv("TZ");
        setenv("TZ", zone, 1);
        tzset();
    }
    // Zones in one block are undone in reverse order, so the inner one puts back the outer one's
    // value before the outer one restores the original.
    ~ZoneFor() {
        if (had_) {
            setenv("TZ", before_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

   private:
    // Tells a TZ that was unset from one that was set but empty, as the two are restored
    // differently.
    bool had_;
    std::string before_;
};

TEST_F(Paths, FileTimeAndAttributes) {
    Write("t.txt", "x");
    // 5 March 2016, 12:34:56 universal time.
    struct timeval tv[2] = {{1457181296, 0}, {1457181296, 0}};
    ASSERT_EQ(utimes(Linux("t.txt").c_str(), tv), 0);
    {
        ZoneFor utc("UTC0");
        EXPECT_EQ(FileTime(STR("\\t.txt"), kFileTimeWrite, kFileTimeDate), 20160305);
        EXPECT_EQ(FileTime(STR("\\t.txt"), kFileTimeWrite, kFileTimeMillis),
                  (12 * 3600 + 34 * 60 + 56) * 1000);
        EXPECT_EQ(FileTime(STR("\\t.txt"), kFileTimeAccess, kFileTimeDate), 20160305);
        // An unknown field, an unknown kind of time and a missing file all give 0.
        EXPECT_EQ(FileTime(STR("\\t.txt"), kFileTimeWrite, 2), 0);
        EXPECT_EQ(FileTime(STR("\\t.txt"), 3, kFileTimeDate), 0);
        EXPECT_EQ(FileTime(STR("\\none.txt"), kFileTimeWrite, kFileTimeDate), 0);
    }
    {
        // File times stay universal; the local date is the day the clock
        // showed: fourteen hours east it was already the 6th.
        ZoneFor east("EAST-14");
        EXPECT_EQ(FileTime(STR("\\t.txt"), kFileTimeWrite, kFileTimeDate), 20160305);
        EXPECT_EQ(FileLocalDate(STR("\\t.txt")), 20160306);
        // Thirteen hours back from 12:34:56 crosses midnight into the 4th.
        ZoneFor west("WEST13");
        EXPECT_EQ(FileLocalDate(STR("\\t.txt")), 20160304) << "01:34:56 less a day";
        EXPECT_EQ(FileLocalDate(STR("\\none.txt")), 0);
    }

    EXPECT_EQ(FileAttributes(STR("\\none.txt")), kErrFileNotFound);
    EXPECT_EQ(FileAttributes(STR("\\t.txt")) & kAttrDirectory, 0u);
    ASSERT_EQ(MakeFolder(STR("\\Dir")), 0);
    EXPECT_NE(FileAttributes(STR("\\Dir")) & kAttrDirectory, 0u);
    // MakeFolder reports an existing folder as a failure, whereas MakeFolderPath returns 0 for
    // one.
    EXPECT_EQ(MakeFolder(STR("\\Dir")), kNotFound);  // already there
}

TEST_F(Paths, MakeFolderPathCreatesParents) {
    EXPECT_EQ(MakeFolderPath(STR("\\A\\B\\C")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Linux("A/B/C")));
    EXPECT_EQ(MakeFolderPath(STR("\\A\\B\\C")), 0);  // existing: nothing to do
    EXPECT_EQ(MakeFolderPath(STR("\\A\\B\\D\\E")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Linux("A/B/D/E")));
    // The drive letter plays no part in where the folders are made: they land under the same root.
    EXPECT_EQ(MakeFolderPath(STR("X:\\Q\\R")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Linux("Q/R")));

    Write("F/file", "x");
    EXPECT_EQ(MakeFolderPath(STR("\\F\\file\\sub")), kNotFound);  // a file is in the way

    // A drive alone or an empty path names no folder to create. The rejected path is kept as the
    // error detail.
    EXPECT_EQ(MakeFolderPath(STR("C:")), kErrBadInputData);
    EXPECT_EQ(S(DynGet(kListSettings, kSetErrorDetail)), "C:");
    EXPECT_EQ(MakeFolderPath(StrEmpty()), kErrBadInputData);
}

TEST_F(Paths, TempNamesAreNumberedWithTheExtension) {
    std::regex form("tmp[0-9]+\\.TMP");
    EXPECT_TRUE(std::regex_match(S(TempName(STR("TMP"))), form));
    // regex_match has to cover the whole text, so any folder in front of the name would fail here.
    EXPECT_TRUE(std::regex_match(S(TempPath(STR("TMP"))), form));  // no environment: no folder
    EXPECT_EQ(S(EnvValue(STR("TEMP"))), "");
}

}  // namespace
