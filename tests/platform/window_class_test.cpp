// Window classes: registered once, and the built-in controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, ClassesAreRegisteredOnceAndControlsAreBuiltIn) {
    PlatWndClass wc{};
    wc.className = u"rec";  // names compare without regard to case
    EXPECT_EQ(PlatRegisterClass(&wc), 0u);
    PlatWndClass info{};
    for (const char16_t* name : {u"EDIT", u"BUTTON", u"STATIC", u"Rec"})
        EXPECT_EQ(PlatGetClassInfo(0, name, &info), 1);
    EXPECT_EQ(PlatGetClassInfo(0, u"LISTBOX", &info), 0);
    EXPECT_EQ(PlatCreateWindowEx(0, u"LISTBOX", u"", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    // A child needs a parent.
    EXPECT_EQ(PlatCreateWindowEx(0, u"EDIT", u"", kWsChild, 0, 0, 1, 1, 0, 5, 0, nullptr), 0u);
}

}  // namespace
