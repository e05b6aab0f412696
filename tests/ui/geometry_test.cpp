// The geometry records and the cell arithmetic, on the program's cell of
// 9 by 26 pixels.
#include "ui/geometry.h"

#include "ui_fixture.h"

namespace {

using GeometryTest = UiTest;

TEST_F(GeometryTest, CellsBecomePixels) {
    EXPECT_EQ(CellX(1), 1);
    EXPECT_EQ(CellX(10), 82);
    EXPECT_EQ(CellX(kCellAll), 80 * 9 + 1);
    EXPECT_EQ(CellY(1), 1);
    EXPECT_EQ(CellY(3), 53);
    EXPECT_EQ(CellY(kCellAll), 25 * 26 + 1);
    EXPECT_EQ(CellWidth(4), 36);
    EXPECT_EQ(CellWidth(kCellAll), 720);
    EXPECT_EQ(CellHeight(2), 52);
    EXPECT_EQ(CellXFromRight(14), CellX(66));
    EXPECT_EQ(CellYFromBottom(0), CellY(25));
    GeometryAdjust(kCellAll, kCellAll, kCellAll, 50);
    EXPECT_EQ(CellY(3), 79);
    EXPECT_EQ(CellHeight(2), 78);
}

TEST_F(GeometryTest, EntryWidths) {
    struct Case {
        uint16_t characters;
        uint16_t pixels;
    };
    // 10 characters are 10 cells, 16 are 15.5, 30 are 29; at least 15.
    const Case cases[] = {{10, 90}, {16, 140}, {30, 262}, {1, 15}, {0, 15}, {2, 22}};
    for (const Case& c : cases) EXPECT_EQ(CellEntryWidth(c.characters), c.pixels) << c.characters;
}

TEST_F(GeometryTest, PositionsNeverWrap) {
    // Column and row 0 without added cells lie before the screen: 0, not
    // 65 528; so does the column 14 from the right on a narrow screen.
    EXPECT_EQ(CellX(0), 0);
    EXPECT_EQ(CellY(0), 0);
    GeometrySet(12, 8);
    EXPECT_EQ(CellXFromRight(14), 0);
    EXPECT_EQ(CellYFromBottom(40), 0);
}

TEST_F(GeometryTest, WindowSizes) {
    uint16_t w = 0, h = 0;
    CellWindowSize(kCellAll, kCellAll, &w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 650);
    GeometryAdjust(2, 1, 2, -1);
    CellWindowSize(10, 4, &w, &h);
    EXPECT_EQ(w, 9 * 12);
    EXPECT_EQ(h, 26 * 7);
    CellWindowSize(0, 4, &w, &h);
    EXPECT_EQ(w, 0);
}

TEST_F(GeometryTest, OverrideAndAdjustments) {
    const uint16_t entry[6] = {26, 8, 0, 0, 0, 0};
    GeometryDefaultsSet(entry);
    EXPECT_EQ(GeometryInForce().columns, 26);

    // The override starts as a copy of the default and keeps what is not
    // given.
    GeometrySet(40, kCellAll);
    EXPECT_EQ(GeometryInForce().columns, 40);
    EXPECT_EQ(GeometryInForce().rows, 8);
    GeometryAdjust(2, 1, 2, -1);
    EXPECT_EQ(GeometryOverride().addedColumns, 2);
    EXPECT_EQ(GeometryDefault().addedColumns, 0);

    // With adjustments in place the override is not copied again; rows 0
    // clears the row adjustments, columns 0 the added columns and with it
    // the override.
    GeometrySet(kCellAll, 0);
    EXPECT_EQ(GeometryOverride().columns, 40);
    EXPECT_EQ(GeometryOverride().rowsAbove, 0);
    EXPECT_EQ(GeometryOverride().rowsBelow, 0);
    EXPECT_EQ(GeometryOverride().addedColumns, 2);
    GeometrySet(0, kCellAll);
    EXPECT_EQ(GeometryInForce().columns, 26);
    EXPECT_EQ(GeometryInForce().addedColumns, 0);
}

}  // namespace
