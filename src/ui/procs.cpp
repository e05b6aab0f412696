// The window procedures of the runtime's windows and the replacement
// procedures of its entry controls, check boxes and OK buttons.
#include "ui/procs.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

namespace {

constexpr int16_t kCompatNoSubclass = 512;
constexpr uint32_t kNotifyDoubleClick = 2;
constexpr uint32_t kNotifySelectionConfirmed = 9;
constexpr char16_t kScannerStart = 29;
constexpr uint16_t kScannerMax = 29;  // bytes kept of one scanner input

// One pair of modifier flags for the whole layer: kept per control they
// would stick after Shift+Tab moved the focus before Shift came up.
bool gShift;
bool gCtrl;

// Scanner input: active from the byte 29 to the next character below 32.
struct Scanner {
    bool active;
    uint16_t length;
    char text[kScannerMax];
};
Scanner gScanner;

PlatWndProc PreviousProc(PlatHwnd control) {
    return reinterpret_cast<PlatWndProc>(PlatGetWindowLong(control, kGwlUserData));
}

PlatLResult PassOn(PlatHwnd control, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    PlatWndProc previous = PreviousProc(control);
    if (previous == nullptr) return PlatDefWindowProc(control, message, wParam, lParam);
    return PlatCallWindowProc(previous, control, message, wParam, lParam);
}

void Subclass(PlatHwnd control, PlatWndProc proc) {
    if (VarSysTest(kSysCompat, kCompatNoSubclass)) return;
    intptr_t previous = PlatSetWindowLong(control, kGwlWndProc, reinterpret_cast<intptr_t>(proc));
    PlatSetWindowLong(control, kGwlUserData, previous);
}

uint16_t ControlId(PlatHwnd control) {
    return static_cast<uint16_t>(PlatGetDlgCtrlID(control));
}

// Sets or clears the modifier flags; true for a modifier key.
bool Modifier(uint32_t message, uint32_t vk) {
    if (vk != kVkShift && vk != kVkControl) return false;
    bool& flag = vk == kVkShift ? gShift : gCtrl;
    flag = message == kWmKeyDown;
    return true;
}

// A key down in an entry control (or a check box): the key code into
// _LASTKEY and its action dispatched. True when the key is swallowed.
bool KeyDown(PlatHwnd control, uint32_t vk) {
    uint16_t code = KeyCode(vk, gShift, gCtrl);
    VarSysSet(kSysLastKey, static_cast<int16_t>(code));
    if (code == kKeyControl) return false;
    uint16_t action = KeyAction(code);
    if (action != 0) {
        gCtrl = false;
        UiAction(PlatGetParent(control), ControlId(control), action);
    }
    return true;
}

// A character during or starting scanner input. The collected text goes
// onto list 30 when a character below 32 ends it.
void ScannerCharacter(PlatHwnd control, char16_t ch) {
    if (!gScanner.active) {
        if (ch == kScannerStart) gScanner = {true, 0, {}};
        return;
    }
    if (ch >= 32) {
        if (gScanner.length < kScannerMax) {
            gScanner.text[gScanner.length++] = static_cast<char>(ch & 0xFF);
        }
        return;
    }
    gScanner.active = false;
    uint16_t mark = AreaMark();
    ErrorCode st = DynPush(kListResults, StrMake(gScanner.text, gScanner.length));
    AreaRelease(mark);
    if (st == 0) UiAction(PlatGetParent(control), ControlId(control), kActScanned);
}

// The focus coming to a field control or leaving it: actions 91 and 92.
// True when a failed check refuses the focus (the message goes no further).
bool FocusChanged(PlatHwnd control, uint32_t message) {
    uint16_t action = message == kWmSetFocus ? kActFocus : kActBlur;
    ErrorCode r = UiAction(PlatGetParent(control), ControlId(control), action);
    return action == kActFocus && r == kErrBadUserData;
}

PlatLResult EntryProc(PlatHwnd control, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    switch (message) {
        case kWmSetFocus:
        case kWmKillFocus:
            if (FocusChanged(control, message)) return 0;
            break;
        case kWmKeyDown:
        case kWmKeyUp:
            if (Modifier(message, static_cast<uint32_t>(wParam))) break;
            if (message == kWmKeyDown && !gScanner.active &&
                KeyDown(control, static_cast<uint32_t>(wParam))) {
                return 0;
            }
            break;
        case kWmChar: {
            bool ending = gScanner.active && wParam < 32;
            if (!ending) {
                ScannerCharacter(control, static_cast<char16_t>(wParam));
                break;
            }
            PlatLResult r = PassOn(control, message, wParam, lParam);
            ScannerCharacter(control, static_cast<char16_t>(wParam));
            return r;
        }
        case kWmPrivateScan:
            UiAction(PlatGetParent(control), ControlId(control), kActScanner);
            return 0;
        default:
            break;
    }
    return PassOn(control, message, wParam, lParam);
}

// Ticks or clears a check box that may be edited; a ticked box shows the
// first letter of the word for yes.
void CheckBoxToggle(PlatHwnd control) {
    uint32_t style = static_cast<uint32_t>(PlatGetWindowLong(control, kGwlStyle));
    if (style & kEsReadOnly) return;
    bool ticked = PlatSendMessage(control, kBmGetCheck, 0, 0) == kBstChecked;
    uint16_t mark = AreaMark();
    StrRef text = ticked ? StrEmpty() : FieldDisplay('L', STR("1"), 1);
    char16_t wide[kUiTextMax];
    UiWiden(text, wide, kUiTextMax);
    AreaRelease(mark);
    PlatSendMessage(control, kBmSetCheck, ticked ? kBstUnchecked : kBstChecked, 0);
    PlatSetWindowText(control, wide);
}

PlatLResult CheckBoxProc(PlatHwnd control, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    switch (message) {
        case kWmSetFocus:
        case kWmKillFocus:
            if (FocusChanged(control, message)) return 0;
            break;
        case kWmKeyDown:
        case kWmKeyUp: {
            uint32_t vk = static_cast<uint32_t>(wParam);
            if (Modifier(message, vk) || message == kWmKeyUp) break;
            if (vk == kVkSpace) {
                CheckBoxToggle(control);
                break;
            }
            // Enter, Tab and Shift+Tab move on as in an entry control, and
            // Escape cancels; other keys go to the box.
            if (KeyCode(vk, gShift, gCtrl) != kKeyControl && KeyDown(control, vk)) return 0;
            break;
        }
        case kWmLButtonDown:
            CheckBoxToggle(control);
            break;
        default:
            break;
    }
    return PassOn(control, message, wParam, lParam);
}

PlatLResult OkButtonProc(PlatHwnd control, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    if (message == kWmKeyDown || message == kWmKeyUp) {
        uint32_t vk = static_cast<uint32_t>(wParam);
        if (Modifier(message, vk)) return PassOn(control, message, wParam, lParam);
        uint16_t code = KeyCode(vk, gShift, gCtrl);
        // Enter and Escape are swallowed after acting, key up included, so
        // that a failed confirmation does not confirm again on the key up.
        if (code == kKeyEnter || code == kKeyEscape) {
            if (message == kWmKeyUp) return 0;
            PlatHwnd parent = PlatGetParent(control);
            if (code == kKeyEnter) {
                PlatSendMessage(parent, kWmCommand, PlatMakeWParam(kIdOkButton, kBnClicked),
                                static_cast<PlatLParam>(control));
            } else {
                UiAction(parent, kIdOkButton, KeyAction(kKeyEscape));
            }
            return 0;
        }
    }
    return PassOn(control, message, wParam, lParam);
}

}  // namespace

void EntrySubclass(PlatHwnd control) {
    Subclass(control, EntryProc);
}

void CheckBoxSubclass(PlatHwnd control) {
    Subclass(control, CheckBoxProc);
}

void OkButtonSubclass(PlatHwnd control) {
    Subclass(control, OkButtonProc);
}

void UiResetInput() {
    gShift = gCtrl = false;
    gScanner = {};
}

bool UiShiftDown() {
    return gShift;
}

bool UiCtrlDown() {
    return gCtrl;
}

// ---- Window procedures -------------------------------------------------------------

PlatLResult BaseWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                           PlatLParam lParam) {
    switch (message) {
        case kWmDestroy:
            if (WindowForget(window)) PlatPostQuitMessage(0);
            break;
        case kWmSetFocus: {
            // A window registered without a record takes the current one on
            // its first focus, and its first field gets the focus.
            WindowStackEntry* e = WindowEntry(window);
            bool known = e != nullptr && e->record != kWindowUnsetRecord;
            if (known) {
                if (e->record != kWindowNoRecord && gUiScreenHooks.windowSelect != nullptr) {
                    gUiScreenHooks.windowSelect(e->record);
                }
                WindowRegister(window, e->record);
                UiAction(window, 0, kActFocus);
            } else {
                uint16_t record = gUiScreenHooks.windowSelect != nullptr
                                      ? gUiScreenHooks.windowSelect(0xffff)
                                      : kWindowNoRecord;
                WindowRegister(window, record);
                UiAction(window, 0, kActFirstField);
            }
            break;
        }
        case kWmKeyDown:
            if (wParam == kVkEscape) {
                PlatSendMessage(window, kWmClose, 0, 0);
                return 0;
            }
            break;
        case kWmPrivateAction:
            UiAction(window, 0, ActionMake(kActDevice, static_cast<uint16_t>(wParam & 0xFF)));
            return 0;
        default:
            break;
    }
    return PlatDefWindowProc(window, message, wParam, lParam);
}

namespace {

// A control's command becomes its action (for the menu window only the
// commands of its entries); true when one was dispatched.
bool CommandDispatched(PlatHwnd window, PlatWParam wParam, bool entriesOnly) {
    if (PlatHiWord(wParam) != kBnClicked) return false;
    uint16_t id = static_cast<uint16_t>(PlatLoWord(wParam));
    if (entriesOnly && (id < kIdListFirst || id >= kIdListCommandFirst)) return false;
    uint16_t action = CommandAction(id);
    if (action == 0) return false;
    VarSysSet(kSysLastKey, kKeyControl);
    UiAction(window, id, action);
    return true;
}

// The close message itself becomes the close action; a result of 0 keeps
// the window open.
bool CloseRefused(PlatHwnd window, uint16_t action) {
    return UiActionRun(window, 0, action) == 0;
}

}  // namespace

PlatLResult ScreenWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                             PlatLParam lParam) {
    switch (message) {
        case kWmClose:
            if (CloseRefused(window, kActCloseBox)) return 0;
            break;
        case kWmCommand:
            if (CommandDispatched(window, wParam, false)) return 0;
            break;
        case kWmHScroll:
        case kWmVScroll:
            ScrollHandle(window, message, PlatLoWord(wParam));
            return 0;
        default:
            break;
    }
    return BaseWindowProc(window, message, wParam, lParam);
}

PlatLResult DialogWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                             PlatLParam lParam) {
    if (message == kWmCommand) {
        uint32_t notification = PlatHiWord(wParam);
        if (notification == kNotifyDoubleClick) {
            PlatSendMessage(window, kWmCommand, PlatMakeWParam(kIdOkButton, kBnClicked), 0);
            return 0;
        }
        if (notification == kNotifySelectionConfirmed) {
            VarSysSet(kSysLastKey, kKeyControl);
            UiAction(window, static_cast<uint16_t>(PlatLoWord(wParam)), kActComboChosen);
            return 0;
        }
    }
    return ScreenWindowProc(window, message, wParam, lParam);
}

PlatLResult MenuWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                           PlatLParam lParam) {
    if (message == kWmClose && CloseRefused(window, kActMenuClose)) return 0;
    if (message == kWmCommand && CommandDispatched(window, wParam, true)) return 0;
    return BaseWindowProc(window, message, wParam, lParam);
}
