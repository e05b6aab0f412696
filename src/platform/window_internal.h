// The window system's records, shared by its own files (window.cpp and the
// other window_*.cpp files: classes, windows, focus, the queue, scroll state,
// painting, the built-in controls, the renderer and the input helpers).
// Nothing outside src/platform/window*.cpp includes this.
#pragma once

#include "platform/frontend.h"
#include "platform/window.h"

constexpr int kWinMaxWindows = 1024;
constexpr int kWinMaxText = 1024;  // units per window text, with the final NUL
constexpr int kWinMaxClasses = 64;

// Which built-in control procedure a window's class has.
enum WinControlKind : uint8_t { kWinPlain = 0, kWinEdit, kWinButton, kWinStatic };

struct WinRecord {
    PlatHwnd handle;  // 0 when the slot is free
    int classIndex;
    WinControlKind control;
    uint32_t style;
    uint32_t exStyle;
    int32_t x, y, width, height;  // in the parent's client area, or on the screen
    PlatHwnd parent;              // child windows
    PlatHwnd owner;               // top-level windows
    int32_t id;
    uint32_t z;        // stacking order among siblings; higher is above
    uint32_t created;  // creation order
    PlatWndProc proc;
    intptr_t userData;
    PlatHgdi font;
    int invalid;  // waiting for kWmPaint
    int destroying;
    char16_t text[kWinMaxText];
    int textLength;
    // Entry controls: the selection runs from anchor to caret.
    uint32_t anchor, caret, limit, firstVisible;
    // Buttons.
    uint32_t check;
    uint32_t pressedBy;  // the key (or 1 for the mouse) that pressed the button; 0 none
    // Push buttons in a row too narrow for their bracketed labels are drawn
    // as a row of bare labels (window_render.cpp): where the last rendering
    // put this one's label, for clicks. flowed 0: drawn in its own cells.
    int flowed, flowLeft, flowTop, flowLength;
    PlatScrollInfo scroll[2];
};

// ---- The window system's state -----------------------------------------------------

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
    int neededColumns, neededRows;  // the smallest screen the program can be worked on
    PlatHwnd barRoot, barButton;    // bar mode (window_bar.cpp); barButton 0 when off
    const PlatFrontEnd* frontEnd;
};

// The one window system, defined in window.cpp.
extern WindowSystem gWs;

// ---- Helpers shared by the window system's files -----------------------------------

// Sets up the tables on first use (window.cpp): the built-in control classes,
// the stock objects and the 80 by 25 screen.
void WinStart();
// Records error as the last window error and answers 0.
int WinFail(uint32_t error);
// The record of a live window after WinStart, or null with the last error
// set to kPlatErrInvalidWindowHandle.
WinRecord* WinGetOrFail(PlatHwnd window);
int WinIsChild(const WinRecord* w);
// Whether window is ancestor itself or one of its descendants.
int WinIsWithin(PlatHwnd window, PlatHwnd ancestor);
// The size of a window's client area in pixels, never negative.
void WinClientSize(const WinRecord* w, int32_t* width, int32_t* height);
// Names of classes compare without regard to case; a copied name is cut to
// size - 1 units and ends with a NUL.
int WinNameEquals(const char16_t* a, const char16_t* b);
void WinCopyName(char16_t* out, int size, const char16_t* in);
ClassRecord* WinFindClass(const char16_t* name);  // window_class.cpp
// Stacking and activation (window_focus.cpp).
void WinRaise(WinRecord* w);
void WinActivate(WinRecord* w);
// Children of parent in creation order (window_text.cpp).
int WinChildren(PlatHwnd parent, PlatHwnd* out, int max);
// Drawing objects and painted items (window_paint.cpp).
PlatHgdi WinGdiAdd(const GdiRecord& r);
GdiRecord* WinGdiGet(PlatHgdi h);
void WinPaintClear(PlatHwnd window);

// The record of a live window, or null.
WinRecord* WinGet(PlatHwnd window);
// Marks a visible change for the front ends.
void WinChanged();
// The client area's origin in screen pixels, and whether the window is drawn
// with a frame (top-level windows with a caption or border).
PlatPoint WinClientOrigin(const WinRecord* w);
int WinHasFrame(const WinRecord* w);
int WinEnabledChain(const WinRecord* w);  // itself and every ancestor
int WinVisibleChain(const WinRecord* w);
PlatHwnd WinRootOf(PlatHwnd window);  // the top-level window a window belongs to
int WinLength(const char16_t* text);

// A rectangle of terminal cells; right and bottom are exclusive.
struct WinCellArea {
    int left, top, right, bottom;
};
// The cells of a window: a child's rectangle, a top-level window's client
// area with its title bar and left border (its right and bottom borders lie
// just outside).
WinCellArea WinCells(const WinRecord* w);
WinCellArea WinClientCells(const WinRecord* w);
// The cell of a scroll bar's thumb between the arrows at from and to - 1.
int WinScrollThumb(const PlatScrollInfo& info, int from, int to);

// Queues a message ahead of everything waiting (window_queue.cpp).
int WinPostFront(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
// Bar mode (window_bar.cpp): a key message of the input just taken from the
// queue; 1 when the bar key or bar mode took it (it goes no further).
int WinBarTakes(const PlatMsg& m);

// The built-in control procedures (window_controls.cpp).
PlatLResult WinEditProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
PlatLResult WinButtonProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
PlatLResult WinStaticProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
