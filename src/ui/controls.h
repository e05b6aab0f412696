// The controls of a screen: captions, the entry controls and check boxes of
// its fields, the OK button, painted messages and scrolling. Controls have
// fixed identifiers, so the logic above the layer only sees identifiers,
// cells and actions.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

// ---- Control identifiers -----------------------------------------------------

constexpr uint16_t kIdFieldBase = 1999;  // field n has 1999 + n
constexpr uint16_t kIdFieldFirst = 2000;
constexpr uint16_t kIdFieldEnd = 3000;  // field controls lie below
constexpr uint16_t kIdCaptionBase = 4000;
constexpr uint16_t kIdOkButton = 3100;
constexpr uint16_t kIdBarSecond = 3101;
constexpr uint16_t kIdBarFirst = 3000;  // 3000 + the button's code
constexpr uint16_t kIdStatusShort = 1480;
constexpr uint16_t kIdStatusLong = 1481;
constexpr uint16_t kStatusShortCells = 7;  // the short status line's width
constexpr uint16_t kIdListFirst = 1500;  // 1500 to 1699: list entries
constexpr uint16_t kIdListCommandFirst = 1700;
constexpr uint16_t kIdCommand43First = 3600;
constexpr uint16_t kIdCommand44First = 3650;

// Styles of the controls.
constexpr uint32_t kStyleCaption = 0x50000002;
constexpr uint32_t kStyleEntry = 0x50010080;
constexpr uint32_t kStyleCheckBox = 0x50010082;
constexpr uint32_t kStyleButton = 0x50010000;
constexpr uint32_t kStyleOwnerDraw = 0x5001000B;
constexpr uint32_t kExStyleEntry = 0x200;

// ScreenSetWin flags.
constexpr uint16_t kSetWinNoControls = 1;  // no control; list 38 emptied
constexpr uint16_t kSetWinOwnGrid = 2;     // the caller's grid shows the range's fields

// The identifier of the caption at a cell (collision-free past the last
// column).
uint16_t CaptionId(uint16_t row, uint16_t column);
// Creates the caption of a cell as a static text (the cell's earlier caption
// destroyed first); its handle, or 0.
PlatHwnd CaptionCreate(PlatHwnd window, uint16_t row, uint16_t column, StrRef text);

// Creates the controls of the current screen's fields in the top window (see
// the flags); the assertion "ScreenSetWin" when there is no current screen.
// 0 or 179.
ErrorCode ScreenSetWin(uint16_t flags);
// Creates the control of field n in window; grid is the variant shown by a
// grid (1/8 lower, no extended style, on top of all others). Its handle, or
// 0 for a hidden field or a failure.
PlatHwnd FieldControlCreate(PlatHwnd window, uint16_t n, bool grid);

// Sets the text of any control of a window (the status lines 1480 and
// 1481, a button's caption); 0, or 179 when there is no such control. The
// short status line grows into the long one's room for a text wider than
// its seven cells (the long line then starts after it), and goes back to
// its width for one that fits.
ErrorCode ControlTextSet(PlatHwnd window, uint16_t id, StrRef text);
// Sets a status line's text (1480, 1481): whole when it fits the line's
// cells; else without its last bracketed part (a key hint such as
// "[PgDn/PgUp]", which the key help lists too) when that makes it fit. 0,
// or 179 when there is no such control.
ErrorCode StatusTextSet(PlatHwnd window, uint16_t id, StrRef text);
// Shows a text in a status line until the next key press or tap, which
// puts back what the line held before, unless the line was given a text of
// its own meanwhile (one line at a time: holding another puts the first
// back at once). 0 or 179.
ErrorCode StatusTextHold(PlatHwnd window, uint16_t id, StrRef text);
// Puts back the line held, if any (the message loop, at a key press).
void StatusTextRelease();

// A control's text as a new text on the string area; 124 when the control
// does not exist.
StrRef ControlText(PlatHwnd window, uint16_t id);
// A control's rectangle on the screen in pixels; 0 when it does not exist.
int ControlRect(PlatHwnd window, uint16_t id, PlatRect* rect);

// Sets field n's control's text; 0, or 179 when that fails.
ErrorCode FieldControlText(PlatHwnd window, uint16_t n, StrRef text);
// Ticks or clears a check box of field n (no change for another control).
void FieldControlCheck(PlatHwnd window, uint16_t n, bool ticked);
// The control's text through FieldInput for its field's type and display
// width, on the string area; 124 when the control does not exist.
StrRef FieldControlRead(PlatHwnd window, uint16_t id);
// Stores the control's text into its field (FieldSetValue, mode 118) unless
// _LASTKEY is 3; only for identifiers from 2000 below 3000. 0 or the error.
ErrorCode FieldControlStore(uint16_t id);

// Focuses the control of the top window; 32 when the top window changed
// meanwhile, 179 when there is no such control, else 0. Scrolls the control
// into view.
ErrorCode FieldFocus(uint16_t id);
// Makes the field current (numbers above 80 mean the current field) and
// selects all of its text.
ErrorCode FieldSelect(uint16_t id);
// Focuses and selects the current field's control when the focus is
// elsewhere.
void WindowRedraw();
// Adds the OK button unless the window has a control 3100.
PlatHwnd OkButtonAdd(PlatHwnd window);
// Paints a multi-line message (lines separated by CR) centred on grey.
void MessagePaint(PlatHwnd window, StrRef text);
// Scrolls the window's content for a scroll message (277 vertical, else
// horizontal) and request.
void ScrollHandle(PlatHwnd window, uint32_t message, uint32_t request);
// Gives the window's scroll bars their ranges for a content size in pixels.
void ScrollRanges(PlatHwnd window, int32_t contentWidth, int32_t contentHeight);

// Subclassing of controls (skipped while bit value 512 of _COMPAT is set).
void EntrySubclass(PlatHwnd control);
void CheckBoxSubclass(PlatHwnd control);
void OkButtonSubclass(PlatHwnd control);
