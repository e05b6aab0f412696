// Top-level windows: classes, creation with fitting and placement, the
// window stack, showing and the message loop.
#include "ui/windows.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/dates.h"
#include "expr/variables.h"
#include "platform/frontend.h"
#include "services/paths.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/ui_internal.h"

namespace {

constexpr uint16_t kMenuFooterRoom = 512;

constexpr int kMaxClassName = 64;
constexpr int32_t kScrollBarRoom = 24;  // pixels a scroll bar takes
constexpr int32_t kCascadeX = 100;
constexpr int32_t kCascadeY = 60;
constexpr int16_t kScrStatCascade = 8;
constexpr uint32_t kClassStyle = 3;
constexpr uint32_t kArrowCursor = 0x7F00;
constexpr int kShowMenuState = 12;
constexpr uint16_t kStateMenu = 4;
constexpr uint16_t kStateNormal = 1;
constexpr uint32_t kPlaceFlags = kSwpFrameChanged | kSwpNoZOrder;

// The window stack: entries in any slot order, order[] gives the stacking
// (the last is the top). An entry is free while its handle is 0.
struct WindowStack {
    WindowStackEntry entries[kWindowStackMax];
    uint16_t order[kWindowStackMax];
    uint16_t count;
};
WindowStack gStack;
uint32_t gInstance;

// The kinds' groups, each with its own style entry (all four hold the same).
constexpr uint8_t kKindGroups[kKindLast + 1] = {0, 0, 0, 1, 2, 2, 2, 2, 0, 1, 2, 3};
constexpr uint32_t kGroupStyles[4] = {kWindowStyle, kWindowStyle, kWindowStyle, kWindowStyle};

PlatRect WorkArea() {
    PlatRect r{0, 0, 0, 0};
    PlatSystemParametersInfo(kSpiGetWorkArea, 0, &r, 0);
    return r;
}

// The class name of a kind into out; false for a refused kind or an empty
// name.
bool ClassNameOf(uint16_t kind, StrRef title, char16_t* out) {
    if (kind > kKindLast) return false;
    uint16_t mark = AreaMark();
    StrRef name;
    if (kind >= kKindLnMant && kind <= kKindProgress) {
        name = ListItem(STR(kWindowClassNames), ',', static_cast<uint16_t>(kind + 1));
    } else {
        name = DynGet(kListGlobals, kGlobAppId);
        if (name.ptr == nullptr || name.len == 0) name = title;
    }
    bool ok = name.ptr != nullptr && name.len != 0;
    if (ok) UiWiden(name, out, kMaxClassName);
    AreaRelease(mark);
    return ok;
}

// Registers the class unless the platform knows it; false when that fails.
bool ClassEnsure(const char16_t* name, PlatWndProc proc) {
    PlatWndClass wc{};
    if (PlatGetClassInfo(gInstance, name, &wc)) return true;
    wc.style = kClassStyle;
    wc.windowProc = proc;
    wc.instance = gInstance;
    wc.cursor = kArrowCursor;
    wc.background = PlatGetSysColorBrush(kSysColorFlag | kColorBtnFace);
    wc.className = name;
    return PlatRegisterClass(&wc) != 0;
}

// A framed window draws its title row and left border inside its
// rectangle and its right and bottom borders on the cells just past it. On
// a screen too small for all of that the frame gives way before the
// content: first the borders past the window, then the left border (the
// window then starts a cell left of the work area); the title row stays.
// So a window may take the work area widened by one cell to the left.
int32_t AllowedWidth(int32_t areaW) {
    return areaW + UiCellWidth();
}

// Fits a size to the work area W x H (the width as AllowedWidth gives it):
// the work area itself when the size is within a cell of it; otherwise a
// side that does not fit is cut to the work area and the other grows by a
// scroll bar's room, each at most once. The room grows a side only as far
// as the work area: grown past it, the side would be cut in turn and the
// content lose a column or a row to a bar that needs none.
void FitSize(int32_t* w, int32_t* h, int32_t areaW, int32_t areaH) {
    int32_t dw = *w - areaW, dh = *h - areaH;
    if (dw > -UiCellWidth() && dw < UiCellWidth() && dh > -UiCellHeight() && dh < UiCellHeight()) {
        *w = areaW;
        *h = areaH;
        return;
    }
    bool cutHeight = false, cutWidth = false;
    while (!(*w <= areaW && *h <= areaH) && !(cutHeight && cutWidth)) {
        bool changed = false;
        if (*h > areaH && !cutHeight) {
            *h = areaH;
            if (*w <= areaW) *w = std::min(*w + kScrollBarRoom, areaW);
            cutHeight = changed = true;
        }
        if (*w > areaW && !cutWidth) {
            *w = areaW;
            if (*h <= areaH) *h = std::min(*h + kScrollBarRoom, areaH);
            cutWidth = changed = true;
        }
        if (!changed) break;
    }
}

// Keeps a window of size w x h inside the work area: its frame's borders
// past it on the screen where they fit, else the window alone, else (a
// window wider than the work area) its left border off the screen.
// Only the axes asked for (null pointers are left alone).
void KeepInside(int32_t* x, int32_t* y, int32_t w, int32_t h, const PlatRect& area) {
    int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;
    int32_t cw = UiCellWidth(), ch = UiCellHeight();
    int32_t maxX = areaW - w - cw >= 0 ? areaW - w - cw : areaW - w;
    int32_t maxY = areaH - h - ch >= 0 ? areaH - h - ch : (areaH - h > 0 ? areaH - h : 0);
    int32_t minX = areaW - w >= 0 ? 0 : areaW - w;
    if (x != nullptr) {
        if (*x > area.left + maxX) *x = area.left + maxX;
        if (*x < area.left + minX) *x = area.left + minX;
    }
    if (y != nullptr) {
        if (*y > area.top + maxY) *y = area.top + maxY;
        if (*y < area.top) *y = area.top;
    }
}

// Which scroll bars a window of content w x h fitted to fw x fh needs.
uint32_t ScrollStyle(int32_t w, int32_t h, int32_t fw, int32_t fh) {
    int32_t cw = UiCellWidth(), ch = UiCellHeight();
    int32_t contentW = w, contentH = h;
    for (int32_t t : {cw / 2, cw}) {
        if (fw + t < w) h = contentH + kScrollBarRoom;
        if (fh + ch < h) w = contentW + kScrollBarRoom;
    }
    uint32_t style = 0;
    if (fw + cw < w) style |= kWsHScroll;
    if (fh + ch / 2 < h) style |= kWsVScroll;
    return style;
}

// The place of the first window, whose frame of all cells is w x h:
// centred on the work area on a whole cell (as WindowPlace centres, so
// that its controls and those of the windows cascading from it are
// rounded to cells alike), moved by the cascade when the program cascades.
void FirstPosition(const PlatRect& area, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;
    int32_t cw = UiCellWidth();
    *x = area.left + (areaW - w > 0 ? (areaW - w) / 2 / cw * cw : 0);
    *y = area.top + (areaH - h > 0 ? (areaH - h) / 2 : 0);
    if (VarSysTest(kSysScrStat, kScrStatCascade)) {
        *x += kCascadeX;
        *y += kCascadeY;
    }
}

// The position of a new window of size w x h (WindowPosition).
void PositionOf(uint16_t flags, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    PlatRect area = WorkArea();
    PlatHwnd top = WindowTop();
    PlatRect r{0, 0, 0, 0};
    PlatHwnd focus = PlatGetFocus();
    if (top != 0 && (flags & kPlaceBesideFocus) && focus != 0 && focus != top &&
        PlatGetWindowRect(focus, &r)) {
        PlatRect client{0, 0, 0, 0};
        PlatGetClientRect(focus, &client);
        *x = r.left + client.right;
        *y = r.top;
        int16_t maxRow = VarSys(kSysWMaxRow);
        PlatRect tr{0, 0, 0, 0};
        if (maxRow != 0 && PlatGetWindowRect(top, &tr) && *y > tr.top + maxRow * UiCellHeight()) {
            *y = tr.top + maxRow * UiCellHeight();
        }
    } else if (top != 0 && PlatGetWindowRect(top, &r)) {
        *x = r.left + kCascadeX;
        *y = r.top + kCascadeY;
    } else {
        FirstPosition(area, CellWidth(kCellAll), CellHeight(kCellAll), x, y);
    }
    KeepInside(x, y, w, h, area);
}

// Sets the style bits of the scroll bars a window needs and gives them
// their ranges.
void ScrollBarsFor(PlatHwnd window, int32_t contentW, int32_t contentH, int32_t fw, int32_t fh) {
    uint32_t style = static_cast<uint32_t>(PlatGetWindowLong(window, kGwlStyle));
    uint32_t bars = ScrollStyle(contentW, contentH, fw, fh);
    uint32_t updated = (style & ~(kWsHScroll | kWsVScroll)) | bars;
    if (updated != style) PlatSetWindowLong(window, kGwlStyle, static_cast<intptr_t>(updated));
    ScrollRanges(window, contentW, contentH);
}

// The controls of a bottom line (Part of the bar, the OK button) that
// the window's client area, cut shorter than its content, leaves below it
// are moved up into its last row; each goes back where it was when the
// area grows again.
constexpr uint16_t kBottomLineIds[kWindowMovedMax] = {kIdOkButton, kIdBarSecond, kIdStatusShort,
                                                      kIdStatusLong};

void AnchorBottomLine(WindowStackEntry* e) {
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(e->handle, &client);
    for (int i = 0; i < kWindowMovedMax; i++) {
        PlatHwnd c = PlatGetDlgItem(e->handle, kBottomLineIds[i]);
        WindowMovedControl& m = e->moved[i];
        if (c == 0) {
            m = WindowMovedControl{};
            continue;
        }
        PlatRect r{0, 0, 0, 0}, parent{0, 0, 0, 0};
        PlatGetWindowRect(c, &r);
        PlatGetWindowRect(e->handle, &parent);
        int32_t height = r.bottom - r.top;
        // Back home first, then up when home is below the area.
        int32_t y = m.id != 0 ? m.y : r.top - (parent.top + UiCellHeight());
        int32_t home = y;
        if (y + height > client.bottom) y = client.bottom - height;
        if (y < 0) y = 0;
        m = y != home ? WindowMovedControl{kBottomLineIds[i], home} : WindowMovedControl{};
        int32_t x = r.left - (parent.left + UiCellWidth());
        if (y != r.top - (parent.top + UiCellHeight()))
            PlatSetWindowPos(c, 0, x, y, 0, 0, kSwpNoSize | kSwpNoZOrder);
    }
}

// Scrolls a window back to its start, its controls with it.
void ScrollHome(PlatHwnd window) {
    for (int bar : {kSbHorz, kSbVert}) {
        PlatScrollInfo si{sizeof(PlatScrollInfo), kSifAll, 0, 0, 0, 0, 0};
        if (!PlatGetScrollInfo(window, bar, &si) || si.pos == si.min) continue;
        int32_t by = si.pos - si.min;
        PlatScrollWindowEx(window, bar == kSbHorz ? by : 0, bar == kSbVert ? by : 0, nullptr,
                           nullptr, kSwScrollChildren | kSwInvalidate | kSwErase);
        si.mask = kSifPos;
        si.pos = si.min;
        PlatSetScrollInfo(window, bar, &si, 1);
    }
}

WindowStackEntry* EntryAt(uint16_t slot) {
    return slot < kWindowStackMax && gStack.entries[slot].handle != 0 ? &gStack.entries[slot]
                                                                      : nullptr;
}

// The position of a slot in the order list, or count when absent.
uint16_t OrderIndex(uint16_t slot) {
    for (uint16_t i = 0; i < gStack.count; i++) {
        if (gStack.order[i] == slot) return i;
    }
    return gStack.count;
}

}  // namespace

// ---- Text at the boundary -------------------------------------------------------

// Each byte becomes the unit of the same value, accented letters included:
// what a control shows is read back as it was given, so a record shown and
// saved again keeps its "\xF1" (a front end whose terminal lacks a letter
// shows it plainer, on the screen only).
int UiWiden(StrRef text, char16_t* out, int size) {
    if (size <= 0) return 0;
    int n = 0;
    if (text.ptr != nullptr) {
        for (uint16_t i = 0; i < text.len && n < size - 1; i++) {
            out[n++] = static_cast<unsigned char>(text.ptr[i]);
        }
    }
    out[n] = 0;
    return n;
}

StrRef UiNarrow(const char16_t* text, int length) {
    if (length < 0) length = 0;
    if (length > 0xffff) length = 0xffff;
    StrRef s = StrRepeat(STR(" "), static_cast<uint16_t>(length));
    if (s.ptr == nullptr) return s;
    for (int i = 0; i < length; i++) s.ptr[i] = static_cast<char>(text[i] & 0xFF);
    return s;
}

StrRef UiWindowText(PlatHwnd window) {
    char16_t buffer[kUiTextMax];
    int n = PlatGetWindowText(window, buffer, kUiTextMax);
    return UiNarrow(buffer, n);
}

// ---- The stack ---------------------------------------------------------------------

PlatHwnd WindowTop() {
    return gStack.count == 0 ? 0 : gStack.entries[gStack.order[gStack.count - 1]].handle;
}

uint16_t WindowCount() {
    return gStack.count;
}

uint16_t WindowEntryOf(PlatHwnd window) {
    if (window == 0) return kWindowNotInStack;
    for (uint16_t i = 0; i < kWindowStackMax; i++) {
        if (gStack.entries[i].handle == window) return i;
    }
    return kWindowNotInStack;
}

WindowStackEntry* WindowEntry(PlatHwnd window) {
    return EntryAt(WindowEntryOf(window));
}

ErrorCode WindowRegister(PlatHwnd window, uint16_t record) {
    uint16_t slot = WindowEntryOf(window);
    if (slot != kWindowNotInStack) {
        uint16_t at = OrderIndex(slot);
        for (uint16_t i = at; i + 1 < gStack.count; i++) gStack.order[i] = gStack.order[i + 1];
        gStack.order[gStack.count - 1] = slot;
        gStack.entries[slot].record = record;
        return 0;
    }
    for (slot = 0; slot < kWindowStackMax && gStack.entries[slot].handle != 0; slot++) {
    }
    if (slot == kWindowStackMax) return kErrWindowsControl;
    PlatHwnd below = WindowTop();
    gStack.entries[slot] = WindowStackEntry{};
    gStack.entries[slot].handle = window;
    gStack.entries[slot].record = record;
    gStack.entries[slot].state = kStateNormal;
    gStack.order[gStack.count++] = slot;
    // The window below cannot take the input while this one is open: a click
    // on it would otherwise make it the top and end this window's loop.
    if (below != 0) PlatEnableWindow(below, 0);
    return 0;
}

int WindowForget(PlatHwnd window) {
    uint16_t slot = WindowEntryOf(window);
    if (slot != kWindowNotInStack) {
        bool wasTop = WindowTop() == window;
        uint16_t at = OrderIndex(slot);
        for (uint16_t i = at; i + 1 < gStack.count; i++) gStack.order[i] = gStack.order[i + 1];
        gStack.count--;
        gStack.entries[slot] = WindowStackEntry{};
        gStack.entries[slot].record = kWindowNoRecord;
        PlatHwnd top = WindowTop();
        if (top != 0 && wasTop) {
            PlatEnableWindow(top, 1);
            PlatSetFocus(top);
        }
    }
    return gStack.count == 0 ? 1 : 0;
}

uint16_t WindowRecordOf(PlatHwnd window) {
    WindowStackEntry* e = WindowEntry(window);
    return e == nullptr ? kWindowNoRecord : e->record;
}

void WindowSetHandler(PlatHwnd window, WindowActionHandler handler) {
    WindowStackEntry* e = WindowEntry(window);
    if (e != nullptr) e->handler = handler;
}

// ---- Creating, placing, showing ------------------------------------------------------

PlatHwnd WindowCreate(uint16_t kind, uint16_t flags, StrRef title, uint16_t id, uint16_t columns,
                      uint16_t rows, PlatWndProc proc) {
    char16_t className[kMaxClassName];
    if (!ClassNameOf(kind, title, className)) return 0;
    PlatRect area = WorkArea();
    int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;

    uint16_t cw16, ch16;
    CellWindowSize(columns, rows, &cw16, &ch16);
    int32_t contentW = int32_t{cw16} + UiCellWidth(), contentH = int32_t{ch16} + UiCellHeight();
    int32_t w = contentW, h = contentH;
    FitSize(&w, &h, AllowedWidth(areaW), areaH);
    int32_t x = 0, y = 0;
    bool first = WindowTop() == 0;
    PositionOf(flags, w, h, &x, &y);
    uint32_t style = kGroupStyles[kKindGroups[kind]] | ScrollStyle(contentW, contentH, w, h);

    if (!ClassEnsure(className, proc)) return 0;
    char16_t wideTitle[kUiTextMax];
    UiWiden(title, wideTitle, kUiTextMax);
    PlatHwnd window = PlatCreateWindowEx(kWindowExStyle, className, wideTitle, style, x, y, w, h,
                                         WindowTop(), id, gInstance, nullptr);
    if (window == 0) return 0;
    // A class serves several kinds (the form and the maintenance window share
    // "Mant"): the creator's procedure wins on its own window.
    PlatWndProc own = proc != nullptr ? proc : PlatDefWindowProc;
    if (reinterpret_cast<PlatWndProc>(PlatGetWindowLong(window, kGwlWndProc)) != own) {
        PlatSetWindowLong(window, kGwlWndProc, reinterpret_cast<intptr_t>(own));
    }
    if (WindowRegister(window, kWindowUnsetRecord) != 0) {
        PlatDestroyWindow(window);
        return 0;
    }
    // Disabling the window below hands its focus on; what that runs may
    // close it, and the new window it owns goes with it.
    WindowStackEntry* e = WindowEntry(window);
    if (e == nullptr) return 0;
    e->state = kind == kKindMenu ? kStateMenu : kStateNormal;
    e->askedWidth = contentW;
    e->askedHeight = contentH;
    e->placeX = e->placeY = 0xffff;
    if (first) {
        e->placeX = kPlaceFirst;
        e->firstWidth = CellWidth(kCellAll);
        e->firstHeight = CellHeight(kCellAll);
    }
    ScrollRanges(window, contentW, contentH);
    return window;
}

namespace {

// One coordinate of WindowPlace: 0 centres the window between low and high,
// on a whole cell (a window between two cells would have its controls
// rounded to cells apart from one another: a field over its caption's
// colon), 0xffff keeps its position (now) moved back just enough to fit,
// never below 1; another value stands.
int32_t AxisPlace(uint16_t asked, int32_t now, int32_t size, int32_t low, int32_t high,
                  int32_t cell) {
    if (asked == 0)
        return low + (high - low - size > 0 ? (high - low - size) / 2 : 0) / cell * cell;
    if (asked != 0xffff) return asked;
    int32_t v = now + size > high ? high - size : now;
    return v < 1 ? 1 : v;
}

}  // namespace

void WindowPlace(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    PlatHwnd top = WindowTop();
    WindowStackEntry* e = WindowEntry(top);
    if (top == 0 || e == nullptr) return;
    PlatRect area = WorkArea();
    int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;
    PlatRect r{0, 0, 0, 0};
    PlatGetWindowRect(top, &r);
    int32_t w = width, h = height;
    if (width == 0xffff) {
        // The client the window asked for, not the one a small screen left.
        w = e->askedWidth;
        h = e->askedHeight;
    }
    int32_t contentW = w, contentH = h;
    ScrollHome(top);
    FitSize(&w, &h, AllowedWidth(areaW), areaH);
    uint16_t ay = x == 0 ? 0 : y;
    int32_t px = AxisPlace(x, r.left, w, area.left, area.right, UiCellWidth());
    int32_t py = AxisPlace(ay, r.top, h, area.top, area.bottom, 1);
    // A position given stands; one centred or kept stays inside.
    KeepInside(x == 0 || x == 0xffff ? &px : nullptr, ay == 0 || ay == 0xffff ? &py : nullptr, w, h,
               area);
    PlatSetWindowPos(top, 0, px, py, w, h, kPlaceFlags);
    ScrollBarsFor(top, contentW, contentH, w, h);
    e->askedWidth = contentW;
    e->askedHeight = contentH;
    // Kept where it came, it goes on being placed as it came.
    if (x != 0xffff || e->placeX != kPlaceFirst) e->placeX = x;
    if (x != 0xffff || e->placeX != kPlaceFirst) e->placeY = x == 0 ? 0 : y;
    AnchorBottomLine(e);
}

void WindowShow(uint16_t state) {
    PlatHwnd top = WindowTop();
    WindowStackEntry* e = WindowEntry(top);
    if (e == nullptr) return;
    if (state == 0xffff) {
        PlatShowWindow(top, e->state == kStateMenu ? kShowMenuState : kSwShow);
        PlatUpdateWindow(top);
    } else if (state == 2) {
        PlatShowWindow(top, kSwShowNormal);
    } else {
        e->state = state == 1 ? 0 : state;
    }
}

ErrorCode WindowTitle(PlatHwnd window, StrRef text) {
    char16_t wide[kUiTextMax];
    UiWiden(text, wide, kUiTextMax);
    return PlatSetWindowText(window, wide) ? 0 : kErrWindowsControl;
}

StrRef MenuFooter(StrRef title) {
    uint16_t mark = AreaMark();
    StrRef t = title.ptr != nullptr && title.len != 0 ? StrCopy(title)
                                                      : StrCopy(DynGet(kListGlobals, kGlobTitle));
    StrRef date = DateFormat(DateText(DateToday()), kDateShort);
    StrRef database = StrUnquote(ListItem(DynGet(kListGlobals, kGlobDatabase), ',', 2));
    StrRef folder = PathPart(DynGet(kListGlobals, kGlobAppFolder), kPathName);
    return AreaKeep(mark,
                    StrFormat(kMenuFooterRoom, STR(kMenuFooterFormat), t, date, database, folder));
}

void WindowQuit(PlatHwnd window) {
    PlatPostMessage(window, kWmQuit, 0, 0);
}

void WindowSendClose(PlatHwnd window) {
    PlatSendMessage(window, kWmClose, 0, 0);
}

void WindowDestroy(PlatHwnd window) {
    PlatDestroyWindow(window);
    // A procedure that does not forget its window on the destroy message
    // (the platform's default one) leaves no entry behind either.
    WindowForget(window);
}

void WindowEnable(PlatHwnd window, int enable) {
    PlatEnableWindow(window, enable);
}

void WindowRelayout() {
    PlatRect area = WorkArea();
    int32_t areaW = area.right - area.left, areaH = area.bottom - area.top;
    PlatRect below{0, 0, 0, 0};
    for (uint16_t i = 0; i < gStack.count; i++) {
        WindowStackEntry* e = &gStack.entries[gStack.order[i]];
        PlatHwnd window = e->handle;
        PlatRect r{0, 0, 0, 0};
        if (!PlatGetWindowRect(window, &r)) continue;
        int32_t w = e->askedWidth, h = e->askedHeight;
        ScrollHome(window);
        FitSize(&w, &h, AllowedWidth(areaW), areaH);
        // Placed as at its start: the first window centred as it was
        // created, each one after it cascading from the one below, a
        // window placed by WindowPlace as that asked; all inside the work
        // area.
        int32_t x = 0, y = 0;
        if (e->placeX == kPlaceFirst || i == 0) {
            FirstPosition(area, e->firstWidth, e->firstHeight, &x, &y);
        } else if (e->placeX == 0) {
            x = AxisPlace(0, 0, w, area.left, area.right, UiCellWidth());
            y = AxisPlace(0, 0, h, area.top, area.bottom, 1);
        } else {
            x = e->placeX != 0xffff ? e->placeX : below.left + kCascadeX;
            y = e->placeY != 0xffff ? e->placeY : below.top + kCascadeY;
        }
        KeepInside(e->placeX == 0xffff || e->placeX == 0 || e->placeX == kPlaceFirst ? &x : nullptr,
                   e->placeY == 0xffff || e->placeY == 0 || e->placeX == kPlaceFirst ? &y : nullptr,
                   w, h, area);
        PlatSetWindowPos(window, 0, x, y, w, h, kPlaceFlags);
        ScrollBarsFor(window, e->askedWidth, e->askedHeight, w, h);
        AnchorBottomLine(e);
        below = {x, y, x + w, y + h};
    }
}

// ---- The loop ---------------------------------------------------------------------------

int WindowPump() {
    // A new screen size (the terminal resized) lays the windows out again.
    static int columns = 0, rows = 0;
    int c = 0, r = 0;
    PlatGetScreenCells(&c, &r);
    if ((c != columns || r != rows) && columns != 0) WindowRelayout();
    columns = c;
    rows = r;
    // Once a message has closed the top window, the pump ends before the
    // next key press and reads no new input: keys typed ahead wait for the
    // window the program puts on top now, not for the one below. The rest
    // of the press that closed it still goes out.
    PlatHwnd top = WindowTop();
    PlatMsg msg;
    while (true) {
        if (top != 0 && WindowEntryOf(top) == kWindowNotInStack) {
            if (PlatQueueLength() == 0) break;
            if (PlatPeekMessage(&msg, 0, 0, 0, kPmNoRemove) && msg.message == kWmKeyDown) break;
        }
        if (!PlatPeekMessage(&msg, 0, 0, 0, kPmRemove)) break;
        if (msg.message == kWmQuit) return 1;
        // A status line shown until the next key goes back at a key press
        // or a tap.
        if ((msg.message == kWmKeyDown && msg.wParam != kVkShift && msg.wParam != kVkControl) ||
            msg.message == kWmLButtonDown)
            StatusTextRelease();
        PlatTranslateMessage(&msg);
        PlatDispatchMessage(&msg);
    }
    return WindowTop() == 0 ? 1 : 0;
}

WindowLoopEnd WindowLoop(PlatHwnd window) {
    WindowShow(0xffff);
    WindowLoopEnd end = kLoopLeft;
    for (;;) {
        if (WindowPump() != 0) {
            end = WindowTop() != 0 ? kLoopQuit : kLoopLeft;
            break;
        }
        if (window != 0 && WindowTop() != window) break;
        if (PlatQueueLength() == 0) {
            if (PlatGetFrontEnd() == nullptr) {
                end = kLoopNoInput;
                break;
            }
            // Nothing left to do: the front end sleeps until input comes.
            PlatWaitIdle(kPlatIdleWaitMs);
        }
    }
    // What is still pending goes out, except input (kept for the window now
    // on top) and the quit message (kept for the loop below this one).
    static const uint32_t kRanges[][2] = {{kWmCreate, kWmQuit - 1},
                                          {kWmQuit + 1, kWmKeyDown - 1},
                                          {kWmCommand, kWmLButtonDown - 1},
                                          {kWmUser, 0xFFFFFFFF}};
    PlatMsg msg;
    for (const auto& range : kRanges) {
        while (PlatQueueLength() > 0 && PlatPeekMessage(&msg, 0, range[0], range[1], kPmRemove)) {
            PlatDispatchMessage(&msg);
        }
    }
    return end;
}

bool WindowExists(PlatHwnd window) {
    return window != 0 && WindowEntryOf(window) != kWindowNotInStack;
}

WindowLoopEnd WindowRunUntilGone(PlatHwnd window) {
    while (WindowExists(window)) {
        PlatHwnd top = WindowTop();
        WindowLoopEnd end = WindowLoop(top);
        if (WindowExists(top) && WindowTop() == top) {
            WindowDestroy(window);
            if (end == kLoopQuit && WindowCount() != 0) WindowQuit(WindowTop());
            return end == kLoopLeft ? kLoopNoInput : end;
        }
    }
    return kLoopLeft;
}

// ---- Start ----------------------------------------------------------------------------------

uint32_t WindowInstance() {
    return gInstance;
}

namespace {

int AnyOpen() {
    return WindowTop() != 0 ? 1 : 0;
}

uint32_t TopForBoxes() {
    return WindowTop();
}

// A message box with no window open first removes what is still queued.
void DrainQueue() {
    PlatMsg msg;
    while (PlatQueueLength() > 0 && PlatPeekMessage(&msg, 0, 0, 0, kPmRemove)) {
    }
}

}  // namespace

ErrorCode WindowLayerStart(void* instance) {
    gInstance = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance));
    std::memset(&gStack, 0, sizeof(gStack));
    UiFontHooksInstall();
    gMessageWindowHooks = {AnyOpen, TopForBoxes, DrainQueue};
    PlatSetKeyHelpSource(ButtonKeyHelp);
    return 0;
}

void WindowLayerReset() {
    std::memset(&gStack, 0, sizeof(gStack));
    UiResetInput();
    UiStatusForget();
}
