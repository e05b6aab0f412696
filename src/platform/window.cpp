// The window system's state and its shared helpers: start-up and reset, the
// handle of a window, the tree of parents and owners, client areas, the
// screen's cells and the front end. Each other part of the window system
// lives in a file of its own (window_class.cpp, window_create.cpp,
// window_state.cpp, window_focus.cpp, window_text.cpp, window_queue.cpp,
// window_scroll.cpp, window_paint.cpp), the built-in controls in
// window_controls.cpp, the rendering into terminal cells in window_render.cpp.
#include <cstring>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

WindowSystem gWs;

// ---- Small helpers ---------------------------------------------------------------

int WinLength(const char16_t* text) {
    int n = 0;
    if (text)
        while (text[n]) n++;
    return n;
}

int WinNameEquals(const char16_t* a, const char16_t* b) {
    for (;; a++, b++) {
        char16_t x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = (char16_t)(x - 32);
        if (y >= 'a' && y <= 'z') y = (char16_t)(y - 32);
        if (x != y) return 0;
        if (!x) return 1;
    }
}

void WinCopyName(char16_t* out, int size, const char16_t* in) {
    int n = 0;
    for (; in && in[n] && n < size - 1; n++) out[n] = in[n];
    out[n] = 0;
}

static void RegisterBuiltin(const char16_t* name, PlatWndProc proc, WinControlKind control) {
    ClassRecord& c = gWs.classes[gWs.classCount++];
    WinCopyName(c.name, 32, name);
    c.wc = PlatWndClass{};
    c.wc.style = kCsHRedraw | kCsVRedraw;
    c.wc.windowProc = proc;
    c.wc.className = c.name;
    c.control = control;
}

// Sets up the tables on first use: the built-in control classes, the stock
// objects and the 80 by 25 screen.
void WinStart() {
    if (gWs.started) return;
    gWs.started = 1;
    RegisterBuiltin(u"EDIT", WinEditProc, kWinEdit);
    RegisterBuiltin(u"BUTTON", WinButtonProc, kWinButton);
    RegisterBuiltin(u"STATIC", WinStaticProc, kWinStatic);
    static const uint32_t kStockColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i <= kNullBrush; i++) {
        GdiRecord r{};
        r.kind = kGdiBrush;
        r.stock = 1;
        r.nullBrush = i == kNullBrush;
        r.color = i < kNullBrush ? kStockColors[i] : 0;
        gWs.stock[i] = WinGdiAdd(r);
    }
    GdiRecord font{};
    font.kind = kGdiFont;
    font.stock = 1;
    font.height = kPlatSystemFontHeight;
    font.width = kPlatSystemFontWidth;
    font.weight = 400;
    gWs.stock[kSystemFont] = WinGdiAdd(font);
    GdiRecord face{};
    face.kind = kGdiBrush;
    face.stock = 1;
    face.color = 0xC0C0C0;
    gWs.buttonFace = WinGdiAdd(face);
    gWs.cellWidth = kPlatSystemFontWidth + kPlatCellMarginWidth;
    gWs.cellHeight = kPlatSystemFontHeight + kPlatCellMarginHeight;
    gWs.screenColumns = 80;
    gWs.screenRows = 25;
}

void PlatWindowReset() {
    const PlatFrontEnd* frontEnd = gWs.frontEnd;
    memset(&gWs, 0, sizeof gWs);
    gWs.frontEnd = frontEnd;
    WinStart();
}

void WinChanged() {
    gWs.generation++;
}
uint32_t PlatWindowGeneration() {
    return gWs.generation;
}
uint32_t PlatWindowLastError() {
    return gWs.lastError;
}

int WinFail(uint32_t error) {
    gWs.lastError = error;
    return 0;
}

WinRecord* WinGet(PlatHwnd window) {
    if (window == 0 || window == kWinInputTarget) return nullptr;
    uint32_t slot = (window & ((1u << kSlotBits) - 1)) - 1;
    if (slot >= (uint32_t)kWinMaxWindows) return nullptr;
    WinRecord* w = &gWs.windows[slot];
    return w->handle == window ? w : nullptr;
}

WinRecord* WinGetOrFail(PlatHwnd window) {
    WinStart();
    WinRecord* w = WinGet(window);
    if (!w) gWs.lastError = kPlatErrInvalidWindowHandle;
    return w;
}

int WinIsChild(const WinRecord* w) {
    return (w->style & kWsChild) != 0;
}

PlatHwnd WinRootOf(PlatHwnd window) {
    WinRecord* w = WinGet(window);
    while (w && WinIsChild(w)) {
        WinRecord* p = WinGet(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->handle : 0;
}

// Whether window is ancestor itself or one of its descendants.
int WinIsWithin(PlatHwnd window, PlatHwnd ancestor) {
    for (WinRecord* w = WinGet(window); w; w = WinIsChild(w) ? WinGet(w->parent) : nullptr)
        if (w->handle == ancestor) return 1;
    return 0;
}

int WinHasFrame(const WinRecord* w) {
    return !WinIsChild(w) && (w->style & (kWsCaption | kWsBorder | kWsDlgFrame)) != 0;
}

int WinEnabledChain(const WinRecord* w) {
    for (; w; w = WinIsChild(w) ? WinGet(w->parent) : nullptr)
        if (w->style & kWsDisabled) return 0;
    return 1;
}

int WinVisibleChain(const WinRecord* w) {
    for (; w; w = WinIsChild(w) ? WinGet(w->parent) : nullptr)
        if (!(w->style & kWsVisible)) return 0;
    return 1;
}

// The frame of a top-level window takes one character cell in each
// direction: the left border and the title bar. Its right and bottom borders
// are drawn on the cells just past the window.
PlatPoint WinClientOrigin(const WinRecord* w) {
    PlatPoint p{w->x, w->y};
    if (WinIsChild(w)) {
        WinRecord* parent = WinGet(w->parent);
        if (parent) {
            PlatPoint o = WinClientOrigin(parent);
            p.x += o.x;
            p.y += o.y;
        }
    } else if (WinHasFrame(w)) {
        p.x += gWs.cellWidth;
        p.y += gWs.cellHeight;
    }
    return p;
}

void WinClientSize(const WinRecord* w, int32_t* width, int32_t* height) {
    *width = w->width;
    *height = w->height;
    if (WinHasFrame(w)) {
        *width -= gWs.cellWidth;
        *height -= gWs.cellHeight;
    }
    if (*width < 0) *width = 0;
    if (*height < 0) *height = 0;
}

// ---- Screen ----------------------------------------------------------------------

void PlatGetCharCell(int* width, int* height) {
    WinStart();
    if (width) *width = gWs.cellWidth;
    if (height) *height = gWs.cellHeight;
}

void PlatSetScreenCells(int columns, int rows) {
    WinStart();
    gWs.screenColumns = columns > 0 ? columns : 1;
    gWs.screenRows = rows > 0 ? rows : 1;
    WinChanged();
}

void PlatGetScreenCells(int* columns, int* rows) {
    WinStart();
    if (columns) *columns = gWs.screenColumns;
    if (rows) *rows = gWs.screenRows;
}

int PlatSystemParametersInfo(uint32_t action, uint32_t, void* data, uint32_t) {
    WinStart();
    if (action != kSpiGetWorkArea || !data) return WinFail(kPlatErrInvalidParameter);
    *(PlatRect*)data =
        PlatRect{0, 0, gWs.screenColumns * gWs.cellWidth, gWs.screenRows * gWs.cellHeight};
    return 1;
}

int PlatGetSystemMetrics(int index) {
    WinStart();
    if (index == kSmCxScreen) return gWs.screenColumns * gWs.cellWidth;
    if (index == kSmCyScreen) return gWs.screenRows * gWs.cellHeight;
    return 0;
}

// ---- Front end -------------------------------------------------------------------

void PlatSetFrontEnd(const PlatFrontEnd* frontEnd) {
    WinStart();
    gWs.frontEnd = frontEnd;
}

const PlatFrontEnd* PlatGetFrontEnd() {
    return gWs.frontEnd;
}
