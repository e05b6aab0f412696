// Painting: an invalid window gets its paint when the program is idle,
// and what is painted is recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, InvalidWindowGetsPaintWhenIdleAndPaintingIsRecorded) {
    PlatHwnd w = Top();
    PlatShowWindow(w, kSwShow);
    PlatMsg m;
    ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1);
    EXPECT_EQ(m.message, kWmPaint);
    PlatDispatchMessage(&m);  // the default procedure validates
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
    PlatInvalidateRect(w, nullptr, 1);
    PlatPaintStruct ps;
    PlatHdc dc = PlatBeginPaint(w, &ps);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(ps.paint.right, 300 - 9);  // the frame takes one cell
    EXPECT_EQ(PlatFillRect(dc, &ps.paint, PlatGetStockObject(kGrayBrush)), 1);
    EXPECT_EQ(PlatSetBkMode(dc, kTransparent), kOpaque);
    PlatSetTextColor(dc, 0xFFFFFF);
    PlatRect r{0, 52, 291, 174};
    EXPECT_EQ(PlatDrawText(dc, u"one\rtwo", -1, &r, kDtCenter), 2 * 26);
    PlatEndPaint(w, &ps);
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
    PlatPaintItem items[4];
    ASSERT_EQ(PlatPaintItems(w, items, 4), 2);
    EXPECT_EQ(items[0].isFill, 1);
    EXPECT_EQ(items[0].color, 0x808080u);
    EXPECT_EQ(std::u16string(items[1].text, (size_t)items[1].length), u"one\rtwo");
    EXPECT_EQ(items[1].color, 0xFFFFFFu);
}

}  // namespace
