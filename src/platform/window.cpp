// The window system in memory: classes, windows, the message queue, focus,
// enable and show state, positions, text, scroll state, painting and fonts,
// the work area. The built-in controls are in window_controls.cpp, the
// rendering into terminal cells in window_render.cpp.
#include <cstring>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

// Device error values for PlatWindowLastError.
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrInvalidWindowHandle = 1400;
constexpr uint32_t kErrNoParentForChild = 1406;
constexpr uint32_t kErrClassNotFound = 1407;
constexpr uint32_t kErrClassExists = 1410;
constexpr uint32_t kErrTooManyWindows = 8;

// A posted input message has no window yet: it goes to the window that has
// the focus when it is taken from the queue, as on the device.
constexpr PlatHwnd kWinInputTarget = 0xFFFFFFFF;

constexpr int kQueueSize = 512;
constexpr int kMaxGdi = 256;
constexpr int kMaxDc = 16;
constexpr int kMaxPaintItems = 512;
constexpr int kPaintTextPool = 32768;
constexpr int kSlotBits = 12;  // low bits of a handle: slot + 1; high bits: reuse count

struct ClassRecord {
    char16_t name[32];
    PlatWndClass wc;
    WinControlKind control;
};

enum GdiKind : uint8_t { kGdiFree = 0, kGdiBrush, kGdiFont };

struct GdiRecord {
    GdiKind kind;
    int stock;
    int nullBrush;
    uint32_t color;
    int32_t height, width, weight;
};

struct DcRecord {
    int used;
    PlatHwnd window;
    PlatHgdi font;
    uint32_t textColor;
    int bkMode;
};

struct PaintRecord {
    PlatHwnd window;
    PlatPaintItem item;
    int textOffset;
};

struct WindowSystem {
    int started;
    ClassRecord classes[kWinMaxClasses];
    int classCount;
    WinRecord windows[kWinMaxWindows];
    uint32_t reuse[kWinMaxWindows];
    PlatMsg queue[kQueueSize];
    int queueHead, queueCount;
    PlatHwnd focus, active;
    uint32_t zCounter, createCounter, generation, lastError;
    uint8_t keyDown[256];
    GdiRecord gdi[kMaxGdi];
    PlatHgdi stock[kSystemFont + 1];
    PlatHgdi buttonFace;
    DcRecord dcs[kMaxDc];
    PaintRecord paint[kMaxPaintItems];
    int paintCount;
    char16_t paintText[kPaintTextPool];
    int paintTextUsed;
    int cellWidth, cellHeight;
    int screenColumns, screenRows;
    const PlatFrontEnd* frontEnd;
};

static WindowSystem gWs;

// ---- Small helpers ---------------------------------------------------------------

int WinLength(const char16_t* text) {
    int n = 0;
    if (text)
        while (text[n]) n++;
    return n;
}

static int NameEquals(const char16_t* a, const char16_t* b) {
    for (;; a++, b++) {
        char16_t x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = (char16_t)(x - 32);
        if (y >= 'a' && y <= 'z') y = (char16_t)(y - 32);
        if (x != y) return 0;
        if (!x) return 1;
    }
}

static void CopyName(char16_t* out, int size, const char16_t* in) {
    int n = 0;
    for (; in && in[n] && n < size - 1; n++) out[n] = in[n];
    out[n] = 0;
}

static PlatHgdi GdiAdd(const GdiRecord& r) {
    for (int i = 0; i < kMaxGdi; i++) {
        if (gWs.gdi[i].kind == kGdiFree) {
            gWs.gdi[i] = r;
            return (PlatHgdi)(i + 1);
        }
    }
    return 0;
}

static GdiRecord* GdiGet(PlatHgdi h) {
    if (h == 0 || h > (PlatHgdi)kMaxGdi) return nullptr;
    GdiRecord* r = &gWs.gdi[h - 1];
    return r->kind == kGdiFree ? nullptr : r;
}

static void RegisterBuiltin(const char16_t* name, PlatWndProc proc, WinControlKind control) {
    ClassRecord& c = gWs.classes[gWs.classCount++];
    CopyName(c.name, 32, name);
    c.wc = PlatWndClass{};
    c.wc.style = kCsHRedraw | kCsVRedraw;
    c.wc.windowProc = proc;
    c.wc.className = c.name;
    c.control = control;
}

// Sets up the tables on first use: the built-in control classes, the stock
// objects and the 80 by 25 screen.
static void WinStart() {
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
        gWs.stock[i] = GdiAdd(r);
    }
    GdiRecord font{};
    font.kind = kGdiFont;
    font.stock = 1;
    font.height = kPlatSystemFontHeight;
    font.width = kPlatSystemFontWidth;
    font.weight = 400;
    gWs.stock[kSystemFont] = GdiAdd(font);
    GdiRecord face{};
    face.kind = kGdiBrush;
    face.stock = 1;
    face.color = 0xC0C0C0;
    gWs.buttonFace = GdiAdd(face);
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

static int Fail(uint32_t error) {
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

static WinRecord* GetOrFail(PlatHwnd window) {
    WinStart();
    WinRecord* w = WinGet(window);
    if (!w) gWs.lastError = kErrInvalidWindowHandle;
    return w;
}

static int IsChild(const WinRecord* w) {
    return (w->style & kWsChild) != 0;
}

PlatHwnd WinRootOf(PlatHwnd window) {
    WinRecord* w = WinGet(window);
    while (w && IsChild(w)) {
        WinRecord* p = WinGet(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->handle : 0;
}

// Whether window is ancestor itself or one of its descendants.
static int IsWithin(PlatHwnd window, PlatHwnd ancestor) {
    for (WinRecord* w = WinGet(window); w; w = IsChild(w) ? WinGet(w->parent) : nullptr)
        if (w->handle == ancestor) return 1;
    return 0;
}

int WinHasFrame(const WinRecord* w) {
    return !IsChild(w) && (w->style & (kWsCaption | kWsBorder | kWsDlgFrame)) != 0;
}

int WinEnabledChain(const WinRecord* w) {
    for (; w; w = IsChild(w) ? WinGet(w->parent) : nullptr)
        if (w->style & kWsDisabled) return 0;
    return 1;
}

int WinVisibleChain(const WinRecord* w) {
    for (; w; w = IsChild(w) ? WinGet(w->parent) : nullptr)
        if (!(w->style & kWsVisible)) return 0;
    return 1;
}

// The frame of a top-level window takes one character cell in each
// direction: the left border and the title bar. Its right and bottom borders
// are drawn on the cells just past the window.
PlatPoint WinClientOrigin(const WinRecord* w) {
    PlatPoint p{w->x, w->y};
    if (IsChild(w)) {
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

static void ClientSize(const WinRecord* w, int32_t* width, int32_t* height) {
    *width = w->width;
    *height = w->height;
    if (WinHasFrame(w)) {
        *width -= gWs.cellWidth;
        *height -= gWs.cellHeight;
    }
    if (*width < 0) *width = 0;
    if (*height < 0) *height = 0;
}

// Puts a window above its siblings (top-level windows: above all others of
// their kind, and the windows it owns above it, in their order).
static void Raise(WinRecord* w) {
    w->z = ++gWs.zCounter;
    if (IsChild(w)) return;
    for (;;) {
        // Owned windows keep their order: raise the lowest not yet above.
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && !IsChild(&o) && o.owner == w->handle && o.z < w->z &&
                (!next || o.z < next->z))
                next = &o;
        if (!next) break;
        Raise(next);
    }
}

static void Activate(WinRecord* w) {
    if (gWs.active != w->handle) {
        gWs.active = w->handle;
        WinChanged();
    }
    Raise(w);
}

// ---- Classes ---------------------------------------------------------------------

static ClassRecord* FindClass(const char16_t* name) {
    if (!name) return nullptr;
    for (int i = 0; i < gWs.classCount; i++)
        if (NameEquals(gWs.classes[i].name, name)) return &gWs.classes[i];
    return nullptr;
}

uint32_t PlatRegisterClass(const PlatWndClass* wc) {
    WinStart();
    if (!wc || WinLength(wc->className) == 0 || WinLength(wc->className) >= 32)
        return Fail(kErrInvalidParameter);
    if (FindClass(wc->className)) return Fail(kErrClassExists);
    if (gWs.classCount >= kWinMaxClasses) return Fail(kErrInvalidParameter);
    ClassRecord& c = gWs.classes[gWs.classCount++];
    CopyName(c.name, 32, wc->className);
    c.wc = *wc;
    c.wc.className = c.name;
    c.wc.menuName = nullptr;
    c.control = kWinPlain;
    return 0xC000u + (uint32_t)gWs.classCount;
}

int PlatGetClassInfo(uint32_t, const char16_t* className, PlatWndClass* wc) {
    WinStart();
    ClassRecord* c = FindClass(className);
    if (!c) return Fail(kErrClassNotFound);
    if (wc) *wc = c->wc;
    return 1;
}

// ---- Windows ---------------------------------------------------------------------

PlatHwnd PlatCreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title,
                            uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                            PlatHwnd parent, uint32_t menuOrId, uint32_t, void* param) {
    WinStart();
    ClassRecord* c = FindClass(className);
    if (!c) return Fail(kErrClassNotFound);
    WinRecord* p = WinGet(parent);
    if ((style & kWsChild) && !p) return Fail(kErrNoParentForChild);
    int slot = -1;
    for (int i = 0; i < kWinMaxWindows; i++) {
        if (!gWs.windows[i].handle) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return Fail(kErrTooManyWindows);
    WinRecord& w = gWs.windows[slot];
    memset(&w, 0, sizeof w);
    gWs.reuse[slot] = (gWs.reuse[slot] + 1) & ((1u << (32 - kSlotBits)) - 1);
    if (gWs.reuse[slot] == 0) gWs.reuse[slot] = 1;
    w.handle = (gWs.reuse[slot] << kSlotBits) | (uint32_t)(slot + 1);
    w.classIndex = (int)(c - gWs.classes);
    w.control = c->control;
    w.style = style;
    w.exStyle = exStyle;
    int32_t workWidth = gWs.screenColumns * gWs.cellWidth;
    int32_t workHeight = gWs.screenRows * gWs.cellHeight;
    w.x = x == kCwUseDefault ? 0 : x;
    w.y = y == kCwUseDefault ? 0 : y;
    w.width = width == kCwUseDefault ? ((style & kWsChild) ? 0 : workWidth) : width;
    w.height = height == kCwUseDefault ? ((style & kWsChild) ? 0 : workHeight) : height;
    if (style & kWsChild) {
        w.parent = parent;
        w.id = (int32_t)menuOrId;
    } else {
        w.owner = p ? WinRootOf(parent) : 0;
    }
    w.z = ++gWs.zCounter;
    w.created = ++gWs.createCounter;
    w.proc = c->wc.windowProc ? c->wc.windowProc : PlatDefWindowProc;
    w.limit = kEditMaxLimit;
    w.invalid = c->control == kWinPlain;
    CopyName(w.text, kWinMaxText, title);
    w.textLength = WinLength(w.text);
    w.caret = w.anchor = 0;
    PlatHwnd handle = w.handle;
    WinChanged();
    if (PlatSendMessage(handle, kWmCreate, 0, (PlatLParam)param) == -1) {
        PlatDestroyWindow(handle);
        return Fail(kErrInvalidParameter);
    }
    WinRecord* made = WinGet(handle);
    if (made && !IsChild(made) && (made->style & kWsVisible)) PlatShowWindow(handle, kSwShow);
    return handle;
}

// Frees a window's painted items.
static void PaintClear(PlatHwnd window) {
    int out = 0, textOut = 0;
    for (int i = 0; i < gWs.paintCount; i++) {
        PaintRecord r = gWs.paint[i];
        if (r.window == window) continue;
        if (r.item.length > 0) {
            memmove(&gWs.paintText[textOut], &gWs.paintText[r.textOffset],
                    sizeof(char16_t) * (size_t)r.item.length);
            r.textOffset = textOut;
            textOut += r.item.length;
        }
        gWs.paint[out++] = r;
    }
    gWs.paintCount = out;
    gWs.paintTextUsed = textOut;
}

int PlatDestroyWindow(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    if (w->destroying) return 1;
    w->destroying = 1;
    // Owned windows go first, then children, each getting its own destroy.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < kWinMaxWindows; i++) {
            WinRecord& o = gWs.windows[i];
            if (!o.handle || o.destroying) continue;
            if (pass == 0 ? (!IsChild(&o) && o.owner == window)
                          : (IsChild(&o) && o.parent == window))
                PlatDestroyWindow(o.handle);
        }
    }
    // The focus goes quietly: the window being destroyed gets no kill focus.
    if (gWs.focus == window) gWs.focus = 0;
    PlatSendMessage(window, kWmDestroy, 0, 0);
    w = WinGet(window);
    if (!w) return 1;
    if (gWs.focus == window) gWs.focus = 0;
    if (gWs.active == window) gWs.active = 0;
    for (int i = 0; i < kMaxDc; i++)
        if (gWs.dcs[i].used && gWs.dcs[i].window == window) gWs.dcs[i].used = 0;
    PaintClear(window);
    w->handle = 0;
    WinChanged();
    return 1;
}

int PlatIsWindow(PlatHwnd window) {
    WinStart();
    return WinGet(window) != nullptr;
}

PlatLResult PlatDefWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                              PlatLParam lParam) {
    WinRecord* w = WinGet(window);
    if (!w) return 0;
    switch (message) {
        case kWmClose:
            PlatDestroyWindow(window);
            return 0;
        case kWmSetText: {
            CopyName(w->text, kWinMaxText, (const char16_t*)lParam);
            w->textLength = WinLength(w->text);
            w->caret = w->anchor = 0;
            w->firstVisible = 0;
            WinChanged();
            return 1;
        }
        case kWmGetText: {
            int size = (int)wParam;
            char16_t* out = (char16_t*)lParam;
            if (!out || size <= 0) return 0;
            int n = w->textLength < size - 1 ? w->textLength : size - 1;
            memcpy(out, w->text, sizeof(char16_t) * (size_t)n);
            out[n] = 0;
            return n;
        }
        case kWmGetTextLength:
            return w->textLength;
        case kWmSetFont:
            w->font = (PlatHgdi)wParam;
            if (lParam) WinChanged();
            return 0;
        case kWmGetFont:
            return (PlatLResult)w->font;
        case kWmPaint: {
            PlatPaintStruct ps;
            PlatBeginPaint(window, &ps);
            PlatEndPaint(window, &ps);
            return 0;
        }
        default:
            return 0;
    }
}

PlatLResult PlatCallWindowProc(PlatWndProc proc, PlatHwnd window, uint32_t message,
                               PlatWParam wParam, PlatLParam lParam) {
    if (!proc) return 0;
    return proc(window, message, wParam, lParam);
}

intptr_t PlatSetWindowLong(PlatHwnd window, int index, intptr_t value) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    intptr_t previous = PlatGetWindowLong(window, index);
    switch (index) {
        case kGwlWndProc:
            if (!value) return Fail(kErrInvalidParameter);
            w->proc = reinterpret_cast<PlatWndProc>(value);
            break;
        case kGwlId:
            w->id = (int32_t)value;
            break;
        case kGwlStyle:
            w->style = (uint32_t)value;
            WinChanged();
            break;
        case kGwlExStyle:
            w->exStyle = (uint32_t)value;
            WinChanged();
            break;
        case kGwlUserData:
            w->userData = value;
            break;
        default:
            return Fail(kErrInvalidParameter);
    }
    return previous;
}

intptr_t PlatGetWindowLong(PlatHwnd window, int index) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    switch (index) {
        case kGwlWndProc:
            return reinterpret_cast<intptr_t>(w->proc);
        case kGwlId:
            return w->id;
        case kGwlStyle:
            return (intptr_t)w->style;
        case kGwlExStyle:
            return (intptr_t)w->exStyle;
        case kGwlUserData:
            return w->userData;
        default:
            return Fail(kErrInvalidParameter);
    }
}

int PlatShowWindow(PlatHwnd window, int command) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    int wasVisible = (w->style & kWsVisible) != 0;
    if (command == kSwHide) {
        w->style &= ~kWsVisible;
        if (IsWithin(gWs.focus, window)) gWs.focus = 0;
        if (gWs.active == window) gWs.active = 0;
        WinChanged();
        return wasVisible;
    }
    w->style |= kWsVisible;
    if (!wasVisible && w->control == kWinPlain) w->invalid = 1;
    WinChanged();
    if (!IsChild(w) && command != kSwShowNoActivate && command != kSwShowNa) {
        Activate(w);
        if (!IsWithin(gWs.focus, window) && WinEnabledChain(w)) PlatSetFocus(window);
    }
    return wasVisible;
}

int PlatUpdateWindow(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    if (w->invalid && WinVisibleChain(w)) PlatSendMessage(window, kWmPaint, 0, 0);
    return 1;
}

int PlatEnableWindow(PlatHwnd window, int enable) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    int wasDisabled = (w->style & kWsDisabled) != 0;
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        w->style &= ~kWsDisabled;
    } else {
        w->style |= kWsDisabled;
        // A disabled window cannot keep the keyboard.
        if (IsWithin(gWs.focus, window)) PlatSetFocus(0);
    }
    WinChanged();
    PlatSendMessage(window, kWmEnable, enable ? 1 : 0, 0);
    return wasDisabled;
}

int PlatIsWindowEnabled(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    return w && !(w->style & kWsDisabled);
}

int PlatIsWindowVisible(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    return w && WinVisibleChain(w);
}

PlatHwnd PlatSetFocus(PlatHwnd window) {
    WinStart();
    PlatHwnd old = gWs.focus;
    if (window == 0) {
        gWs.focus = 0;
        WinChanged();
        if (WinGet(old)) PlatSendMessage(old, kWmKillFocus, 0, 0);
        return old;
    }
    WinRecord* w = GetOrFail(window);
    if (!w || !WinEnabledChain(w)) return 0;
    if (old == window) return old;
    WinRecord* root = WinGet(WinRootOf(window));
    if (root && gWs.active != root->handle) Activate(root);
    // The focus moves first, so that a kill-focus handler that asks sees the
    // new owner; the set focus follows unless that handler moved it again.
    gWs.focus = window;
    WinChanged();
    if (WinGet(old)) PlatSendMessage(old, kWmKillFocus, (PlatWParam)window, 0);
    if (gWs.focus == window && WinGet(window))
        PlatSendMessage(window, kWmSetFocus, (PlatWParam)old, 0);
    return old;
}

PlatHwnd PlatGetFocus() {
    WinStart();
    return WinGet(gWs.focus) ? gWs.focus : 0;
}

PlatHwnd PlatGetActiveWindow() {
    WinStart();
    return WinGet(gWs.active) ? gWs.active : 0;
}

// Puts window just below sibling after, renumbering the siblings' order.
static void PlaceBelow(WinRecord* w, WinRecord* after) {
    uint32_t target = after->z;
    for (WinRecord& o : gWs.windows)
        if (o.handle && o.handle != w->handle && o.z >= target && IsChild(&o) == IsChild(w)) o.z++;
    w->z = target;
    gWs.zCounter++;
}

int PlatSetWindowPos(PlatHwnd window, PlatHwnd insertAfter, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t flags) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    int moved = 0, sized = 0;
    if (!(flags & kSwpNoMove) && (w->x != x || w->y != y)) {
        w->x = x;
        w->y = y;
        moved = 1;
    }
    if (!(flags & kSwpNoSize) && (w->width != width || w->height != height)) {
        w->width = width < 0 ? 0 : width;
        w->height = height < 0 ? 0 : height;
        sized = 1;
    }
    if (!(flags & kSwpNoZOrder)) {
        if (insertAfter == kHwndTopMost) {
            w->exStyle |= kWsExTopMost;
            Raise(w);
        } else if (insertAfter == kHwndNoTopMost) {
            w->exStyle &= ~kWsExTopMost;
        } else if (insertAfter == kHwndTop) {
            Raise(w);
        } else if (insertAfter == 1) {
            w->z = 0;
        } else if (WinRecord* a = WinGet(insertAfter)) {
            PlaceBelow(w, a);
        }
    }
    WinChanged();
    if (moved) PlatSendMessage(window, kWmMove, 0, PlatMakeLParam(w->x, w->y));
    if (sized) {
        int32_t cw, ch;
        ClientSize(w, &cw, &ch);
        PlatSendMessage(window, kWmSize, 0, PlatMakeLParam(cw, ch));
    }
    return 1;
}

int PlatGetWindowRect(PlatHwnd window, PlatRect* rect) {
    WinRecord* w = GetOrFail(window);
    if (!w || !rect) return 0;
    PlatPoint origin{w->x, w->y};
    if (IsChild(w)) origin = WinClientOrigin(w);
    *rect = PlatRect{origin.x, origin.y, origin.x + w->width, origin.y + w->height};
    return 1;
}

int PlatGetClientRect(PlatHwnd window, PlatRect* rect) {
    WinRecord* w = GetOrFail(window);
    if (!w || !rect) return 0;
    int32_t cw, ch;
    ClientSize(w, &cw, &ch);
    *rect = PlatRect{0, 0, cw, ch};
    return 1;
}

int PlatInvalidateRect(PlatHwnd window, const PlatRect*, int) {
    WinStart();
    if (window == 0) {
        for (WinRecord& w : gWs.windows)
            if (w.handle && w.control == kWinPlain) w.invalid = 1;
        WinChanged();
        return 1;
    }
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    w->invalid = 1;
    WinChanged();
    return 1;
}

// ---- Text and identifiers --------------------------------------------------------

int PlatSetWindowText(PlatHwnd window, const char16_t* text) {
    if (!GetOrFail(window)) return 0;
    return PlatSendMessage(window, kWmSetText, 0, (PlatLParam)(text ? text : u"")) ? 1 : 0;
}

int PlatGetWindowText(PlatHwnd window, char16_t* buffer, int bufferSize) {
    if (buffer && bufferSize > 0) buffer[0] = 0;
    if (!GetOrFail(window)) return 0;
    return (int)PlatSendMessage(window, kWmGetText, (PlatWParam)bufferSize, (PlatLParam)buffer);
}

int PlatGetWindowTextLength(PlatHwnd window) {
    if (!GetOrFail(window)) return 0;
    return (int)PlatSendMessage(window, kWmGetTextLength, 0, 0);
}

int PlatSetDlgItemText(PlatHwnd parent, int id, const char16_t* text) {
    PlatHwnd item = PlatGetDlgItem(parent, id);
    return item ? PlatSetWindowText(item, text) : 0;
}

// Children of parent in creation order; returns the count (all of them,
// of which max are stored).
static int Children(PlatHwnd parent, PlatHwnd* out, int max) {
    int n = 0;
    uint32_t last = 0;
    for (;;) {
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && IsChild(&o) && o.parent == parent && o.created > last &&
                (!next || o.created < next->created))
                next = &o;
        if (!next) return n;
        if (n < max) out[n] = next->handle;
        n++;
        last = next->created;
    }
}

PlatHwnd PlatGetDlgItem(PlatHwnd parent, int id) {
    WinStart();
    if (!WinGet(parent)) return Fail(kErrInvalidWindowHandle);
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows)
        if (o.handle && IsChild(&o) && o.parent == parent && o.id == id &&
            (!best || o.created < best->created))
            best = &o;
    return best ? best->handle : 0;
}

int PlatGetDlgCtrlID(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    return w && IsChild(w) ? w->id : 0;
}

PlatHwnd PlatGetParent(PlatHwnd window) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    return IsChild(w) ? w->parent : (WinGet(w->owner) ? w->owner : 0);
}

PlatHwnd PlatGetNextDlgTabItem(PlatHwnd parent, PlatHwnd control, int previous) {
    WinStart();
    PlatHwnd list[kWinMaxWindows];
    int n = Children(parent, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    int at = -1;
    for (int i = 0; i < n; i++)
        if (list[i] == control) at = i;
    for (int step = 1; step <= n; step++) {
        int i;
        if (at < 0)
            i = previous ? n - step : step - 1;
        else
            i = ((previous ? at - step : at + step) % n + n) % n;
        WinRecord* c = WinGet(list[i]);
        if (c && (c->style & kWsTabStop) && (c->style & kWsVisible) && !(c->style & kWsDisabled))
            return c->handle;
    }
    return 0;
}

// ---- Messages --------------------------------------------------------------------

PlatLResult PlatSendMessage(PlatHwnd window, uint32_t message, PlatWParam wParam,
                            PlatLParam lParam) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    return w->proc(window, message, wParam, lParam);
}

PlatLResult PlatSendDlgItemMessage(PlatHwnd parent, int id, uint32_t message, PlatWParam wParam,
                                   PlatLParam lParam) {
    PlatHwnd item = PlatGetDlgItem(parent, id);
    return item ? PlatSendMessage(item, message, wParam, lParam) : 0;
}

static int QueuePush(const PlatMsg& m, int front) {
    if (gWs.queueCount >= kQueueSize) return 0;
    if (front) {
        gWs.queueHead = (gWs.queueHead + kQueueSize - 1) % kQueueSize;
        gWs.queue[gWs.queueHead] = m;
    } else {
        gWs.queue[(gWs.queueHead + gWs.queueCount) % kQueueSize] = m;
    }
    gWs.queueCount++;
    return 1;
}

static int Post(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam,
                char16_t character, int front) {
    PlatMsg m{};
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = PlatGetTickCount();
    m.character = character;
    return QueuePush(m, front);
}

int PlatPostMessage(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    WinStart();
    if (window != 0 && !WinGet(window)) return Fail(kErrInvalidWindowHandle);
    return Post(window, message, wParam, lParam, 0, 0);
}

void PlatPostQuitMessage(int exitCode) {
    WinStart();
    Post(0, kWmQuit, (PlatWParam)exitCode, 0, 0, 0);
}

int PlatPostInput(uint32_t message, PlatWParam wParam, PlatLParam lParam, char16_t character) {
    WinStart();
    return Post(kWinInputTarget, message, wParam, lParam, character, 0);
}

int PlatQueueLength() {
    return gWs.queueCount;
}

// The window that takes keyboard input now: the focus, else the active
// window, else the topmost visible top-level window.
PlatHwnd PlatInputWindow() {
    WinStart();
    if (WinGet(gWs.focus)) return gWs.focus;
    if (WinGet(gWs.active)) return gWs.active;
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows)
        if (o.handle && !IsChild(&o) && (o.style & kWsVisible) && (!best || o.z > best->z))
            best = &o;
    return best ? best->handle : 0;
}

static int Matches(const PlatMsg& m, PlatHwnd window, uint32_t first, uint32_t last) {
    if ((first || last) && (m.message < first || m.message > last)) return 0;
    if (m.message == kWmQuit) return 1;
    return window == 0 || IsWithin(m.window, window);
}

// Takes the first message that matches; drops messages whose window is gone
// on the way (a quit message has none and is always kept).
static int QueueTake(PlatMsg* msg, PlatHwnd window, uint32_t first, uint32_t last, int remove) {
    for (int i = 0; i < gWs.queueCount; i++) {
        int at = (gWs.queueHead + i) % kQueueSize;
        PlatMsg& m = gWs.queue[at];
        if (m.window == kWinInputTarget) {
            m.window = PlatInputWindow();
            if (m.window == 0) m.window = kWinInputTarget;
        }
        int dead = m.message != kWmQuit && m.window != 0 && !WinGet(m.window);
        if (!dead && !Matches(m, window, first, last)) continue;
        PlatMsg taken = m;
        if (dead || remove) {
            for (int j = i; j < gWs.queueCount - 1; j++)
                gWs.queue[(gWs.queueHead + j) % kQueueSize] =
                    gWs.queue[(gWs.queueHead + j + 1) % kQueueSize];
            gWs.queueCount--;
        }
        if (dead) {
            i--;
            continue;
        }
        if (remove && (taken.message == kWmKeyDown || taken.message == kWmKeyUp))
            gWs.keyDown[taken.wParam & 0xFF] = taken.message == kWmKeyDown;
        *msg = taken;
        return 1;
    }
    return 0;
}

// A visible window waiting to be painted gives kWmPaint.
static int PaintTake(PlatMsg* msg, PlatHwnd window) {
    for (WinRecord& w : gWs.windows) {
        if (w.handle && w.invalid && WinVisibleChain(&w) &&
            (window == 0 || IsWithin(w.handle, window))) {
            *msg = PlatMsg{};
            msg->window = w.handle;
            msg->message = kWmPaint;
            msg->time = PlatGetTickCount();
            return 1;
        }
    }
    return 0;
}

int PlatPeekMessage(PlatMsg* msg, PlatHwnd window, uint32_t first, uint32_t last,
                    uint32_t removeFlags) {
    WinStart();
    int remove = (removeFlags & kPmRemove) != 0;
    int painting = (first == 0 && last == 0) || (first <= kWmPaint && kWmPaint <= last);
    if (QueueTake(msg, window, first, last, remove)) return 1;
    if (painting && PaintTake(msg, window)) return 1;
    if (gWs.frontEnd && gWs.frontEnd->waitInput) {
        gWs.frontEnd->waitInput(kPlatPeekWaitMs);
        if (QueueTake(msg, window, first, last, remove)) return 1;
        if (painting && PaintTake(msg, window)) return 1;
    }
    return 0;
}

int PlatGetKeyState(uint32_t virtualKey) {
    WinStart();
    return gWs.keyDown[virtualKey & 0xFF] ? 0x8000 : 0;
}

int PlatTranslateMessage(const PlatMsg* msg) {
    if (!msg || msg->message != kWmKeyDown) return 0;
    char16_t ch = msg->character;
    uint32_t vk = (uint32_t)msg->wParam;
    int shift = gWs.keyDown[kVkShift], ctrl = gWs.keyDown[kVkControl];
    if (!ch) {
        if (vk >= 'A' && vk <= 'Z')
            ch = ctrl ? (char16_t)(vk - 'A' + 1) : (char16_t)(shift ? vk : vk + 32);
        else if ((vk >= '0' && vk <= '9') || vk == kVkSpace)
            ch = (char16_t)vk;
        else if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)
            ch = (char16_t)vk;
    }
    if (!ch) return 0;
    // The character comes before anything else waiting, as the key's own
    // follow-up (its key up is still behind it).
    return Post(msg->window, kWmChar, ch, msg->lParam, 0, 1);
}

PlatLResult PlatDispatchMessage(const PlatMsg* msg) {
    if (!msg || !WinGet(msg->window)) return 0;
    return PlatSendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

// ---- Scroll state ----------------------------------------------------------------

static void ClampScroll(PlatScrollInfo* s) {
    int32_t top = s->max - (s->page > 0 ? (int32_t)s->page - 1 : 0);
    if (top < s->min) top = s->min;
    if (s->pos > top) s->pos = top;
    if (s->pos < s->min) s->pos = s->min;
}

int PlatSetScrollInfo(PlatHwnd window, int bar, const PlatScrollInfo* info, int redraw) {
    WinRecord* w = GetOrFail(window);
    if (!w || !info || (bar != kSbHorz && bar != kSbVert)) return 0;
    PlatScrollInfo* s = &w->scroll[bar];
    if (info->mask & kSifRange) {
        s->min = info->min;
        s->max = info->max < info->min ? info->min : info->max;
    }
    if (info->mask & kSifPage) s->page = info->page;
    if (info->mask & kSifPos) s->pos = info->pos;
    ClampScroll(s);
    if (redraw) WinChanged();
    return s->pos;
}

int PlatGetScrollInfo(PlatHwnd window, int bar, PlatScrollInfo* info) {
    WinRecord* w = GetOrFail(window);
    if (!w || !info || (bar != kSbHorz && bar != kSbVert)) return 0;
    const PlatScrollInfo& s = w->scroll[bar];
    if (info->mask & kSifRange) {
        info->min = s.min;
        info->max = s.max;
    }
    if (info->mask & kSifPage) info->page = s.page;
    if (info->mask & kSifPos) info->pos = s.pos;
    if (info->mask & kSifTrackPos) info->trackPos = s.trackPos ? s.trackPos : s.pos;
    return 1;
}

int PlatScrollWindowEx(PlatHwnd window, int dx, int dy, const PlatRect*, const PlatRect*,
                       uint32_t flags) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    if (flags & kSwScrollChildren) {
        for (WinRecord& c : gWs.windows) {
            if (c.handle && IsChild(&c) && c.parent == window) {
                c.x += dx;
                c.y += dy;
            }
        }
    }
    if (flags & kSwInvalidate) w->invalid = w->control == kWinPlain;
    WinChanged();
    return 1;
}

// ---- Painting and fonts ----------------------------------------------------------

static DcRecord* DcGet(PlatHdc dc) {
    if (dc == 0 || dc > (PlatHdc)kMaxDc) return nullptr;
    DcRecord* d = &gWs.dcs[dc - 1];
    return d->used ? d : nullptr;
}

static PlatHdc DcOpen(PlatHwnd window) {
    for (int i = 0; i < kMaxDc; i++) {
        if (!gWs.dcs[i].used) {
            DcRecord& d = gWs.dcs[i];
            d = DcRecord{};
            d.used = 1;
            d.window = window;
            WinRecord* w = WinGet(window);
            d.font = w && GdiGet(w->font) ? w->font : gWs.stock[kSystemFont];
            d.bkMode = kOpaque;
            return (PlatHdc)(i + 1);
        }
    }
    return 0;
}

PlatHdc PlatBeginPaint(PlatHwnd window, PlatPaintStruct* paint) {
    WinRecord* w = GetOrFail(window);
    if (!w) return 0;
    w->invalid = 0;
    PaintClear(window);
    WinChanged();
    PlatHdc dc = DcOpen(window);
    if (paint) {
        int32_t cw, ch;
        ClientSize(w, &cw, &ch);
        paint->dc = dc;
        paint->erase = 1;
        paint->paint = PlatRect{0, 0, cw, ch};
    }
    return dc;
}

int PlatEndPaint(PlatHwnd, const PlatPaintStruct* paint) {
    if (paint) PlatReleaseDC(0, paint->dc);
    return 1;
}

PlatHdc PlatGetDC(PlatHwnd window) {
    WinStart();
    if (window && !WinGet(window)) return Fail(kErrInvalidWindowHandle);
    return DcOpen(window);
}

int PlatReleaseDC(PlatHwnd, PlatHdc dc) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    d->used = 0;
    return 1;
}

PlatHgdi PlatGetStockObject(int object) {
    WinStart();
    if (object < 0 || object > kSystemFont) return 0;
    return gWs.stock[object];
}

PlatHgdi PlatGetSysColorBrush(uint32_t color) {
    WinStart();
    return (color & ~kSysColorFlag) == kColorBtnFace ? gWs.buttonFace : gWs.stock[kLtGrayBrush];
}

PlatHgdi PlatCreateSolidBrush(uint32_t colorRef) {
    WinStart();
    GdiRecord r{};
    r.kind = kGdiBrush;
    r.color = colorRef & 0xFFFFFF;
    return GdiAdd(r);
}

PlatHgdi PlatCreateFontIndirect(const PlatLogFont* font) {
    WinStart();
    if (!font) return 0;
    GdiRecord r{};
    r.kind = kGdiFont;
    r.height = font->height < 0 ? -font->height : font->height;
    if (r.height == 0) r.height = kPlatSystemFontHeight;
    r.width = font->width > 0 ? font->width
                              : (r.height * kPlatSystemFontWidth * 2 + kPlatSystemFontHeight) /
                                    (2 * kPlatSystemFontHeight);
    if (r.width < 1) r.width = 1;
    r.weight = font->weight ? font->weight : 400;
    PlatHgdi h = GdiAdd(r);
    if (h) {
        // The runtime's cell is its font plus the margins it adds around it.
        gWs.cellWidth = r.width + kPlatCellMarginWidth;
        gWs.cellHeight = r.height + kPlatCellMarginHeight;
        WinChanged();
    }
    return h;
}

int PlatDeleteObject(PlatHgdi object) {
    GdiRecord* r = GdiGet(object);
    if (!r || r->stock) return 0;
    r->kind = kGdiFree;
    return 1;
}

PlatHgdi PlatSelectObject(PlatHdc dc, PlatHgdi object) {
    DcRecord* d = DcGet(dc);
    GdiRecord* r = GdiGet(object);
    if (!d || !r) return 0;
    if (r->kind != kGdiFont) return gWs.stock[kWhiteBrush];
    PlatHgdi previous = d->font;
    d->font = object;
    return previous;
}

int PlatSetBkMode(PlatHdc dc, int mode) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    int previous = d->bkMode;
    d->bkMode = mode;
    return previous;
}

uint32_t PlatSetTextColor(PlatHdc dc, uint32_t colorRef) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    uint32_t previous = d->textColor;
    d->textColor = colorRef & 0xFFFFFF;
    return previous;
}

static int PaintAdd(PlatHwnd window, const PlatPaintItem& item, const char16_t* text) {
    if (!window || gWs.paintCount >= kMaxPaintItems) return 0;
    if (item.length > kPaintTextPool - gWs.paintTextUsed) return 0;
    PaintRecord& r = gWs.paint[gWs.paintCount++];
    r.window = window;
    r.item = item;
    r.textOffset = gWs.paintTextUsed;
    if (item.length > 0) {
        memcpy(&gWs.paintText[gWs.paintTextUsed], text, sizeof(char16_t) * (size_t)item.length);
        gWs.paintTextUsed += item.length;
    }
    WinChanged();
    return 1;
}

int PlatFillRect(PlatHdc dc, const PlatRect* rect, PlatHgdi brush) {
    DcRecord* d = DcGet(dc);
    GdiRecord* b = GdiGet(brush);
    if (!d || !rect || !b || b->kind != kGdiBrush) return 0;
    if (b->nullBrush) return 1;
    PlatPaintItem item{};
    item.isFill = 1;
    item.rect = *rect;
    item.color = b->color;
    return PaintAdd(d->window, item, nullptr);
}

static int FontHeight(const DcRecord* d) {
    GdiRecord* f = GdiGet(d->font);
    return f ? f->height + kPlatCellMarginHeight : gWs.cellHeight;
}

int PlatDrawText(PlatHdc dc, const char16_t* text, int count, PlatRect* rect, uint32_t format) {
    DcRecord* d = DcGet(dc);
    if (!d || !text || !rect) return 0;
    if (count < 0) count = WinLength(text);
    int lines = count > 0 ? 1 : 0;
    for (int i = 0; i < count; i++) {
        if (text[i] == '\r' && i + 1 < count && text[i + 1] == '\n') i++;
        if ((text[i] == '\r' || text[i] == '\n') && i + 1 < count) lines++;
    }
    PlatPaintItem item{};
    item.rect = *rect;
    item.color = d->textColor;
    item.format = format;
    item.length = count;
    PaintAdd(d->window, item, text);
    return lines * FontHeight(d);
}

int PlatGetTextMetrics(PlatHdc dc, PlatTextMetrics* metrics) {
    DcRecord* d = DcGet(dc);
    GdiRecord* f = d ? GdiGet(d->font) : nullptr;
    if (!f || !metrics) return 0;
    *metrics = PlatTextMetrics{};
    metrics->height = f->height;
    metrics->ascent = f->height - f->height / 5;
    metrics->descent = f->height / 5;
    metrics->aveCharWidth = f->width;
    metrics->maxCharWidth = f->width;
    metrics->weight = f->weight;
    return 1;
}

int PlatPaintItems(PlatHwnd window, PlatPaintItem* items, int max) {
    int n = 0;
    for (int i = 0; i < gWs.paintCount; i++) {
        if (gWs.paint[i].window != window) continue;
        if (n < max) {
            items[n] = gWs.paint[i].item;
            items[n].text = &gWs.paintText[gWs.paint[i].textOffset];
        }
        n++;
    }
    return n;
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
    if (action != kSpiGetWorkArea || !data) return Fail(kErrInvalidParameter);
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

// ---- Inspection ------------------------------------------------------------------

int PlatWindowInspect(PlatHwnd window, PlatWindowInfo* info) {
    WinStart();
    WinRecord* w = WinGet(window);
    if (!w || !info) return 0;
    *info = PlatWindowInfo{};
    info->handle = window;
    info->parent = PlatGetParent(window);
    CopyName(info->className, 32, gWs.classes[w->classIndex].name);
    info->style = w->style;
    info->exStyle = w->exStyle;
    info->id = IsChild(w) ? w->id : 0;
    PlatGetWindowRect(window, &info->rect);
    info->visible = WinVisibleChain(w);
    info->enabled = WinEnabledChain(w);
    info->focused = gWs.focus == window;
    info->check = (int)w->check;
    info->selStart = w->anchor < w->caret ? w->anchor : w->caret;
    info->selEnd = w->anchor < w->caret ? w->caret : w->anchor;
    info->caret = w->caret;
    info->limit = w->limit;
    return 1;
}

int PlatTopWindows(PlatHwnd* windows, int max) {
    WinStart();
    int n = 0;
    uint32_t last = 0;
    int first = 1;
    for (;;) {
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && !IsChild(&o) && (first || o.z > last) && (!next || o.z < next->z))
                next = &o;
        if (!next) return n;
        if (n < max) windows[n] = next->handle;
        n++;
        last = next->z;
        first = 0;
    }
}

int PlatChildWindows(PlatHwnd parent, PlatHwnd* windows, int max) {
    WinStart();
    return Children(parent, windows, max);
}

PlatHwnd PlatFindWindow(const char16_t* className, const char16_t* title) {
    WinStart();
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows) {
        if (!o.handle || IsChild(&o) || !(o.style & kWsVisible)) continue;
        if (className && !NameEquals(gWs.classes[o.classIndex].name, className)) continue;
        if (title) {
            int i = 0;
            while (title[i] && title[i] == o.text[i]) i++;
            if (title[i] || o.text[i]) continue;
        }
        if (!best || o.z > best->z) best = &o;
    }
    return best ? best->handle : 0;
}

// ---- Front end -------------------------------------------------------------------

void PlatSetFrontEnd(const PlatFrontEnd* frontEnd) {
    WinStart();
    gWs.frontEnd = frontEnd;
}

const PlatFrontEnd* PlatGetFrontEnd() {
    return gWs.frontEnd;
}
