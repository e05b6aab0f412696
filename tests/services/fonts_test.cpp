// The font table: its seven records, the current one, the character cell
// and the platform font made from it.
#include "services/fonts.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/text.h"

namespace {

TEST(Fonts, TheTableKeepsSevenRecords) {
    const struct {
        uint16_t weightGiven, weight;
    } weights[] = {{0, 400}, {1, 700}, {400, 400}, {700, 700}, {550, 550}};
    for (const auto& w : weights) FontAdd(20, 8, w.weightGiven, STR("A"));
    FontAdd(21, 7, 0, STR("a face name that is far too long!"));
    EXPECT_EQ(FontCurrent()->face[0], '\0');
    FontAdd(22, 6, 0, STR("Seventh"));
    FontAdd(23, 5, 0, STR("Eighth"));
    EXPECT_EQ(FontCount(), 7);
    EXPECT_STREQ(FontCurrent()->face, "Seventh");
    uint16_t w = 0, h = 0;
    FontCell(&w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 22);
}

TEST(Fonts, CellAndPlatformFont) {
    uint16_t w = 0, h = 0;
    FontCell(&w, &h);  // nothing to measure, no record
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 25);
    FontAdd(kFontMeasure, kFontMeasure, 0, STR("S"));  // cannot be measured: 0
    EXPECT_EQ(FontCurrent()->cellHeight, 0);
    gFontWindowHooks.systemMetrics = [](FontMetrics* m) {
        m->height = 21;
        m->aveCharWidth = 6;
        return 1;
    };
    gFontWindowHooks.currentMetrics = gFontWindowHooks.systemMetrics;
    FontCell(&w, &h);  // a record of height 0: measured with the margins
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 26);
    FontAdd(kFontMeasure, kFontMeasure, 1, STR("Courier New"));
    EXPECT_EQ(FontCurrent()->cellHeight, 26);
    EXPECT_EQ(FontCurrent()->cellWidth, 9);
    FontDesc font;
    ASSERT_TRUE(FontDescOfCurrent(&font));
    EXPECT_EQ(font.height, 21);
    EXPECT_EQ(font.width, 6);  // 9 - max(round(9 / 48), 3)
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.charSet, 1);
    EXPECT_STREQ(font.face, "Courier New");
    FontAdd(26, 200, 0, STR("Wide"));
    ASSERT_TRUE(FontDescOfCurrent(&font));
    EXPECT_EQ(font.width, 196);  // 200 - round(200 / 48)
    EXPECT_EQ(FontApply(1, 1), kErrBadInputData);
}

}  // namespace
