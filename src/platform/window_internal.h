// The window system's records, shared by its own files (window.cpp, the
// built-in controls, the renderer and the input helpers). Nothing outside
// src/platform/window*.cpp includes this.
#pragma once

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
    PlatScrollInfo scroll[2];
};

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

// The built-in control procedures (window_controls.cpp).
PlatLResult WinEditProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
PlatLResult WinButtonProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
PlatLResult WinStaticProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
