// Front ends put the window system in front of a person (the terminal front
// end, with ncurses) or of a key script (the headless front end). Both draw
// the same picture: the windows rendered into a grid of terminal cells, one
// character cell of the runtime's font to one terminal cell.
//
// The window system asks the installed front end for input whenever its
// queue runs dry (PlatPeekMessage); the front end waits a short while at
// most, posts what came as key and mouse messages, and returns.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/window.h"

// ---- The front end in use ----------------------------------------------------

// How long an empty peek lets the front end wait for input, in milliseconds.
constexpr uint32_t kPlatPeekWaitMs = 20;
// How long an idle program sleeps at most between two looks at its queue.
constexpr uint32_t kPlatIdleWaitMs = 1000;

struct PlatFrontEnd {
    const char* name;
    // Waits up to timeoutMs for input and posts it; 1 when something came.
    // A front end with an idle wait takes only what has already come here.
    int (*waitInput)(uint32_t timeoutMs);
    // The program has nothing to do: sleeps until input, a resize or a
    // signal comes, or timeoutMs pass, and posts what came; 1 when
    // something did. Null: waitInput serves.
    int (*idleWait)(uint32_t timeoutMs);
};

// The program's message loop found its queue empty: the front end's idle
// wait (nothing without a front end). 1 when input came.
int PlatWaitIdle(uint32_t timeoutMs);

void PlatSetFrontEnd(const PlatFrontEnd* frontEnd);  // null: none
const PlatFrontEnd* PlatGetFrontEnd();

// Starts the front end the command line asked for (PlatFrontEndRequested):
// the terminal, the headless one with the key script of PlatScriptPath
// (standard input when none), or, left to choose, the terminal when standard
// input and output are terminals and the headless one otherwise. Installs
// its message box. Returns 0, or 1 with a message on standard error.
int PlatFrontEndStart();
// Stops it: the terminal is restored. Returns the exit status the front end
// asks for: 1 when a script check failed, else 0.
int PlatFrontEndStop();

// ---- Input helpers shared by the front ends ------------------------------------

// Posts an input message for the window that has the focus when the message
// is taken (the focus, else the active window, else the topmost one).
int PlatPostInput(uint32_t message, PlatWParam wParam, PlatLParam lParam, char16_t character);
PlatHwnd PlatInputWindow();
// Posts the key down and key up of one key press, with Shift and Ctrl held
// around it when asked; character is what the key types (0 for none).
void PlatPostKeyPress(uint32_t virtualKey, int shift, int ctrl, char16_t character);
// Posts the key press that types a character (letters, digits, punctuation,
// space; other characters come as kVkPacket).
void PlatPostCharacter(char16_t character);
// A left click at a screen cell: the control there gets the button down
// and up (a disabled one nothing); a scroll bar cell gives the scroll
// message to its window. Returns 1 when something was posted.
int PlatPostClick(int column, int row);
// Clicks the centre of a window (headless scripts).
int PlatClickWindow(PlatHwnd window);

// Key names as key scripts and the terminal's bindings write them:
// "Enter", "Escape" (or "Esc"), "Tab", "Backspace", "Delete" (or "Del"),
// "Left", "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown",
// "Space", "F1" to "F12", "Shift", "Ctrl" or a single character; with
// "Shift+" and "Ctrl+" in front (in either order). Returns 1 when the name
// is known.
int PlatKeyByName(const char* name, uint32_t* virtualKey, int* shift, int* ctrl,
                  char16_t* character);
// The name of a virtual key ("F1", "PageUp"...), or null for one with none.
const char* PlatKeyName(uint32_t virtualKey);

// ---- The button bar by keyboard ------------------------------------------------------

// The front ends' bar key (Esc b in the terminal, "Bar" in key scripts): a
// virtual key the device does not have. Posted as input like any key, it is
// acted on when it is taken from the queue, so that keys typed ahead keep
// their order around it.
constexpr uint32_t kPlatVkBar = 0xE8;

// Bar mode: the keys work the push buttons of the window in front (its bar,
// its bottom line, its OK button, in reading order) instead of going to the
// control that has the focus. Left, Up and Shift+Tab move to the previous
// enabled button, Right, Down and Tab to the next, Home and End to the first
// and last; Enter or Space presses the one focused as a tap would (the
// button takes the focus and its command goes out); Escape goes back to the
// control that had the focus with nothing done. Other keys do nothing. The
// mode ends by itself when the window in front changes or the button goes.
// The focused button, or 0 when the mode is off.
PlatHwnd PlatBarFocus();
// Leaves the mode with nothing done.
void PlatBarLeave();

// The key help's lines about the window in front (its buttons and the keys
// that press them), written by the layer above as lines separated by '\n';
// returns the length written. Null: none.
using PlatKeyHelpSource = size_t (*)(char* out, size_t size);
void PlatSetKeyHelpSource(PlatKeyHelpSource source);
PlatKeyHelpSource PlatGetKeyHelpSource();

// ---- The smallest screen the program can be worked on --------------------------------

// Set by the layer above (the application's geometry): a smaller screen
// shows a message saying the size it needs instead of the windows, and the
// terminal takes no keys until it is large enough. 0 by 0 at start.
void PlatSetScreenNeeded(int columns, int rows);
// 1 when the screen in use is smaller than that.
int PlatScreenTooSmall();

// ---- Message boxes on screen -------------------------------------------------------

struct PlatBoxState {
    const char* text;  // single-byte texts, as the runtime gives them
    const char* caption;
    uint32_t style;
    int focus;       // index of the focused button
    PlatHwnd owner;  // the window that raised it (centred on it), or 0
    int first;       // the first line of the text shown, when it does not all fit
};

// The buttons of a box style as answers (kIdOk...), at most three.
int PlatBoxButtons(uint32_t style, int* answers);
const char* PlatBoxLabel(int answer);  // "OK", "Cancel"...
// The index of the button focused first (the default-button bits 0x100, 0x200).
int PlatBoxDefaultButton(uint32_t style);
// The answer Escape gives, or 0 when the box has no way to cancel.
int PlatBoxEscapeAnswer(uint32_t style);
// The lines of a box's text that the screen cannot show at once (0 when
// it all fits); Up and Down then scroll it.
int PlatBoxHiddenLines(const PlatBoxState* box);
// A key press on an open box: moves the focus among the buttons or answers.
// Returns the answer, or 0 while the box stays open.
int PlatBoxKey(PlatBoxState* box, uint32_t virtualKey, int shift, char16_t character);
// The box shown over the windows, or null.
void PlatSetOpenBox(PlatBoxState* box);
PlatBoxState* PlatOpenBox();

// ---- Rendering ---------------------------------------------------------------------

constexpr int kPlatScreenMaxColumns = 320;
constexpr int kPlatScreenMaxRows = 120;

// What a cell shows, for the terminal's colours and attributes.
enum PlatCellAttr : uint8_t {
    kCellDesktop = 0,
    kCellWindow,       // a window's client area
    kCellFrame,        // the frame of an inactive window
    kCellFrameActive,  // the frame of the active window
    kCellTitle,
    kCellText,      // captions
    kCellField,     // editable entry fields
    kCellReadOnly,  // read-only entry fields
    kCellButton,
    kCellFocus,  // the focused button or check box
    kCellDisabled,
    kCellPaint,  // painted background and text
    kCellBox,    // message boxes
    kCellBoxFocus,
    kCellFieldFocus,  // the entry field that has the focus
    kCellSelection,   // the selected text of that field
    kCellAttrCount
};

struct PlatCell {
    char16_t ch;
    uint8_t attr;
};

struct PlatScreen {
    int columns, rows;
    PlatCell cells[kPlatScreenMaxRows][kPlatScreenMaxColumns];
    int cursorVisible, cursorRow, cursorColumn;
    // The selected text of the focused field, as cells of one row (from to
    // to, exclusive); selectionRow -1 when none is shown.
    int selectionRow, selectionFrom, selectionTo;
};

// Renders the windows (bottom first) and the open message box into screen,
// at the window system's screen size.
void PlatRenderScreen(PlatScreen* screen);
// The screen as UTF-8 text, one line per row with trailing blanks removed;
// returns the length written (the output is always NUL-terminated).
size_t PlatScreenText(const PlatScreen* screen, char* out, size_t size);
// Writes one window text unit as UTF-8 (units below 256 are Windows-1252
// bytes); returns the bytes written (at most 3).
int PlatUtf8Of(char16_t unit, char* out);
// A pixel position to its terminal cell, rounding to the nearest cell.
int PlatCellOf(int32_t pixels, int cell);

// ---- The two front ends --------------------------------------------------------------

// Headless: runs the key script read from fd (a file or a pipe, read as it
// comes), writing snapshots and inspections to out and reports to standard
// error. The script format is in docs/key-scripts.md.
int PlatHeadlessStart(int fd, FILE* out);
// The same with the script given as text (tests).
int PlatHeadlessStartText(const char* script, FILE* out);
void PlatHeadlessStop();
// The program is ending: a step of the script that it never reached is a
// failure, reported with its line number (a pipe's lines that have not come
// yet are not waited for).
void PlatHeadlessFinish();
int PlatHeadlessFailures();  // checks that failed so far
// Prints a snapshot of the screen to out.
void PlatHeadlessSnapshot(FILE* out, const char* label);

// Terminal: 0 when the terminal could be set up.
int PlatTerminalStart();
void PlatTerminalStop();
