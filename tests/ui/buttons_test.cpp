// Button codes, the three bar sets with their labels and masks, the bottom
// line, and the button grid with its layout and pictures.
#include "ui/buttons.h"

#include "ui/controls.h"
#include "ui/procs.h"
#include "ui_fixture.h"

namespace {

// Builds button bars, bottom lines and button grids in windows of the test fixture and reads the
// controls back by id: their text, place, style and whether they are enabled. A bar button has the
// id 3000 plus its code, so code 5 is control 3005, while grid buttons count up from the id the
// caller gives. Narrow sets the font and geometry before it opens the window that X measures
// against, and WindowLayerReset comes before a second setup in the same test. Codes, masks, grid
// sizes and picture texts are computed without a window and checked directly.
class ButtonsTest : public UiTest {
   protected:
    // Set by Narrow; X and the lookups by id need it, so a test that uses them calls Narrow first.
    PlatHwnd window = 0;
    // A window on a geometry 240 pixels wide (cells 10 wide).
    void Narrow(uint16_t columns = 24) {
        FontAdd(26, 10, kFontWeightBold, STR("Courier New"));
        // The width is given in character cells: 24 columns of 10 pixels make the 240 that the
        // expected places below are worked out from.
        GeometrySet(columns, 10);
        window = WindowCreate(kKindMant, 0, STR("Items"), 0, kCellAll, kCellAll, ScreenWindowProc);
        ASSERT_NE(window, 0u);
    }
    // The left edge of a control, measured from one character cell inside the window's left edge,
    // so the first button of a full bar is at 0. A control that does not exist gives -1, which the
    // filter test uses as an expected value.
    int X(uint16_t id) {
        PlatHwnd b = PlatGetDlgItem(window, id);
        if (b == 0) return -1;
        int cw = 0, ch = 0;
        PlatGetCharCell(&cw, &ch);
        return Rect(b).left - Rect(window).left - cw;
    }
};

TEST_F(ButtonsTest, CodesInTheMasterList) {
    struct Case {
        const char* name;
        uint16_t code;
    };
    // Short and long names give the same code in upper or lower case, but a mere beginning such as
    // "NE" gives 0, as does an unknown or empty name.
    const Case cases[] = {{"NEW", 1},  {"nxt", 5}, {"Next", 5}, {"PREVIOUS", 3}, {"bottom", 6},
                          {"TSL", 18}, {"XYZ", 0}, {"", 0},     {"NE", 0}};
    for (const Case& c : cases) EXPECT_EQ(ButtonCode(StrFromC(c.name)), c.code) << c.name;
}

TEST_F(ButtonsTest, TheMaintenanceBarOnANarrowScreen) {
    Narrow();
    ASSERT_EQ(ButtonBarCreate(window, 1, StrEmpty()), 0);
    // The codes have gaps, so a button's place follows from its position in this list: code 10 is
    // the eighth and starts at 30 * 7 = 210.
    const uint16_t codes[8] = {1, 2, 3, 5, 6, 7, 8, 10};
    for (int i = 0; i < 8; i++) {
        PlatHwnd b = PlatGetDlgItem(window, 3000 + codes[i]);
        ASSERT_NE(b, 0u) << codes[i];
        EXPECT_EQ(X(3000 + codes[i]), 30 * i);
        // Buttons start every 30 pixels and are 28 wide, which leaves 2 between them; eight of
        // them fill the 240 pixels.
        EXPECT_EQ(Rect(b).right - Rect(b).left, 28);
    }
    // 30 columns or fewer: the symbols.
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3001)), "/ / /");
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3010)), "X");
}

TEST_F(ButtonsTest, FiltersCentreTheButtonsTheyName) {
    struct Case {
        const char* filter;
        int x5, x10;  // NXT (position 4) and DEL (position 8)
    };
    // Unknown and repeated items count once or not at all.
    const Case cases[] = {{"4,8", 90, 120}, {"4,8,8,99,x", 90, 120}, {"8", -1, 105}};
    for (const Case& c : cases) {
        // Clears the window of the case before, so that its buttons cannot be found in place of
        // the new ones.
        WindowLayerReset();
        Narrow();
        ASSERT_EQ(ButtonBarCreate(window, 97, StrFromC(c.filter)), 0);
        EXPECT_EQ(X(3005), c.x5) << c.filter;
        EXPECT_EQ(X(3010), c.x10) << c.filter;
        EXPECT_EQ(PlatGetDlgItem(window, 3001), 0u);
    }
}

TEST_F(ButtonsTest, LabelsFromMessagesOrTheApplication) {
    // 31 columns is the first width past the symbols, so the labels are words here.
    Narrow(31);
    ASSERT_EQ(ButtonBarCreate(window, 1, StrEmpty()), 0);
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3001)), "New");
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3003)), "Prev.");
    ASSERT_EQ(ButtonBarCreate(window, 2, StrEmpty()), 0);
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3017)), "Print mode");
    // The application's own labels go by position: B, the second, lands on code 12 and H, the
    // eighth, on code 15. They are set before the bar is made, which reads them as it creates the
    // buttons.
    ASSERT_EQ(DynSet(kListGlobals, 9, STR("A,B,C,D,E,F,G,H")), 0);
    WindowLayerReset();
    Narrow(20);
    ASSERT_EQ(ButtonBarCreate(window, 4, StrEmpty()), 0);
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3012)), "B");
    EXPECT_EQ(Text(PlatGetDlgItem(window, 3015)), "H");
}

TEST_F(ButtonsTest, TheBottomLine) {
    Narrow();
    // 81 and 97 both have 1 in their low four bits, so both show the maintenance buttons; they
    // differ in the bottom line, as the two halves of this test show.
    ASSERT_EQ(ButtonBarCreate(window, 81, StrEmpty()), 0);
    PlatHwnd second = PlatGetDlgItem(window, 3101), line = PlatGetDlgItem(window, 1481);
    ASSERT_NE(second, 0u);
    ASSERT_NE(line, 0u);
    EXPECT_EQ(X(3101), 0);
    EXPECT_EQ(X(1481), 60);
    // The line takes what the 60 pixels before it leave of the width, 240 - 60 = 180.
    EXPECT_EQ(Rect(line).right - Rect(line).left, 240 - 60);
    EXPECT_FALSE(PlatIsWindowEnabled(line));
    EXPECT_EQ(Rect(second).top - Rect(window).top - 26, CellYFromBottom(0));
    WindowLayerReset();
    Narrow();
    ASSERT_EQ(ButtonBarCreate(window, 97, STR("4,8")), 0);
    EXPECT_EQ(X(1480), 1);
    EXPECT_EQ(X(1481), 70);
}

// The key help's lines for the window in front: each button of the bar as
// it shows, the label it stands for and the keys of the key map that press
// it; the key button after them.
TEST_F(ButtonsTest, TheKeyHelpNamesEachButtonAndItsKeys) {
    Narrow();
    ASSERT_EQ(ButtonBarCreate(window, 81, StrEmpty()), 0);
    // This button has a text but no label of its own, so its row in the help leaves the label
    // column blank.
    ControlTextSet(window, 3101, STR("[ 1 ]"));
    // Mode 2 disables Search and Save, which the help then marks "(not now)" while still listing
    // them.
    ButtonBarModes(2, 81);
    char text[1024];
    size_t n = ButtonKeyHelp(text, sizeof text);
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(n, std::string(text).size());
    EXPECT_EQ(std::string(text),
              "/ / / New    -\n"
              "<<    Top    -\n"
              "<     Prev.  PgUp\n"
              ">     Next   PgDn\n"
              ">>    Bottom -\n"
              "?     Search F6 (not now)\n"
              "[x]   Save   - (not now)\n"
              "X     Delete F8\n"
              "[ 1 ]        -\n");
    // Too little room: what fits, always ended.
    char small[20];
    // The first line takes 15 characters and the second would need 15 more, past the 19 that fit
    // beside the terminating zero. The second is left out whole and not cut.
    ButtonKeyHelp(small, sizeof small);
    EXPECT_EQ(std::string(small), "/ / / New    -\n");
    WindowLayerReset();
    EXPECT_EQ(ButtonKeyHelp(text, sizeof text), 0u) << "no window";
}

TEST_F(ButtonsTest, ModesEnableAndDisable) {
    Narrow();
    ASSERT_EQ(ButtonBarCreate(window, 81, StrEmpty()), 0);
    auto enabled = [&](uint16_t code) {
        return PlatIsWindowEnabled(PlatGetDlgItem(window, 3000 + code)) != 0;
    };
    ButtonBarModes(2, 81);  // the low four bits choose the set
    EXPECT_FALSE(enabled(7));
    EXPECT_FALSE(enabled(8));
    EXPECT_TRUE(enabled(1));
    // Mode 3 enables everything, so the buttons that mode 2 turned off must come back on.
    ButtonBarModes(3, 1);
    for (uint16_t code : {1, 2, 3, 5, 6, 7, 8, 10}) EXPECT_TRUE(enabled(code)) << code;
    ButtonBarModes(5, 1);
    EXPECT_FALSE(enabled(8));
    ButtonBarModes(2, 3);  // not one of the three sets: nothing changes
    // Save is off from mode 5, and a call for an unknown set must leave it so.
    EXPECT_FALSE(enabled(8));
    ButtonBarModes(40, 1);  // past the mask's bits: enabled
    EXPECT_TRUE(enabled(8));
}

// What the two hook functions below answer is kept in globals, as plain functions cannot reach the
// members of the test.
bool gHasDoc;
// Knows only DOC$, so the parameters that FND and IMP look for stay absent throughout the test.
bool HasParam(const char* name) {
    return gHasDoc && std::string(name) == "DOC$";
}
uint16_t gFileStatus;
uint16_t FileStatus() {
    return gFileStatus;
}

TEST_F(ButtonsTest, DocumentHeaderMasksFollowTheScreen) {
    // ButtonMask asks the screen through these hooks, so they are set before the first mask is
    // read.
    gUiScreenHooks.hasParam = HasParam;
    gUiScreenHooks.currentFileStatus = FileStatus;
    gHasDoc = false;
    gFileStatus = 0;
    EXPECT_EQ(ButtonMask(2, 8), 255);  // PRN without DOC$
    EXPECT_EQ(ButtonMask(2, 2), 255);  // FND without FASTFIND$
    EXPECT_EQ(ButtonMask(2, 6), 255);  // IMP without LOAD_IMPORT$
    // This mask follows the file status: 7 while the status is 0, and 255 below once it is 2.
    EXPECT_EQ(ButtonMask(2, 3), 7);
    gHasDoc = true;
    gFileStatus = 2;
    // The same button gave 255 before DOC$ was there; nothing but the hook's answer lies between
    // the two results.
    EXPECT_EQ(ButtonMask(2, 8), 0);
    EXPECT_EQ(ButtonMask(2, 3), 255);
    EXPECT_EQ(ButtonMask(2, 7), 255);
    EXPECT_EQ(ButtonMask(1, 7), 0xFF4);
    EXPECT_EQ(ButtonMask(4, 4), 255);
    EXPECT_EQ(ButtonMask(4, 8), 0);
    EXPECT_EQ(ButtonMask(1, 9), 0);
}

TEST_F(ButtonsTest, GridLayouts) {
    struct Case {
        const char* what;
        ButtonGrid in;
        uint16_t columns, rows, w, h, gapH, gapV, left, top;
    };
    // In the first case one column of 90 in a width of 240 leaves a gap of 150, and half of it,
    // 75, goes to the left. Five rows of 52 take 260 of 300, so the remaining 40 give 8 to each
    // row, with 4 at the top.
    const Case cases[] = {
        {"one requested column",
         {240, 300, 5, 1, 5, 90, 52, 3, 0, 0, 0, 0},
         1,
         5,
         90,
         52,
         150,
         8,
         75,
         4},
        {"defaults",
         {720, 650, 4, kGridChoose, kGridChoose, kGridChoose, kGridChoose, 0, 0, 0, 0, 0},
         2,
         10,
         200,
         50,
         6,
         6,
         3,
         3},
        // As written every W of 5 or less is a fixed point of the shrinking.
        {"tiny area, many buttons",
         {60, 62, 200, kGridChoose, kGridChoose, kGridChoose, kGridChoose, 0, 0, 0, 0, 0},
         10,
         10,
         5,
         5,
         6,
         6,
         3,
         3},
        // A column count wider than the area makes the cell width 0.
        {"columns wider than the area",
         {10, 100, 3, 20, 1, kGridChoose, kGridChoose, 3, 0, 0, 0, 0},
         20,
         1,
         0,
         50,
         1,
         50,
         0,
         25},
        // Counts and sizes near 65535 multiply past 32 bits.
        {"the largest columns and cells",
         {100, 100, 5, 65534, kGridChoose, 65189, 50, 0, 0, 0, 0, 0},
         65534,
         1,
         0,
         50,
         6,
         6,
         3,
         3},
        {"nothing",
         {0, 0, 0, kGridChoose, kGridChoose, kGridChoose, kGridChoose, 3, 0, 0, 0, 0},
         1,
         0,
         200,
         50,
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        // GridLayout fills in the structure it is given, so it works on a copy and the table stays
        // as written.
        ButtonGrid g = c.in;
        ASSERT_EQ(GridLayout(&g), 0) << c.what;
        EXPECT_EQ(g.columns, c.columns) << c.what;
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_EQ(g.cellWidth, c.w) << c.what;
        EXPECT_EQ(g.cellHeight, c.h) << c.what;
        EXPECT_EQ(g.gapHorizontal, c.gapH) << c.what;
        EXPECT_EQ(g.gapVertical, c.gapV) << c.what;
        EXPECT_EQ(g.left, c.left) << c.what;
        EXPECT_EQ(g.top, c.top) << c.what;
    }
}

TEST_F(ButtonsTest, Pictures) {
    struct Case {
        const char* text;
        uint16_t picture;
        const char* caption;
    };
    // A picture is a slash, a # and a number; a slash followed by anything else stays in the
    // caption. 0xffff stands for no picture.
    const Case cases[] = {
        {"Stock/#3", 3, "Stock"},
        {"Stock", 0xffff, "Stock"},
        {"/Exit", 0xffff, "/Exit"},
        {"/#7,A,B", 7, "A,B"},
        {"A/B", 0xffff, "A/B"},
        {"", 0xffff, ""},
        {"/Exit,/Quit", 0xffff, "/Exit,/Quit"},
        // An open quote runs to the end: one item, though a comma follows.
        {"/4/9\" ,", 0xffff, "/4/9\" ,"},
    };
    for (const Case& c : cases) {
        StrRef caption;
        EXPECT_EQ(GridPicture(StrFromC(c.text), &caption), c.picture) << c.text;
        // An empty caption may come back with a null pointer, which std::string must not be given.
        EXPECT_EQ(std::string(caption.ptr ? caption.ptr : "", caption.len), c.caption) << c.text;
    }
}

TEST_F(ButtonsTest, AttributeMapStoresAndReads) {
    PlatHwnd w = WindowCreate(kKindDialogx, 0, STR("A"), 0, 10, 4, nullptr);
    EXPECT_EQ(AttributeMap(w, 1500, 3), 0xffff);  // no screen yet
    ASSERT_EQ(WindowRegister(w, gFake.record), 0);
    // A call with a value stores it and returns it, while 0xffff as the value only reads. An id
    // with nothing stored reads as 0xffff too.
    EXPECT_EQ(AttributeMap(w, 1500, 3), 3);
    EXPECT_EQ(AttributeMap(w, 1500, 0xffff), 3);
    EXPECT_EQ(AttributeMap(w, 1501, 0xffff), 0xffff);
    // With 1500 already stored, these three bring the map to four entries, so the next new id is
    // refused with 0xffff.
    for (uint16_t id = 1501; id < 1504; id++) EXPECT_EQ(AttributeMap(w, id, 1), 1);
    EXPECT_EQ(AttributeMap(w, 1504, 1), 0xffff);  // full
}

TEST_F(ButtonsTest, GridButtonsWithAndWithoutPictures) {
    PlatHwnd menu = WindowCreate(kKindMenu, 0, STR("Menu"), 0, 20, 8, MenuWindowProc);
    ASSERT_EQ(WindowRegister(menu, gFake.record), 0);
    // The ids are given out in the order of the list, counting from 1500.
    ASSERT_EQ(ButtonGridCreate(menu, STR("Stock/#3,'Sales',Exit"), 1500, kGridDefault), 0);
    PlatHwnd stock = PlatGetDlgItem(menu, 1500), sales = PlatGetDlgItem(menu, 1501),
             exit = PlatGetDlgItem(menu, 1502);
    ASSERT_NE(exit, 0u);
    // Only the button with a stored picture is drawn by its owner; those without one keep the
    // ordinary button style.
    EXPECT_EQ(Style(stock), kStyleOwnerDraw);
    EXPECT_EQ(Text(stock), "Stock");
    EXPECT_EQ(AttributeMap(menu, 1500, 0xffff), 3);
    EXPECT_EQ(Style(sales), kStyleButton);
    EXPECT_EQ(Text(sales), "Sales");
    // One column, row by row, each below the one before.
    EXPECT_EQ(Rect(stock).left, Rect(sales).left);
    EXPECT_LT(Rect(stock).bottom, Rect(sales).top);
    EXPECT_LT(Rect(sales).bottom, Rect(exit).top + 1);
    // Without a screen the picture is not stored: a plain button.
    PlatHwnd other = WindowCreate(kKindMenu, 0, STR("Menu"), 0, 20, 8, MenuWindowProc);
    // The leading picture item takes no id of its own: 1500 goes to Stock and 1501 to Sales.
    ASSERT_EQ(ButtonGridCreate(other, STR("/#4,Stock,Sales/#2"), 1500, 8), 0);
    EXPECT_EQ(Style(PlatGetDlgItem(other, 1500)), kStyleButton);
    EXPECT_EQ(Text(PlatGetDlgItem(other, 1500)), "Stock");
    // Flag 8: all buttons on one row.
    EXPECT_EQ(Rect(PlatGetDlgItem(other, 1500)).top, Rect(PlatGetDlgItem(other, 1501)).top);
}

TEST_F(ButtonsTest, AGridOnATinyClientHasNoNegativeArea) {
    GeometryAdjust(10, 4, 4, -1);
    PlatHwnd w = WindowCreate(kKindMenu, 0, STR("Menu"), 0, 2, 1, MenuWindowProc);
    // Three buttons do not fit a window of two cells by one, yet the call must succeed and still
    // create the last of them.
    EXPECT_EQ(ButtonGridCreate(w, STR("A,B,C"), 1500, kGridDefault), 0);
    EXPECT_NE(PlatGetDlgItem(w, 1502), 0u);
}

}  // namespace
