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
    PlatSetFocus(qty);
    PlatSendMessage(qty, kEmSetSel, 1, 1);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(7), " | [Ok]    (No)      |");
    // The focused field: a '>' before it, its own colour, no selection.
    EXPECT_EQ(Row(2), " |  Item>__42_       |");
    EXPECT_EQ(gScreen.cursorVisible, 1);
    EXPECT_EQ(gScreen.cursorRow, 2);
    EXPECT_EQ(gScreen.cursorColumn, 12);  // between the 4 and the 2
    EXPECT_EQ(gScreen.cells[2][12].attr, kCellFieldFocus);
    EXPECT_EQ(gScreen.selectionRow, -1);
    EXPECT_EQ(gScreen.cells[4][9].attr, kCellReadOnly);
    EXPECT_EQ(gScreen.cells[1][1].attr, kCellFrameActive);
    // Its text selected: shown so, and named for the snapshot.
    PlatSendMessage(qty, kEmSetSel, 0, -1);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(gScreen.cells[2][11].attr, kCellSelection);
    EXPECT_EQ(gScreen.cells[2][12].attr, kCellSelection);
    EXPECT_EQ(gScreen.cells[2][10].attr, kCellFieldFocus);
    EXPECT_EQ(gScreen.selectionRow, 2);
    EXPECT_EQ(gScreen.selectionFrom, 11);
    EXPECT_EQ(gScreen.selectionTo, 13);
    // A field that loses the focus loses both.
    PlatSetFocus(ok);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " |  Item __42_       |");
    EXPECT_EQ(gScreen.cells[2][12].attr, kCellField);
    EXPECT_EQ(gScreen.selectionRow, -1);
}

// A row of buttons whose bracketed labels do not fit their cells shows the
// labels bare, one blank apart and whole: the focused one between [ and ],
// a run of disabled ones in ( ); clicks go to the labels as drawn. A row
// that fits keeps its brackets.
TEST_F(Render, ButtonsTooNarrowForTheirLabelsShowThemWhole) {
    const char16_t* labels[8] = {u"/ / /", u"<<", u"<", u">", u">>", u"?", u"[x]", u"X"};
    PlatSetWindowPos(w, 0, 9, 26, 27 * 9, 208, kSwpNoZOrder);  // 26 cells of client
    PlatHwnd b[8];
    for (int i = 0; i < 8; i++) {
        // 8 buttons of 2 cells each over the 19 cells of the client.
        b[i] = PlatCreateWindowEx(0, u"BUTTON", labels[i], kWsChild | kWsVisible, 1 + 20 * i, 1, 18,
                                  26, w, (uint32_t)(3001 + i), 0, nullptr);
    }
    PlatShowWindow(w, kSwShow);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " | / / / << < > >> ? [x] X  |");
    PlatEnableWindow(b[5], 0);
    PlatEnableWindow(b[6], 0);
    PlatSetFocus(b[2]);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " | / / / <<[<]> >>(? [x])X  |");
    EXPECT_EQ(gScreen.cells[2][12].attr, kCellFocus);
    EXPECT_EQ(gScreen.cells[2][19].attr, kCellDisabled);
    // A click on a label presses its button, whatever its own cells.
    ASSERT_EQ(PlatPostClick(17, 2), 1);  // the ">>"
    PlatMsg msg;
    ASSERT_EQ(PlatPeekMessage(&msg, 0, kWmLButtonDown, kWmLButtonDown, kPmRemove), 1);
    EXPECT_EQ(msg.window, b[4]);
    // Wide enough cells: the bracketed form.
    for (int i = 0; i < 8; i++) PlatDestroyWindow(b[i]);
    PlatHwnd ok = PlatCreateWindowEx(0, u"BUTTON", u"Ok", kWsChild | kWsVisible, 1, 1, 54, 26, w,
                                     3100, 0, nullptr);
    PlatCreateWindowEx(0, u"BUTTON", u"Cancel", kWsChild | kWsVisible, 64, 1, 72, 26, w, 3101, 0,
                       nullptr);
    PlatSetFocus(ok);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), " | >Ok<  [Cancel]           |");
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
    PlatBoxState box{"Delete it?", "Stock", kMbYesNo | kMbIconQuestion | 0x100, 0, 0, 0};
    box.focus = PlatBoxDefaultButton(box.style);
    EXPECT_EQ(box.focus, 1);  // the second button is the default
    PlatSetOpenBox(&box);
    PlatRenderScreen(&gScreen);
    PlatSetOpenBox(nullptr);
    EXPECT_EQ(Row(3), " |+- Stock --------+ |");
    EXPECT_EQ(Row(4), " || (?) Delete it? | |");
    EXPECT_EQ(Row(6), " ||  [Yes]  >No<   | |");
    EXPECT_EQ(Row(7), " |+----------------+ |");
    PlatShowWindow(w, kSwHide);
    PlatSetOpenBox(&box);
    PlatRenderScreen(&gScreen);
    PlatSetOpenBox(nullptr);
    EXPECT_EQ(Row(3), "           +- Stock --------+");
}

// On a small screen a box wraps its text at blanks and keeps inside the
// screen; on one too low for all its text it drops the blank row, then its
// last lines (the last shown ending in "..."), never its buttons.
TEST_F(Render, AMessageBoxFitsTheScreenWithItsButtons) {
    PlatBoxState box{"Posible loss of data. Please Confirm", "Information Request",
                     kMbYesNo | kMbIconInformation, 0, 0, 0};
    PlatSetOpenBox(&box);
    PlatSetScreenCells(26, 10);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(1), "+- Information Request --+");
    EXPECT_EQ(Row(2), "| (i) Posible loss of    |");
    EXPECT_EQ(Row(3), "|     data. Please       |");
    EXPECT_EQ(Row(4), "|     Confirm            |");
    EXPECT_EQ(Row(5), "|                        |");
    EXPECT_EQ(Row(6), "|      >Yes<  [No]       |");
    EXPECT_EQ(Row(7), "+------------------------+");
    PlatSetScreenCells(26, 5);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(0), "+- Information Request --+");
    EXPECT_EQ(Row(1), "| (i) Posible loss of    |");
    EXPECT_EQ(Row(2), "|     data. Please...    |");
    EXPECT_EQ(Row(3), "|      >Yes<  [No]       |");
    EXPECT_EQ(Row(4), "+------------------------+");
    PlatSetOpenBox(nullptr);
}

// A word too long for a line of the box (a path) is broken after its last
// folder separator, so that the file's name stays whole.
TEST_F(Render, AMessageBoxBreaksAPathAfterAFolder) {
    PlatBoxState box{"Printed to \\My Documents\\stock.txt", "Information Request",
                     kMbOk | kMbIconInformation, 0, 0, 0};
    PlatSetOpenBox(&box);
    PlatSetScreenCells(26, 10);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(2), "| (i) Printed to \\My     |");
    EXPECT_EQ(Row(3), "|     Documents\\         |");
    EXPECT_EQ(Row(4), "|     stock.txt          |");
    PlatSetOpenBox(nullptr);
}

// A text longer than the screen can show scrolls: Down shows the next line
// (the frame then marks the lines above with '^'), End the last ones, Home
// go back; Left and Right still move between the buttons, and Up and Down
// do so as before in a box whose text fits.
TEST_F(Render, AMessageBoxTooLongForTheScreenScrolls) {
    PlatBoxState box{"The number of the movement document. The number of a saved movement "
                     "opens it again, with its lines. A shorter number is filled with zeros: "
                     "1 is 000001.",
                     "Document number", kMbOk | kMbYesNo | kMbIconInformation, 0, 0, 0};
    PlatSetOpenBox(&box);
    PlatSetScreenCells(26, 10);
    PlatRenderScreen(&gScreen);
    ASSERT_EQ(PlatBoxHiddenLines(&box), 2);
    EXPECT_EQ(Row(1), "| (i) The number of the  |");
    EXPECT_EQ(Row(7), "|     shorter number ... |");
    EXPECT_EQ(Row(8), "|      >Yes<  [No]       |");
    EXPECT_EQ(PlatBoxKey(&box, kVkDown, 0, 0), 0);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(1), "| (i) movement document. ^");
    EXPECT_EQ(Row(7), "|     filled with zer... |");
    EXPECT_EQ(PlatBoxKey(&box, kVkEnd, 0, 0), 0);
    EXPECT_EQ(PlatBoxKey(&box, kVkDown, 0, 0), 0);  // no further than the end
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(1), "| (i) The number of a    ^");
    EXPECT_EQ(Row(7), "|     1 is 000001.       |");
    EXPECT_EQ(PlatBoxKey(&box, kVkRight, 0, 0), 0);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(8), "|      [Yes]  >No<       |");
    EXPECT_EQ(PlatBoxKey(&box, kVkHome, 0, 0), 0);
    PlatRenderScreen(&gScreen);
    EXPECT_EQ(Row(1), "| (i) The number of the  |");
    EXPECT_EQ(PlatBoxKey(&box, kVkReturn, 0, 0), kIdNo);
    // At 80 x 25 it all fits: Up and Down move between the buttons.
    PlatSetScreenCells(80, 25);
    EXPECT_EQ(PlatBoxHiddenLines(&box), 0);
    EXPECT_EQ(PlatBoxKey(&box, kVkDown, 0, 0), 0);
    EXPECT_EQ(box.focus, 0);
    PlatSetOpenBox(nullptr);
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
        PlatBoxState box{"", "", c.style, 0, 0, 0};
        EXPECT_EQ(PlatBoxKey(&box, c.key, c.shift, c.character), c.answer) << c.style;
    }
    PlatBoxState box{"", "", kMbRetryCancel, 0, 0, 0};
    EXPECT_EQ(PlatBoxKey(&box, kVkTab, 1, 0), 0);  // Shift+Tab wraps to the last
    EXPECT_EQ(PlatBoxKey(&box, kVkReturn, 0, 0), kIdCancel);
}

}  // namespace
