// The maintenance window on the in-memory window system: opened over the
// sample application's screens, driven through the window layer's action
// entry while it runs (from the events' entry hook), and what it leaves
// behind when it is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/dynstrings.h"
#include "maintenance/mant_fixture.h"
#include "platform/window.h"
#include "screens/accept.h"
#include "screens/screens.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/windows.h"

namespace {

constexpr uint16_t Button(uint16_t code) {
    return ActionMake(kActButton, code);
}

class MantWindowTest : public MantTest {
   protected:
    void SetUp() override {
        MantTest::SetUp();
        SampleApplication();
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        const uint16_t display[6] = {26, 8, 0, 0, 0, 0};
        GeometryDefaultsSet(display);
        FontAdd(26, 9, kFontWeightBold, STR("Courier New"));
        ScreenInstall();
        MantInstall();
        Keep(kItems, {{"I101", "Bolt", "u", "1", "10"},
                      {"I102", "Axe", "u", "2", "20"},
                      {"I103", "Chain", "u", "3", "30"}});
        body() = nullptr;
        actions().clear();
    }
    void TearDown() override {
        ScreensFree();
        WindowLayerReset();
        MantTest::TearDown();
    }

    // What runs while the window is open, and the actions the events' hook saw.
    static std::function<void(MantState*)>& body() {
        static std::function<void(MantState*)> b;
        return b;
    }
    static std::vector<uint16_t>& actions() {
        static std::vector<uint16_t> a;
        return a;
    }
    static ErrorCode Entered(MantState* s) {
        if (body()) body()(s);
        return 0;
    }

    // Runs a window over the request's screen with the events given (the
    // entry hook runs the body); its result, the exit code in *exitCode.
    ErrorCode Open(const std::string& request, uint16_t* exitCode, MantEvents events = {},
                   bool shared = false, uint16_t flags = kMantFromMenu) {
        MantArgs a;
        ErrorCode e = MantArgsParse(Ref(request), flags, &a);
        if (e != 0) return e;
        events.entered = Entered;
        MantWindowSetup setup{a, kMantBarFlags, StrEmpty(), shared, &events};
        return MantWindowRun(&setup, exitCode);
    }

    // An action as the window layer hands it to the top window.
    static ErrorCode Act(uint16_t action) { return UiAction(WindowTop(), 0, action); }
    static std::string Text(uint16_t id) {
        uint16_t m = AreaMark();
        std::string s = Str(ControlText(WindowTop(), id));
        AreaRelease(m);
        return s;
    }
    static bool Enabled(uint16_t code) {
        PlatHwnd b = PlatGetDlgItem(WindowTop(), kIdBarFirst + code);
        return b != 0 && PlatIsWindowEnabled(b);
    }
    // Field n of the window as shown in its values image, trimmed.
    static std::string Value(uint16_t n) {
        uint16_t m = AreaMark();
        std::string s = Str(StrTrimBlank(FieldValue(kModeCurrent, n), kTrimBoth));
        AreaRelease(m);
        return s;
    }
    static void Type(uint16_t n, const char* text) {
        ASSERT_EQ(FieldSetValue(kModeTyped, n, StrFromC(text)), 0) << text;
    }
};

TEST_F(MantWindowTest, ShowsItsModeKeyAndBarAndLeavesNothingBehind) {
    VarSysSet(kSysWMaxRow, 2);
    uint16_t updates = RelUpdateTableSize();
    body() = [](MantState* s) {
        EXPECT_EQ(VarSys(kSysWMaxRow), 5);
        EXPECT_EQ(s->file, kItems);
        EXPECT_EQ(s->mode, kMantModeBrowse);
        EXPECT_EQ(OpenSetDepth(), 1) << "the screen's own open set";
        EXPECT_EQ(Value(1), "I101");
        // The line has 19 cells beside the key's button: the key hint, which
        // the key help gives too, goes.
        EXPECT_EQ(Text(kIdStatusLong), "Index search");
        EXPECT_EQ(Text(kIdBarSecond), "[ 1 ]");
        EXPECT_FALSE(Enabled(kMantFnd));
        EXPECT_FALSE(Enabled(kMantSve));
        EXPECT_TRUE(Enabled(kMantNxt));

        EXPECT_EQ(Act(Button(kMantNxt)), 0);
        EXPECT_EQ(s->mode, kMantModeEdit);
        EXPECT_EQ(Value(1), "I102");
        EXPECT_EQ(Value(2), "Axe");
        EXPECT_EQ(Text(kIdStatusLong), "Editing [PgDn/PgUp]");
        EXPECT_TRUE(Enabled(kMantFnd));
        EXPECT_TRUE(Enabled(kMantSve));
        // A save says so until the next key; then the mode's text is back.
        EXPECT_EQ(Act(Button(kMantSve)), 0);
        EXPECT_EQ(Text(kIdStatusLong), "Data saved");
        StatusTextRelease();
        EXPECT_EQ(Text(kIdStatusLong), "Index search");
        EXPECT_EQ(Act(Button(kMantPrv)), 0);
        EXPECT_EQ(Act(Button(kMantNxt)), 0);
        EXPECT_EQ(Value(1), "I102");
        EXPECT_EQ(Text(kIdStatusLong), "Editing [PgDn/PgUp]") << "a move that wrote nothing";

        // The key caption's button: the next key, by description.
        EXPECT_EQ(Act(Button(kButtonSecond)), 0);
        EXPECT_EQ(Text(kIdBarSecond), "[ 2 ]");
        EXPECT_EQ(FileKeyCurrent(kItems), 2);
        EXPECT_EQ(Act(Button(kMantNxt)), 0);
        EXPECT_EQ(Value(2), "Bolt");

        // Escape steps back to browsing, then closes the window.
        EXPECT_EQ(Act(ActionMake(kActCancel, 0)), 0);
        EXPECT_EQ(s->mode, kMantModeBrowse);
        EXPECT_EQ(Text(kIdStatusLong), "Index search");
        Act(ActionMake(kActCancel, 0));
    };
    uint16_t exitCode = 99;
    EXPECT_EQ(Open("ITEMS,,,,,,0,,,5", &exitCode), 0);
    EXPECT_EQ(exitCode, kMantLeftEscape);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_EQ(ScreenCounters(1), 0u) << "the screen is freed";
    EXPECT_EQ(OpenSetDepth(), 0);
    EXPECT_EQ(RelUpdateTableSize(), updates);
    EXPECT_EQ(DynCount(kListProcessParams), 0);
    EXPECT_EQ(VarSys(kSysWMaxRow), 2) << "_WMAXROW is put back";
    EXPECT_TRUE(boxes().empty());
}

// A disabled button's key does nothing: SVE and FND while browsing.
TEST_F(MantWindowTest, ActionsFromKeysObeyTheBarsModeMasks) {
    body() = [](MantState* s) {
        Type(3, "kg");
        EXPECT_EQ(Act(Button(kMantSve)), 0);
        EXPECT_EQ(Act(Button(kMantFnd)), 0);
        EXPECT_EQ(WindowCount(), 1u) << "no search form";
        EXPECT_EQ(s->mode, kMantModeBrowse);
        // Editing enables them: the save writes the unit.
        s->mode = kMantModeEdit;
        EXPECT_EQ(Act(Button(kMantSve)), 0);
        EXPECT_EQ(s->mode, kMantModeBrowse);
        Act(ActionMake(kActCancel, 0));
    };
    uint16_t exitCode = 0;
    ASSERT_EQ(Open("ITEMS", &exitCode), 0);
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    ASSERT_EQ(RecordRead(kItems, 1, STR("I101"), 0), kReadFound);
    EXPECT_EQ(Field(kItems, 3), "kg");
    EXPECT_TRUE(boxes().empty());
}

// The request and the screen's parameters shape the window: item 2 picks
// the screen, the title follows flag 0x04, STATMSG$ follows the mode's
// text, VOIDMODE% takes deletion away and RELOPT% "NONE" saves a stock
// record without its relational updates.
TEST_F(MantWindowTest, TheFlagsAndTheScreensParametersShapeTheWindow) {
    Keep(kStock, {{"W1", "I101", "5"}});
    Keep(2, {{"W1", "North store"}});  // the stock screen's warehouse is on file
    // Screen 2 of the file differs in its STATMSG$ alone.
    Write("Pellinor/PARMS.PAN",
          " 0100101Code|\r\n 0110107010110A|\r\n 0200101Code|\r\n 0210107010110A|\r\n");
    Write("Pellinor/PARMS.PPN",
          "01 FD$=\"_ICODE$\"\r\n01 FILEDEF$=\",1\"\r\n01 OPEN$=\"items\"\r\n"
          "01 STATMSG$=\"Shop 1\"\r\n01 VOIDMODE%=1024\r\n"
          "02 FD$=\"_ICODE$\"\r\n02 FILEDEF$=\",1\"\r\n02 OPEN$=\"items\"\r\n"
          "02 STATMSG$=\"Shop 2\"\r\n");
    Write("Pellinor/STOCKN.PAN", Read("Pellinor/STOCK.PAN"));
    Write("Pellinor/STOCKN.PPN", Read("Pellinor/STOCK.PPN") + "01 RELOPT%=\"NONE\"\r\n");
    struct Case {
        const char* request;
        const char* title;
        std::function<void(MantState*)> body;
    } cases[] = {
        {"PARMS", "File Maintenance",
         [](MantState*) {
             EXPECT_EQ(Text(kIdStatusLong), "Index search [PgDn/PgUp] Shop 1");
             EXPECT_EQ(Act(Button(kMantDel)), 0);
             EXPECT_EQ(Value(1), "I101");
         }},
        {"PARMS,2,,,,,2", "Data Capture",
         [](MantState*) { EXPECT_EQ(Text(kIdStatusLong), "Index search [PgDn/PgUp] Shop 2"); }},
        {"STOCKN", nullptr,
         [](MantState* s) {
             EXPECT_EQ(RelUpdateTableSize(), 0u) << "no updates loaded";
             s->mode = kMantModeEdit;
             Type(4, "8");
             EXPECT_EQ(Act(Button(kMantSve)), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        body() = [&c](MantState* s) {
            uint16_t m = AreaMark();
            std::string title = Str(UiWindowText(WindowTop()));
            AreaRelease(m);
            if (c.title != nullptr) {
                EXPECT_NE(title.find(c.title), std::string::npos) << title;
            }
            c.body(s);
            WindowSendClose(WindowTop());
        };
        uint16_t exitCode = 99;
        EXPECT_EQ(Open(c.request, &exitCode), 0);
    }
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(OpenSetApply(STR("items;2,stock")), 0);
    ASSERT_EQ(RecordRead(kItems, 1, STR("I101"), 0), kReadFound);
    EXPECT_EQ(Field(kItems, 5), "10.00") << "the item's stock is left alone";
    ASSERT_EQ(RecordRead(kStock, 1, STR("W1  I101"), 0), kReadFound);
    EXPECT_EQ(Field(kStock, 3), "8.00");
}

// The close box asks before what was typed into a field, not stored yet,
// is lost; No keeps the window and the text.
TEST_F(MantWindowTest, TheCloseBoxAsksBeforeLosingTextBeingTyped) {
    body() = [](MantState*) {
        EXPECT_EQ(Act(Button(kMantNxt)), 0);
        ControlTextSet(WindowTop(), kIdFieldBase + 2, STR("Typed"));
        answers() = {kIdNo};
        WindowSendClose(WindowTop());
        EXPECT_EQ(WindowCount(), 1u);
        EXPECT_EQ(Text(kIdFieldBase + 2), "Typed");
        WindowSendClose(WindowTop());
    };
    uint16_t exitCode = 99;
    EXPECT_EQ(Open("ITEMS", &exitCode), 0);
    EXPECT_EQ(exitCode, kMantLeftClosed);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_EQ(boxes(), std::vector<std::string>(2, "Posible loss of data. Please Confirm"));
}

// A document stage: the caller's files, the events first, and the stage's
// exit code however the window is left.
TEST_F(MantWindowTest, EventsComeFirstAndTheStageEndsWithItsCode) {
    // The screen without an open set of its own, over the caller's files.
    Write("Pellinor/PLAIN.PAN", " 0100101Code|\r\n 0110107010110A|\r\n");
    Write("Pellinor/PLAIN.PPN", "01 FD$=\"_ICODE$\"\r\n01 FILEDEF$=\",1\"\r\n");
    static MantState* entered;
    struct Case {
        const char* how;
        std::function<void(MantState*)> body;
        uint16_t exitCode;
    } cases[] = {
        {"left from the entry", [](MantState* s) { MantLeave(s, 9); }, 9},
        {"confirmed, the hook leaving",
         [](MantState*) { EXPECT_EQ(Act(ActionMake(kActEndOfEntry, 0)), 0); }, 7},
        {"the close box", [](MantState*) { WindowSendClose(WindowTop()); }, kMantLeftClosed},
        {"Escape",
         [](MantState* s) {
             EXPECT_EQ(Act(Button(kMantNxt)), 0) << "taken by the hook";
             EXPECT_EQ(Value(1), "I101");
             EXPECT_EQ(Act(ActionMake(kActHelp, 0)), 0);
             EXPECT_EQ(Act(Button(kMantTop)), 0) << "let through";
             EXPECT_EQ(s->mode, kMantModeEdit);
             Act(ActionMake(kActCancel, 0));
             Act(ActionMake(kActCancel, 0));
         },
         kMantLeftEscape},
    };
    MantEvents events{};
    events.action = [](MantState*, uint16_t action, bool* handled) -> ErrorCode {
        actions().push_back(action);
        *handled = action != kMantTop;
        return 0;
    };
    events.confirm = [](MantState* s) -> ErrorCode {
        MantLeave(s, 7);
        return 0;
    };
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    uint16_t updates = RelUpdateTableSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        actions().clear();
        entered = nullptr;
        body() = [&c](MantState* s) {
            entered = s;
            EXPECT_EQ(OpenSetDepth(), 1) << "no open set of the window's";
            c.body(s);
        };
        uint16_t exitCode = 99;
        EXPECT_EQ(Open("PLAIN", &exitCode, events, true), 0);
        EXPECT_NE(entered, nullptr);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(WindowCount(), 0u);
        EXPECT_EQ(OpenSetDepth(), 1) << "the caller's set stays";
        EXPECT_EQ(RelUpdateTableSize(), updates);
    }
    EXPECT_EQ(actions(), (std::vector<uint16_t>{kMantNxt, kActHelp, kMantTop}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MantWindowTest, AScreenWithoutAMainFileIsRefusedWithItsName) {
    Write("Pellinor/NOFILE.PAN", " 0100101Note|\r\n 0110107000030A|\r\n");
    Write("Pellinor/NOFILE.PPN", "01 FD$=\"_NOTE$\"\r\n");
    uint16_t exitCode = 0;
    ErrorClear();
    EXPECT_EQ(Open("NOFILE", &exitCode), kErrBadInputData);
    EXPECT_EQ(Str(ErrorDetail()), "NOFILE");
    EXPECT_EQ(Open("MISSING", &exitCode), kErrFileNotFound);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_EQ(ScreenCounters(1), 0u);
    EXPECT_EQ(DynCount(kListProcessParams), 0);
}

// Flag 0x08 deletes a generated screen (one named with a folder outside the
// application's), never one of the application's own: the options of an
// accept window's link (106) carry it.
TEST_F(MantWindowTest, OnlyAGeneratedScreenFileIsDeleted) {
    Write("My Documents/TMPGEN.PAN", Read("Pellinor/ITEMS.PAN"));
    Write("My Documents/TMPGEN.PPN", Read("Pellinor/ITEMS.PPN"));
    body() = [](MantState*) { WindowSendClose(WindowTop()); };
    for (const char* screen : {"ITEMS", "\\Pellinor\\ITEMS", "\\My Documents\\TMPGEN"}) {
        uint16_t exitCode = 99;
        EXPECT_EQ(Open(std::string(screen) + ",,,,,,106", &exitCode), 0) << screen;
        EXPECT_EQ(exitCode, kMantLeftClosed);
    }
    EXPECT_TRUE(std::filesystem::exists(Linux("Pellinor/ITEMS.PAN")));
    EXPECT_FALSE(std::filesystem::exists(Linux("My Documents/TMPGEN.PAN")));
}

// An accept window's screen form: the maintenance window without its bar,
// left open for the loop already running; closing it releases it.
TEST_F(MantWindowTest, TheScreenFormOpensAWindowThatClosingReleases) {
    ASSERT_NE(gAcceptScreenForm, nullptr);
    ASSERT_EQ(gAcceptScreenForm(STR("ITEMS"), kMantFromAccept), 0);
    EXPECT_EQ(WindowCount(), 1u);
    EXPECT_EQ(PlatGetDlgItem(WindowTop(), kIdBarFirst + kMantNew), 0);
    EXPECT_EQ(Value(1), "I101");
    EXPECT_EQ(OpenSetDepth(), 1);
    WindowDestroy(WindowTop());
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_EQ(ScreenCounters(1), 0u);
    EXPECT_EQ(OpenSetDepth(), 0);
    EXPECT_EQ(DynCount(kListProcessParams), 0);
}

// SET$ item 1 ⟨SCRBACK=name⟩ puts back a values image kept in a variable as
// the saved image once the record is first shown: F2 then restores a field
// from it.
TEST_F(MantWindowTest, ScrbackPutsBackAKeptValuesImage) {
    Write("Pellinor/KEPT.PAN", " 0100101Code|\r\n 0110107010110A|\r\n");
    Write("Pellinor/KEPT.PPN",
          "01 FD$=\"_ICODE$\"\r\n01 FILEDEF$=\",1\"\r\n01 OPEN$=\"items\"\r\n"
          "01 SET$=\"'SCRBACK=KEPT$'\"\r\n");
    ASSERT_EQ(ExprCheck(STR("KEPT$='I999      '")), 0);
    body() = [](MantState*) {
        uint16_t m = AreaMark();
        EXPECT_EQ(Str(StrTrimBlank(FieldValue(kModeSaved, 1), kTrimBoth)), "I999");
        AreaRelease(m);
        EXPECT_EQ(Value(1), "I101");
        EXPECT_EQ(Act(ActionMake(kActRestoreField, 0)), 0);
        EXPECT_EQ(Value(1), "I999");
        WindowSendClose(WindowTop());
    };
    uint16_t exitCode = 99;
    EXPECT_EQ(Open("KEPT", &exitCode), 0);
    EXPECT_EQ(exitCode, kMantLeftClosed);
}

}  // namespace
