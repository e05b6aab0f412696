// Creating and destroying windows: owned windows and children go first, and
// a subclassed control's procedure sees messages before its class's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, DestroyTakesOwnedWindowsAndChildrenFirst) {
    PlatHwnd w = Top();
    PlatHwnd c = Child(w, 1);
    PlatHwnd owned = Top(c);  // owned by c's window
    PlatShowWindow(w, kSwShow);
    PlatSetFocus(c);
    gSeen.clear();
    EXPECT_EQ(PlatGetParent(owned), w);
    EXPECT_EQ(PlatSendMessage(w, kWmClose, 0, 0), 0);  // the default: destroy
    std::vector<PlatHwnd> destroyed;
    for (const Seen& s : gSeen) {
        EXPECT_NE(s.message, kWmKillFocus);  // the focus goes quietly
        if (s.message == kWmDestroy) destroyed.push_back(s.window);
    }
    EXPECT_EQ(destroyed, (std::vector<PlatHwnd>{owned, c, w}));
    for (PlatHwnd h : {w, c, owned}) EXPECT_EQ(PlatIsWindow(h), 0);
    EXPECT_EQ(PlatGetFocus(), 0u);
    PlatHwnd again = Top();
    EXPECT_NE(again, w);  // a reused slot gets a new handle
}

PlatWndProc gPrevious;

PlatLResult Subclass(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmChar && wp == 'x') return 0;  // swallowed
    return PlatCallWindowProc(gPrevious, w, m, wp, lp);
}

TEST_F(WindowSystem, SubclassedControlSeesMessagesFirstAndPassesTheRestOn) {
    PlatHwnd w = Top();
    PlatHwnd edit = Child(w, 2000, u"EDIT");
    intptr_t old = PlatSetWindowLong(edit, kGwlWndProc, reinterpret_cast<intptr_t>(Subclass));
    gPrevious = reinterpret_cast<PlatWndProc>(old);
    EXPECT_EQ(PlatGetWindowLong(edit, kGwlWndProc), reinterpret_cast<intptr_t>(Subclass));
    for (char16_t ch : std::u16string(u"axb")) PlatSendMessage(edit, kWmChar, ch, 0);
    char16_t text[16];
    PlatGetWindowText(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"ab");
    EXPECT_EQ(PlatGetDlgItem(w, 2000), edit);
    EXPECT_EQ(PlatGetDlgCtrlID(edit), 2000);
    EXPECT_EQ(PlatGetParent(edit), w);
    EXPECT_EQ(PlatSetDlgItemText(w, 2000, u"new"), 1);
    EXPECT_EQ(PlatGetWindowTextLength(edit), 3);
}

}  // namespace
