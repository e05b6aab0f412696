// Help texts in numbered text files, help pages, the about box and the Help
// process, and the pieces of a window's help key: the request of a field
// and the choice list.
#include "maintenance/help.h"

#include <gtest/gtest.h>

#include "core/dynstrings.h"
#include "core/errors.h"
#include "expr/variables.h"
#include "maintenance_fixture.h"
#include "platform/frontend.h"
#include "process/process.h"
#include "ui/windows.h"

namespace {

// Covers help from the text file up to the help key. The fixture puts one help file under the
// device root, and its helpers turn std::string into the runtime's StrRef and back. The first
// tests call the line matching, text reading and file search directly; the later ones go through
// the Help process or HelpKey and compare the caption and text of the recorded message boxes. The
// base class's TearDown expects the string area back at `mark`, so a test that leaves strings
// there must release them.
class Help : public MaintenanceTest {
   protected:
    // A help file with two-digit and four-digit texts side by side.
    void SetUp() override {
        MaintenanceTest::SetUp();
        // "0103 Warehouse" stands between the two lines of text 1, so reading text 1 must neither
        // stop at the first line of another text nor take that line in because it also starts with
        // "01".
        Write("Pellinor/TEST.HLP",
              "01 Quantity\r\n"
              "01 How many.\r\n"
              "0103 Warehouse\r\n"
              "01 Never zero.\r\n"
              "0100 Lines\r\n"
              "0100 The first line text.\r\n"
              "02 Empty body\r\n");
    }
    // The found name is copied into a std::string before the release, because a StrRef only points
    // at its characters. A file that is not found gives "".
    std::string Path(const std::string& name) {
        uint16_t m = AreaMark();
        std::string p = S(HelpFilePath(Ref(name)));
        AreaRelease(m);
        return p;
    }
    // Runs the command as a process would be started, so "TEST.HLP,1" becomes "Help TEST.HLP,1".
    // Empty arguments leave "Help " with its blank.
    ErrorCode Request(const std::string& args) {
        std::string text = "Help " + args;
        return ProcessRun(Ref(text), ProcessDispatch);
    }
};

TEST_F(Help, LinesMatchTheirNumberInTheLayoutOfTheNumber) {
    struct Case {
        const char* line;
        int32_t number;
        bool matches;
    } cases[] = {
        {"03 Qty", 3, true},
        {" 3 Qty", 3, true},
        {"03", 3, true},
        {"03 Qty", 4, false},
        {"0103 Warehouse", 1, false},  // a four-digit line is no line of text 1
        {"0103 Warehouse", 103, true},
        {"0100 Lines", 100, true},
        {" 103 Warehouse", 103, true},
        {"01 3 per box", 103, false},  // a two-digit line is no line of text 103
        {"01 3 per box", 1, true},
        {"01 x", 100, false},
        {"ab x", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(HelpLineMatches(Ref(line), c.number), c.matches) << c.line << " " << c.number;
    }
    for (const char* good : {"01 text", "0103 text", "", "   ", "99"}) {
        std::string line = good;
        EXPECT_TRUE(HelpLineReadable(Ref(line))) << good;
    }
    for (const char* bad : {"Text without number", "1x text", "012345"}) {
        std::string line = bad;
        EXPECT_FALSE(HelpLineReadable(Ref(line))) << bad;
    }
}

// The first line with the number gives the title and the later ones the body, so text 1 is
// "Quantity" over two joined lines. A number without lines gives the same status as a missing
// file. S() turns a null pointer into "<error ...>", so the title and body of text 5 must still be
// real empty strings.
TEST_F(Help, ATextIsItsTitleAndItsOtherLinesJoinedByCrLf) {
    struct Case {
        int32_t number;
        ErrorCode status;
        const char* title;
        const char* body;
    } cases[] = {
        {1, 0, "Quantity", "How many.\r\nNever zero."},
        {100, 0, "Lines", "The first line text."},
        {103, 0, "Warehouse", ""},
        {2, 0, "Empty body", ""},
        {5, kErrFileNotFound, "", ""},
    };
    std::string path = "\\Pellinor\\TEST.HLP";
    for (const Case& c : cases) {
        StrRef title, body;
        EXPECT_EQ(HelpTextRead(Ref(path), c.number, &title, &body), c.status) << c.number;
        EXPECT_EQ(S(title), c.title) << c.number;
        EXPECT_EQ(S(body), c.body) << c.number;
        AreaRelease(mark);
    }
    // No release follows this call, so a file that is missing must leave nothing on the string
    // area, or TearDown reports it.
    StrRef title, body;
    EXPECT_EQ(HelpTextRead(STR("\\Pellinor\\NONE.HLP"), 1, &title, &body), kErrFileNotFound);
}

TEST_F(Help, HelpFilesAreFoundInTheApplicationAndHelpFoldersAndInTheirLanguageForm) {
    Write("Pellinor/PLHELP.HLP", "01 x\n");
    Write("Pellinor/Help/ONLYHELP.HLP", "01 x\n");
    Write("Pellinor/Help/SPANISH_es.HLP", "01 x\n");
    EXPECT_EQ(Path(""), "\\Pellinor\\PLHELP.HLP");
    EXPECT_EQ(Path("TEST"), "\\Pellinor\\TEST.HLP");  // the extension is added
    EXPECT_EQ(Path("ONLYHELP.HLP"), "\\Pellinor\\Help\\ONLYHELP.HLP");
    EXPECT_EQ(Path("\\Pellinor\\TEST.HLP"), "\\Pellinor\\TEST.HLP");
    // Without a language set the "_es" form is not tried, so the same name fails here and is found
    // once the global language is "ES", which is looked for in small letters.
    EXPECT_EQ(Path("SPANISH.HLP"), "");
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, STR("ES")), 0);
    EXPECT_EQ(Path("SPANISH.HLP"), "\\Pellinor\\Help\\SPANISH_es.HLP");
    EXPECT_EQ(Path("MISSING.HLP"), "");
}

// Arguments with a comma name a file and a text, as "TEST,0103" is text 103. Without one they name
// a topic whose page is the name with "index.html" behind it, and no topic gives PLindex.html.
// TOPIC has its page, so it gets past the search and ends in the error for the removed feature
// instead of "not defined".
TEST_F(Help, TheHelpProcessShowsTextsPagesAndTheAboutBox) {
    Write("Pellinor/Help/TOPICindex.html", "<html></html>");
    struct Case {
        const char* args;
        const char* box;
    } cases[] = {
        {"TEST.HLP,1", "Quantity|How many.\r\nNever zero."},
        {"TEST,0103", "Warehouse|"},
        {"TEST.HLP,7", "Help Pages|Help Page not defined\r\nTEST.HLP,7"},
        {"NONE.HLP,1", "Help Pages|Help Page not defined\r\nNONE.HLP,1"},
        {"About",
         "About Box|Pellinor\r\nApplication PL0001\r\nRuntime version 0.1.0\r\nFolder \\Pellinor"},
        {"", "Help Pages|Help Page not defined\r\nPLindex.html"},
        {"OTHER", "Help Pages|Help Page not defined\r\nOTHERindex.html"},
        {"TOPIC", "Fatal Error Ocurred|Error FEATUREREMOVED(HtmlScan): ProcessChild"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        ErrorClear();
        // The dispatcher answers 0 for the help window whatever it reports.
        EXPECT_EQ(Request(c.args), 0) << c.args;
        ASSERT_EQ(boxes.size(), 1u) << c.args;
        EXPECT_EQ(boxes[0], c.box) << c.args;
    }
    // Without a page of its topic the general page is taken.
    Write("Pellinor/index.html", "<html></html>");
    // Called directly because the process would answer 0. The same topic had no page in the table
    // above, so reaching the removed feature shows that the general page was found.
    EXPECT_EQ(HelpPageShow(STR("OTHER")), kErrFeatureRemoved);
    EXPECT_EQ(S(ErrorDetail()), "ProcessChild");
}

// After a comma the number is a base, and the field follows it in two digits: base 1 and field 3
// give 103, base 1 and field 12 give 112. Without a base the field number stands alone, and blanks
// around the parts are dropped.
TEST_F(Help, AFieldsRequestIsTheFileAndFieldOrTheBaseAndTwoDigits) {
    struct Case {
        const char* help;
        uint16_t field;
        const char* request;
    } cases[] = {
        {"MOVES.HLP", 3, "MOVES.HLP,3"},
        {"MOVES.HLP,1", 3, "MOVES.HLP,103"},
        {"MOVES.HLP,1", 12, "MOVES.HLP,112"},
        {" MOVES , 2 ", 4, "MOVES,204"},
        {"MOVES,", 4, "MOVES,4"},
    };
    for (const Case& c : cases) {
        std::string help = c.help;
        EXPECT_EQ(S(HelpRequestFor(Ref(help), c.field)), c.request) << c.help;
        AreaRelease(mark);
    }
}

// Windows are separated by ";" and the ninth comma item of a window is its title. The number in
// "Untitled Window #3" counts windows, not entries of the list: MantMain is the third window but
// the fourth entry, after Help.
TEST_F(Help, TheChoiceListHasHelpThenEveryWindowWithItsTitle) {
    struct Case {
        const char* help;
        const char* windows;
        const char* list;
    } cases[] = {
        {"MOVES.HLP", "", "Help"},
        {"", "Calculator", "Calculator"},
        {"", "", ""},
        {"MOVES.HLP", "a,b,c,d,e,f,g,h,'Totals';Add_Applet;MantMain,X",
         "Help\tTotals\tAdd_Applet\tUntitled Window #3"},
        {"", "a,b,c,d,e,f,g,h,'A;B'", "A;B"},  // a quoted ";" does not split
    };
    for (const Case& c : cases) {
        std::string help = c.help, windows = c.windows;
        EXPECT_EQ(S(HelpChoiceList(Ref(help), Ref(windows))), c.list) << c.windows;
        AreaRelease(mark);
    }
}

}  // namespace

namespace {

// The help key without a window of its own: the current screen's HELP$ and
// WINDOWS$ come from the running process's parameters.
class HelpKeyTest : public Help {
   protected:
    // The parameters are pushed for this one call and popped again, so that each case sees only
    // its own HELP$ and WINDOWS$.
    ErrorCode Key(const std::string& params, uint16_t field) {
        std::string p = params;
        EXPECT_EQ(DynPush(kListProcessParams, Ref(p)), 0);
        ScreenWindow w{};
        w.currentField = field;
        ErrorCode st = HelpKey(&w, nullptr);
        DynPop(kListProcessParams);
        return st;
    }
    // The chooser is a plain function and cannot reach the test object, so the list it was offered
    // is kept in a static.
    static inline std::string offered;
    // Choices count from 1, as 0 means none; 2 is therefore the first window behind "Help".
    static uint16_t Choose(StrRef list) {
        offered = std::string(list.ptr, list.len);
        return 2;
    }
};

TEST_F(HelpKeyTest, ASingleEntryIsTakenDirectlyAndSeveralGoThroughTheChooser) {
    struct Case {
        const char* params;
        uint16_t field;
        const char* box;
    } cases[] = {
        {"HELP$=\"TEST\"", 1, "Quantity|How many.\r\nNever zero."},
        {"HELP$=\"TEST,1\"", 3, "Warehouse|"},
        {"HELP$=\"\"", 4, "Help Pages|Help Page not defined\r\n,4"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        ErrorClear();
        EXPECT_EQ(Key(c.params, c.field), 0) << c.params;
        EXPECT_EQ(VarSys(kSysCurEdFld), c.field);
        ASSERT_FALSE(boxes.empty()) << c.params;
        EXPECT_EQ(boxes[0], c.box) << c.params;
    }
    // Any other window opens as a maintenance window: here on a screen
    // that does not exist.
    EXPECT_EQ(Key("WINDOWS$=\"OTHER\"", 1), kErrFileNotFound);
    // Several entries go through the chooser: nothing when it chooses none,
    // else the one it picks.
    boxes.clear();
    HelpSetChooser([](StrRef) -> uint16_t { return 0; });
    EXPECT_EQ(Key("HELP$=\"TEST\":WINDOWS$=\"OTHER\"", 1), 0);
    EXPECT_TRUE(boxes.empty());
    HelpSetChooser(Choose);
    EXPECT_EQ(Key("HELP$=\"TEST\":WINDOWS$=\"a,b,c,d,e,f,g,h,Other;X\"", 1), kErrFileNotFound);
    EXPECT_EQ(offered, "Help\tOther\tUntitled Window #2");
    HelpSetChooser(nullptr);
}

}  // namespace

namespace {

// The chooser of several entries is moved through and chosen as a menu
// level is, by the keys queued for it; once no more input can come (no
// front end) it ends with nothing chosen, and its window is gone.
TEST_F(HelpKeyTest, TheChooserTakesItsKeysAndEndsWhenNoneCanCome) {
    struct Case {
        std::vector<uint32_t> keys;
        uint16_t chosen;
    } cases[] = {
        {{kVkDown, kVkDown, kVkReturn}, 3},
        {{kVkReturn}, 1},
        {{kVkDown, kVkEscape}, 0},
        {{kVkDown}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t k : c.keys) PlatPostKeyPress(k, 0, 0, k == kVkReturn ? u'\r' : 0);
        EXPECT_EQ(HelpChooseFromList(STR("Help\tCalculator\tStock")), c.chosen) << c.keys.size();
        EXPECT_EQ(WindowCount(), 0u) << c.keys.size();
    }
    EXPECT_EQ(HelpChooseFromList(StrEmpty()), 0);
}

}  // namespace
