// Captions, the field controls of a screen, focus and selection, the OK
// button, painted messages and scrolling.
#include "ui/controls.h"

#include "platform/frontend.h"
#include "ui/procs.h"
#include "ui_fixture.h"

namespace {

// Checks the control layer against an in-memory window system, with gFake supplying the screen and
// recording what the layer hands up. A test fills gFake.fields before ScreenSetWin, which turns
// them into child controls of the open window. ScreenSetWin, FieldFocus and FieldStore-style calls
// name no window, so the fixture's window has to exist first and be the one on top. Field numbers
// count from 1 while control identifiers count from 2000, so field n is found as 2000 + n - 1.
// Tests that need another size reset the layer and assign a new handle to window.
class ControlsTest : public UiTest {
   protected:
    PlatHwnd window = 0;
    void SetUp() override {
        UiTest::SetUp();
        window = WindowCreate(kKindDialogx, 0, STR("Form"), 0, 40, 10, DialogWindowProc);
        ASSERT_NE(window, 0u);
    }
};

TEST_F(ControlsTest, CaptionsHaveTheirCellsIdentifier) {
    PlatHwnd c = CaptionCreate(window, 2, 5, STR("Qty:"));
    ASSERT_NE(c, 0u);
    // The identifier encodes the cell as 4000 + 80 * row + column, here 4000 + 160 + 5.
    EXPECT_EQ(PlatGetDlgCtrlID(c), 4165);
    EXPECT_EQ(Style(c), kStyleCaption);
    PlatRect r = Rect(c), w = Rect(window);
    // The 9 pixels taken off are the left border, one cell wide, so what remains is an x inside
    // the client area.
    EXPECT_EQ(r.left - w.left - 9, CellX(5));
    EXPECT_EQ(r.right - r.left, 4 * 9);
    // Writing the cell again replaces the caption.
    PlatHwnd again = CaptionCreate(window, 2, 5, STR("Total:"));
    // The cell's identifier is the key: a second caption on it destroys the first window, so a
    // kept handle goes stale.
    EXPECT_FALSE(PlatIsWindow(c));
    EXPECT_EQ(Text(again), "Total:");
    // A column past the geometry's last gets an identifier of its own, not
    // that of a cell of the next row.
    PlatHwnd past = CaptionCreate(window, 1, 85, STR("x"));
    PlatHwnd next = CaptionCreate(window, 2, 5 - 0, STR("y"));
    EXPECT_TRUE(PlatIsWindow(past));
    EXPECT_NE(PlatGetDlgCtrlID(past), 4000 + 80 * 2 + 5);
    EXPECT_TRUE(PlatIsWindow(next));
}

TEST_F(ControlsTest, FieldControlsByType) {
    // Both tests that expect a field of edit order 0 to be read-only set this bit first.
    VarSysSetBits(kSysAuxStat, 16);
    // The last argument is the edit order, 1 when left out: 0 gives the read-only control 2004,
    // and 81 hides the sixth field. The hidden field still uses up its number, so the seventh is
    // 2006, not 2005.
    gFake.fields = {Field('A', 10, 1, 10), Field('P', 12, 2, 10),   Field('N', 6, 3, 10),
                    Field('L', 1, 4, 10),  Field('A', 5, 5, 10, 0), Field('A', 5, 6, 10, 81),
                    Field('A', 30, 7, 1)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    struct Case {
        uint16_t id;
        uint32_t style;
        int width;
    };
    // Widths are not simply characters times 9: a check box takes four cells for its single
    // character, and 30 characters get 262 pixels instead of 270.
    const Case cases[] = {
        {2000, kStyleEntry, 90},
        {2001, kStyleEntry | kEsPassword, 108},
        {2002, kStyleEntry | kEsRight, 54},
        {2003, kStyleCheckBox, 36},
        {2004, kStyleEntry | kEsReadOnly, 49},
        {2006, kStyleEntry, 262},
    };
    for (const Case& c : cases) {
        PlatHwnd h = PlatGetDlgItem(window, c.id);
        ASSERT_NE(h, 0u) << c.id;
        EXPECT_EQ(Style(h), c.style) << c.id;
        PlatRect r = Rect(h);
        EXPECT_EQ(r.right - r.left, c.width) << c.id;
    }
    // A hidden field has no control; x never falls before 1.
    EXPECT_EQ(PlatGetDlgItem(window, 2005), 0u);
    PlatRect w = Rect(window), r = Rect(PlatGetDlgItem(window, 2006));
    EXPECT_EQ(r.left - w.left - 9, 1);
    PlatWindowInfo info{};
    PlatWindowInspect(PlatGetDlgItem(window, 2000), &info);
    // The typing limit is the field's width in characters, independent of the pixel width.
    EXPECT_EQ(info.limit, 10u);
    EXPECT_EQ(info.exStyle, kExStyleEntry);
}

TEST_F(ControlsTest, TheStartFieldIsReadOnly) {
    gFake.fields = {Field('A', 10, 1, 10), Field('A', 10, 2, 10)};
    // startField counts from 1, so 2 is the control 2001.
    gFake.screen.startField = 2;
    ASSERT_EQ(ScreenSetWin(0), 0);
    EXPECT_EQ(Style(PlatGetDlgItem(window, 2001)) & kEsReadOnly, kEsReadOnly);
    EXPECT_EQ(Style(PlatGetDlgItem(window, 2000)) & kEsReadOnly, 0u);
}

TEST_F(ControlsTest, TheNavigationRangeIsShownAsAGrid) {
    gFake.fields = {Field('A', 4, 1, 10), Field('A', 4, 2, 10), Field('A', 4, 3, 10),
                    Field('A', 4, 4, 10)};
    // The bounds are field numbers with both ends included; the control for field 2 takes the
    // place of the grid.
    gFake.screen.boundsFirst = 2;
    gFake.screen.boundsLast = 3;
    ASSERT_EQ(ScreenSetWin(0), 0);
    PlatHwnd plain = PlatGetDlgItem(window, 2000), grid = PlatGetDlgItem(window, 2001);
    ASSERT_NE(grid, 0u);
    PlatWindowInfo info{};
    PlatWindowInspect(grid, &info);
    EXPECT_EQ(info.exStyle, kWsExTopMost);  // on top of the others, no edge
    // The grid lies one row below the plain field plus an eighth of a cell, 26 + 3 = 29 pixels
    // with integer division.
    EXPECT_EQ(Rect(grid).top - Rect(plain).top, 26 + 26 / 8);
    // The caller's own grid shows the range: only the others are created.
    WindowLayerReset();
    window = WindowCreate(kKindDialogx, 0, STR("Form"), 0, 40, 10, DialogWindowProc);
    // gFake still holds the bounds 2 to 3, so field 2 gets no control while field 4, outside the
    // range, does.
    ASSERT_EQ(ScreenSetWin(kSetWinOwnGrid), 0);
    EXPECT_EQ(PlatGetDlgItem(window, 2001), 0u);
    EXPECT_NE(PlatGetDlgItem(window, 2003), 0u);
}

TEST_F(ControlsTest, NoControlsWithFlagOneAndNoScreenAsserts) {
    gFake.fields = {Field('A', 4, 1, 10)};
    ASSERT_EQ(DynPush(kListCaptions, STR("0 101Title")), 0);
    ASSERT_EQ(ScreenSetWin(kSetWinNoControls), 0);
    EXPECT_EQ(PlatGetDlgItem(window, 2000), 0u);
    // The pending captions are consumed even though no field controls are made, so they cannot
    // turn up on a later screen.
    EXPECT_EQ(DynCount(kListCaptions), 0);
    gFake.exists = false;
    EXPECT_EQ(ScreenSetWin(0), kErrScreenStruct);
}

TEST_F(ControlsTest, ReadingAndStoringAFieldControl) {
    gFake.fields = {Field('A', 10, 1, 10), Field('P', 6, 2, 10)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    // Writing goes by field number, reading by control identifier: field 1 is read back as 2000.
    ASSERT_EQ(FieldControlText(window, 1, StrFromC("Almac\xE9n")), 0);
    ASSERT_EQ(FieldControlText(window, 2, STR("secret")), 0);
    StrRef read = FieldControlRead(window, 2000);
    ASSERT_EQ(StrStatus(read), 0);
    // Compares just the seven bytes written; what may follow them up to the field's width is left
    // open.
    EXPECT_EQ(std::string(read.ptr, read.len).substr(0, 7), "Almac\xE9n") << "read back as shown";
    EXPECT_EQ(StrStatus(FieldControlRead(window, 2009)), 124);
    EXPECT_EQ(FieldControlText(window, 9, STR("x")), kErrWindowsControl);

    VarSysSet(kSysLastKey, 9);
    ASSERT_EQ(FieldControlStore(2001), 0);
    VarSysSet(kSysLastKey, 3);  // Escape stores nothing
    ASSERT_EQ(FieldControlStore(2000), 0);
    // An identifier outside the fields is accepted without an error and stores nothing; the last
    // key is still Escape here.
    ASSERT_EQ(FieldControlStore(3100), 0);
    ASSERT_EQ(gFake.stored.size(), 1u);
    // Control 2001 is handed up as field 2, with the text taken from the control.
    EXPECT_EQ(gFake.stored[0].substr(0, 8), "2=secret");
}

// Dictionary fields go to 999 characters: the control holds all of them.
TEST_F(ControlsTest, LongFieldTextsAreKeptWhole) {
    gFake.fields = {Field('A', 999, 1, 1)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    std::string text(999, 'x');
    // A different last character shows that the end of the text arrives in its place.
    text[998] = 'y';
    ASSERT_EQ(FieldControlText(window, 1, StrMake(text.data(), 999)), 0);
    EXPECT_EQ(Text(PlatGetDlgItem(window, 2000)), text);
}

// Any control by its identifier: the status lines of a bar, for example.
TEST_F(ControlsTest, ControlsByIdentifier) {
    // Made directly through the platform, so the lookup cannot depend on a screen field having
    // created the control.
    PlatHwnd line = PlatCreateWindowEx(0, u"EDIT", u"", kStyleEntry, 0, 0, 90, 26, window,
                                       kIdStatusLong, 0, nullptr);
    ASSERT_NE(line, 0u);
    ASSERT_EQ(ControlTextSet(window, kIdStatusLong, STR("Index search")), 0);
    StrRef text = ControlText(window, kIdStatusLong);
    EXPECT_EQ(std::string(text.ptr, text.len), "Index search");
    EXPECT_EQ(ControlTextSet(window, 1234, STR("x")), kErrWindowsControl);
    EXPECT_EQ(StrStatus(ControlText(window, 1234)), 124);
    PlatRect r{};
    EXPECT_EQ(ControlRect(window, kIdStatusLong, &r), 1);
    EXPECT_EQ(r.right - r.left, 90);
    EXPECT_EQ(ControlRect(window, 1234, &r), 0);
}

TEST_F(ControlsTest, FocusSelectAndRedraw) {
    gFake.fields = {Field('A', 10, 1, 10), Field('A', 10, 2, 10)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    PlatShowWindow(window, kSwShow);
    ASSERT_EQ(FieldControlText(window, 2, STR("abc")), 0);
    EXPECT_EQ(FieldFocus(2001), 0);
    EXPECT_EQ(PlatGetFocus(), PlatGetDlgItem(window, 2001));
    EXPECT_EQ(FieldFocus(2077), kErrWindowsControl);
    ASSERT_EQ(FieldSelect(2001), 0);
    EXPECT_EQ(gFake.currentField, 2);
    PlatWindowInfo info{};
    PlatWindowInspect(PlatGetDlgItem(window, 2001), &info);
    // Selecting a field marks its whole text, the three characters of "abc".
    EXPECT_EQ(info.selEnd - info.selStart, 3u);
    // Numbers past 80 mean the current field.
    ASSERT_EQ(FieldSelect(2099), 0);
    EXPECT_EQ(gFake.currentField, 2);
    // Redraw brings the focus back to the current field.
    gFake.currentField = 1;
    // Takes the focus off the fields first; otherwise the check could not tell that the redraw
    // moved it.
    PlatSetFocus(window);
    WindowRedraw();
    EXPECT_EQ(PlatGetFocus(), PlatGetDlgItem(window, 2000));
}

TEST_F(ControlsTest, FocusScrollsTheControlIntoView) {
    WindowLayerReset();
    const uint16_t entry[6] = {26, 8, 0, 0, 0, 0};
    GeometryDefaultsSet(entry);
    // 40 rows need 1040 pixels and the work area has 650, which forces the vertical bar.
    window = WindowCreate(kKindDialogx, 0, STR("Long"), 0, 26, 40, DialogWindowProc);
    ASSERT_EQ(Style(window) & kWsVScroll, kWsVScroll);
    // Row 35 starts at 34 * 26 + 1 = 885 pixels, below the visible part until the window scrolls.
    gFake.fields = {Field('A', 5, 1, 2), Field('A', 5, 35, 2)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    PlatShowWindow(window, kSwShow);
    ASSERT_EQ(FieldFocus(2001), 0);
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(window, &client);
    PlatRect w = Rect(window), c = Rect(PlatGetDlgItem(window, 2001));
    // Window rectangles are in screen coordinates; taking off the window's top and the title row
    // of 26 pixels makes them comparable with the client area.
    EXPECT_LE(c.bottom - (w.top + 26), client.bottom);
    EXPECT_GE(c.top - (w.top + 26), 0);
}

TEST_F(ControlsTest, CheckBoxesToggleUnlessReadOnly) {
    VarSysSetBits(kSysAuxStat, 16);
    gFake.fields = {Field('L', 1, 1, 10), Field('L', 1, 2, 10, 0)};
    ASSERT_EQ(ScreenSetWin(0), 0);
    PlatShowWindow(window, kSwShow);
    PlatHwnd box = PlatGetDlgItem(window, 2000), fixed = PlatGetDlgItem(window, 2001);
    PlatSetFocus(box);
    Pump();
    PlatPostKeyPress(kVkSpace, 0, 0, ' ');
    Pump();
    EXPECT_EQ(PlatSendMessage(box, kBmGetCheck, 0, 0), kBstChecked);
    EXPECT_EQ(Text(box), "Y");  // the first letter of the word for yes
    // The value read is "1" although the box displays "Y": the shown text and the field's value
    // differ.
    StrRef read = FieldControlRead(window, 2000);
    EXPECT_EQ(std::string(read.ptr ? read.ptr : "", read.len), "1");
    PlatClickWindow(box);
    Pump();
    EXPECT_EQ(PlatSendMessage(box, kBmGetCheck, 0, 0), kBstUnchecked);
    EXPECT_TRUE(Text(box).empty());
    // Sent straight to the box instead of queued, so no Pump is needed before the state is
    // checked.
    PlatSendMessage(fixed, kWmLButtonDown, 0, 0);
    EXPECT_EQ(PlatSendMessage(fixed, kBmGetCheck, 0, 0), kBstUnchecked);
    // Tab moves on as in an entry control.
    gFake.actions.clear();
    PlatPostKeyPress(kVkTab, 0, 0, 0);
    Pump();
    EXPECT_EQ(Actions().front(), "1:0");
}

TEST_F(ControlsTest, OkButtonSitsBottomRightAndNeverWraps) {
    PlatHwnd ok = OkButtonAdd(window);
    ASSERT_NE(ok, 0u);
    EXPECT_EQ(Text(ok), "Ok");
    PlatRect w = Rect(window), r = Rect(ok);
    // On 80 columns, 14 from the right is column 66, and a button of 12 cells then covers columns
    // 66 to 77.
    EXPECT_EQ(r.left - w.left - 9, CellXFromRight(14));
    EXPECT_EQ(r.right - r.left, 12 * 9);
    // On a geometry of 14 columns or fewer the button starts at 0.
    WindowLayerReset();
    // 12 - 14 is negative and would wrap to a huge x in unsigned arithmetic; the position is held
    // at 0.
    GeometrySet(12, 6);
    window = WindowCreate(kKindDialogx, 0, STR("Small"), 0, kCellAll, kCellAll, nullptr);
    ok = OkButtonAdd(window);
    EXPECT_EQ(Rect(ok).left - Rect(window).left - 9, 0);
}

TEST_F(ControlsTest, MessagePaintCentresItsLines) {
    MessagePaint(window, STR("First\rSecond"));
    PlatPaintItem items[8];
    int n = PlatPaintItems(window, items, 8);
    ASSERT_GE(n, 2);
    // Items come in drawing order: the background fill has to precede the text or it would cover
    // it.
    EXPECT_EQ(items[0].isFill, 1);
    EXPECT_EQ(items[1].isFill, 0);
    EXPECT_EQ(items[1].color, 0xFFFFFFu);
    EXPECT_EQ(items[1].format, kDtCenter);
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(window, &client);
    // Two lines of 26 pixels form a block of 52, so its top lies half of that, 26, above the
    // middle.
    EXPECT_EQ(items[1].rect.top, client.bottom / 2 - 26);
}

TEST_F(ControlsTest, ScrollRequests) {
    WindowLayerReset();
    window = WindowCreate(kKindDialogx, 0, STR("Long"), 0, 20, 60, ScreenWindowProc);
    ASSERT_EQ(Style(window) & kWsVScroll, kWsVScroll);
    auto pos = [&]() {
        PlatScrollInfo si{sizeof(si), kSifAll, 0, 0, 0, 0, 0};
        PlatGetScrollInfo(window, kSbVert, &si);
        return si.pos;
    };
    struct Case {
        uint32_t request;
        int32_t want;
    };
    // The cases run in sequence, each starting where the last one ended: a line is 2 pixels, a
    // page 26. The second page up starts from 2 and stops at 0 instead of going negative. The
    // thumb request carries its position in the high word, which is 0 here.
    const Case cases[] = {{kSbLineDown, 2}, {kSbLineDown, 4}, {kSbPageDown, 30},    {kSbLineUp, 28},
                          {kSbPageUp, 2},   {kSbPageUp, 0},   {kSbThumbPosition, 0}};
    for (const Case& c : cases) {
        PlatSendMessage(window, kWmVScroll, c.request, 0);
        EXPECT_EQ(pos(), c.want) << c.request;
    }
    PlatSendMessage(window, kWmVScroll, kSbBottom, 0);
    EXPECT_GT(pos(), 600);
    PlatSendMessage(window, kWmVScroll, kSbTop, 0);
    EXPECT_EQ(pos(), 0);
}

}  // namespace
