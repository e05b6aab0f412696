// Key codes, the two key maps, commands turned into actions, and the
// layer's dispatch of an action for a window.
#include "ui/actions.h"

#include "core/area.h"
#include "core/errors.h"
#include "expr/variables.h"
#include "ui/controls.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

UiScreenHooks gUiScreenHooks = {};

namespace {

constexpr uint16_t Button(uint16_t n) {
    return ActionMake(kActButton, n);
}

// Key code -> action, for map 0 and map 1.
constexpr uint16_t kKeyMaps[2][kKeyMapSize] = {
    {1,          0,          0,         21,         0,          0,         0,
     0,          2,          1,         0,          19,         20,        Button(13),
     Button(12), Button(17), Button(7), Button(14), Button(10), Button(9), Button(16),
     Button(16), 32,         Button(3), 0,          0,          0,         0,
     31,         Button(5),  0,         0,          22},
    {1,          0,          0,         21,         0,          0,         0,
     0,          2,          1,         0,          19,         20,        Button(15),
     0,          Button(17), Button(7), Button(14), Button(10), Button(9), Button(16),
     Button(15), 32,         Button(3), 0,          0,          0,         0,
     31,         Button(5),  0,         0,          22},
};

constexpr uint32_t kVkScannerKey = 239;
constexpr ErrorCode kFirstReported = 122;

}  // namespace

uint16_t KeyCode(uint32_t vk, bool shift, bool ctrl) {
    if (vk >= kVkF1 && vk < kVkF11) return static_cast<uint16_t>(11 + (vk - kVkF1));
    switch (vk) {
        case kVkReturn:
            return kKeyEnter;
        case kVkEscape:
            return kKeyEscape;
        case kVkTab:
            return shift && !ctrl ? kKeyShiftTab : kKeyTab;
        case kVkF11:
            return 21;
        case kVkUp:
            return 22;
        case kVkPrior:
            return 23;
        case kVkDown:
            return 28;
        case kVkNext:
            return 29;
        case kVkEnd:
            return ctrl && !shift ? kKeyCtrlEnd : kKeyControl;
        case kVkScannerKey:
            return 6;
        default:
            return kKeyControl;
    }
}

uint16_t KeyAction(uint16_t code) {
    if (code >= kKeyMapSize) return 0;
    int map = VarSys(kSysKeyMap) == 1 ? 1 : 0;
    return kKeyMaps[map][code];
}

uint16_t KeyClass(uint16_t code) {
    switch (code) {
        case 0:
        case 9:
            return 2;
        case 28:
            return 2 | 8;
        case 29:
            return 2 | 16;
        case 8:
            return 4;
        case 22:
            return 4 | 8;
        case 23:
            return 4 | 16;
        case 3:
            return 32;
        case 32:
            return 64;
        default:
            return code >= 11 && code <= 21 ? 1 : 0;
    }
}

bool KeyIsLeaving(uint16_t code) {
    switch (code) {
        case 0:
        case 8:
        case 9:
        case 19:
        case 22:
        case 23:
        case 28:
        case 29:
        case 32:
            return true;
        default:
            return false;
    }
}

uint16_t CommandAction(uint32_t id) {
    if (id >= kIdListFirst && id < kIdListCommandFirst) {
        return ActionMake(kActMenuEntry, static_cast<uint16_t>(id - kIdListFirst));
    }
    if (id >= kIdListCommandFirst && id < 1950) {
        return ActionMake(kActListCommand, static_cast<uint16_t>(id - kIdListCommandFirst));
    }
    if (id >= kIdBarFirst && id <= kIdBarFirst + 20) {
        return ActionMake(kActButton, static_cast<uint16_t>(id - kIdBarFirst));
    }
    if (id == kIdOkButton) return ActionMake(kActButton, kButtonConfirm);
    if (id == kIdBarSecond) return ActionMake(kActButton, kButtonSecond);
    if (id >= kIdCommand43First && id < kIdCommand44First) {
        return ActionMake(kActCommand43, static_cast<uint16_t>(id - kIdCommand43First));
    }
    // The argument must fit the action's high byte.
    if (id >= kIdCommand44First && id < kIdCommand44First + 256u) {
        return ActionMake(kActCommand44, static_cast<uint16_t>(id - kIdCommand44First));
    }
    return 0;
}

ErrorCode UiActionRun(PlatHwnd window, uint16_t control, uint16_t action) {
    WindowStackEntry* e = WindowEntry(window);
    if (e != nullptr && e->handler != nullptr) return e->handler(window, action);
    if (gUiScreenHooks.controlAction != nullptr) {
        return gUiScreenHooks.controlAction(window, control, action);
    }
    return 0;  // nothing above the layer takes actions yet
}

// A cancel (122) ends quietly, and a failed check (126) was reported by
// the action that found it; other errors are shown once here. Results below
// 122 are bit sets, whose close bit closes the window; a cancel closes it
// too. The errors 123 to 127 are not bit sets: "Out of Data" (127) has the
// close bit's value among its bits, and must be shown with the window kept.
ErrorCode UiAction(PlatHwnd window, uint16_t control, uint16_t action) {
    ErrorCode r = UiActionRun(window, control, action);
    if (r <= kErrUserCanceled && (r & kActResultClose)) {
        r = static_cast<ErrorCode>(r & ~kActResultCloseMask);
        PlatSendMessage(window, kWmClose, 0, 0);
    }
    if (r > kFirstReported && r != kErrBadUserData) ErrorShow(r);
    return r;
}
