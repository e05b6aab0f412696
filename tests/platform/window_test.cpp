// The window system in memory: classes, the queue, translation, focus,
// destruction, subclassing, tab order, scroll state, painting and metrics.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend.h"

namespace {

struct Seen {
    PlatHwnd window;
    uint32_t message;
    PlatWParam wParam;
};
std::vector<Seen> gSeen;

PlatLResult RecordingProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m != kWmPaint) gSeen.push_back({w, m, wp});
    return PlatDefWindowProc(w, m, wp, lp);
}

class WindowSystem : public ::testing::Test {
   protected:
    void SetUp() override {
        PlatWindowReset();
        gSeen.clear();
        PlatWndClass wc{};
        wc.windowProc = RecordingProc;
        wc.className = u"Rec";
        ASSERT_NE(PlatRegisterClass(&wc), 0u);
    }
    PlatHwnd Top(PlatHwnd owner = 0) {
        return PlatCreateWindowEx(0, u"Rec", u"T", 0x80C80080, 0, 0, 300, 200, owner, 0, 0,
                                  nullptr);
    }
    PlatHwnd Child(PlatHwnd parent, int id, const char16_t* cls = u"Rec",
                   uint32_t extra = kWsTabStop) {
        return PlatCreateWindowEx(0, cls, u"", kWsChild | kWsVisible | extra, 10, 10, 50, 20,
                                  parent, (uint32_t)id, 0, nullptr);
    }
    std::vector<uint32_t> MessagesOf(PlatHwnd w) {
        std::vector<uint32_t> out;
        for (const Seen& s : gSeen)
            if (s.window == w) out.push_back(s.message);
        return out;
    }
};

TEST_F(WindowSystem, ClassesAreRegisteredOnceAndControlsAreBuiltIn) {
    PlatWndClass wc{};
    wc.className = u"rec";  // names compare without regard to case
    EXPECT_EQ(PlatRegisterClass(&wc), 0u);
    PlatWndClass info{};
    for (const char16_t* name : {u"EDIT", u"BUTTON", u"STATIC", u"Rec"})
        EXPECT_EQ(PlatGetClassInfo(0, name, &info), 1);
    EXPECT_EQ(PlatGetClassInfo(0, u"LISTBOX", &info), 0);
    EXPECT_EQ(PlatCreateWindowEx(0, u"LISTBOX", u"", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    // A child needs a parent.
    EXPECT_EQ(PlatCreateWindowEx(0, u"EDIT", u"", kWsChild, 0, 0, 1, 1, 0, 5, 0, nullptr), 0u);
}

TEST_F(WindowSystem, QueueKeepsOrderFiltersAndDropsMessagesOfDestroyedWindows) {
    PlatHwnd a = Top(), b = Top();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 1, 0), 1);
    EXPECT_EQ(PlatPostMessage(b, kWmUser, 2, 0), 1);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 3, 0), 1);
    PlatPostQuitMessage(7);
    PlatMsg m;
    ASSERT_EQ(PlatPeekMessage(&m, b, 0, 0, kPmNoRemove), 1);
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_EQ(PlatPeekMessage(&m, b, 0, 0, kPmRemove), 1);
    PlatDestroyWindow(a);
    ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1);
    EXPECT_EQ(m.message, kWmQuit);  // a's two messages went with it
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
    EXPECT_EQ(PlatPostMessage(a, kWmUser, 0, 0), 0);  // a stale handle
    // A full queue refuses a message; it does not overwrite the oldest.
    PlatWParam posted = 0;
    while (posted < 10000 && PlatPostMessage(b, kWmUser, posted, 0)) posted++;
    EXPECT_GT(posted, 100u);
    EXPECT_LT(posted, 10000u) << "the queue never filled";
    for (PlatWParam i = 0; i < posted; i++) {
        ASSERT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 1) << i;
        ASSERT_EQ(m.wParam, i);
    }
    EXPECT_EQ(PlatPeekMessage(&m, 0, 0, 0, kPmRemove), 0);
}

TEST_F(WindowSystem, TranslatedCharacterComesBeforeTheKeyUp) {
    PlatHwnd w = Top();
    PlatShowWindow(w, kSwShow);
    gSeen.clear();
    PlatPostKeyPress(kVkShift, 0, 0, 0);  // a lone Shift press types nothing
    PlatPostKeyPress('A', 1, 0, 0);       // Shift+A types 'A'
    PlatPostKeyPress('B', 0, 0, 0);
    PlatPostCharacter(u';');
    PlatMsg m;
    std::u16string typed;
    while (PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) {
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
    std::vector<uint32_t> order;
    for (const Seen& s : gSeen) {
        if (s.message == kWmChar) typed += (char16_t)s.wParam;
        if (s.wParam == 'A' || (s.message == kWmChar && s.wParam == 'A'))
            order.push_back(s.message);
    }
    EXPECT_EQ(typed, u"Ab;");
    EXPECT_EQ(order, (std::vector<uint32_t>{kWmKeyDown, kWmChar, kWmKeyUp}));
    EXPECT_EQ(PlatGetKeyState(kVkShift), 0);
}

TEST_F(WindowSystem, FocusSendsKillFocusBeforeSetFocusAndRespectsEnableState) {
    PlatHwnd w = Top();
    PlatHwnd a = Child(w, 1), b = Child(w, 2);
    PlatShowWindow(w, kSwShow);  // activation gives the window the focus
    EXPECT_EQ(PlatGetFocus(), w);
    EXPECT_EQ(PlatGetActiveWindow(), w);
    PlatSetFocus(a);
    gSeen.clear();
    EXPECT_EQ(PlatSetFocus(b), a);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].window, a);
    EXPECT_EQ(gSeen[0].message, kWmKillFocus);
    EXPECT_EQ(gSeen[0].wParam, (PlatWParam)b);
    EXPECT_EQ(gSeen[1].window, b);
    EXPECT_EQ(gSeen[1].message, kWmSetFocus);
    EXPECT_EQ(gSeen[1].wParam, (PlatWParam)a);
    // Disabling the focused control takes the focus away; it cannot come back.
    EXPECT_EQ(PlatEnableWindow(b, 0), 0);
    EXPECT_EQ(PlatGetFocus(), 0u);
    EXPECT_EQ(PlatSetFocus(b), 0u);
    EXPECT_EQ(PlatGetFocus(), 0u);
    EXPECT_NE(PlatEnableWindow(b, 1), 0);  // it was disabled
    PlatEnableWindow(w, 0);
    EXPECT_EQ(PlatSetFocus(a), 0u);  // a disabled parent disables its children
}

TEST_F(WindowSystem, DestroyTakesOwnedWindowsAndChildrenFirst) {
    PlatHwnd w = Top();
    PlatHwnd c = Child(w, 1);
    PlatHwnd owned = Top(c);  // owned by c's window
    PlatShowWindow(w, kSwShow);
    PlatSetFocus(c);
    gSeen.clear();
    EXPECT_EQ(PlatGetParent(owned), w);
    EXPECT_EQ(PlatSendMessage(w, kWmClose, 0, 0), 0);  // the default: destroy
    std::vector<PlatHwnd> destroyed;
    for (const Seen& s : gSeen) {
        EXPECT_NE(s.message, kWmKillFocus);  // the focus goes quietly
        if (s.message == kWmDestroy) destroyed.push_back(s.window);
    }
    EXPECT_EQ(destroyed, (std::vector<PlatHwnd>{owned, c, w}));
    for (PlatHwnd h : {w, c, owned}) EXPECT_EQ(PlatIsWindow(h), 0);
    EXPECT_EQ(PlatGetFocus(), 0u);
    PlatHwnd again = Top();
    EXPECT_NE(again, w);  // a reused slot gets a new handle
}

PlatWndProc gPrevious;
PlatLResult Subclass(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmChar && wp == 'x') return 0;  // swallowed
    return PlatCallWindowProc(gPrevious, w, m, wp, lp);
}

TEST_F(WindowSystem, SubclassedControlSeesMessagesFirstAndPassesTheRestOn) {
    PlatHwnd w = Top();
    PlatHwnd edit = Child(w, 2000, u"EDIT");
    intptr_t old = PlatSetWindowLong(edit, kGwlWndProc, reinterpret_cast<intptr_t>(Subclass));
    gPrevious = reinterpret_cast<PlatWndProc>(old);
    EXPECT_EQ(PlatGetWindowLong(edit, kGwlWndProc), reinterpret_cast<intptr_t>(Subclass));
    for (char16_t ch : std::u16string(u"axb")) PlatSendMessage(edit, kWmChar, ch, 0);
    char16_t text[16];
    PlatGetWindowText(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"ab");
    EXPECT_EQ(PlatGetDlgItem(w, 2000), edit);
    EXPECT_EQ(PlatGetDlgCtrlID(edit), 2000);
    EXPECT_EQ(PlatGetParent(edit), w);
    EXPECT_EQ(PlatSetDlgItemText(w, 2000, u"new"), 1);
    EXPECT_EQ(PlatGetWindowTextLength(edit), 3);
}

TEST_F(WindowSystem, TabOrderFollowsCreationAndSkipsDisabledAndHidden) {
    PlatHwnd w = Top();
    PlatHwnd a = Child(w, 1), b = Child(w, 2), c = Child(w, 3), d = Child(w, 4);
    Child(w, 5, u"STATIC", 0);  // no tab stop
    PlatEnableWindow(b, 0);
    PlatShowWindow(c, kSwHide);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, 0, 0), a);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, 0, 1), d);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, a, 0), d);
    EXPECT_EQ(PlatGetNextDlgTabItem(w, d, 0), a);  // wraps round
    EXPECT_EQ(PlatGetNextDlgTabItem(w, a, 1), d);
}

TEST_F(WindowSystem, ScrollStateIsKeptInRangeAndScrollingMovesChildren) {
    PlatHwnd w = Top();
    PlatHwnd c = Child(w, 1);
    PlatScrollInfo si{sizeof si, kSifAll, 0, 100, 10, 500, 0};
    EXPECT_EQ(PlatSetScrollInfo(w, kSbVert, &si, 1), 91);  // max - page + 1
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
