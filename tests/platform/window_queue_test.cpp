// The message queue: order, filters, the messages of destroyed windows, a
// full queue, and translated characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, QueueKeepsOrderFiltersAndDropsMessagesOfDestroyedWindows) {
    PlatHwnd a = Top(), b = Top();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 1, 0), 1);
    EXPECT_EQ(PlatPostMessage(b, kWmUser, 2, 0), 1);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 3, 0), 1);
    PlatPostQuitMessage(7);
    PlatMsg m;
    ASSERT_EQ(PlatPeekMessage(&m, b, 0, 0, kPmNoRemove), 1);
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_EQ(PlatPeekMessage(&m, b, 0, 0, kPmRemove), 1);
    PlatDestroyWindow(a);
    ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1);
    EXPECT_EQ(m.message, kWmQuit);  // a's two messages went with it
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 0, 0), 0);  // a stale handle
    // A full queue refuses a message; it does not overwrite the oldest.
    PlatWParam posted = 0;
    while (posted < 10000 && PlatPostMessage(b, kWmUser, posted, 0)) posted++;
    EXPECT_GT(posted, 100u);
    EXPECT_LT(posted, 10000u) << "the queue never filled";
    for (PlatWParam i = 0; i < posted; i++) {
        ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1) << i;
        ASSERT_EQ(m.wParam, i);
    }
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
}

TEST_F(WindowSystem, TranslatedCharacterComesBeforeTheKeyUp) {
    PlatHwnd w = Top();
    PlatShowWindow(w, kSwShow);
    gSeen.clear();
    PlatPostKeyPress(kVkShift, 0, 0, 0);  // a lone Shift press types nothing
    PlatPostKeyPress('A', 1, 0, 0);       // Shift+A types 'A'
    PlatPostKeyPress('B', 0, 0, 0);
    PlatPostCharacter(u';');
    PlatMsg m;
    std::u16string typed;
    while (PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) {
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
    std::vector<uint32_t> order;
    for (const Seen& s : gSeen) {
        if (s.message == kWmChar) typed += (char16_t)s.wParam;
        if (s.wParam == 'A' || (s.message == kWmChar && s.wParam == 'A'))
            order.push_back(s.message);
    }
    EXPECT_EQ(typed, u"Ab;");
    EXPECT_EQ(order, (std::vector<uint32_t>{kWmKeyDown, kWmChar, kWmKeyUp}));
    EXPECT_EQ(PlatGetKeyState(kVkShift), 0);
}

// Keys typed while one window has the input go to the window that has it
// when they are taken: a look at the queue in between (the loop checking
// what comes next as the first window closes) does not tie them to it.
TEST_F(WindowSystem, InputLookedAtGoesToTheWindowThatHasTheInputWhenTaken) {
    PlatHwnd first = Top();
    PlatShowWindow(first, kSwShow);
    PlatSetFocus(first);
    PlatPostKeyPress('A', 0, 0, 0);
    PlatMsg m;
    ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmNoRemove), 1);
    EXPECT_EQ(m.window, first);
    PlatDestroyWindow(first);
    PlatHwnd next = Top();
    PlatShowWindow(next, kSwShow);
    PlatSetFocus(next);
    ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1);
    EXPECT_EQ(m.message, kWmKeyDown);
    EXPECT_EQ(m.wParam, (PlatWParam)'A');
    EXPECT_EQ(m.window, next);
}

}  // namespace
