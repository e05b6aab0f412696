// The device's window system, kept in memory: classes with window
// procedures, windows and controls with handles, styles, pixel positions and
// sizes, a message queue, focus, text, enable state, scroll state, painted
// text, the work area and font metrics. The built-in control classes "EDIT",
// "BUTTON" and "STATIC" behave as the device's do.
//
// Only the window layer calls these functions. Numbers (messages, styles,
// control identifiers, virtual keys, show commands, message-box answers) are
// the device's own values, so that the layer above reads as it would on the
// device. Texts are wide (one 16-bit unit per character, NUL-terminated); the
// window layer widens its single-byte texts before calling.
//
// A front end (frontend.h) puts the windows in front of a person or a script:
// it is asked for input whenever the queue runs dry, and renders the windows
// through PlatRenderScreen.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Handles and basic records ---------------------------------------------

using PlatHwnd = uint32_t;  // a window; 0 = none
using PlatHdc = uint32_t;   // a drawing context; 0 = none
using PlatHgdi = uint32_t;  // a font or a brush; 0 = none
using PlatWParam = uintptr_t;
using PlatLParam = intptr_t;
using PlatLResult = intptr_t;
using PlatWndProc = PlatLResult (*)(PlatHwnd window, uint32_t message, PlatWParam wParam,
                                    PlatLParam lParam);

struct PlatRect {
    int32_t left, top, right, bottom;
};

struct PlatPoint {
    int32_t x, y;
};

struct PlatMsg {
    PlatHwnd window;
    uint32_t message;
    PlatWParam wParam;
    PlatLParam lParam;
    uint32_t time;
    PlatPoint point;
    // The character a key down produces, as the front end saw it (0 when the
    // key gives none or the message was posted by a program); used by
    // PlatTranslateMessage.
    char16_t character;
};

// Makes the first parameter of a command message: identifier in the low
// half, notification code in the high half.
constexpr PlatWParam PlatMakeWParam(uint32_t low, uint32_t high) {
    return (PlatWParam)((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr PlatLParam PlatMakeLParam(int32_t low, int32_t high) {
    return (PlatLParam)(uint32_t)((low & 0xFFFF) | ((uint32_t)(high & 0xFFFF) << 16));
}
constexpr uint32_t PlatLoWord(uintptr_t v) {
    return (uint32_t)(v & 0xFFFF);
}
constexpr uint32_t PlatHiWord(uintptr_t v) {
    return (uint32_t)((v >> 16) & 0xFFFF);
}

// ---- Messages ----------------------------------------------------------------

constexpr uint32_t kWmNull = 0x0000;
constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmMove = 0x0003;
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmSetFocus = 0x0007;
constexpr uint32_t kWmKillFocus = 0x0008;
constexpr uint32_t kWmEnable = 0x000A;
constexpr uint32_t kWmSetText = 0x000C;
constexpr uint32_t kWmGetText = 0x000D;
constexpr uint32_t kWmGetTextLength = 0x000E;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmSetFont = 0x0030;
constexpr uint32_t kWmGetFont = 0x0031;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmHScroll = 0x0114;
constexpr uint32_t kWmVScroll = 0x0115;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmUser = 0x0400;
// Sent to the runtime's windows by device software outside the program.
constexpr uint32_t kWmPrivateAction = 0x88E0;
constexpr uint32_t kWmPrivateScan = 0x88E1;

// Entry controls.
constexpr uint32_t kEmGetSel = 0x00B0;
constexpr uint32_t kEmSetSel = 0x00B1;  // start, end (-1 = to the end; start -1 = none)
constexpr uint32_t kEmReplaceSel = 0x00C2;
constexpr uint32_t kEmLimitText = 0x00C5;  // 0 = the largest limit
constexpr uint32_t kEmSetReadOnly = 0x00CF;
constexpr uint32_t kEditMaxLimit = 30000;

// Buttons.
constexpr uint32_t kBmGetCheck = 0x00F0;
constexpr uint32_t kBmSetCheck = 0x00F1;
constexpr uint32_t kBmGetState = 0x00F2;
constexpr uint32_t kBmClick = 0x00F5;
constexpr uint32_t kBstUnchecked = 0;
constexpr uint32_t kBstChecked = 1;
constexpr uint32_t kBstPushed = 4;
constexpr uint32_t kBstFocus = 8;
constexpr uint32_t kBnClicked = 0;  // notification code of a button's command

// ---- Styles ------------------------------------------------------------------

constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsChild = 0x40000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsDisabled = 0x08000000;
constexpr uint32_t kWsCaption = 0x00C00000;
constexpr uint32_t kWsBorder = 0x00800000;
constexpr uint32_t kWsDlgFrame = 0x00400000;
constexpr uint32_t kWsVScroll = 0x00200000;
constexpr uint32_t kWsHScroll = 0x00100000;
constexpr uint32_t kWsSysMenu = 0x00080000;
constexpr uint32_t kWsGroup = 0x00020000;
constexpr uint32_t kWsTabStop = 0x00010000;

constexpr uint32_t kWsExDlgModalFrame = 0x00000001;
constexpr uint32_t kWsExTopMost = 0x00000008;
constexpr uint32_t kWsExClientEdge = 0x00000200;

constexpr uint32_t kEsLeft = 0x0000;
constexpr uint32_t kEsCenter = 0x0001;
constexpr uint32_t kEsRight = 0x0002;
constexpr uint32_t kEsPassword = 0x0020;
constexpr uint32_t kEsAutoHScroll = 0x0080;
constexpr uint32_t kEsReadOnly = 0x0800;
constexpr uint32_t kEsNumber = 0x2000;

constexpr uint32_t kBsPushButton = 0x0;
constexpr uint32_t kBsDefPushButton = 0x1;
constexpr uint32_t kBsCheckBox = 0x2;
constexpr uint32_t kBsAutoCheckBox = 0x3;
constexpr uint32_t kBsOwnerDraw = 0xB;
constexpr uint32_t kBsTypeMask = 0xF;

constexpr uint32_t kSsLeft = 0x0;
constexpr uint32_t kSsCenter = 0x1;
constexpr uint32_t kSsRight = 0x2;

// Class styles (kept, not acted on: every window here redraws on resize).
constexpr uint32_t kCsVRedraw = 0x1;
constexpr uint32_t kCsHRedraw = 0x2;

// ---- Virtual keys ------------------------------------------------------------

constexpr uint32_t kVkBack = 8;
constexpr uint32_t kVkTab = 9;
constexpr uint32_t kVkReturn = 13;
constexpr uint32_t kVkShift = 16;
constexpr uint32_t kVkControl = 17;
constexpr uint32_t kVkEscape = 27;
constexpr uint32_t kVkSpace = 32;
constexpr uint32_t kVkPrior = 33;  // Page Up
constexpr uint32_t kVkNext = 34;   // Page Down
constexpr uint32_t kVkEnd = 35;
constexpr uint32_t kVkHome = 36;
constexpr uint32_t kVkLeft = 37;
constexpr uint32_t kVkUp = 38;
constexpr uint32_t kVkRight = 39;
constexpr uint32_t kVkDown = 40;
constexpr uint32_t kVkDelete = 46;
constexpr uint32_t kVkF1 = 112;  // F1 to F12 are 112 to 123
constexpr uint32_t kVkF11 = 122;
constexpr uint32_t kVkF12 = 123;
// A key that stands for a character the keyboard has no key of its own for.
constexpr uint32_t kVkPacket = 0xE7;

// ---- Window calls ------------------------------------------------------------

constexpr int kGwlWndProc = -4;
constexpr int kGwlId = -12;
constexpr int kGwlStyle = -16;
constexpr int kGwlExStyle = -20;
constexpr int kGwlUserData = -21;

constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr int kSwShowNoActivate = 4;
constexpr int kSwShow = 5;
constexpr int kSwShowNa = 8;

constexpr uint32_t kPmNoRemove = 0;
constexpr uint32_t kPmRemove = 1;

// SetWindowPos.
constexpr PlatHwnd kHwndTop = 0;
constexpr PlatHwnd kHwndTopMost = 0xFFFFFFFF;    // (HWND)-1
constexpr PlatHwnd kHwndNoTopMost = 0xFFFFFFFE;  // (HWND)-2
constexpr uint32_t kSwpNoSize = 0x1;
constexpr uint32_t kSwpNoMove = 0x2;
constexpr uint32_t kSwpNoZOrder = 0x4;
constexpr uint32_t kSwpFrameChanged = 0x20;

constexpr int32_t kCwUseDefault = (int32_t)0x80000000;

// Class registration: the device's class record.
struct PlatWndClass {
    uint32_t style;
    PlatWndProc windowProc;  // null means the default procedure
    int classExtra;
    int windowExtra;
    uint32_t instance;
    uint32_t icon;
    uint32_t cursor;
    PlatHgdi background;
    const char16_t* menuName;
    const char16_t* className;
};

// Registers a class; returns a non-zero atom, or 0 when the name is taken,
// empty or the class table is full.
uint32_t PlatRegisterClass(const PlatWndClass* wc);
// 1 and the class record when a class of that name exists (built-in controls
// included), else 0.
int PlatGetClassInfo(uint32_t instance, const char16_t* className, PlatWndClass* wc);

// Creates a window: top-level (owner in parent) or a child control (style
// kWsChild, parent required). kCwUseDefault for a size gives the default
// size. Sends kWmCreate; returns the handle, or 0 (unknown class, a child
// without a valid parent, the table full) with PlatGetLastError telling why.
PlatHwnd PlatCreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title,
                            uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                            PlatHwnd parent, uint32_t menuOrId, uint32_t instance, void* param);
// Destroys the window, its owned windows and its children (each gets
// kWmDestroy, the children before their parent). Returns 1, or 0 for an
// invalid handle.
int PlatDestroyWindow(PlatHwnd window);
int PlatIsWindow(PlatHwnd window);
PlatLResult PlatDefWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                              PlatLParam lParam);
PlatLResult PlatCallWindowProc(PlatWndProc proc, PlatHwnd window, uint32_t message,
                               PlatWParam wParam, PlatLParam lParam);
// With kGwlWndProc the value is a window procedure (cast to intptr_t).
// Returns the previous value (0 for an invalid handle or index).
intptr_t PlatSetWindowLong(PlatHwnd window, int index, intptr_t value);
intptr_t PlatGetWindowLong(PlatHwnd window, int index);

int PlatShowWindow(PlatHwnd window, int command);   // previous visibility
int PlatUpdateWindow(PlatHwnd window);              // sends kWmPaint when invalid
int PlatEnableWindow(PlatHwnd window, int enable);  // previous: non-zero when it was disabled
int PlatIsWindowEnabled(PlatHwnd window);
int PlatIsWindowVisible(PlatHwnd window);
PlatHwnd PlatSetFocus(PlatHwnd window);  // the window that had the focus
PlatHwnd PlatGetFocus();
PlatHwnd PlatGetActiveWindow();
int PlatSetWindowPos(PlatHwnd window, PlatHwnd insertAfter, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t flags);
int PlatGetWindowRect(PlatHwnd window, PlatRect* rect);  // screen pixels
int PlatGetClientRect(PlatHwnd window, PlatRect* rect);  // origin 0, 0
int PlatInvalidateRect(PlatHwnd window, const PlatRect* rect, int erase);

int PlatSetWindowText(PlatHwnd window, const char16_t* text);
int PlatGetWindowText(PlatHwnd window, char16_t* buffer, int bufferSize);  // length copied
int PlatGetWindowTextLength(PlatHwnd window);
int PlatSetDlgItemText(PlatHwnd parent, int id, const char16_t* text);
PlatHwnd PlatGetDlgItem(PlatHwnd parent, int id);
int PlatGetDlgCtrlID(PlatHwnd window);
PlatHwnd PlatGetParent(PlatHwnd window);  // the parent, or the owner of a top-level window
// The next (or previous) enabled, visible child with kWsTabStop after
// control, in creation order, wrapping round; control 0 starts at the ends.
PlatHwnd PlatGetNextDlgTabItem(PlatHwnd parent, PlatHwnd control, int previous);

// ---- Messages ------------------------------------------------------------------

PlatLResult PlatSendMessage(PlatHwnd window, uint32_t message, PlatWParam wParam,
                            PlatLParam lParam);
PlatLResult PlatSendDlgItemMessage(PlatHwnd parent, int id, uint32_t message, PlatWParam wParam,
                                   PlatLParam lParam);
// Queues a message; 0 when the queue is full.
int PlatPostMessage(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
void PlatPostQuitMessage(int exitCode);
// Takes (kPmRemove) or looks at the next message for the window (0 = any)
// within the message range (0, 0 = all). When the queue is empty it asks the
// front end for input, which waits a few tens of milliseconds at most; a
// window waiting to be painted then gives kWmPaint. 0 when nothing came.
int PlatPeekMessage(PlatMsg* msg, PlatHwnd window, uint32_t first, uint32_t last,
                    uint32_t removeFlags);
// A key down that produces a character posts the character message.
int PlatTranslateMessage(const PlatMsg* msg);
// 0x8000 while the key is down, as far as the key messages taken so far say.
int PlatGetKeyState(uint32_t virtualKey);
PlatLResult PlatDispatchMessage(const PlatMsg* msg);

// ---- Scroll state --------------------------------------------------------------

constexpr int kSbHorz = 0;
constexpr int kSbVert = 1;
constexpr uint32_t kSifRange = 0x1;
constexpr uint32_t kSifPage = 0x2;
constexpr uint32_t kSifPos = 0x4;
constexpr uint32_t kSifDisableNoScroll = 0x8;
constexpr uint32_t kSifTrackPos = 0x10;
constexpr uint32_t kSifAll = 0x17;
// Scroll requests (low half of the first parameter of kWmHScroll, kWmVScroll).
constexpr uint32_t kSbLineUp = 0;
constexpr uint32_t kSbLineDown = 1;
constexpr uint32_t kSbPageUp = 2;
constexpr uint32_t kSbPageDown = 3;
constexpr uint32_t kSbThumbPosition = 4;
constexpr uint32_t kSbThumbTrack = 5;
constexpr uint32_t kSbTop = 6;
constexpr uint32_t kSbBottom = 7;
constexpr uint32_t kSwScrollChildren = 0x1;
constexpr uint32_t kSwInvalidate = 0x2;
constexpr uint32_t kSwErase = 0x4;

struct PlatScrollInfo {
    uint32_t size;
    uint32_t mask;
    int32_t min;
    int32_t max;
    uint32_t page;
    int32_t pos;
    int32_t trackPos;
};

// Stores the masked values; the position is kept within the range. Returns
// the position.
int PlatSetScrollInfo(PlatHwnd window, int bar, const PlatScrollInfo* info, int redraw);
int PlatGetScrollInfo(PlatHwnd window, int bar, PlatScrollInfo* info);
// Scrolls the client area; with kSwScrollChildren the children move too.
int PlatScrollWindowEx(PlatHwnd window, int dx, int dy, const PlatRect* scroll,
                       const PlatRect* clip, uint32_t flags);

// ---- Painting and fonts --------------------------------------------------------

struct PlatPaintStruct {
    PlatHdc dc;
    int erase;
    PlatRect paint;
};

struct PlatLogFont {
    int32_t height;  // negative: the character height without leading
    int32_t width;   // 0: in proportion to the height
    int32_t escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality,
        pitchAndFamily;
    char16_t faceName[32];
};

struct PlatTextMetrics {
    int32_t height;
    int32_t ascent;
    int32_t descent;
    int32_t internalLeading;
    int32_t externalLeading;
    int32_t aveCharWidth;
    int32_t maxCharWidth;
    int32_t weight;
};

// Stock objects.
constexpr int kWhiteBrush = 0;
constexpr int kLtGrayBrush = 1;
constexpr int kGrayBrush = 2;
constexpr int kDkGrayBrush = 3;
constexpr int kBlackBrush = 4;
constexpr int kNullBrush = 5;
constexpr int kSystemFont = 13;
// System colours (GetSysColorBrush takes them with the device's flag added).
constexpr uint32_t kSysColorFlag = 0x40000000;
constexpr uint32_t kColorBtnFace = 15;

constexpr int kTransparent = 1;
constexpr int kOpaque = 2;
// DrawText formats.
constexpr uint32_t kDtLeft = 0x0;
constexpr uint32_t kDtCenter = 0x1;
constexpr uint32_t kDtRight = 0x2;
constexpr uint32_t kDtVCenter = 0x4;
constexpr uint32_t kDtSingleLine = 0x20;

// Begins painting: the window is valid again; with erase its painted text is
// cleared. Returns the drawing context.
PlatHdc PlatBeginPaint(PlatHwnd window, PlatPaintStruct* paint);
int PlatEndPaint(PlatHwnd window, const PlatPaintStruct* paint);
PlatHdc PlatGetDC(PlatHwnd window);  // 0 gives the screen's
int PlatReleaseDC(PlatHwnd window, PlatHdc dc);
PlatHgdi PlatGetStockObject(int object);
PlatHgdi PlatGetSysColorBrush(uint32_t color);
PlatHgdi PlatCreateSolidBrush(uint32_t colorRef);
PlatHgdi PlatCreateFontIndirect(const PlatLogFont* font);
int PlatDeleteObject(PlatHgdi object);
PlatHgdi PlatSelectObject(PlatHdc dc, PlatHgdi object);    // the previous one of that kind
int PlatSetBkMode(PlatHdc dc, int mode);                   // the previous mode
uint32_t PlatSetTextColor(PlatHdc dc, uint32_t colorRef);  // the previous colour
int PlatFillRect(PlatHdc dc, const PlatRect* rect, PlatHgdi brush);
// Draws text (lines separated by CR, LF or both) in the rectangle; returns
// the height drawn in pixels.
int PlatDrawText(PlatHdc dc, const char16_t* text, int count, PlatRect* rect, uint32_t format);
int PlatGetTextMetrics(PlatHdc dc, PlatTextMetrics* metrics);

// ---- Screen ----------------------------------------------------------------------

constexpr uint32_t kSpiGetWorkArea = 48;
constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;

int PlatSystemParametersInfo(uint32_t action, uint32_t param, void* data, uint32_t winIni);
int PlatGetSystemMetrics(int index);
uint32_t PlatWindowLastError();  // why the last window call failed (device values)

// The device's last-error values of the window calls.
constexpr uint32_t kPlatErrTooManyWindows = 8;
constexpr uint32_t kPlatErrInvalidParameter = 87;
constexpr uint32_t kPlatErrInvalidWindowHandle = 1400;
constexpr uint32_t kPlatErrNoParentForChild = 1406;
constexpr uint32_t kPlatErrClassNotFound = 1407;
constexpr uint32_t kPlatErrClassExists = 1410;

// ---- The character cell and the screen in cells ----------------------------------

// The system font's text metrics (height 21, average width 6) and the margins
// the runtime adds to them make its character cell of 9 by 26 pixels. Each
// font created afterwards sets the cell to its own size plus those margins,
// so the cell follows the font in use. The front ends map pixels to
// terminal cells with it, rounding to the nearest cell.
constexpr int kPlatSystemFontHeight = 21;
constexpr int kPlatSystemFontWidth = 6;
constexpr int kPlatCellMarginWidth = 3;
constexpr int kPlatCellMarginHeight = 5;
void PlatGetCharCell(int* width, int* height);
// The screen in terminal cells; the work area and the full-screen size are
// this size times the character cell. Front ends set it (80 by 25 at start).
void PlatSetScreenCells(int columns, int rows);
void PlatGetScreenCells(int* columns, int* rows);

// ---- Inspection (front ends and tests) -------------------------------------------

// A snapshot of one window, as front ends and tests read it.
struct PlatWindowInfo {
    PlatHwnd handle;
    PlatHwnd parent;  // the parent of a child, the owner of a top-level window
    char16_t className[32];
    uint32_t style;
    uint32_t exStyle;
    int32_t id;
    PlatRect rect;  // screen pixels
    int visible;
    int enabled;  // itself and its ancestors
    int focused;
    int check;                                // buttons: kBstChecked when checked
    uint32_t selStart, selEnd, caret, limit;  // entry controls
};

int PlatWindowInspect(PlatHwnd window, PlatWindowInfo* info);
// Top-level windows in stacking order (the bottom one first); returns the
// count, of which at most max are stored.
int PlatTopWindows(PlatHwnd* windows, int max);
// Children of a window in creation order.
int PlatChildWindows(PlatHwnd parent, PlatHwnd* windows, int max);
// The topmost visible top-level window with that title or class (either
// may be null), or 0.
PlatHwnd PlatFindWindow(const char16_t* className, const char16_t* title);
// Counts every change that may alter what a front end shows.
uint32_t PlatWindowGeneration();
// Messages waiting in the queue.
int PlatQueueLength();

// Painted items of a window's last painting, for rendering.
struct PlatPaintItem {
    int isFill;  // 1 a filled rectangle, 0 a text
    PlatRect rect;
    uint32_t color;   // fill colour, or text colour
    uint32_t format;  // DrawText format
    const char16_t* text;
    int length;
};
int PlatPaintItems(PlatHwnd window, PlatPaintItem* items, int max);

// Drops every window, class and message: the state at start (tests).
void PlatWindowReset();
