// Bar mode: the push buttons of the window in front worked by keyboard, the
// keys acted on as they are taken from the queue, in their order among the
// other input.
#include "platform/window_fixture.h"

namespace {

class BarMode : public WindowSystem {
   protected:
    PlatHwnd window = 0, field = 0, first = 0, off = 0, last = 0, check = 0;
    void SetUp() override {
        WindowSystem::SetUp();
        window = Top();
        PlatShowWindow(window, kSwShow);
        field = Child(window, 2001, u"EDIT");
        // Created out of reading order: the bar goes by row, then column.
        last = Button(3101, 0, 150);
        first = Button(3001, 0, 0);
        off = Button(3002, 0, 20);
        check = PlatCreateWindowEx(0, u"BUTTON", u"x", kWsChild | kWsVisible | kBsAutoCheckBox, 40,
                                   0, 18, 26, window, 2003, 0, nullptr);
        Button(3005, 0, 60);
        PlatEnableWindow(off, 0);
        PlatSetFocus(field);
        gSeen.clear();
    }
    PlatHwnd Button(int id, int y, int x) {
        return PlatCreateWindowEx(0, u"BUTTON", u"B", kWsChild | kWsVisible, x, y, 18, 26, window,
                                  (uint32_t)id, 0, nullptr);
    }
    void Press(uint32_t vk, int shift = 0) { PlatPostKeyPress(vk, shift, 0, 0); }
    // Takes and dispatches everything queued.
    void Pump() {
        PlatMsg msg;
        while (PlatQueueLength() > 0 && PlatPeekMessage(&msg, 0, 0, 0, kPmRemove)) {
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
        }
    }
    // The buttons clicked (their commands; the field's notifications left out).
    std::vector<int> Commands() {
        std::vector<int> ids;
        for (const Seen& s : gSeen)
            if (s.window == window && s.message == kWmCommand && PlatLoWord(s.wParam) >= 3000 &&
                PlatHiWord(s.wParam) == kBnClicked)
                ids.push_back((int)PlatLoWord(s.wParam));
        return ids;
    }
};

TEST_F(BarMode, TheBarKeyFocusesTheFirstEnabledButtonAndTheKeysMoveAmongThem) {
    Press(kPlatVkBar);
    Pump();
    EXPECT_EQ(PlatBarFocus(), first);
    EXPECT_EQ(PlatGetFocus(), field) << "the focus itself stays until a press";
    struct Step {
        uint32_t vk;
        int shift;
        int id;  // the button focused after it
    } steps[] = {{kVkRight, 0, 3005}, {kVkRight, 0, 3101}, {kVkRight, 0, 3001}, {kVkLeft, 0, 3101},
                 {kVkTab, 1, 3005},   {kVkTab, 0, 3101},   {kVkHome, 0, 3001},  {kVkEnd, 0, 3101},
                 {kVkUp, 0, 3005},    {kVkDown, 0, 3101}};
    for (const Step& s : steps) {
        Press(s.vk, s.shift);
        Pump();
        EXPECT_EQ(PlatGetDlgCtrlID(PlatBarFocus()), s.id) << s.vk;
    }
    // Nothing of it reached the field, nor does a letter typed meanwhile.
    PlatPostCharacter(u'a');
    Pump();
    EXPECT_TRUE(MessagesOf(field).empty());
    EXPECT_EQ(PlatGetWindowTextLength(field), 0);
    // Escape goes back with nothing done.
    Press(kVkEscape);
    Pump();
    EXPECT_EQ(PlatBarFocus(), 0u);
    EXPECT_EQ(PlatGetFocus(), field);
    EXPECT_TRUE(Commands().empty());
    PlatPostCharacter(u'b');
    Pump();
    EXPECT_EQ(PlatGetWindowTextLength(field), 1) << "keys go to the field again";
}

// Enter presses the button as a tap does (it takes the focus, its command
// goes to the window), also when the keys were typed ahead of the program:
// the press comes before what was typed after it.
TEST_F(BarMode, EnterPressesTheButtonInTheOrderTheKeysCame) {
    Press(kPlatVkBar);
    Press(kVkRight);
    Press(kVkReturn);
    PlatPostCharacter(u'z');
    Pump();
    EXPECT_EQ(Commands(), std::vector<int>{3005});
    EXPECT_EQ(PlatBarFocus(), 0u);
    EXPECT_EQ(PlatGetDlgCtrlID(PlatGetFocus()), 3005);
    // Space presses too.
    PlatSetFocus(field);
    gSeen.clear();
    Press(kPlatVkBar);
    Press(kVkSpace);
    Pump();
    EXPECT_EQ(Commands(), std::vector<int>{3001});
}

// The mode ends by itself when its button can no longer be pressed or the
// window in front changes; a window without buttons has no mode.
TEST_F(BarMode, TheModeEndsWhenItsButtonOrWindowGoes) {
    Press(kPlatVkBar);
    Pump();
    ASSERT_EQ(PlatBarFocus(), first);
    PlatEnableWindow(first, 0);
    EXPECT_EQ(PlatBarFocus(), 0u);
    PlatEnableWindow(first, 1);
    Press(kPlatVkBar);
    Pump();
    ASSERT_EQ(PlatBarFocus(), first);
    PlatHwnd other = Top();
    PlatShowWindow(other, kSwShow);
    PlatSetFocus(other);
    EXPECT_EQ(PlatBarFocus(), 0u);
    Press(kPlatVkBar);
    Pump();
    EXPECT_EQ(PlatBarFocus(), 0u) << "a window with no button";
}

}  // namespace
