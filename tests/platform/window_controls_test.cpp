// The built-in controls: entry editing (caret, selection, limit, read-only,
// numbers), push buttons and check boxes, clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/window.h"

namespace {

// Drives the built-in edit and button controls through the message queue and checks their text,
// caret, check state and the commands they send to their parent. A fixture creates a shown parent
// window whose procedure stores the wParam of every command message in this shared list. Tests
// focus a control, post keys or clicks, and then run Pump, because posted input has no effect
// until it is translated and dispatched. Messages sent directly take effect at once, so they must
// be ordered with care against input that is still queued.
std::vector<PlatWParam> gCommands;

PlatLResult ParentProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmCommand) gCommands.push_back(wp);
    return PlatDefWindowProc(w, m, wp, lp);
}

class Controls : public ::testing::Test {
   protected:
    PlatHwnd parent = 0;
    void SetUp() override {
        PlatWindowReset();
        // The list is global and outlives a fixture, so commands left by an earlier test would
        // otherwise be counted in this one.
        gCommands.clear();
        PlatWndClass wc{};
        wc.windowProc = ParentProc;
        wc.className = u"Parent";
        PlatRegisterClass(&wc);
        parent =
            PlatCreateWindowEx(0, u"Parent", u"P", 0x80C80080, 0, 0, 400, 300, 0, 0, 0, nullptr);
        PlatShowWindow(parent, kSwShow);
    }
    // All controls made here share one rectangle, so a test that clicks by screen position has to
    // create its field elsewhere.
    PlatHwnd Make(const char16_t* cls, uint32_t style, const char16_t* text, int id) {
        return PlatCreateWindowEx(0, cls, text, kWsChild | kWsVisible | kWsTabStop | style, 10, 10,
                                  90, 26, parent, (uint32_t)id, 0, nullptr);
    }
    // Runs the queue as a message loop does.
    static void Pump() {
        PlatMsg m;
        // Removing each message lets the loop end when the queue is empty. Translation comes
        // before dispatch so that key messages can yield characters, which are handled in a later
        // pass.
        while (PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) {
            PlatTranslateMessage(&m);
            PlatDispatchMessage(&m);
        }
    }
    static std::u16string Text(PlatHwnd w) {
        char16_t buffer[600];
        PlatGetWindowText(w, buffer, 600);
        return buffer;
    }
    std::vector<PlatWParam> Clicks() {
        std::vector<PlatWParam> out;
        // The high word of wParam holds the notification code and the low word the control's id,
        // so this drops other notifications but keeps the id for comparison.
        for (PlatWParam wp : gCommands)
            if (PlatHiWord(wp) == kBnClicked) out.push_back(wp);
        return out;
    }
};

// Keys of an edit case: characters are typed; '<' '>' Left and Right,
// '^' Home, '$' End, '#' Backspace, '~' Delete, '{' Shift+Left, '@' select
// all (the set-selection message with 0 and -1).
void Play(PlatHwnd edit, const std::string& keys) {
    for (char k : keys) {
        switch (k) {
            case '<':
                PlatPostKeyPress(kVkLeft, 0, 0, 0);
                break;
            case '>':
                PlatPostKeyPress(kVkRight, 0, 0, 0);
                break;
            case '^':
                PlatPostKeyPress(kVkHome, 0, 0, 0);
                break;
            case '$':
                PlatPostKeyPress(kVkEnd, 0, 0, 0);
                break;
            case '#':
                PlatPostKeyPress(kVkBack, 0, 0, 0);
                break;
            case '~':
                PlatPostKeyPress(kVkDelete, 0, 0, 0);
                break;
            case '{':
                PlatPostKeyPress(kVkLeft, 1, 0, 0);
                break;
            case '@':
                PlatMsg m;
                // The selection message is sent, not posted, so it would overtake keys still in
                // the queue. Emptying the queue first makes the selection cover everything typed
                // before the '@'.
                while (PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) {
                    PlatTranslateMessage(&m);
                    PlatDispatchMessage(&m);
                }
                PlatSendMessage(edit, kEmSetSel, 0, (PlatLParam)-1);
                break;
            default:
                PlatPostCharacter((char16_t)k);
                break;
        }
    }
}

TEST_F(Controls, EditTypesEditsAndMovesWithinItsLimitAndStyle) {
    struct Case {
        uint32_t style;
        uint32_t limit;
        const char16_t* initial;
        const char* keys;
        const char16_t* text;
        uint32_t caret;
    } cases[] = {
        {0, 0, u"", "hello", u"hello", 5},
        {0, 4, u"", "abcdef", u"abcd", 4},  // the limit holds
        {0, 0, u"", "abc<<X", u"aXbc", 2},  // insert at the caret
        {0, 0, u"", "abc^~$#", u"b", 1},    // Delete at start, Backspace at end
        {0, 0, u"", "abc<#", u"ac", 1},     // Backspace before the caret
        {0, 0, u"ab", "#", u"ab", 0},       // ... and nothing at the start
        {0, 0, u"old", "@new", u"new", 3},  // select all, typing replaces it
        {0, 3, u"", "abc{{Z", u"aZ", 2},    // a selection replaced within the limit
        {kEsReadOnly, 0, u"fixed", "@x#~", u"fixed", 5},
        {kEsNumber, 0, u"", "1a2-3", u"123", 3},
        {kEsPassword | kEsRight, 0, u"", "pw", u"pw", 2},  // styles only change the look
    };
    // Worked case: "abc{{Z" with limit 3 types abc, extends the selection left over "bc", and Z
    // replaces it. The result is "aZ" with the caret at 2, although the field was full before Z
    // arrived.
    for (const Case& c : cases) {
        PlatHwnd e = Make(u"EDIT", c.style, c.initial, 2000);
        // A limit of 0 in the table means that the message is not sent, leaving the control's
        // default limit in place.
        if (c.limit) PlatSendMessage(e, kEmLimitText, c.limit, 0);
        PlatSetFocus(e);
        Play(e, c.keys);
        Pump();
        EXPECT_EQ(Text(e), c.text) << c.keys;
        PlatWindowInfo info;
        PlatWindowInspect(e, &info);
        EXPECT_EQ(info.caret, c.caret) << c.keys;
        PlatDestroyWindow(e);
    }
}

TEST_F(Controls, EditNotifiesTheParentWhenTheLimitStopsTyping) {
    PlatHwnd e = Make(u"EDIT", 0, u"", 2001);
    PlatSendMessage(e, kEmLimitText, 2, 0);
    PlatSetFocus(e);
    Play(e, "abc");
    Pump();
    int maxText = 0;
    // Other notifications from the field also land in the list, so both the id and the code are
    // matched. With a limit of 2, only the "c" of "abc" is refused, which gives one notification.
    for (PlatWParam wp : gCommands)
        if (PlatLoWord(wp) == 2001 && PlatHiWord(wp) == 0x0501) maxText++;
    EXPECT_EQ(maxText, 1);
    uint32_t start = 9, end = 9;
    PlatSendMessage(e, kEmSetSel, 0, (PlatLParam)-1);
    // The start and end are returned twice: through the two pointers, and packed with the end in
    // the high word. Selecting all of "ab" gives 0 and 2, hence 2 << 16. Starting both variables
    // at 9 proves that they were written.
    PlatLResult packed = PlatSendMessage(e, kEmGetSel, (PlatWParam)&start, (PlatLParam)&end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(packed, 2 << 16);
}

TEST_F(Controls, PushButtonSendsItsCommandOnReleaseOfSpaceOrEnterOrAClick) {
    PlatHwnd b = Make(u"BUTTON", kBsPushButton, u"Ok", 3100);
    PlatSetFocus(b);
    PlatPostKeyPress(kVkSpace, 0, 0, 0);
    PlatPostKeyPress(kVkReturn, 0, 0, 0);
    Pump();
    // One command comes from Space and one from Enter, each with the id 3100 in the low word and a
    // click code of 0 in the high word.
    EXPECT_EQ(Clicks(),
              (std::vector<PlatWParam>{PlatMakeWParam(3100, 0), PlatMakeWParam(3100, 0)}));
    gCommands.clear();
    // A key up whose key down went elsewhere (the focus moved onto the
    // button meanwhile) is not a press.
    PlatPostInput(kWmKeyUp, kVkReturn, 0, 0);
    Pump();
    EXPECT_TRUE(Clicks().empty());
    ASSERT_EQ(PlatClickWindow(b), 1);
    Pump();
    EXPECT_EQ(Clicks().size(), 1u);
    gCommands.clear();
    // A disabled button must ignore both the click message and a pointer click, and the latter
    // reports 0 instead of 1.
    PlatEnableWindow(b, 0);
    PlatSendMessage(b, kBmClick, 0, 0);
    EXPECT_EQ(PlatClickWindow(b), 0);
    Pump();
    EXPECT_TRUE(Clicks().empty());
}

TEST_F(Controls, CheckBoxesKeepTheirStateAndOnlyAutomaticOnesToggle) {
    PlatHwnd autoBox = Make(u"BUTTON", kBsAutoCheckBox, u"A", 2003);
    PlatHwnd plainBox = Make(u"BUTTON", kBsCheckBox, u"P", 2004);
    for (PlatHwnd box : {autoBox, plainBox}) {
        PlatSetFocus(box);
        PlatPostKeyPress(kVkSpace, 0, 0, 0);
        PlatPostKeyPress(kVkReturn, 0, 0, 0);  // not a key of check boxes
        Pump();
    }
    EXPECT_EQ(PlatSendMessage(autoBox, kBmGetCheck, 0, 0), (PlatLResult)kBstChecked);
    EXPECT_EQ(PlatSendMessage(plainBox, kBmGetCheck, 0, 0), (PlatLResult)kBstUnchecked);
    // Both boxes report the Space press, including the plain one whose state did not change. Enter
    // adds nothing, so there are two commands and not four.
    EXPECT_EQ(Clicks(),
              (std::vector<PlatWParam>{PlatMakeWParam(2003, 0), PlatMakeWParam(2004, 0)}));
    // A plain box changes only when told to, so its owner sets the state by message. Reading it
    // back through the parent and id checks that route as well.
    PlatSendMessage(plainBox, kBmSetCheck, kBstChecked, 0);
    EXPECT_EQ(PlatSendDlgItemMessage(parent, 2004, kBmGetCheck, 0, 0), (PlatLResult)kBstChecked);
    PlatHwnd push = Make(u"BUTTON", kBsPushButton, u"B", 3000);
    // A push button holds no check state, so setting one is ignored and it still reads 0.
    PlatSendMessage(push, kBmSetCheck, kBstChecked, 0);
    EXPECT_EQ(PlatSendMessage(push, kBmGetCheck, 0, 0), 0);
}

TEST_F(Controls, ClickOnAFieldFocusesItAndPutsTheCaretUnderThePointer) {
    PlatHwnd other = Make(u"EDIT", 0, u"x", 2000);
    // Placed at y 60, below the other field, which ends at 36, so that the click can hit only this
    // one.
    PlatHwnd e = PlatCreateWindowEx(0, u"EDIT", u"abcdef", kWsChild | kWsVisible, 10, 60, 90, 26,
                                    parent, 2001, 0, nullptr);
    PlatSetFocus(other);
    // The client area starts one cell right of and below the window; the
    // field at x 10 starts at cell 2 (10 + 9 = 19 rounds to 2), so cell 4 is
    // its third character.
    PlatRect r;
    PlatGetWindowRect(e, &r);
    // Adding 13, half of the 26 units in a row, rounds to the nearest row. For example, a top of
    // 86 gives 99 / 26 = 3.
    int row = (r.top + 13) / 26;
    ASSERT_EQ(PlatPostClick(4, row), 1);
    Pump();
    EXPECT_EQ(PlatGetFocus(), e);
    PlatWindowInfo info;
    PlatWindowInspect(e, &info);
    // Cell 4 less the field's first cell 2 gives caret position 2, between "b" and "c".
    EXPECT_EQ(info.caret, 2u);
}

}  // namespace
