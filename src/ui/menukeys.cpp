// The keys of a menu window's entry buttons.
#include "ui/menukeys.h"

#include "core/errors.h"
#include "ui/actions.h"
#include "ui/procs.h"
#include "ui/ui_internal.h"

namespace {

// Moves the focus to the next (or previous) entry of the menu, wrapping
// round.
void MenuKeysMove(PlatHwnd button, bool back) {
    PlatHwnd parent = PlatGetParent(button);
    PlatHwnd next = PlatGetNextDlgTabItem(parent, button, back ? 1 : 0);
    if (next != 0) PlatSetFocus(next);
}

PlatLResult MenuButtonProc(PlatHwnd button, uint32_t message, PlatWParam wParam,
                           PlatLParam lParam) {
    PlatHwnd parent = PlatGetParent(button);
    if (message == kWmSetFocus) {
        PlatSetWindowLong(parent, kGwlUserData, PlatGetDlgCtrlID(button));
    } else if (message == kWmKeyDown) {
        const uint32_t vk = static_cast<uint32_t>(wParam);
        const bool shift = (PlatGetKeyState(kVkShift) & 0x8000) != 0;
        switch (vk) {
            case kVkUp:
            case kVkDown:
                MenuKeysMove(button, vk == kVkUp);
                return 0;
            case kVkTab:
                MenuKeysMove(button, shift);
                return 0;
            case kVkEscape:
                PlatSendMessage(parent, kWmClose, 0, 0);
                return 0;
            case kVkF1:
                UiAction(parent, static_cast<uint16_t>(PlatGetDlgCtrlID(button)),
                         ActionMake(kActHelp, 0));
                return 0;
            default:
                break;
        }
    }
    // Each button keeps the procedure it had before in its user data.
    PlatWndProc previous = reinterpret_cast<PlatWndProc>(PlatGetWindowLong(button, kGwlUserData));
    if (previous == nullptr) return PlatDefWindowProc(button, message, wParam, lParam);
    return PlatCallWindowProc(previous, button, message, wParam, lParam);
}

}  // namespace

PlatLResult MenuKeysWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                               PlatLParam lParam) {
    // A window destroyed without its close message (with the window that
    // owns it) is being closed all the same: the menu hears it while the
    // window is still in the stack.
    if (message == kWmDestroy) UiActionRun(window, 0, kActMenuClose);
    PlatLResult r = MenuWindowProc(window, message, wParam, lParam);
    if (message == kWmSetFocus && PlatIsWindow(window)) {
        PlatHwnd entry =
            PlatGetDlgItem(window, static_cast<int>(PlatGetWindowLong(window, kGwlUserData)));
        if (entry == 0) entry = PlatGetNextDlgTabItem(window, 0, 0);
        if (entry != 0) PlatSetFocus(entry);
    }
    return r;
}

ErrorCode MenuKeysAttach(PlatHwnd window, uint16_t first, uint16_t count) {
    for (uint16_t k = 0; k < count; ++k) {
        PlatHwnd button = PlatGetDlgItem(window, first + k);
        if (button == 0) return kErrWindowsControl;
        intptr_t previous = PlatGetWindowLong(button, kGwlWndProc);
        if (previous == reinterpret_cast<intptr_t>(MenuButtonProc)) continue;  // attached already
        PlatSetWindowLong(button, kGwlUserData, previous);
        PlatSetWindowLong(button, kGwlWndProc, reinterpret_cast<intptr_t>(MenuButtonProc));
    }
    return 0;
}
