// Rendering into terminal cells: pixels to cells, frames and titles,
// fields, buttons, check boxes, painted text, message boxes, the cursor.
#include <gtest/gtest.h>

#include <string>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

// The Render tests build windows through the platform calls, have PlatRenderScreen draw them into
// this one grid, and read it back as text through Row or cell by cell for attributes and the
// cursor. The grid is a snapshot: a change of focus, text or visibility shows up here after the
// next PlatRenderScreen, so a test renders again before it checks the change. The CellOf and
// BoxKeys tests call their functions directly and leave the grid alone.
PlatScreen gScreen;

// Rows count from 0. Trailing blanks are cut, so an expected string ends at its last visible mark,
// while leading blanks stay and fix the column.
std::string Row(int row) {
    std::string out;
    for (int c = 0; c < gScreen.columns; c++) {
        char bytes[4];
        int n = PlatUtf8Of(gScreen.cells[row][c].ch, bytes);
        out.append(bytes, (size_t)n);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

class Render : public ::testing::Test {
   protected:
    PlatHwnd w = 0;
    void SetUp() override {
        PlatWindowReset();
        PlatSetScreenCells(40, 12);
        PlatWndClass wc{};
        wc.className = u"Form";
        PlatRegisterClass(&wc);
        // Cell 9 by 26: the window at cell (1, 1), 20 by 8 cells with its frame.
        w = PlatCreateWindowEx(0, u"Form", u"Stock", 0x80C80080, 9, 26, 180, 208, 0, 0, 0, nullptr);
    }
    // A control at 1-based cell (row, column) of the client area, as the
    // runtime places them.
    PlatHwnd At(const char16_t* cls, uint32_t style, const char16_t* text, int row, int column,
                int cells, int id) {
        // The extra pixel must vanish when pixels become cells: column 8 gives 7 * 9 + 1 = 64,
        // which rounds to client cell 7. The client area starts at screen cell (2, 2), inside the
        // frame, so that control is drawn from screen column 9.
        return PlatCreateWindowEx(0, cls, text, kWsChild | kWsVisible | style, (column - 1) * 9 + 1,
                                  (row - 1) * 26 + 1, cells * 9, 26, w, (uint32_t)id, 0, nullptr);
    }
};

// Half a cell or more rounds away from zero: 13 of 26 gives 1, and -5 of 9 gives -1 where -4 gives
// 0. A cell size of 0 yields 0 instead of dividing.
TEST(CellOf, RoundsToTheNearestCell) {
    struct Case {
        int pixels, cell, expected;
    } cases[] = {{0, 9, 0},   {1, 9, 0},   {4, 9, 0},  {5, 9, 1},   {82, 9, 9},    {53, 26, 2},
                 {12, 26, 0}, {13, 26, 1}, {-4, 9, 0}, {-5, 9, -1}, {-26, 26, -1}, {7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PlatCellOf(c.pixels, c.cell), c.expected) << c.pixels << "/" << c.cell;
}

TEST_F(Render, FramedWindowWithItsControls) {
    At(u"STATIC", kSsRight, u"Item", 1, 1, 6, 0);
    PlatHwnd qty = At(u"EDIT", kEsRight, u"42", 1, 8, 5, 2001);
    At(u"EDIT", kEsPassword, u"abc", 2, 8, 6, 2002);
    At(u"EDIT", kEsReadOnly, u"ro", 3, 8, 4, 2003);
    PlatHwnd box = At(u"BUTTON", kBsAutoCheckBox, u"Yes", 4, 1, 8, 2004);
    PlatSendMessage(box, kBmSetCheck, kBstChecked, 0);
    PlatHwnd ok = At(u"BUTTON", 0, u"Ok", 6, 1, 6, 3100);
    PlatHwnd off = At(u"BUTTON", 0, u"No", 6, 9, 6, 3101);
    PlatEnableWindow(off, 0);
    PlatShowWindow(w, kSwShow);
    PlatSetFocus(ok);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(gScreen.columns, 40);
    EXPECT_EQ(Row(1), " +- Stock -----------+");
    EXPECT_EQ(Row(2), " |  Item __42_       |");  // the last cell kept for the caret
    EXPECT_EQ(Row(3), " |       ***___      |");
    EXPECT_EQ(Row(4), " |       ro..        |");
    EXPECT_EQ(Row(5), " |[X] Yes            |");
    EXPECT_EQ(Row(7), " | >Ok<    (No)      |");
    EXPECT_EQ(Row(9), " +-------------------+");
    EXPECT_EQ(gScreen.cursorVisible, 0);  // a button has the focus
    // Moving the focus turns >Ok< into [Ok] and brings up the cursor. The empty selection 1, 1
    // puts the caret after the first character; the field starts at column 9 with two fill cells,
    // so that is column 12.
    PlatSetFocus(qty);
    PlatSendMessage(qty, kEmSetSel, 1, 1);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(7), " | [Ok]    (No)      |");
    EXPECT_EQ(gScreen.cursorVisible, 1);
    EXPECT_EQ(gScreen.cursorRow, 2);
    EXPECT_EQ(gScreen.cursorColumn, 12);  // between the 4 and the 2
    EXPECT_EQ(gScreen.cells[2][12].attr, kCellField);
    EXPECT_EQ(gScreen.cells[4][9].attr, kCellReadOnly);
    EXPECT_EQ(gScreen.cells[1][1].attr, kCellFrameActive);
}

TEST_F(Render, LongFieldTextScrollsToKeepTheCaretInView) {
    PlatHwnd e = At(u"EDIT", kEsAutoHScroll, u"", 1, 1, 5, 2001);
    PlatShowWindow(w, kSwShow);
    PlatSetFocus(e);
    // Eight characters and the caret's own cell do not fit in five cells, so the view starts at e,
    // with the caret at 2 + 4 = 6. Home brings the view back to a.
    for (char16_t ch : std::u16string(u"abcdefgh")) PlatSendMessage(e, kWmChar, ch, 0);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " |efgh_              |");
    EXPECT_EQ(gScreen.cursorColumn, 6);
    PlatSendMessage(e, kWmKeyDown, kVkHome, 0);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " |abcde              |");
    EXPECT_EQ(gScreen.cursorColumn, 2);
}

TEST_F(Render, PaintedMessageIsCentredOnItsBackground) {
    PlatShowWindow(w, kSwShow);
    PlatPaintStruct ps;
    PlatHdc dc = PlatBeginPaint(w, &ps);
    PlatFillRect(dc, &ps.paint, PlatGetStockObject(kGrayBrush));
    PlatRect r = ps.paint;
    // 52 pixels are two rows of 26, so the text starts at screen row 2 + 2 = 4. Each line is
    // centred by itself in the 19 client cells, an odd cell going to the right: "Wait" gets 7
    // blanks before it and 8 after.
    r.top = 52;
    PlatDrawText(dc, u"Wait\r\nplease", -1, &r, kDtCenter);
    PlatEndPaint(w, &ps);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(4), " |       Wait        |");
    EXPECT_EQ(Row(5), " |      please       |");
    EXPECT_EQ(gScreen.cells[3][5].attr, kCellPaint);
}

// A box is centred on the window on top, its frame included, as on its
// owner; with no window, on the screen.
TEST_F(Render, MessageBoxIsDrawnCentredOverTheWindowOnTop) {
    PlatShowWindow(w, kSwShow);
    PlatBoxState box{"Delete it?", "Stock", kMbYesNo | kMbIconQuestion | 0x100, 0};
    box.focus = PlatBoxDefaultButton(box.style);
    EXPECT_EQ(box.focus, 1);  // the second button is the default
    PlatSetOpenBox(&box);
    PlatRenderScreen(&gScreen);
    // The box is a local, so it is taken down again before the test ends; the rows checked below
    // are already in the grid.
    PlatSetOpenBox(nullptr);
    // The box is 18 by 5 cells and the framed window 21 by 9, which puts it (21 - 18) / 2 = 1
    // column and 2 rows in from the window's corner.
    EXPECT_EQ(Row(3), " |+- Stock --------+ |");
    EXPECT_EQ(Row(4), " || (?) Delete it? | |");
    EXPECT_EQ(Row(6), " ||  [Yes]  >No<   | |");
    EXPECT_EQ(Row(7), " |+----------------+ |");
    PlatShowWindow(w, kSwHide);
    PlatSetOpenBox(&box);
    PlatRenderScreen(&gScreen);
    PlatSetOpenBox(nullptr);
    // On the bare 40 by 12 screen the left edge is (40 - 18) / 2 = 11. The row is 3 in both cases,
    // so the column is what tells them apart.
    EXPECT_EQ(Row(3), "           +- Stock --------+");
}

TEST(BoxKeys, MoveTheFocusOrAnswer) {
    struct Case {
        uint32_t style;
        uint32_t key;
        int shift;
        char16_t character;
        int answer;
    } cases[] = {
        {kMbYesNo, kVkReturn, 0, 0, kIdYes},
        {kMbYesNo, kVkEscape, 0, 0, 0},  // no way to cancel: the box stays
        {kMbYesNoCancel, kVkEscape, 0, 0, kIdCancel},
        {kMbOk, kVkEscape, 0, 0, kIdOk},
        {kMbYesNo, kVkPacket, 0, u'n', kIdNo},
        {kMbAbortRetryIgnore, kVkPacket, 0, u'I', kIdIgnore},
    };
    for (const Case& c : cases) {
        // A new box for each case starts with the focus on the first button. An answer of 0 means
        // the box stays open.
        PlatBoxState box{"", "", c.style, 0};
        EXPECT_EQ(PlatBoxKey(&box, c.key, c.shift, c.character), c.answer) << c.style;
    }
    PlatBoxState box{"", "", kMbRetryCancel, 0};
    EXPECT_EQ(PlatBoxKey(&box, kVkTab, 1, 0), 0);  // Shift+Tab wraps to the last
    EXPECT_EQ(PlatBoxKey(&box, kVkReturn, 0, 0), kIdCancel);
}

}  // namespace
