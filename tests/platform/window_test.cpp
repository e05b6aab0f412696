// The window system's metrics: the cell and the screen follow the font and
// the screen's size in cells.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

TEST_F(WindowSystem, MetricsFollowTheFontAndTheScreenInCells) {
    PlatRect work;
    ASSERT_EQ(PlatSystemParametersInfo(kSpiGetWorkArea, 0, &work, 0), 1);
    EXPECT_EQ(work.right, 80 * 9);
    EXPECT_EQ(work.bottom, 25 * 26);
    PlatHdc dc = PlatGetDC(0);
    PlatTextMetrics tm;
    ASSERT_EQ(PlatGetTextMetrics(dc, &tm), 1);
    EXPECT_EQ(tm.height, 21);  // plus the runtime's margins: its 9 by 26 cell
    EXPECT_EQ(tm.aveCharWidth, 6);
    // The runtime's font for a cell of 8 by 20: height 15, width 5.
    PlatLogFont lf{};
    lf.height = 15;
    lf.width = 5;
    lf.weight = 700;
    PlatHgdi font = PlatCreateFontIndirect(&lf);
    ASSERT_NE(font, 0u);
    PlatSelectObject(dc, font);
    ASSERT_EQ(PlatGetTextMetrics(dc, &tm), 1);
    EXPECT_EQ(tm.height, 15);
    EXPECT_EQ(tm.weight, 700);
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 20);
    PlatSetScreenCells(100, 30);
    EXPECT_EQ(PlatGetSystemMetrics(kSmCxScreen), 800);
    EXPECT_EQ(PlatGetSystemMetrics(kSmCyScreen), 600);
    PlatReleaseDC(0, dc);
}

}  // namespace
