// Input for the window system as the front ends produce it: key presses by
// virtual key, typed characters, clicks at screen cells, key names, and the
// keys of an open message box.
#include <cstring>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

// Key-message second parameters: a repeat count of 1; key up also carries
// the previous-state and transition bits.
constexpr PlatLParam kKeyDownBits = 1;
// The step through int32_t makes the value negative, so widening it to a 64-bit intptr_t copies
// the sign bit upward: 0xC0000001 becomes 0xFFFFFFFFC0000001, not a large positive number.
constexpr PlatLParam kKeyUpBits = (PlatLParam)(intptr_t)(int32_t)0xC0000001u;

// Posts one whole press as nested messages: with shift and ctrl both set the order is Shift down,
// Ctrl down, key down, key up, Ctrl up, Shift up. The modifiers must enclose the key, so that they
// count as held while it is taken. Only the key's own down message carries the character; the
// others carry 0, so one press cannot type it twice.
void PlatPostKeyPress(uint32_t virtualKey, int shift, int ctrl, char16_t character) {
    if (shift) PlatPostInput(kWmKeyDown, kVkShift, kKeyDownBits, 0);
    if (ctrl) PlatPostInput(kWmKeyDown, kVkControl, kKeyDownBits, 0);
    PlatPostInput(kWmKeyDown, virtualKey, kKeyDownBits, character);
    PlatPostInput(kWmKeyUp, virtualKey, kKeyUpBits, 0);
    if (ctrl) PlatPostInput(kWmKeyUp, kVkControl, kKeyUpBits, 0);
    if (shift) PlatPostInput(kWmKeyUp, kVkShift, kKeyUpBits, 0);
}

// The keys of the punctuation marks, unshifted and shifted, on the usual
// keyboard layout.
struct PunctuationKey {
    char plain, shifted;
    uint32_t virtualKey;
};
static const PunctuationKey kPunctuation[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC},
                                              {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
                                              {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC},
                                              {']', '}', 0xDD}, {'\'', '"', 0xDE}};
// The position is the digit: ')' at 0 belongs to the 0 key, '%' at 5 to the 5 key.
static const char kShiftedDigits[] = ")!@#$%^&*(";

// The key that types a character.
static uint32_t KeyOfCharacter(char16_t character) {
    // Letter keys are numbered by their capitals, so 'a' (97) and 'A' (65) both give 65; the case
    // survives only in the character posted beside the key.
    if (character >= 'a' && character <= 'z') return (uint32_t)(character - 32);
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
        return character;
    if (character == ' ') return kVkSpace;
    for (const PunctuationKey& p : kPunctuation)
        if (character == (char16_t)p.plain || character == (char16_t)p.shifted) return p.virtualKey;
    for (int i = 0; i < 10; i++)
        if (character == (char16_t)kShiftedDigits[i]) return (uint32_t)('0' + i);
    // A character with no key in these tables, such as an accented letter, still gets a key
    // message to travel with.
    return kVkPacket;
}

// No Shift is posted even for a capital or a shifted mark: the message itself carries the finished
// character, so 'A' and 'a' post the same key with different characters.
void PlatPostCharacter(char16_t character) {
    PlatPostKeyPress(KeyOfCharacter(character), 0, 0, character);
}

// ---- Key names --------------------------------------------------------------------

struct KeyName {
    const char* name;
    uint32_t virtualKey;
};
// The order matters where a key has two names: PlatKeyByName accepts either, but PlatKeyName
// answers with the first, so "Enter" must stay ahead of "Return" and "Escape" ahead of "Esc".
static const KeyName kKeyNames[] = {
    {"Enter", kVkReturn},  {"Return", kVkReturn},  {"Escape", kVkEscape}, {"Esc", kVkEscape},
    {"Tab", kVkTab},       {"Backspace", kVkBack}, {"Delete", kVkDelete}, {"Del", kVkDelete},
    {"Left", kVkLeft},     {"Right", kVkRight},    {"Up", kVkUp},         {"Down", kVkDown},
    {"Home", kVkHome},     {"End", kVkEnd},        {"PageUp", kVkPrior},  {"PgUp", kVkPrior},
    {"PageDown", kVkNext}, {"PgDn", kVkNext},      {"Space", kVkSpace},   {"Shift", kVkShift},
    {"Ctrl", kVkControl},  {"F1", kVkF1},          {"F2", kVkF1 + 1},     {"F3", kVkF1 + 2},
    {"F4", kVkF1 + 3},     {"F5", kVkF1 + 4},      {"F6", kVkF1 + 5},     {"F7", kVkF1 + 6},
    {"F8", kVkF1 + 7},     {"F9", kVkF1 + 8},      {"F10", kVkF1 + 9},    {"F11", kVkF11},
    {"F12", kVkF12},       {"Bar", kPlatVkBar}};

// Compares the first n units of a with the whole of b, ignoring the case of ASCII letters. a may
// run on past n, which is what lets HasPrefix use this on the start of a longer text.
static int SameName(const char* a, const char* b, size_t n) {
    if (strlen(b) != n) return 0;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
        if (x != y) return 0;
    }
    return 1;
}

// True only if something follows the prefix. A bare "Shift+" is therefore not stripped to an empty
// name; it stays whole and is refused as an unknown key.
static int HasPrefix(const char* text, const char* prefix) {
    size_t n = strlen(prefix);
    return strlen(text) > n && SameName(text, prefix, n);
}

// Answers 1 and fills in the key, or 0 for a name it does not know. The modifiers and the
// character are written even on failure, virtualKey only on success. Named keys leave the
// character 0.
int PlatKeyByName(const char* name, uint32_t* virtualKey, int* shift, int* ctrl,
                  char16_t* character) {
    *shift = *ctrl = 0;
    *character = 0;
    if (!name) return 0;
    // Modifiers may come in either order and may repeat. "Shift++" loses its first six characters
    // and leaves "+", which is then looked up as a single character.
    for (;;) {
        if (HasPrefix(name, "Shift+")) {
            *shift = 1;
            name += 6;
        } else if (HasPrefix(name, "Ctrl+")) {
            *ctrl = 1;
            name += 5;
        } else {
            break;
        }
    }
    size_t n = strlen(name);
    if (n == 0) return 0;
    for (const KeyName& k : kKeyNames) {
        if (SameName(name, k.name, n)) {
            *virtualKey = k.virtualKey;
            return 1;
        }
    }
    // What is left must be one printable ASCII character, 33 to 126; a space has to be written
    // "Space". "Shift+a" gives key 65 with the character 'A', "Ctrl+c" gives key 67 with the
    // character 0.
    unsigned char c = (unsigned char)name[0];
    if (n != 1 || c <= 32 || c >= 127) return 0;
    *virtualKey = KeyOfCharacter(c);
    // With Ctrl the key types a control character, which translation makes.
    if (!*ctrl) *character = (*shift && c >= 'a' && c <= 'z') ? (char16_t)(c - 32) : c;
    return 1;
}

const char* PlatKeyName(uint32_t virtualKey) {
    for (const KeyName& k : kKeyNames)
        if (k.virtualKey == virtualKey) return k.name;
    return nullptr;
}

// ---- Clicks -----------------------------------------------------------------------

static int Inside(const WinCellArea& a, int column, int row) {
    return column >= a.left && column < a.right && row >= a.top && row < a.bottom;
}

// The visible, topmost child of parent under the cell (descending into
// plain child windows), or 0.
static PlatHwnd ChildAt(PlatHwnd parent, int column, int row) {
    // Each level of nesting puts another array of kWinMaxWindows handles on the stack.
    PlatHwnd list[kWinMaxWindows];
    int n = PlatChildWindows(parent, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    WinRecord* best = nullptr;
    for (int i = 0; i < n; i++) {
        WinRecord* c = WinGet(list[i]);
        // Disabled children are not skipped: they still cover what lies beneath, and PlatPostClick
        // then drops the click.
        if (!c || !(c->style & kWsVisible)) continue;
        // A button of a row drawn bare takes the clicks on its label.
        WinCellArea cells = WinCells(c);
        if (c->flowed && c->control == kWinButton)
            cells =
                WinCellArea{c->flowLeft, c->flowTop, c->flowLeft + c->flowLength, c->flowTop + 1};
        if (Inside(cells, column, row) && (!best || c->z > best->z)) best = c;
    }
    if (!best) return 0;
    // Only plain windows are searched for children of their own; if none of those is under the
    // cell, the plain window itself is the answer.
    if (best->control == kWinPlain) {
        PlatHwnd inner = ChildAt(best->handle, column, row);
        if (inner) return inner;
    }
    return best->handle;
}

// Turns a screen cell into the pixel at its centre, relative to the client area. With 8 by 16
// cells and the origin at (40, 32), column 10, row 3 gives (44, 24). The window must be live, as
// its record is used unchecked.
static void PostButton(PlatHwnd window, int column, int row) {
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    PlatPoint o = WinClientOrigin(WinGet(window));
    PlatLParam at = PlatMakeLParam(column * cw + cw / 2 - o.x, row * ch + ch / 2 - o.y);
    PlatPostMessage(window, kWmLButtonDown, 1, at);
    PlatPostMessage(window, kWmLButtonUp, 0, at);
}

// A click on a scroll bar: the arrows step a line, the track a page.
static int ScrollClick(WinRecord* w, int column, int row) {
    WinCellArea client = WinClientCells(w);
    for (int bar = kSbHorz; bar <= kSbVert; bar++) {
        int vertical = bar == kSbVert;
        if (!(w->style & (vertical ? kWsVScroll : kWsHScroll))) continue;
        // The bar lies just outside the client area: right and bottom are exclusive, so they name
        // the very column or row it occupies.
        int onBar = vertical
                        ? column == client.right && row >= client.top && row < client.bottom
                        : row == client.bottom && column >= client.left && column < client.right;
        if (!onBar) continue;
        int from = vertical ? client.top : client.left,
            to = vertical ? client.bottom : client.right;
        int at = vertical ? row : column;
        int thumb = WinScrollThumb(w->scroll[bar], from, to);
        // With from 2, to 12 and the thumb at 6, cell 2 is line up, 11 line down, 4 page up and 9
        // page down. The arrows are tested first, so the end cells never count as track. The thumb
        // itself requests nothing.
        uint32_t request = at == from     ? kSbLineUp
                           : at == to - 1 ? kSbLineDown
                           : at < thumb   ? kSbPageUp
                           : at > thumb   ? kSbPageDown
                                          : 0xFFFF;
        if (request == 0xFFFF) return 0;
        return PlatPostMessage(w->handle, vertical ? kWmVScroll : kWmHScroll, request, 0);
    }
    return 0;
}

int PlatPostClick(int column, int row) {
    PlatHwnd tops[kWinMaxWindows];
    int n = PlatTopWindows(tops, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    // Searches from the end of the list, and the first visible window containing the cell settles
    // the matter: if it is disabled, the click is lost rather than passed to a window behind.
    for (int i = n - 1; i >= 0; i--) {
        WinRecord* w = WinGet(tops[i]);
        if (!w || !(w->style & kWsVisible)) continue;
        WinCellArea box = WinCells(w);
        // WinCells leaves out the right and bottom borders, so a framed window is widened by one
        // cell each way to catch clicks there.
        if (WinHasFrame(w)) {
            box.right++;
            box.bottom++;
        }
        if (!Inside(box, column, row)) continue;
        if (!WinEnabledChain(w)) return 0;
        if (ScrollClick(w, column, row)) return 1;
        PlatHwnd target = ChildAt(w->handle, column, row);
        if (!target) {
            // This happens at once, before the button messages are queued.
            if (PlatGetActiveWindow() != w->handle) PlatSetFocus(w->handle);
            target = w->handle;
        }
        if (!WinEnabledChain(WinGet(target))) return 0;
        PostButton(target, column, row);
        return 1;
    }
    return 0;
}

// Clicks a window by handle, whatever may cover it on the screen. The click lands in the middle of
// its top row: for columns 10 to 14 (right is 15) that is 12.
int PlatClickWindow(PlatHwnd window) {
    WinRecord* w = WinGet(window);
    if (!w || !WinVisibleChain(w) || !WinEnabledChain(w)) return 0;
    WinCellArea a = WinCells(w);
    int column = a.left + (a.right - a.left - 1) / 2;
    PostButton(window, column > a.left ? column : a.left, a.top);
    return 1;
}

// ---- Message boxes ------------------------------------------------------------------

static PlatBoxState* gOpenBox;

// Keeps the pointer, not a copy, so the box must outlive its time as the open one. While it is
// set, bar mode cannot be entered and ends when next checked.
void PlatSetOpenBox(PlatBoxState* box) {
    gOpenBox = box;
    WinChanged();
}

PlatBoxState* PlatOpenBox() {
    return gOpenBox;
}

// Writes the answers in button order and returns their count; answers needs room for three.
int PlatBoxButtons(uint32_t style, int* answers) {
    static const int kSets[6][4] = {{1, kIdOk},
                                    {2, kIdOk, kIdCancel},
                                    {3, kIdAbort, kIdRetry, kIdIgnore},
                                    {3, kIdYes, kIdNo, kIdCancel},
                                    {2, kIdYes, kIdNo},
                                    {2, kIdRetry, kIdCancel}};
    uint32_t set = style & 0xF;
    // An unlisted set gets the single OK button, which also keeps the index inside the table.
    if (set > 5) set = 0;
    for (int i = 0; i < kSets[set][0]; i++) answers[i] = kSets[set][i + 1];
    return kSets[set][0];
}

const char* PlatBoxLabel(int answer) {
    static const char* const kLabels[] = {"",      "OK",     "Cancel", "Abort",
                                          "Retry", "Ignore", "Yes",    "No"};
    return answer >= 1 && answer <= 7 ? kLabels[answer] : "";
}

// Bits 8 to 11 hold the button's index. Style 0x104 has the buttons Yes and No and index 1, so No
// is the default; an index past the last button falls back to the first.
int PlatBoxDefaultButton(uint32_t style) {
    int answers[3];
    int n = PlatBoxButtons(style, answers);
    int index = (int)((style >> 8) & 0xF);
    return index < n ? index : 0;
}

int PlatBoxEscapeAnswer(uint32_t style) {
    int answers[3];
    int n = PlatBoxButtons(style, answers);
    for (int i = 0; i < n; i++)
        if (answers[i] == kIdCancel) return kIdCancel;
    // Without a Cancel button, Escape answers only for a lone button. Yes/No and
    // Abort/Retry/Ignore give 0, so a real choice is required.
    return n == 1 ? answers[0] : 0;
}

// Returns the answer that closes the box, or 0 when the key gave none. box->focus must already be
// a valid button index, since it is used to index answers.
int PlatBoxKey(PlatBoxState* box, uint32_t virtualKey, int shift, char16_t character) {
    int answers[3];
    int n = PlatBoxButtons(box->style, answers);
    // A text longer than the screen shows scrolls with Up and Down (a line),
    // Page Up and Page Down (a screen), Home and End; otherwise Up and Down
    // move between the buttons as Left and Right do.
    int hidden = PlatBoxHiddenLines(box);
    if (hidden > 0) {
        int lines = 0;
        if (virtualKey == kVkUp) lines = -1;
        if (virtualKey == kVkDown) lines = 1;
        if (virtualKey == kVkPrior || virtualKey == kVkHome) lines = -hidden;
        if (virtualKey == kVkNext || virtualKey == kVkEnd) lines = hidden;
        if (lines != 0) {
            int first = box->first + lines;
            // Keeps first between 0 and hidden: with 5 hidden lines, Down at 4 goes to 5 and a
            // further Down stays there.
            box->first = first < 0 ? 0 : first > hidden ? hidden : first;
            WinChanged();
            return 0;
        }
    }
    int step = 0;
    if (virtualKey == kVkTab) step = shift ? -1 : 1;
    if (virtualKey == kVkRight || virtualKey == kVkDown) step = 1;
    if (virtualKey == kVkLeft || virtualKey == kVkUp) step = -1;
    if (step) {
        // Adding n before the second remainder is needed because % keeps a negative sign: from
        // button 0 of 3, a step of -1 gives 2.
        box->focus = ((box->focus + step) % n + n) % n;
        WinChanged();
        return 0;
    }
    if (virtualKey == kVkReturn || virtualKey == kVkSpace) return answers[box->focus];
    if (virtualKey == kVkEscape) return PlatBoxEscapeAnswer(box->style);
    if (character) {
        // A letter picks the button whose label starts with it, in either case: 'y' answers Yes.
        // No two labels in one set share an initial, so the first match is the only one.
        char16_t c = character >= 'a' && character <= 'z' ? (char16_t)(character - 32) : character;
        for (int i = 0; i < n; i++)
            if (c == (char16_t)PlatBoxLabel(answers[i])[0]) return answers[i];
    }
    return 0;
}
