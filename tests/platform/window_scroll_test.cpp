// Scroll state: kept in range, and scrolling moves the children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

// Positions are clamped to 0 through max - page + 1, and the set call returns the position
// actually kept: 500 becomes 91 and -5 becomes 0.
TEST_F(WindowSystem, ScrollStateIsKeptInRangeAndScrollingMovesChildren) {
    PlatHwnd w = Top();
    PlatHwnd c = Child(w, 1);
    PlatScrollInfo si{sizeof si, kSifAll, 0, 100, 10, 500, 0};
    EXPECT_EQ(PlatSetScrollInfo(w, kSbVert, &si, 1), 91);  // max - page + 1
    // With this mask the second call changes the position alone; the range and page read back
    // below are those of the first.
    si.mask = kSifPos;
    si.pos = -5;
    EXPECT_EQ(PlatSetScrollInfo(w, kSbVert, &si, 1), 0);
    PlatScrollInfo got{sizeof got, kSifAll, 0, 0, 0, 0, 0};
    ASSERT_EQ(PlatGetScrollInfo(w, kSbVert, &got), 1);
    EXPECT_EQ(got.max, 100);
    EXPECT_EQ(got.page, 10u);
    PlatScrollWindowEx(w, 0, -26, nullptr, nullptr, kSwScrollChildren | kSwInvalidate | kSwErase);
    PlatRect r, wr;
    PlatGetWindowRect(c, &r);
    PlatGetWindowRect(w, &wr);
    EXPECT_EQ(r.top - wr.top, 26 + 10 - 26);  // title bar, position, scrolled
}

}  // namespace
