// Top-level windows: kinds and classes, fitting and placement, scroll
// bars, the window stack, titles and the message loop.
#include "ui/windows.h"

#include <vector>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "ui/controls.h"
#include "ui/procs.h"
#include "ui_fixture.h"

namespace {

using WindowsTest = UiTest;

PlatHwnd Create(uint16_t kind, uint16_t columns, uint16_t rows, PlatWndProc proc = nullptr) {
    return WindowCreate(kind, 0, STR("Stock"), 0, columns, rows, proc);
}

std::string ClassOf(PlatHwnd w) {
    PlatWindowInfo info{};
    PlatWindowInspect(w, &info);
    std::string s;
    for (const char16_t* p = info.className; *p; p++) s += static_cast<char>(*p);
    return s;
}

TEST_F(WindowsTest, KindsGiveClassNames) {
    struct Case {
        uint16_t kind;
        const char* cls;
    };
    const Case cases[] = {{0, "PL0001"},  {1, "LnMant"},   {2, "Mant"},
                          {5, "Dialogx"}, {7, "Progress"}, {11, "PL0001"}};
    for (const Case& c : cases) {
        PlatHwnd w = Create(c.kind, 10, 4);
        ASSERT_NE(w, 0u) << c.kind;
        EXPECT_EQ(ClassOf(w), c.cls);
        EXPECT_EQ(Style(w) & 0xFFFF00FFu, kWindowStyle & 0xFFFF00FFu);
    }
    EXPECT_EQ(Create(12, 10, 4), 0u);
    // Without an identifier the title names the class; with neither, none.
    ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, StrEmpty()), 0);
    EXPECT_EQ(ClassOf(Create(0, 10, 4)), "Stock");
    EXPECT_EQ(WindowCreate(0, 0, StrEmpty(), 0, 10, 4, nullptr), 0u);
}

TEST_F(WindowsTest, SizeFitsTheWorkArea) {
    // The work area is 80 x 25 cells of 9 x 26: 720 x 650 pixels.
    PlatHwnd small = Create(5, 10, 4);
    PlatRect r = Rect(small);
    EXPECT_EQ(r.right - r.left, 11 * 9);
    EXPECT_EQ(r.bottom - r.top, 5 * 26);
    EXPECT_EQ(Style(small) & (kWsVScroll | kWsHScroll), 0u);

    // Too tall: cut to the work area, 24 pixels wider, a vertical bar.
    PlatHwnd tall = Create(5, 10, 40);
    r = Rect(tall);
    EXPECT_EQ(r.bottom - r.top, 650);
    EXPECT_EQ(r.right - r.left, 11 * 9 + 24);
    EXPECT_EQ(Style(tall) & (kWsVScroll | kWsHScroll), kWsVScroll);
    PlatScrollInfo si{sizeof(si), kSifAll, 0, 0, 0, 0, 0};
    ASSERT_TRUE(PlatGetScrollInfo(tall, kSbVert, &si));
    EXPECT_EQ(si.max, 41 * 26 - 1);
    EXPECT_GT(si.page, 0u);

    // Within a cell of the work area: the work area exactly.
    WindowLayerReset();
    PlatHwnd full = Create(5, 79, 24);
    r = Rect(full);
    EXPECT_EQ(r.right - r.left, 720);
    EXPECT_EQ(r.bottom - r.top, 650);
}

TEST_F(WindowsTest, PlacementCentresThenCascades) {
    const uint16_t entry[6] = {26, 8, 0, 0, 0, 0};
    GeometryDefaultsSet(entry);
    PlatHwnd first = Create(5, kCellAll, kCellAll);
    PlatRect a = Rect(first);
    EXPECT_EQ(a.left, (720 - 26 * 9) / 2);
    EXPECT_EQ(a.top, (650 - 8 * 26) / 2);
    PlatHwnd second = Create(5, kCellAll, kCellAll);
    PlatRect b = Rect(second);
    EXPECT_EQ(b.left, a.left + 100);
    EXPECT_EQ(b.top, a.top + 60);
    // Cascading never leaves the work area.
    for (int i = 0; i < 6; i++) Create(5, kCellAll, kCellAll);
    PlatRect last = Rect(WindowTop());
    EXPECT_LE(last.right, 720);
    EXPECT_LE(last.bottom, 650);
    // A screen an odd number of cells wider than the window: the first one
    // on the whole cell to the left of the middle, so that its controls and
    // those of the windows cascading from it are rounded to cells alike.
    WindowLayerReset();
    PlatWindowReset();
    PlatSetScreenCells(81, 25);
    GeometryDefaultsSet(entry);
    EXPECT_EQ(Rect(Create(5, kCellAll, kCellAll)).left, 27 * 9);
}

TEST_F(WindowsTest, PlacementBesideTheFocusedControl) {
    PlatHwnd owner = Create(5, 40, 20);
    PlatShowWindow(owner, kSwShow);
    PlatHwnd edit =
        PlatCreateWindowEx(0, u"EDIT", u"", kStyleEntry, 20, 30, 90, 26, owner, 2000, 0, nullptr);
    PlatSetFocus(edit);
    PlatRect e = Rect(edit);
    PlatHwnd beside = WindowCreate(5, kPlaceBesideFocus, STR("Pick"), 0, 5, 3, nullptr);
    PlatRect r = Rect(beside);
    EXPECT_EQ(r.left, e.left + 90);
    EXPECT_EQ(r.top, e.top);
    // _WMAXROW keeps it no lower than that many rows below the top window.
    WindowForget(beside);
    PlatDestroyWindow(beside);
    WindowRegister(owner, kWindowUnsetRecord);
    PlatEnableWindow(owner, 1);
    PlatSetFocus(edit);
    VarSysSet(kSysWMaxRow, 1);
    beside = WindowCreate(5, kPlaceBesideFocus, STR("Pick"), 0, 5, 3, nullptr);
    EXPECT_EQ(Rect(beside).top, Rect(owner).top + 26);
}

TEST_F(WindowsTest, StackOrderAndTheWindowBelow) {
    PlatHwnd a = Create(5, 10, 4);
    PlatHwnd b = Create(5, 10, 4);
    EXPECT_EQ(WindowTop(), b);
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_EQ(WindowRecordOf(b), kWindowUnsetRecord);
    EXPECT_EQ(WindowRecordOf(12345), kWindowNoRecord);
    EXPECT_EQ(WindowEntryOf(12345), kWindowNotInStack);
    // The window below is disabled while the new one is open, and enabled
    // and focused again when it goes.
    EXPECT_FALSE(PlatIsWindowEnabled(a));
    EXPECT_EQ(WindowForget(b), 0);
    EXPECT_TRUE(PlatIsWindowEnabled(a));
    EXPECT_EQ(WindowTop(), a);
    // A known window moves to the top with its record.
    PlatHwnd c = Create(5, 10, 4);
    ASSERT_EQ(WindowRegister(a, 3), 0);
    EXPECT_EQ(WindowTop(), a);
    EXPECT_EQ(WindowRecordOf(a), 3);
    EXPECT_EQ(WindowForget(a), 0);
    EXPECT_EQ(WindowForget(c), 1);
}

TEST_F(WindowsTest, DestroyEnableAndClose) {
    PlatHwnd a = Create(5, 10, 4);
    PlatHwnd b = Create(5, 10, 4, ScreenWindowProc);
    EXPECT_FALSE(PlatIsWindowEnabled(a));
    WindowEnable(a, 1);
    EXPECT_TRUE(PlatIsWindowEnabled(a));
    gFake.result = 0;  // the close box kept
    WindowSendClose(b);
    EXPECT_TRUE(PlatIsWindow(b));
    WindowDestroy(b);
    EXPECT_FALSE(PlatIsWindow(b));
    EXPECT_EQ(WindowTop(), a);
    WindowDestroy(a);  // its procedure is the platform's: forgotten anyway
    EXPECT_EQ(WindowCount(), 0);
}

TEST_F(WindowsTest, AFullStackCreatesNothing) {
    for (int i = 0; i < kWindowStackMax; i++) ASSERT_NE(Create(5, 5, 2), 0u) << i;
    PlatHwnd tops[64];
    int before = PlatTopWindows(tops, 64);
    EXPECT_EQ(Create(5, 5, 2), 0u);
    EXPECT_EQ(PlatTopWindows(tops, 64), before);
}

PlatLResult OtherProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    return PlatDefWindowProc(w, m, wp, lp);
}

TEST_F(WindowsTest, ASharedClassTakesEachCreatorsProcedure) {
    PlatHwnd form = Create(2, 10, 4, ScreenWindowProc);
    PlatHwnd mant = Create(2, 10, 4, OtherProc);
    EXPECT_EQ(PlatGetWindowLong(form, kGwlWndProc), reinterpret_cast<intptr_t>(ScreenWindowProc));
    EXPECT_EQ(PlatGetWindowLong(mant, kGwlWndProc), reinterpret_cast<intptr_t>(OtherProc));
}

TEST_F(WindowsTest, TitlesKeepTheirAccents) {
    PlatHwnd w = Create(5, 10, 4);
    ASSERT_EQ(WindowTitle(w, StrFromC("Almac\xE9n \xD1")), 0);
    EXPECT_EQ(Text(w), "Almac\xE9n \xD1");
    EXPECT_EQ(WindowTitle(987654, STR("x")), kErrWindowsControl);
}

TEST_F(WindowsTest, PlaceCentresKeepsAndFits) {
    PlatHwnd w = Create(5, 10, 4);
    WindowPlace(0, 0, 200, 100);
    PlatRect r = Rect(w);
    // Centred on a whole character cell (9 pixels), so that its controls
    // fall on the terminal's cells as they do on the device's screen.
    EXPECT_EQ(r.left, (720 - 200) / 2 / 9 * 9);
    EXPECT_EQ(r.right - r.left, 200);
    // Kept, but moved back inside the work area with the frame's borders
    // drawn past it (a cell right and below).
    PlatSetWindowPos(w, 0, 700, 600, 200, 100, kSwpNoZOrder);
    WindowPlace(0xffff, 0xffff, 200, 100);
    r = Rect(w);
    EXPECT_EQ(r.right, 720 - 9);
    EXPECT_EQ(r.bottom, 650 - 26);
    // Each coordinate on its own: x given, y kept.
    WindowPlace(30, 0xffff, 200, 100);
    EXPECT_EQ(Rect(w).left, 30);
    EXPECT_EQ(Rect(w).top, 550 - 26);
    // Taller than the work area: a vertical bar for the new size.
    WindowPlace(0, 0, 200, 900);
    EXPECT_EQ(Style(w) & kWsVScroll, kWsVScroll);
    EXPECT_EQ(Rect(w).bottom - Rect(w).top, 650);
}

TEST_F(WindowsTest, ShowUsesTheState) {
    PlatHwnd w = Create(5, 10, 4);
    EXPECT_FALSE(PlatIsWindowVisible(w));
    WindowShow(0xffff);
    EXPECT_TRUE(PlatIsWindowVisible(w));
    EXPECT_EQ(WindowEntry(w)->state, 1);
    WindowShow(1);
    EXPECT_EQ(WindowEntry(w)->state, 0);
    PlatHwnd menu = Create(kKindMenu, 10, 4);
    EXPECT_EQ(WindowEntry(menu)->state, 4);
    WindowShow(0xffff);
    EXPECT_TRUE(PlatIsWindowVisible(menu));
    EXPECT_EQ(PlatGetActiveWindow(), menu);
}

TEST_F(WindowsTest, LoopEndsWhenItsWindowIsNoLongerTop) {
    PlatHwnd menu = Create(5, 10, 4, BaseWindowProc);
    PlatHwnd accept = Create(5, 10, 4, ScreenWindowProc);
    // The close box: its handler lets the window go.
    gFake.result = 4;
    PlatPostMessage(accept, kWmClose, 0, 0);
    WindowLoop(accept);
    EXPECT_FALSE(PlatIsWindow(accept));
    EXPECT_EQ(WindowTop(), menu);
    // A quit ends the loop; what is still pending goes out except input,
    // which stays for the window on top.
    PlatPostMessage(menu, kWmQuit, 0, 0);
    PlatPostMessage(menu, kWmKeyDown, 'B', 0);
    PlatPostMessage(menu, kWmUser + 1, 0, 0);
    WindowLoop(0);
    EXPECT_EQ(PlatQueueLength(), 1);
    // Destroying the last window posts the quit message: the pump ends.
    PlatDestroyWindow(menu);
    EXPECT_EQ(WindowPump(), 1);
    EXPECT_EQ(WindowTop(), 0u);
}

// Without a front end no input can come once the queue is empty: a loop
// then ends, its window still open, and says why; a quit says so too.
TEST_F(WindowsTest, ALoopSaysWhetherItsWindowWentAQuitCameOrNoInputCanCome) {
    PlatHwnd menu = Create(5, 10, 4, BaseWindowProc);
    PlatHwnd accept = Create(5, 10, 4, ScreenWindowProc);
    EXPECT_EQ(WindowLoop(accept), kLoopNoInput);
    EXPECT_EQ(WindowTop(), accept);
    EXPECT_EQ(WindowLoop(0), kLoopNoInput);
    gFake.result = 4;
    PlatPostMessage(accept, kWmClose, 0, 0);
    EXPECT_EQ(WindowLoop(accept), kLoopLeft);
    EXPECT_EQ(WindowTop(), menu);
    PlatPostMessage(menu, kWmQuit, 0, 0);
    EXPECT_EQ(WindowLoop(menu), kLoopQuit);
    EXPECT_EQ(WindowTop(), menu);
}

// A nested window's loop: a window that goes by itself leaves the window
// below; one left on top by the end of input or by a quit is destroyed, and
// only a quit is posted again for the loop below.
TEST_F(WindowsTest, ALoopUntilTheWindowIsGoneDestroysItAndPassesOnlyAQuitDown) {
    PlatHwnd menu = Create(5, 10, 4, BaseWindowProc);
    PlatHwnd form = Create(5, 10, 4, ScreenWindowProc);
    EXPECT_EQ(WindowRunUntilGone(form), kLoopNoInput);
    EXPECT_FALSE(WindowExists(form));
    EXPECT_EQ(PlatQueueLength(), 0) << "no quit left to end the window below";

    form = Create(5, 10, 4, ScreenWindowProc);
    PlatPostMessage(form, kWmQuit, 0, 0);
    EXPECT_EQ(WindowRunUntilGone(form), kLoopQuit);
    EXPECT_FALSE(WindowExists(form));
    EXPECT_EQ(WindowLoop(menu), kLoopQuit) << "the quit reaches the loop below";

    form = Create(5, 10, 4, ScreenWindowProc);
    gFake.result = 4;
    PlatPostMessage(form, kWmClose, 0, 0);
    EXPECT_EQ(WindowRunUntilGone(form), kLoopLeft);
    EXPECT_EQ(WindowTop(), menu);
}

TEST_F(WindowsTest, KeysTypedAheadOfAClosingWindowWaitForTheNextOne) {
    PlatHwnd menu = Create(5, 10, 4, BaseWindowProc);
    PlatHwnd accept = Create(5, 10, 4, ScreenWindowProc);
    gFake.result = 4;
    PlatPostMessage(accept, kWmClose, 0, 0);
    PlatPostMessage(menu, kWmKeyDown, kVkEscape, 0);  // typed before the next window opened
    WindowLoop(accept);
    EXPECT_FALSE(PlatIsWindow(accept));
    EXPECT_EQ(WindowTop(), menu);
    EXPECT_EQ(PlatQueueLength(), 1) << "the key is still queued, not given to the menu";
}

// An idle loop sleeps in the front end's idle wait, never in a peek.
int gPeekWaits, gIdleWaits;
uint32_t gIdleTimeout;
int PeekWait(uint32_t) {
    gPeekWaits++;
    return 0;
}
int IdleWait(uint32_t timeoutMs) {
    gIdleTimeout = timeoutMs;
    if (++gIdleWaits == 3) PlatPostQuitMessage(0);
    return 0;
}

TEST_F(WindowsTest, AnIdleLoopSleepsInTheFrontEnd) {
    static const PlatFrontEnd kCounting = {"counting", PeekWait, IdleWait};
    gPeekWaits = gIdleWaits = 0;
    PlatSetFrontEnd(&kCounting);
    Create(5, 10, 4, BaseWindowProc);
    WindowLoop(0);
    PlatSetFrontEnd(nullptr);
    EXPECT_EQ(gIdleWaits, 3);
    EXPECT_EQ(gIdleTimeout, kPlatIdleWaitMs);
    EXPECT_LE(gPeekWaits, 2 * gIdleWaits + 2);  // one empty peek per round
}

// Shrinking the screen while windows are open lays them out again, as
// WindowCreate places them, at the next pump.
// Windows laid out again for a new screen size are where and as large as
// the same windows opened at that size from the start, whatever sizes came
// between; the frame gives way before the content on a screen too small for
// both (its borders past the window, then its left border), the title row
// stays.
TEST_F(WindowsTest, AResizedScreenLaysTheWindowsOutAsAFreshStartWould) {
    const uint16_t entry[6] = {26, 8, 0, 0, 0, 0};
    auto open = [&]() {
        GeometryDefaultsSet(entry);
        Create(5, kCellAll, kCellAll);
        Create(5, 20, 6);
        Create(5, kCellAll, 12);
    };
    auto rects = [&]() {
        std::vector<PlatRect> out;
        PlatHwnd tops[8];
        int n = PlatTopWindows(tops, 8);
        for (int i = 0; i < n; i++) out.push_back(Rect(tops[i]));
        return out;
    };
    auto same = [&](const std::vector<PlatRect>& a, const std::vector<PlatRect>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right ||
                a[i].bottom != b[i].bottom)
                return false;
        return true;
    };
    struct Size {
        int columns, rows;
    };
    const Size sizes[] = {{80, 25}, {26, 10}, {40, 12}, {26, 8}, {81, 25}, {80, 25}};
    std::vector<std::vector<PlatRect>> fresh;
    for (const Size& z : sizes) {
        WindowLayerReset();
        PlatWindowReset();
        PlatSetScreenCells(z.columns, z.rows);
        open();
        fresh.push_back(rects());
    }
    WindowLayerReset();
    PlatWindowReset();
    PlatSetScreenCells(80, 25);
    open();
    WindowPump();
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        PlatSetScreenCells(sizes[i].columns, sizes[i].rows);
        WindowPump();
        EXPECT_TRUE(same(rects(), fresh[i])) << sizes[i].columns << " x " << sizes[i].rows;
    }
    // At 26 x 10 the windows of the geometry's 26 columns start a cell left
    // of the screen: their client areas take its 26 columns.
    EXPECT_EQ(fresh[1][0].left, -9);
    EXPECT_EQ(fresh[1][0].right, 26 * 9);
    EXPECT_EQ(fresh[1][0].top, 0);
    // At 40 x 12 the same window has its whole frame on the screen.
    EXPECT_GE(fresh[2][0].left, 0);
    EXPECT_LE(fresh[2][0].right + 9, 40 * 9);
    EXPECT_LE(fresh[2][0].bottom + 26, 12 * 26);
}

}  // namespace

namespace {

uint32_t gBoxOwner;
int RecordOwner(uint32_t owner, const char*, const char*, uint32_t) {
    gBoxOwner = owner;
    return kIdOkButton;
}

// Message boxes belong to the top window; with none open the queue is
// emptied first.
TEST_F(WindowsTest, MessageBoxesAreOwnedByTheTopWindow) {
    PlatSetMessageBoxHandler(RecordOwner);
    MessageShow(STR("Saved"), StrEmpty(), kMsgInformation);
    EXPECT_EQ(gBoxOwner, 0u);
    PlatHwnd w = WindowCreate(kKindDialogx, 0, STR("A"), 0, 10, 4, nullptr);
    MessageShow(STR("Saved"), StrEmpty(), kMsgInformation);
    EXPECT_EQ(gBoxOwner, w);
    PlatDestroyWindow(w);
    WindowForget(w);
    PlatPostMessage(0, kWmUser, 0, 0);
    MessageShow(STR("Saved"), StrEmpty(), kMsgInformation);
    EXPECT_EQ(PlatQueueLength(), 0);
}

}  // namespace
