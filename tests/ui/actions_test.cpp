// Keys into key codes and actions, commands into actions, and the window
// and control procedures handing actions up.
#include "ui/actions.h"

#include "platform/frontend.h"
#include "ui/controls.h"
#include "ui/procs.h"
#include "ui_fixture.h"

namespace {

using ActionsTest = UiTest;

// Checks the way from a key or command to an action, first in the lookup functions alone, then
// through live windows. The window tests post or send messages, pump the queue where input was
// posted, and compare what gFake recorded, written as action and argument, such as 25:17. gFake
// also supplies the fields to build and the result on which closing a window depends. Menu windows
// are the exception: their actions go to a handler of their own.
TEST_F(ActionsTest, KeyCodes) {
    struct Case {
        uint32_t vk;
        bool shift, ctrl;
        uint16_t code;
    };
    // Function keys count up from 11, so F10 (kVkF1 + 9) is 20. Shift turns Tab into 8, but adding
    // Ctrl gives 9 again. End has its code 32 only with Ctrl and without Shift; otherwise it gets
    // 4, like the letter A and the arrows left and right.
    const Case cases[] = {
        {kVkReturn, false, false, 0},  {kVkEscape, false, false, 3}, {kVkTab, false, false, 9},
        {kVkTab, true, false, 8},      {kVkTab, true, true, 9},      {kVkF1, false, false, 11},
        {kVkF1 + 9, false, false, 20}, {kVkF11, false, false, 21},   {kVkUp, false, false, 22},
        {kVkPrior, false, false, 23},  {kVkDown, false, false, 28},  {kVkNext, false, false, 29},
        {kVkEnd, false, true, 32},     {kVkEnd, true, true, 4},      {kVkEnd, false, false, 4},
        {kVkLeft, false, false, 4},    {kVkRight, false, false, 4},  {239, false, false, 6},
        {'A', false, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCode(c.vk, c.shift, c.ctrl), c.code) << c.vk << " " << c.shift << c.ctrl;
    }
}

TEST_F(ActionsTest, KeyMapsAndClasses) {
    struct Case {
        uint16_t code;
        uint16_t map0, map1;
    };
    // The maps differ only for some codes: 13 is button 13 in map 0 but button 15 in map 1, and 14
    // has no action in map 1. An action of 0 means the code has none.
    const Case cases[] = {
        {0, 1, 1},
        {3, 21, 21},
        {8, 2, 2},
        {9, 1, 1},
        {11, 19, 19},
        {13, ActionMake(25, 13), ActionMake(25, 15)},
        {14, ActionMake(25, 12), 0},
        {21, ActionMake(25, 16), ActionMake(25, 15)},
        {22, 32, 32},
        {23, ActionMake(25, 3), ActionMake(25, 3)},
        {28, 31, 31},
        {29, ActionMake(25, 5), ActionMake(25, 5)},
        {32, 22, 22},
        {4, 0, 0},
        {6, 0, 0},
        {40, 0, 0},
    };
    for (const Case& c : cases) {
        // The map is set again for each case because the last step of the loop leaves it at 5.
        VarSysSet(kSysKeyMap, 0);
        EXPECT_EQ(KeyAction(c.code), c.map0) << c.code;
        VarSysSet(kSysKeyMap, 1);
        EXPECT_EQ(KeyAction(c.code), c.map1) << c.code;
        VarSysSet(kSysKeyMap, 5);  // no such map: map 0
        EXPECT_EQ(KeyAction(c.code), c.map0) << c.code;
    }
    // Classes are bits that can be combined: code 29 is in classes 2 and 16, and code 4 in none.
    EXPECT_EQ(KeyClass(29), 2 | 16);
    EXPECT_EQ(KeyClass(22), 4 | 8);
    EXPECT_EQ(KeyClass(32), 64);
    EXPECT_EQ(KeyClass(15), 1);
    EXPECT_EQ(KeyClass(4), 0);
    EXPECT_TRUE(KeyIsLeaving(19));
    EXPECT_FALSE(KeyIsLeaving(3));
}

TEST_F(ActionsTest, CommandsByIdentifierRange) {
    struct Case {
        uint32_t id;
        uint16_t action;
    };
    // The argument is the distance from the start of the range: 1699 - 1500 = 199. The range from
    // 3650 stops at 3905 because 3905 - 3650 = 255; 3906 is already no command. Identifiers
    // outside the ranges give 0, among them 2001, which the entry window below uses for a control.
    const Case cases[] = {
        {1500, ActionMake(16, 0)},
        {1699, ActionMake(16, 199)},
        {1700, ActionMake(15, 0)},
        {3000, ActionMake(25, 0)},
        {3008, ActionMake(25, 8)},
        {3100, ActionMake(25, 100)},
        {3101, ActionMake(25, 101)},
        {3600, ActionMake(43, 0)},
        {3649, ActionMake(43, 49)},
        {3650, ActionMake(44, 0)},
        {3905, ActionMake(44, 255)},
        {3906, 0},
        {2001, 0},
        {1499, 0},
        {4165, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandAction(c.id), c.action) << c.id;
}

// A window with the screen procedure and two entry controls (fields 1, 2).
class EntryTest : public UiTest {
   protected:
    PlatHwnd window = 0, first = 0, second = 0;
    void SetUp() override {
        UiTest::SetUp();
        // The fields must be in place before ScreenSetWin, which leaves the window with their
        // controls: field 1 as identifier 2000, field 2 as 2001.
        gFake.fields = {Field('A', 10, 1, 10), Field('N', 6, 2, 10)};
        window = WindowCreate(kKindDialogx, 0, STR("Entry"), 0, 30, 6, DialogWindowProc);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(ScreenSetWin(0), 0);
        first = PlatGetDlgItem(window, 2000);
        second = PlatGetDlgItem(window, 2001);
        ASSERT_NE(first, 0u);
        PlatShowWindow(window, kSwShow);
        // Taking the focus records actions too. They are pumped through and cleared here so that
        // each test sees only what it causes itself.
        PlatSetFocus(first);
        Pump();
        gFake.actions.clear();
    }
    // Posting only queues the key; nothing has reached the control until Pump returns.
    void Press(uint32_t vk, bool shift = false, bool ctrl = false) {
        PlatPostKeyPress(vk, shift, ctrl, 0);
        Pump();
    }
};

TEST_F(EntryTest, KeysBecomeActionsForTheControl) {
    Press(kVkTab);
    EXPECT_EQ(VarSys(kSysLastKey), 9);
    Press(kVkTab, true);
    EXPECT_EQ(VarSys(kSysLastKey), 8);
    Press(kVkTab, true, true);
    EXPECT_EQ(VarSys(kSysLastKey), 9);
    Press(kVkEnd, false, true);
    EXPECT_EQ(VarSys(kSysLastKey), 32);
    Press(kVkF1 + 4);  // F5, code 15: button 17 in both maps
    // In order: Tab, Shift+Tab, Shift+Ctrl+Tab (the same as Tab), Ctrl+End and F5. The recorded
    // actions do not move the focus here, so all five come from control 2000.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"1:0", "2:0", "1:0", "22:0", "25:17"}));
    for (const UiActionSeen& a : gFake.actions) EXPECT_EQ(a.control, 2000);
}

TEST_F(EntryTest, OrdinaryKeysGoToTheControl) {
    PlatPostCharacter('x');
    Press(kVkLeft);
    Pump();
    EXPECT_EQ(Text(first), "x");
    // The arrow still leaves its code 4 as the last key, although it causes no action.
    EXPECT_EQ(VarSys(kSysLastKey), 4);
    EXPECT_TRUE(Actions().empty());
}

TEST_F(EntryTest, FocusAndBlurActions) {
    PlatSetFocus(second);
    Pump();
    // The control losing the focus reports first, with 92, then the one gaining it, with 91.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"92:0", "91:0"}));
    EXPECT_EQ(gFake.actions[0].control, 2000);
    EXPECT_EQ(gFake.actions[1].control, 2001);
}

TEST_F(EntryTest, ScannerInputIsBoundedAndHandedUp) {
    uint16_t before = DynCount(kListResults);
    // Character 29 opens a scan and 13 ends it. Of the 40 letters between them 29 are kept, and
    // the whole scan becomes one entry in the results list and one action, 24.
    PlatPostInput(kWmChar, 29, 0, 29);
    for (int i = 0; i < 40; i++) PlatPostInput(kWmChar, 'A' + (i % 26), 0, 0);
    PlatPostInput(kWmChar, 13, 0, 13);
    Pump();
    ASSERT_EQ(DynCount(kListResults), before + 1);
    StrRef scanned = DynTop(kListResults);
    EXPECT_EQ(scanned.len, 29);
    EXPECT_EQ(std::string(scanned.ptr, 3), "ABC");
    EXPECT_EQ(Actions(), (std::vector<std::string>{"24:0"}));
}

TEST_F(EntryTest, ACloseResultClosesTheWindow) {
    gFake.result = 24;  // bit value 8: close
    Press(kVkEscape);
    EXPECT_EQ(Actions().front(), "21:0");
    // The close message came as the close-box action; the result lets the
    // platform destroy the window.
    EXPECT_EQ(Actions().back(), "28:0");
    EXPECT_FALSE(PlatIsWindow(window));
    EXPECT_EQ(WindowTop(), 0u);
}

TEST_F(EntryTest, ACloseBoxAnsweredZeroKeepsTheWindow) {
    gFake.result = 0;
    PlatSendMessage(window, kWmClose, 0, 0);
    EXPECT_TRUE(PlatIsWindow(window));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"28:0"}));
}

TEST_F(EntryTest, TheOkButtonConfirms) {
    PlatHwnd ok = OkButtonAdd(window);
    ASSERT_NE(ok, 0u);
    // A second call returns the existing button instead of adding another.
    EXPECT_EQ(OkButtonAdd(window), ok);
    PlatSetFocus(ok);
    Pump();
    gFake.actions.clear();
    Press(kVkReturn);
    // Return on the button is command 3100, hence action 25 with 100. The last key becomes 4, not
    // the 0 that KeyCode gives for Return.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"25:100"}));
    EXPECT_EQ(VarSys(kSysLastKey), 4);
    gFake.actions.clear();
    Press(kVkEscape);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"21:0"}));
    // A click is the same command.
    gFake.actions.clear();
    PlatClickWindow(ok);
    Pump();
    EXPECT_EQ(Actions(), (std::vector<std::string>{"25:100"}));
}

TEST_F(EntryTest, EscapeOnTheWindowItselfClosesIt) {
    // With the focus on the window itself, Escape arrives as the close box, 28, without the 21 a
    // control would send. A result of 4 lacks the close bit, but for the close box any answer
    // other than 0 tried here lets the window go.
    gFake.result = 4;
    PlatSetFocus(window);
    Pump();
    gFake.actions.clear();
    Press(kVkEscape);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"28:0"}));
    EXPECT_FALSE(PlatIsWindow(window));
}

TEST_F(EntryTest, PrivateMessages) {
    // Action 23 takes its argument from the low byte of 0x1207, which is 7.
    PlatSendMessage(window, kWmPrivateAction, 0x1207, 0);
    PlatSendMessage(first, kWmPrivateScan, 0, 0);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"23:7", "18:0"}));
}

TEST_F(EntryTest, NoSubclassingUnderCompatibility) {
    // The bit has to be set before the third control is created, since the first two already exist
    // without it. The new control is field 3, identifier 2002.
    VarSysSetBits(kSysCompat, 512);
    gFake.fields.push_back(Field('A', 4, 3, 10));
    PlatHwnd third = FieldControlCreate(window, 3, false);
    PlatSetFocus(third);
    // 77 is a marker that Tab would replace with 9 if its key code were recorded.
    VarSysSet(kSysLastKey, 77);
    PlatPostKeyPress(kVkTab, 0, 0, 0);
    Pump();
    // The key went to the control itself: no key code, no action of its own.
    for (const UiActionSeen& a : gFake.actions) EXPECT_NE(a.control, 2002);
    EXPECT_EQ(VarSys(kSysLastKey), 77);
}

// The first focus of a new window takes the current record and asks for
// the first field; later focuses select the window's record again.
TEST_F(ActionsTest, WindowFocusSelectsItsRecord) {
    PlatHwnd w = WindowCreate(kKindDialogx, 0, STR("A"), 0, 10, 4, ScreenWindowProc);
    EXPECT_EQ(WindowRecordOf(w), kWindowUnsetRecord);
    WindowShow(0xffff);
    EXPECT_EQ(WindowRecordOf(w), gFake.record);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"95:0"}));
    // The focus has to leave the window before it can come back; the return then gives 91 instead
    // of the 95 of the first showing.
    PlatSetFocus(0);
    PlatSetFocus(w);
    EXPECT_EQ(Actions().back(), "91:0");
}

// The menu window: entries are action 16 with the index; the close box is
// action 17 and a 0 keeps the window. Its own handler takes the actions.
std::vector<uint16_t> gMenuActions;
// The handler gets no pointer to the test, so it records into a global that the test clears first.
// Its 0 is the answer that keeps the window open.
ErrorCode MenuHandler(PlatHwnd, uint16_t action) {
    gMenuActions.push_back(action);
    return 0;
}

TEST_F(ActionsTest, MenuWindowProcedure) {
    gMenuActions.clear();
    PlatHwnd menu = WindowCreate(kKindMenu, 0, STR("Menu"), 0, 20, 6, MenuWindowProc);
    WindowSetHandler(menu, MenuHandler);
    // 1503 - 1500 gives entry 3. Identifier 1800 is no menu entry and must leave no trace in the
    // list.
    PlatSendMessage(menu, kWmCommand, PlatMakeWParam(1503, 0), 0);
    PlatSendMessage(menu, kWmCommand, PlatMakeWParam(1800, 0), 0);
    PlatSendMessage(menu, kWmClose, 0, 0);
    EXPECT_TRUE(PlatIsWindow(menu));
    EXPECT_EQ(gMenuActions, (std::vector<uint16_t>{ActionMake(16, 3), kActMenuClose}));
    EXPECT_TRUE(Actions().empty());
}

}  // namespace
