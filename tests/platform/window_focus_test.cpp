// The focus: kill-focus before set-focus, disabled windows, and the tab
// order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, FocusSendsKillFocusBeforeSetFocusAndRespectsEnableState) {
    PlatHwnd w = Top();
    PlatHwnd a = Child(w, 1), b = Child(w, 2);
    PlatShowWindow(w, kSwShow);  // activation gives the window the focus
    EXPECT_EQ(PlatGetFocus(), w);
    EXPECT_EQ(PlatGetActiveWindow(), w);
    PlatSetFocus(a);
    gSeen.clear();
    EXPECT_EQ(PlatSetFocus(b), a);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].window, a);
    EXPECT_EQ(gSeen[0].message, kWmKillFocus);
    EXPECT_EQ(gSeen[0].wParam, (PlatWParam)b);
    EXPECT_EQ(gSeen[1].window, b);
    EXPECT_EQ(gSeen[1].message, kWmSetFocus);
    EXPECT_EQ(gSeen[1].wParam, (PlatWParam)a);
    // Disabling the focused control takes the focus away; it cannot come back.
    EXPECT_EQ(PlatEnableWindow(b, 0), 0);
    EXPECT_EQ(PlatGetFocus(), 0u);
    EXPECT_EQ(PlatSetFocus(b), 0u);
    EXPECT_EQ(PlatGetFocus(), 0u);
    EXPECT_NE(PlatEnableWindow(b, 1), 0);  // it was disabled
    PlatEnableWindow(w, 0);
    EXPECT_EQ(PlatSetFocus(a), 0u);  // a disabled parent disables its children
}

TEST_F(WindowSystem, TabOrderFollowsCreationAndSkipsDisabledAndHidden) {
    PlatHwnd w = Top();
    PlatHwnd a = Child(w, 1), b = Child(w, 2), c = Child(w, 3), d = Child(w, 4);
    Child(w, 5, u"STATIC", 0);  // no tab stop
    PlatEnableWindow(b, 0);
    PlatShowWindow(c, kSwHide);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, 0, 0), a);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, 0, 1), d);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, a, 0), d);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, d, 0), a);  // wraps round
    EXPECT_EQ(PlatGetNextDlgTabItem(w, a, 1), d);
}

}  // namespace
