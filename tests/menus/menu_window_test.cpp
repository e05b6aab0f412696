// The menu window on the in-memory window system: its caption and buttons,
// the keys that move between entries, choosing entries, closing, and the
// release of a closed window's commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/runtime_fixture.h"
#include "core/text.h"
#include "expr/variables.h"
#include "menus/menus.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "process/process.h"
#include "ui/actions.h"
#include "ui/windows.h"

namespace {

// The message boxes shown, as "caption: text".
std::vector<std::string> gBoxes;

int RecordBox(uint32_t, const char* text, const char* caption, uint32_t) {
    gBoxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

class MenuWindow : public RuntimeTest {
   protected:
    void SetUp() override {
        startStore = false;
        RuntimeTest::SetUp();
        ASSERT_EQ(DynInit(), 0);
        ASSERT_EQ(VarInitSystem(), 0);
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        SetGlobal(kGlobAppId, "PL0001");
        SetGlobal(kGlobTitle, "Pellinor");
        SetGlobal(kGlobAppFolder, "\\Pellinor");
        Write("Pellinor/PLMENU.PMT",
              "Stock\r\n\tIn,Accept in\r\n\tOut\r\n\t\tDeep,Help\r\nReports,Report r.ppn\r\n");
        ASSERT_EQ(ProcessSetHandler(kProcMenu, MenuProcess), 0);
        gBoxes.clear();
        PlatSetMessageBoxHandler(RecordBox);
    }

    static void Pump() {
        for (int i = 0; i < 8; ++i) WindowPump();
    }
    static void Press(uint32_t key, bool shift = false) {
        PlatPostKeyPress(key, shift ? 1 : 0, 0, 0);
        Pump();
    }
    static std::string Caption(PlatHwnd w, int id) {
        uint16_t mark = AreaMark();
        std::string s = S(UiWindowText(PlatGetDlgItem(w, id)));
        AreaRelease(mark);
        return s;
    }
    static int Focused() { return PlatGetDlgCtrlID(PlatGetFocus()); }
    static std::string Titles(PlatHwnd w) {
        std::string s;
        for (int id = kMenuFirstButton; PlatGetDlgItem(w, id) != 0; ++id) {
            s += (s.empty() ? "" : ",") + Caption(w, id);
        }
        return s;
    }
};

TEST_F(MenuWindow, ShowsTheLevelAsButtonsUnderTheFooter) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    Pump();
    PlatHwnd w = WindowTop();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(Titles(w), "Stock,Reports");
    uint16_t mark = AreaMark();
    std::string caption = S(UiWindowText(w));
    AreaRelease(mark);
    EXPECT_EQ(caption.substr(0, 13), " Pellinor  | ") << caption;
    EXPECT_NE(caption.find("Pellinor |  F1 Help"), std::string::npos) << caption;
    EXPECT_EQ(Focused(), kMenuFirstButton);  // the first entry has the focus
    EXPECT_EQ(VarSys(kSysScrStat) & 3, 0);   // put back as it was
}

// Items 3 and 4 of the request, before the path, place the window; a
// submenu's request keeps them, and a path never places a window.
TEST_F(MenuWindow, RequestItemsPlaceTheWindow) {
    const struct {
        const char* args;
        bool placedX, placedY;
    } cases[] = {
        {"PLMENU,,40,60", true, true},    {"PLMENU,,40,60,(0)", true, true},
        {"PLMENU,(40,60)", false, false}, {"PLMENU,,40", true, false},
        {"PLMENU,,0,60", false, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(MenuRun(StrFromC(c.args)), 0) << c.args;
        PlatRect r{};
        PlatGetWindowRect(WindowTop(), &r);
        EXPECT_EQ(r.left == 40, c.placedX) << c.args << " " << r.left;
        EXPECT_EQ(r.top == 60, c.placedY) << c.args << " " << r.top;
        PlatDestroyWindow(WindowTop());
    }
}

TEST_F(MenuWindow, ScreenStatusBitsArePutBackAsTheyWere) {
    VarSysSetBits(kSysScrStat, 2);
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    EXPECT_EQ(VarSys(kSysScrStat) & 3, 2);
}

TEST_F(MenuWindow, KeysMoveChooseAndClose) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    Pump();
    PlatHwnd main = WindowTop();
    const struct {
        uint32_t key;
        bool shift;
        int focused;
    } moves[] = {
        {kVkDown, false, 1501}, {kVkDown, false, 1500},  // wraps round
        {kVkUp, false, 1501},   {kVkTab, true, 1500},   {kVkTab, false, 1501}, {kVkUp, false, 1500},
    };
    for (const auto& m : moves) {
        Press(m.key, m.shift);
        EXPECT_EQ(Focused(), m.focused) << m.key << " shift " << m.shift;
    }
    Press(kVkReturn);  // Stock opens its submenu
    PlatHwnd sub = WindowTop();
    ASSERT_NE(sub, main);
    EXPECT_EQ(Titles(sub), "In,Out");
    EXPECT_EQ(DynCount(kListMenuCommands), 4);
    Press(kVkDown);
    Press(kVkReturn);  // Out: a third level
    PlatHwnd third = WindowTop();
    EXPECT_EQ(Titles(third), "Deep");
    EXPECT_EQ(S(DynGet(kListMenuCommands, 3)), "Menu PLMENU,,(0,1)");
    Press(kVkEscape);
    EXPECT_EQ(WindowTop(), sub);
    EXPECT_EQ(Focused(), 1501);  // back on the entry that was chosen
    Press(kVkEscape);
    EXPECT_EQ(WindowTop(), main);
    EXPECT_EQ(Focused(), 1500);
    EXPECT_EQ(DynCount(kListMenuCommands), 2);
    EXPECT_TRUE(gBoxes.empty());
    Press(kVkEscape);
    EXPECT_EQ(WindowTop(), 0u);
    EXPECT_EQ(DynCount(kListMenuCommands), 0);
}

TEST_F(MenuWindow, AFailingEntryShowsItsErrorOnceAndTheMenuStays) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    Pump();
    PlatHwnd main = WindowTop();
    Press(kVkDown);
    Press(kVkReturn);  // Report: no report process in this program
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("Process not defined"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(WindowTop(), main);
    EXPECT_EQ(MenuCommand(main, ActionMake(kActHelp, 0)), 0);  // help: the window stays
    EXPECT_EQ(WindowTop(), main);
}

TEST_F(MenuWindow, ASubmenuOpenedAndClosedAThousandTimesLeavesTheCommandsAsTheyWere) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    Pump();
    const uint16_t count = DynCount(kListMenuCommands);
    const uint32_t text = DynUsedText();
    for (int i = 0; i < 1000; ++i) {
        Press(kVkReturn);
        Press(kVkEscape);
    }
    EXPECT_EQ(DynCount(kListMenuCommands), count);
    EXPECT_EQ(DynUsedText(), text);
    EXPECT_EQ(S(DynGet(kListMenuCommands, 0)), "Menu PLMENU,(0)");
}

// A window closed below open ones takes the windows it owns with it, and
// all their commands go; the entries of other owners stay.
TEST_F(MenuWindow, CommandsOfWindowsClosedBelowTheTopAreReleased) {
    ASSERT_EQ(DynPush(kListMenuCommands, STR("not a menu's")), 0);
    std::vector<PlatHwnd> w;
    for (const char* args : {"PLMENU", "PLMENU,(0)", "PLMENU,(0,1)"}) {
        ASSERT_EQ(MenuRun(StrFromC(args)), 0);
        w.push_back(WindowTop());
    }
    ASSERT_EQ(DynCount(kListMenuCommands), 1 + 2 + 2 + 1);
    PlatSendMessage(w[1], kWmClose, 0, 0);
    EXPECT_EQ(WindowTop(), w[0]);
    EXPECT_EQ(DynCount(kListMenuCommands), 3);
    EXPECT_EQ(MenuCommand(w[0], ActionMake(kActMenuEntry, 1)), kErrBadInputData);
    PlatSendMessage(w[0], kWmClose, 0, 0);
    EXPECT_EQ(DynCount(kListMenuCommands), 1);
    EXPECT_EQ(S(DynTop(kListMenuCommands)), "not a menu's");
}

// Menu windows destroyed without a close message release their commands
// as well.
TEST_F(MenuWindow, CommandsOfDestroyedWindowsAreReleased) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    PlatHwnd main = WindowTop();
    ASSERT_EQ(MenuRun(STR("PLMENU,(0)")), 0);
    ASSERT_EQ(DynCount(kListMenuCommands), 4);
    PlatDestroyWindow(main);
    EXPECT_EQ(WindowTop(), 0u);
    EXPECT_EQ(DynCount(kListMenuCommands), 0);
}

TEST_F(MenuWindow, AMissingMenuFileGivesAnEmptyWindowThatEscapeCloses) {
    ASSERT_EQ(MenuRun(STR("NOMENU")), 0);
    Pump();
    PlatHwnd w = WindowTop();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(PlatGetDlgItem(w, kMenuFirstButton), 0u);
    Press(kVkEscape);
    EXPECT_EQ(WindowTop(), 0u);
}

// A window the layer cannot create is an error, and the menu stores no
// commands for it.
TEST_F(MenuWindow, AWindowThatCannotBeCreatedIsAnError) {
    for (uint16_t i = 0; i < kWindowStackMax; ++i) ASSERT_EQ(MenuRun(STR("PLMENU")), 0) << i;
    const uint16_t count = DynCount(kListMenuCommands);
    EXPECT_EQ(MenuRun(STR("PLMENU")), kErrWindowsControl);
    EXPECT_EQ(DynCount(kListMenuCommands), count);
    EXPECT_EQ(WindowCount(), kWindowStackMax);
}

TEST_F(MenuWindow, CloseActionsAnswerFour) {
    ASSERT_EQ(MenuRun(STR("PLMENU")), 0);
    PlatHwnd w = WindowTop();
    EXPECT_EQ(MenuCommand(w, ActionMake(kActCloseBox, 0)) & 4, 4);
    EXPECT_EQ(MenuCommand(w, kActMenuClose), 4);
    EXPECT_EQ(MenuCommand(w, 99), 0);
}

}  // namespace
