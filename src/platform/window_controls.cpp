// The built-in controls: "EDIT" (a single line with a caret, a selection,
// a text limit, read-only and password styles), "BUTTON" (push buttons and
// check boxes) and "STATIC" (aligned text). Each notifies its parent with
// the command message as the device's controls do.
#include <cstring>

#include "platform/frontend.h"
#include "platform/window_internal.h"

// Entry notifications (high half of the command's first parameter).
constexpr uint32_t kEnSetFocus = 0x0100;
constexpr uint32_t kEnKillFocus = 0x0200;
constexpr uint32_t kEnChange = 0x0300;
constexpr uint32_t kEnMaxText = 0x0501;

// Shares pressedBy with the virtual keys Space (32) and Enter (13), so 1 stays distinct; 0 means
// not pressed.
constexpr uint32_t kPressedByMouse = 1;

static void Notify(WinRecord* w, uint32_t code) {
    PlatHwnd self = w->handle, parent = w->parent;
    // Without a valid parent the notification is dropped. Otherwise control 5 reporting kEnChange
    // sends 0x03000005 as first parameter and its own handle as second.
    if (!WinGet(parent)) return;
    PlatSendMessage(parent, kWmCommand, PlatMakeWParam((uint32_t)w->id, code), (PlatLParam)self);
}

// ---- EDIT ------------------------------------------------------------------------

static uint32_t SelStart(const WinRecord* w) {
    // The caret is the moving end of the selection and may lie on either side of the anchor; equal
    // values mean no selection.
    return w->anchor < w->caret ? w->anchor : w->caret;
}
static uint32_t SelEnd(const WinRecord* w) {
    return w->anchor < w->caret ? w->caret : w->anchor;
}

static uint32_t EditLimit(const WinRecord* w) {
    // One unit stays reserved for the closing NUL, however large a limit kEmLimitText has set.
    uint32_t room = kWinMaxText - 1;
    return w->limit < room ? w->limit : room;
}

// Removes the selection; 1 when there was one.
static int DeleteSelection(WinRecord* w) {
    uint32_t a = SelStart(w), b = SelEnd(w);
    if (a == b) return 0;
    // The + 1 carries the NUL along. With 1 to 3 selected in "hello", 5 - 3 + 1 = 3 units move
    // down to index 1, leaving "hlo".
    memmove(&w->text[a], &w->text[b], sizeof(char16_t) * (size_t)(w->textLength - (int)b + 1));
    w->textLength -= (int)(b - a);
    w->caret = w->anchor = a;
    return 1;
}

// Replaces the selection with text, as far as the limit allows; returns 0
// when some of it did not fit.
static int ReplaceSelection(WinRecord* w, const char16_t* text, int length) {
    // This must come first: it frees the selection's room and puts the caret where the new text
    // goes.
    DeleteSelection(w);
    int room = (int)EditLimit(w) - w->textLength;
    // With a limit of 5 and 4 characters present, inserting 3 gives room 1, so one character goes
    // in and the result is 0. Room is negative when the limit was lowered below the current
    // length; then nothing is inserted.
    int n = length < room ? length : (room > 0 ? room : 0);
    // Opens a gap of n units by shifting the tail and its NUL; the ranges can overlap, hence
    // memmove.
    memmove(&w->text[w->caret + n], &w->text[w->caret],
            sizeof(char16_t) * (size_t)(w->textLength - (int)w->caret + 1));
    memcpy(&w->text[w->caret], text, sizeof(char16_t) * (size_t)n);
    w->textLength += n;
    w->caret += (uint32_t)n;
    w->anchor = w->caret;
    return n == length;
}

// Called once the edit is complete, so a parent that reads the text while handling kEnChange gets
// the new contents.
static void Changed(WinRecord* w) {
    WinChanged();
    Notify(w, kEnChange);
}

// Moves the caret; with Shift held the selection's anchor stays.
static void MoveCaret(WinRecord* w, uint32_t to) {
    w->caret = to;
    if (!PlatGetKeyState(kVkShift)) w->anchor = to;
    WinChanged();
}

static void EditKeyDown(WinRecord* w, uint32_t vk) {
    uint32_t len = (uint32_t)w->textLength;
    // Without Shift, Left and Right first collapse a selection to its edge instead of stepping:
    // with anchor 2 and caret 5, Left goes to 2 and Right to 5.
    int collapse = !PlatGetKeyState(kVkShift) && w->anchor != w->caret;
    switch (vk) {
        case kVkLeft:
            MoveCaret(w, collapse ? SelStart(w) : (w->caret > 0 ? w->caret - 1 : 0));
            break;
        case kVkRight:
            MoveCaret(w, collapse ? SelEnd(w) : (w->caret < len ? w->caret + 1 : len));
            break;
        case kVkHome:
            MoveCaret(w, 0);
            break;
        case kVkEnd:
            MoveCaret(w, len);
            break;
        case kVkDelete:
            if (w->style & kEsReadOnly) break;
            if (!DeleteSelection(w)) {
                if (w->caret >= len) break;
                // Selects the one character after the caret so that DeleteSelection can remove it.
                // At the end of the text nothing changes and no notification is sent.
                w->anchor = w->caret + 1;
                DeleteSelection(w);
            }
            Changed(w);
            break;
        default:
            break;
    }
}

static void EditChar(WinRecord* w, char16_t ch) {
    if (w->style & kEsReadOnly) return;
    // Backspace arrives as character 8, so it has to be handled before the control character
    // filter below drops it.
    if (ch == kVkBack) {
        if (!DeleteSelection(w)) {
            if (w->caret == 0) return;
            w->anchor = w->caret - 1;
            DeleteSelection(w);
        }
        Changed(w);
        return;
    }
    if (ch < 32 || ch == 127) return;
    // This filter covers typed characters only; kEmReplaceSel goes straight to ReplaceSelection
    // and may insert others.
    if ((w->style & kEsNumber) && (ch < '0' || ch > '9')) return;
    int fits = ReplaceSelection(w, &ch, 1);
    Changed(w);
    if (!fits) Notify(w, kEnMaxText);
}

// The character position under a click at client pixel x.
static uint32_t EditPositionAt(const WinRecord* w, int32_t x) {
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    int cells = PlatCellOf(w->width, cw);
    // With rounding to the nearest cell, taking off half a cell assigns a click to the cell it
    // falls in: for 9-pixel cells, x = 7 becomes 3, which is nearest to column 0, not 1.
    int column = PlatCellOf(x - cw / 2, cw);
    int len = w->textLength;
    int pos;
    // Right-aligned text that fits begins cells - len columns in: 4 characters in 10 cells put a
    // click on column 7 at position 1.
    if ((w->style & kEsRight) && len <= cells)
        pos = column - (cells - len);
    else
        pos = column + (int)w->firstVisible;
    if (pos < 0) pos = 0;
    if (pos > len) pos = len;
    return (uint32_t)pos;
}

PlatLResult WinEditProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    WinRecord* w = WinGet(window);
    if (!w) return 0;
    switch (message) {
        // Handles caret movement and Delete only; typed text comes separately as kWmChar, which
        // PlatTranslateMessage posts.
        case kWmKeyDown:
            EditKeyDown(w, (uint32_t)wParam);
            return 0;
        case kWmChar:
            EditChar(w, (char16_t)wParam);
            return 0;
        case kWmSetFocus:
            WinChanged();
            Notify(w, kEnSetFocus);
            return 0;
        case kWmKillFocus:
            WinChanged();
            Notify(w, kEnKillFocus);
            return 0;
        case kWmLButtonDown:
            PlatSetFocus(window);
            // The focus change runs window procedures that may destroy this control, so the record
            // is looked up again.
            if ((w = WinGet(window)) != nullptr) {
                // The cast through int16_t keeps the sign, so 0xFFFE is read as -2 rather than
                // 65534.
                w->caret = w->anchor = EditPositionAt(w, (int16_t)PlatLoWord((uintptr_t)lParam));
                WinChanged();
            }
            return 0;
        case kEmSetSel: {
            int32_t start = (int32_t)wParam, end = (int32_t)lParam;
            int32_t len = w->textLength;
            if (start < 0) {
                w->anchor = w->caret;  // no selection: the caret stays
            } else {
                // Start 0 with end -1 selects everything, leaving the caret at the end. A start
                // above the end is kept that way, since SelStart and SelEnd sort the two.
                if (end < 0 || end > len) end = len;
                if (start > len) start = len;
                w->anchor = (uint32_t)start;
                w->caret = (uint32_t)end;
            }
            WinChanged();
            return 0;
        }
        case kEmGetSel: {
            uint32_t a = SelStart(w), b = SelEnd(w);
            if (wParam) *(uint32_t*)wParam = a;
            if (lParam) *(uint32_t*)lParam = b;
            // Each end gets 16 bits: a selection from 2 to 5 returns 0x00050002.
            return (PlatLResult)((a & 0xFFFF) | ((b & 0xFFFF) << 16));
        }
        case kEmReplaceSel: {
            const char16_t* text = (const char16_t*)lParam;
            ReplaceSelection(w, text ? text : u"", WinLength(text));
            Changed(w);
            return 0;
        }
        case kEmLimitText:
            // Lowering the limit leaves existing text alone; it only stops later insertions.
            w->limit = wParam == 0 ? kEditMaxLimit : (uint32_t)wParam;
            return 0;
        case kEmSetReadOnly:
            if (wParam)
                w->style |= kEsReadOnly;
            else
                w->style &= ~kEsReadOnly;
            WinChanged();
            return 1;
        default:
            return PlatDefWindowProc(window, message, wParam, lParam);
    }
}

// ---- BUTTON ----------------------------------------------------------------------

static int IsCheckBox(const WinRecord* w) {
    // The type is a number in the low four bits, not a set of flags, so it is masked and compared
    // whole.
    uint32_t type = w->style & kBsTypeMask;
    return type == kBsCheckBox || type == kBsAutoCheckBox;
}

// A click: an automatic check box toggles, then the parent gets the command.
static void Click(WinRecord* w) {
    if (!WinEnabledChain(w)) return;
    // The toggle precedes the command, so the parent reads the new state with kBmGetCheck. A plain
    // check box keeps its state until it is sent kBmSetCheck.
    if ((w->style & kBsTypeMask) == kBsAutoCheckBox) {
        w->check = w->check == kBstChecked ? kBstUnchecked : kBstChecked;
        WinChanged();
    }
    Notify(w, kBnClicked);
}

PlatLResult WinButtonProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    WinRecord* w = WinGet(window);
    if (!w) return 0;
    switch (message) {
        case kWmKeyDown: {
            uint32_t vk = (uint32_t)wParam;
            // Push buttons answer Space and Enter; check boxes only Space.
            if ((vk == kVkSpace || (vk == kVkReturn && !IsCheckBox(w))) && !w->pressedBy)
                w->pressedBy = vk;
            return 0;
        }
        case kWmKeyUp:
            // Only the release of the key that began the press clicks; after Space down, an Enter
            // pressed and released meanwhile does nothing.
            if (w->pressedBy && w->pressedBy == (uint32_t)wParam) {
                w->pressedBy = 0;
                Click(w);
            }
            return 0;
        case kWmLButtonDown:
            PlatSetFocus(window);
            if ((w = WinGet(window)) != nullptr) w->pressedBy = kPressedByMouse;
            return 0;
        case kWmLButtonUp:
            if (w->pressedBy == kPressedByMouse) {
                w->pressedBy = 0;
                Click(w);
            }
            return 0;
        case kWmKillFocus:
            // Losing the focus cancels the press, so a later key or mouse release does not click.
            w->pressedBy = 0;
            WinChanged();
            return 0;
        case kWmSetFocus:
            WinChanged();
            return 0;
        case kBmClick:
            Click(w);
            return 0;
        case kBmGetCheck:
            return IsCheckBox(w) ? (PlatLResult)w->check : 0;
        case kBmSetCheck:
            if (IsCheckBox(w)) {
                // Any value but kBstChecked unchecks. The parent gets no command, so it can set
                // the state from its own click handler without being called again.
                w->check = wParam == kBstChecked ? kBstChecked : kBstUnchecked;
                WinChanged();
            }
            return 0;
        case kBmGetState:
            // The parts occupy separate bits: a checked, focused box gives 1 + 8 = 9, and 13 while
            // pressed.
            return (PlatLResult)(w->check | (w->pressedBy ? kBstPushed : 0) |
                                 (PlatGetFocus() == window ? kBstFocus : 0));
        default:
            return PlatDefWindowProc(window, message, wParam, lParam);
    }
}

// ---- STATIC ----------------------------------------------------------------------

PlatLResult WinStaticProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    return PlatDefWindowProc(window, message, wParam, lParam);
}
