// Menu files, their lines and the level walk over a menu tree (menu_build.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/runtime_fixture.h"
#include "core/text.h"
#include "menus/menus.h"

namespace {

// Runs menu files through the parser, the loader and the level walk in a scratch application
// folder. A test writes a .PMT file, then Build asks MenuBuild for one level and returns copies of
// its titles and commands. Two global lists carry the data: the file's lines pass through
// kListLines, and the commands stay in kListMenuCommands after the call. Since commands from
// earlier builds in a test pile up there, results are read relative to level.base, never from
// index 0.
class MenuFiles : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The loader is given a bare menu name, so this global must match the folder the tests
        // write their .PMT files into.
        SetGlobal(kGlobAppFolder, "\\Pellinor");
        Folder("Pellinor");
    }

    // The titles of the level args selects, and the commands it stored.
    struct Level {
        std::string titles;
        std::vector<std::string> commands;
    };
    Level Build(const std::string& args) {
        uint16_t mark = AreaMark();
        // Taken before the call, because the new commands must start exactly where the list ended
        // and leave earlier entries alone.
        uint16_t before = DynCount(kListMenuCommands);
        MenuLevel level{};
        StrRef titles = MenuBuild(Ref(args), &level);
        EXPECT_EQ(AreaMark(), mark + 1) << args;  // only the titles are left
        EXPECT_EQ(level.base, before) << args;
        EXPECT_EQ(DynCount(kListMenuCommands), before + level.count) << args;
        // The titles are copied into a std::string here, since the AreaRelease below gives up the
        // area entry they live in.
        Level l{S(titles), {}};
        for (uint16_t k = 0; k < level.count; ++k) {
            l.commands.push_back(S(DynGet(kListMenuCommands, level.base + k)));
        }
        AreaRelease(mark);
        return l;
    }
};

// The file of the classic example: a submenu with two entries, then an
// entry with a command.
const char kStockFile[] = "Stock\r\n\tIn,Accept in\r\n\tOut,Accept out\r\nReports,Report r.ppn\r\n";

TEST_F(MenuFiles, LinesSplitIntoDepthTitleAndCommand) {
    const struct {
        const char* line;
        bool blank;
        uint16_t depth;
        const char* title;
        const char* command;
    } cases[] = {
        {"Stock", false, 0, "Stock", ""},
        {"\tIn,Accept in", false, 1, "In", "Accept in"},
        {"\t\tDeep,  Report x  ", false, 2, "Deep", "Report x"},
        {"'A,B',Help", false, 0, "'A,B'", "Help"},
        {"Empty,", false, 0, "Empty", ""},
        {"\tMid\tTab,Help", false, 2, "Mid\tTab", "Help"},  // every TAB counts
        {" \t  \t", true, 2, " \t  \t", ""},
        {"", true, 0, "", ""},
    };
    for (const auto& c : cases) {
        MenuLine l = MenuLineSplit(StrFromC(c.line));
        EXPECT_EQ(l.blank, c.blank) << c.line;
        // For a blank line only the flag is part of the contract; its depth, title and command are
        // left unchecked.
        if (c.blank) continue;
        EXPECT_EQ(l.depth, c.depth) << c.line;
        EXPECT_EQ(S(l.title), c.title) << c.line;
        EXPECT_EQ(S(l.command), c.command) << c.line;
    }
}

TEST_F(MenuFiles, FileLoadQueuesTheLinesAndNeverCreatesAFile) {
    Write("Pellinor/PLMENU.PMT", kStockFile);
    ASSERT_EQ(DynPush(kListLines, STR("earlier")), 0);
    EXPECT_EQ(MenuFileLoad(STR("PLMENU")), 0);
    // One line already queued plus the four of kStockFile: loading appends, so index 2 is the
    // file's second line.
    ASSERT_EQ(DynCount(kListLines), 5);
    EXPECT_EQ(S(DynGet(kListLines, 0)), "earlier");
    EXPECT_EQ(S(DynGet(kListLines, 2)), "\tIn,Accept in");

    // A missing file is reported as 0xffff, with nothing added to the queue.
    EXPECT_EQ(MenuFileLoad(STR("NOMENU")), 0xffff);
    EXPECT_EQ(DynCount(kListLines), 5);
    EXPECT_FALSE(Exists("Pellinor/NOMENU.PMT"));
    EXPECT_FALSE(Exists("NOMENU.PMT"));
}

TEST_F(MenuFiles, BuildSelectsTheLevelOfThePath) {
    Write("Pellinor/PLMENU.PMT", kStockFile);
    Write("Pellinor/DEEP.PMT",
          "Top\n"
          "\tFirst,Help\n"
          "\tSecond\n"
          "\t\tx,Report x\n"
          "\t\ty\n"
          "\t\t\ty1,Help\n"
          "\t\tz,Report z\n"
          "\tThird,Help\n"
          "'A,B',Help\n");
    // An entry without a command gets a generated request for its own children. In "DEEP,,(0,1)"
    // index 0 picks Top and index 1 picks Second, giving x, y and z; y has no command, so it
    // becomes "Menu DEEP,,,(0,1,1)", one comma and one index longer. Spaces around the name do not
    // stop the file from being found, but are carried into the generated request.
    const struct {
        const char* args;
        const char* titles;
        std::vector<std::string> commands;
    } cases[] = {
        {"PLMENU", "Stock,Reports", {"Menu PLMENU,(0)", "Report r.ppn"}},
        {"PLMENU,(0)", "In,Out", {"Accept in", "Accept out"}},
        {"PLMENU,(1)", "", {}},  // an entry with a command has no children
        {"DEEP", "Top,'A,B'", {"Menu DEEP,(0)", "Help"}},
        {"DEEP,(0)", "First,Second,Third", {"Help", "Menu DEEP,,(0,1)", "Help"}},
        {"DEEP,,(0,1)", "x,y,z", {"Report x", "Menu DEEP,,,(0,1,1)", "Report z"}},
        {"DEEP,,,(0,1,1)", "y1", {"Help"}},
        {" DEEP ,,(0,1)", "x,y,z", {"Report x", "Menu  DEEP ,,,(0,1,1)", "Report z"}},
    };
    for (const auto& c : cases) {
        Level l = Build(c.args);
        EXPECT_EQ(l.titles, c.titles) << c.args;
        EXPECT_EQ(l.commands, c.commands) << c.args;
        EXPECT_EQ(DynCount(kListLines), 0) << c.args;  // every line taken off the queue
    }
}

// A line above the matched level ends the selected branch even when the
// branch had no entries: neither an entry without children nor a stale path
// may show the children of a later entry.
TEST_F(MenuFiles, BuildNeverShowsTheChildrenOfALaterEntry) {
    Write("Pellinor/PLMENU.PMT",
          "Stock,Report s\n"
          "Other\n"
          "\tChild,Report c\n"
          "Lists\n"
          "\tL1\n"
          "\tL2\n"
          "\tL3\n"
          "More\n"
          "\tM1\n"
          "\tM2\n"
          "\tM3\n"
          "\t\tdeep,Report d\n");
    // For "PLMENU,(2,5)" Lists holds L1 to L3 as 0 to 2. A walk that kept counting past More would
    // reach M1, M2 and M3 as 3 to 5 and show "deep". "PLMENU,(3,2)" is the proper path to it.
    const struct {
        const char* args;
        const char* titles;
    } cases[] = {
        {"PLMENU,(0)", ""},       // Stock: no children; Other's Child stays out
        {"PLMENU,(1)", "Child"},  // Other
        {"PLMENU,(2,5)", ""},     // Lists has three entries; More's M3 would be j = 5
        {"PLMENU,(9)", ""},      {"PLMENU,(3,2)", "deep"},
    };
    for (const auto& c : cases) {
        Level l = Build(c.args);
        EXPECT_EQ(l.titles, c.titles) << c.args;
        EXPECT_EQ(DynCount(kListLines), 0) << c.args;
    }
}

TEST_F(MenuFiles, BuildSkipsBlankLinesAndKeepsTheQueue) {
    // The blank line after A contains a TAB, so by depth alone it would pass for a child of A. If
    // the leading blank line counted as entry 0, path (1) would select A and show A1 instead of
    // B1.
    Write("Pellinor/PLMENU.PMT", "\r\nA,Help\r\n \t \r\n\tA1,Help\r\nB\r\n\r\n\tB1,Help\r\n");
    // The queue is shared, so a build may take off only the lines it added itself; this one must
    // survive both builds below.
    ASSERT_EQ(DynPush(kListLines, STR("someone else's line")), 0);
    EXPECT_EQ(Build("PLMENU").titles, "A,B");
    EXPECT_EQ(Build("PLMENU,(1)").titles, "B1");  // the blank lines are no siblings
    ASSERT_EQ(DynCount(kListLines), 1);
    EXPECT_EQ(S(DynTop(kListLines)), "someone else's line");
}

TEST_F(MenuFiles, BuildOfAMissingFileIsAnEmptyLevel) {
    // An entry already stored makes the base 1, so an empty level is told apart from a cleared
    // list.
    ASSERT_EQ(DynPush(kListMenuCommands, STR("Report open")), 0);
    Level l = Build("NOMENU,(0)");
    EXPECT_EQ(l.titles, "");
    EXPECT_TRUE(l.commands.empty());
    EXPECT_EQ(DynCount(kListMenuCommands), 1);
    EXPECT_FALSE(Exists("Pellinor/NOMENU.PMT"));
}

TEST_F(MenuFiles, BuildTakesAtMostTwoHundredEntriesOnALevel) {
    std::string file = "Big\n";
    // Fifty more than the limit: entries 0 to 199 are kept and the rest dropped without an error.
    for (int i = 0; i < 250; ++i)
        file += "\tE" + std::to_string(i) + ",Report r" + std::to_string(i) + "\n";
    file += "After,Help\n";
    Write("Pellinor/PLMENU.PMT", file);
    Level l = Build("PLMENU,(0)");
    ASSERT_EQ(l.commands.size(), 200u);
    EXPECT_EQ(l.commands.back(), "Report r199");
    EXPECT_EQ(l.titles.substr(l.titles.size() - 9), "E198,E199");
    // The limit counts entries of the selected level only, so the 250 deeper lines do not keep
    // After from being found.
    EXPECT_EQ(Build("PLMENU").titles, "Big,After");
}

TEST_F(MenuFiles, RequestTextAddsOneCommaPerLevel) {
    // The request is the head, a comma, then the path with k appended in brackets. Head "PLMENU,"
    // with path "0" and k 1 gives "PLMENU,,(0,1)"; an empty path gives just "(k)", and further
    // items in the head, such as 10,20, stay before the brackets.
    const struct {
        const char* head;
        const char* path;
        uint16_t k;
        const char* request;
    } cases[] = {
        {"PLMENU", "", 0, "Menu PLMENU,(0)"},
        {"PLMENU,", "0", 1, "Menu PLMENU,,(0,1)"},
        {"PLMENU,,", "0,1", 12, "Menu PLMENU,,,(0,1,12)"},
        {"PLMENU,,10,20", "", 3, "Menu PLMENU,,10,20,(3)"},
    };
    for (const auto& c : cases) {
        uint16_t mark = AreaMark();
        EXPECT_EQ(S(MenuRequestText(StrFromC(c.head), StrFromC(c.path), c.k)), c.request);
        AreaRelease(mark);
    }
}

TEST_F(MenuFiles, FooterShowsTitleDateDatabaseAndFolder) {
    SetGlobal(kGlobTitle, "Pellinor");
    // Of these four items only the second may appear in the footer, without its quotes; the last
    // must never be shown.
    SetGlobal(kGlobDatabase, "host,'stock db',user,secret");
    uint16_t mark = AreaMark();
    // An empty title falls back to the application's title; a given one, as in the last check,
    // takes its place.
    std::string footer = S(MenuFooter(StrEmpty()));
    // Only the text up to the first bar is compared, because the date that follows changes from
    // run to run.
    EXPECT_EQ(footer.substr(0, 13), " Pellinor  | ");
    EXPECT_NE(footer.find("|  stock db Pellinor |  F1 Help"), std::string::npos) << footer;
    EXPECT_EQ(footer.find("secret"), std::string::npos);
    EXPECT_EQ(S(MenuFooter(STR("Stock"))).substr(0, 10), " Stock  | ");
    AreaRelease(mark);
}

}  // namespace
