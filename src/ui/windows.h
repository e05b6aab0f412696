// Top-level windows of the runtime: their kinds and classes, creation with
// fitting and placement, the window stack (the newest window is the active
// one and the owner of new windows), showing, titles and the message loop.
//
// This layer is the only code that calls the platform's window functions.
// Everything here runs on the one user-interface thread. The loop polls and
// never blocks: a window that waits (an accept or a maintenance window)
// runs a nested WindowLoop that ends when it is no longer the top window.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

// ---- Window kinds --------------------------------------------------------

// Kinds 1 to 7 have the class names of kWindowClassNames; 0 and 8 to 11
// take the application identifier (list 0 entry 2), or the title when that
// is empty, as class name.
enum WindowKind : uint16_t {
    kKindApp = 0,
    kKindLnMant = 1,
    kKindMant = 2,
    kKindMantDlg = 3,
    kKindGrid = 4,
    kKindDialogx = 5,
    kKindDevSel = 6,
    kKindProgress = 7,
    kKindMenu = 11,  // shown with state 4
    kKindLast = 11,
};
constexpr char kWindowClassNames[] = ",LnMant,Mant,MantDlg,Grid,Dialogx,DevSel,Progress";

// Placement flags of WindowCreate.
constexpr uint16_t kPlaceBesideFocus = 64;  // right of the focused control

constexpr uint32_t kWindowStyle = 0x80C80080;
constexpr uint32_t kWindowExStyle = 1;

// ---- The window stack ----------------------------------------------------

constexpr uint16_t kWindowStackMax = 32;
constexpr uint16_t kWindowNoRecord = 0xffff;     // no ScreenWindow record
constexpr uint16_t kWindowUnsetRecord = 0xfffe;  // registered without one (-1)
constexpr uint16_t kWindowNotInStack = 32;       // entry number of an unknown handle

// A window's own action handler (windows with no screen, such as the menu
// window): takes the window and the action, answers the action's result.
using WindowActionHandler = ErrorCode (*)(PlatHwnd window, uint16_t action);

// A control of a window's bottom line moved up into a client area cut
// shorter than the window's content, with the place it came from.
struct WindowMovedControl {
    uint16_t id;  // 0: none
    int32_t y;
};
constexpr int kWindowMovedMax = 4;
constexpr uint16_t kPlaceFirst = 0xfffe;

struct WindowStackEntry {
    PlatHwnd handle;
    uint16_t record;              // ScreenWindow number, kWindowNoRecord or kWindowUnsetRecord
    uint16_t state;               // how WindowShow shows it (4 for the menu kind, else 1)
    WindowActionHandler handler;  // null: the screen's handlers
    // The size the window asked for and how it was placed (x, y as
    // WindowPlace takes them: 0 centred, 0xffff where it came, else that
    // pixel), so that a new work area lays it out as it would have been
    // laid out there from the start.
    int32_t askedWidth, askedHeight;
    uint16_t placeX, placeY;          // kPlaceFirst: created with no window below it
    int32_t firstWidth, firstHeight;  // the size the first window was centred by
    WindowMovedControl moved[kWindowMovedMax];
};

// The top window's handle, 0 when none.
PlatHwnd WindowTop();
// Adds the handle as the new top (disabling the window below it), or moves a
// known handle to the top and stores the record number. 0, or 179 when the
// table is full.
ErrorCode WindowRegister(PlatHwnd window, uint16_t record);
// Removes the handle; re-enables and focuses the new top. 1 when no window
// remains, else 0.
int WindowForget(PlatHwnd window);
// The window record number, kWindowNoRecord when the handle is not known.
uint16_t WindowRecordOf(PlatHwnd window);
// The entry number of a handle (kWindowNotInStack when unknown), the entry
// itself (null when unknown), and the number of windows.
uint16_t WindowEntryOf(PlatHwnd window);
WindowStackEntry* WindowEntry(PlatHwnd window);
uint16_t WindowCount();
// Gives a window its own action handler (null: back to the screen's).
void WindowSetHandler(PlatHwnd window, WindowActionHandler handler);

// ---- Creating, placing, showing --------------------------------------------

// Creates a top-level window of a kind (see WindowKind) with placement flags,
// title, identifier, columns and rows (kCellAll = the geometry's) and window
// procedure (null = the platform's default). Answers the new top window's
// handle, or 0 (a refused kind, an empty class name, a failed registration
// or creation, a full window stack); callers report 179.
PlatHwnd WindowCreate(uint16_t kind, uint16_t flags, StrRef title, uint16_t id, uint16_t columns,
                      uint16_t rows, PlatWndProc proc);
// Moves and sizes the top window: x, y (0 = centred, 0xffff = keep, moved
// to fit the work area), width, height (0xffff = the client size plus one
// cell), fitted to the work area; the scroll bars follow the new size.
void WindowPlace(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
// 0xffff shows and updates the top window; 2 shows it normally; any other
// value becomes its state (1 stores 0).
void WindowShow(uint16_t state);
// Sets a window's title; 0 or 179.
ErrorCode WindowTitle(PlatHwnd window, StrRef text);
// The caption of a menu window, and of a screen whose layout gives a title:
// the title (the application's title, list 0 entry 3, when it is empty),
// today's date, the database name and the application folder's name, then
// the fixed footer text. A new text on the string area.
constexpr char kMenuFooterFormat[] = " %s  |  %s  |  %s %s |  F1 Help  Esc Back";
StrRef MenuFooter(StrRef title);
// Posts the quit message to the window.
void WindowQuit(PlatHwnd window);
// Sends the close message to the window (its procedure decides), as the
// close action asks.
void WindowSendClose(PlatHwnd window);
// Destroys a window and its controls at once (its procedure sees the
// destroy message and forgets it).
void WindowDestroy(PlatHwnd window);
// Enables or disables a window (a window that waits re-enables the one
// that was active before it).
void WindowEnable(PlatHwnd window, int enable);
// Lays the windows out again for a new work area (the terminal resized):
// each is fitted and placed from the size it asked for, as it would have
// been there from the start (its scrolling back at the start).
void WindowRelayout();

// ---- The message loop -------------------------------------------------------

// Dispatches every pending message without waiting; 1 when the quit message
// came or no window is left, else 0.
int WindowPump();
// How a loop ended.
enum WindowLoopEnd : int {
    kLoopLeft = 0,     // its window is no longer on top, or no window is left
    kLoopQuit = 1,     // the quit message came, with windows still open
    kLoopNoInput = 2,  // nothing is queued and no front end can bring input
};
// Shows the top window, then pumps until WindowPump answers 1, window (when
// not 0) is no longer the top window, or no input can come (a run with no
// front end that has used up its queue would otherwise wait for ever);
// then dispatches what is still pending except input, which stays queued
// for the window now on top.
WindowLoopEnd WindowLoop(PlatHwnd window);
// True when window is in the window stack.
bool WindowExists(PlatHwnd window);
// Runs loops (each on the window then on top) until window is gone: kLoopLeft
// then. A loop that ends with its window still on top (a quit, or no more
// input) destroys window and answers how it ended; after a quit, the quit is
// posted again for the loops below.
WindowLoopEnd WindowRunUntilGone(PlatHwnd window);

// ---- Text at the platform boundary -------------------------------------------

// Widens a single-byte text into out (size units with the final zero),
// turning "áéíóúñÑ" into "aeiounN"; returns the units written before the
// zero.
int UiWiden(StrRef text, char16_t* out, int size);
// The low byte of each unit, as a new text on the string area.
StrRef UiNarrow(const char16_t* text, int length);
// The window's text as a new text on the string area.
StrRef UiWindowText(PlatHwnd window);

// ---- Start and stop ---------------------------------------------------------

// The layer's start with the program instance (the window table cleared);
// hooks the font table to the platform. 0.
ErrorCode WindowLayerStart(void* instance);
// Clears the window stack and the classes registered (tests and shutdown).
void WindowLayerReset();
uint32_t WindowInstance();

// ---- The program's window steps ----------------------------------------------

// The layer started and the front end the command line asked for (the
// terminal, or the headless one with its key script); 0, or 179 when the
// front end cannot start (it has said why on standard error).
ErrorCode WindowProgramStart(void* instance);
// Stops the front end (the terminal restored); 1 when a check of the key
// script failed, else 0.
int WindowProgramStop();
// Takes the current font record into use, so that the character cell of
// the window system follows it.
void WindowUseFonts();
// 1 while a window is open.
int WindowAnyOpen();
// The message loop until it is told to quit or no window is left.
void WindowMessageLoop();
