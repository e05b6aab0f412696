// Keys, commands and actions: how the window layer turns what the platform
// delivers into the runtime's actions, and the table through which it
// reaches the screens, the accept windows and the maintenance windows that
// live above it.
//
// An action is 16 bits: the action number in the low byte, its argument in
// the high byte (25 with argument 100 is 25 + 256 x 100).
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

constexpr uint16_t ActionMake(uint16_t action, uint16_t argument) {
    return static_cast<uint16_t>((action & 0xFF) | ((argument & 0xFF) << 8));
}
constexpr uint16_t ActionNumber(uint16_t action) {
    return action & 0xFF;
}
constexpr uint16_t ActionArgument(uint16_t action) {
    return action >> 8;
}

// Actions the layer produces or acts on.
constexpr uint16_t kActNext = 1;
constexpr uint16_t kActPrevious = 2;
constexpr uint16_t kActMenuEntry = 16;  // argument: the entry's index
constexpr uint16_t kActMenuClose = 17;
constexpr uint16_t kActScanner = 18;  // the private scan message
constexpr uint16_t kActHelp = 19;
constexpr uint16_t kActCancel = 21;
constexpr uint16_t kActDevice = 23;   // the private action message
constexpr uint16_t kActScanned = 24;  // scanner input ended (text on list 30)
constexpr uint16_t kActButton = 25;   // argument: the button's code; 100 confirm
constexpr uint16_t kActCloseBox = 28;
constexpr uint16_t kActClose = 29;
constexpr uint16_t kActListCommand = 15;  // 1700 + k
constexpr uint16_t kActCommand43 = 43;    // 3600 + k
constexpr uint16_t kActCommand44 = 44;    // 3650 + k
constexpr uint16_t kActFocus = 91;
constexpr uint16_t kActBlur = 92;
constexpr uint16_t kActComboChosen = 94;
constexpr uint16_t kActFirstField = 95;
constexpr uint16_t kButtonConfirm = 100;
constexpr uint16_t kButtonSecond = 101;

// Result bits of an action below 122.
constexpr ErrorCode kActResultClose = 8;  // the layer closes the window
constexpr ErrorCode kActResultCloseMask = 4 | 8 | 16;

// ---- Key codes and key maps --------------------------------------------------

// Key codes of entry controls (stored in _LASTKEY).
constexpr uint16_t kKeyEnter = 0;
constexpr uint16_t kKeyEscape = 3;
constexpr uint16_t kKeyControl = 4;  // the control handles the key itself
constexpr uint16_t kKeyShiftTab = 8;
constexpr uint16_t kKeyTab = 9;
constexpr uint16_t kKeyCtrlEnd = 32;
constexpr uint16_t kKeyMapSize = 33;

// The key code of a virtual key with the layer's Shift and Ctrl flags.
uint16_t KeyCode(uint32_t virtualKey, bool shift, bool ctrl);
// The action a key code gives in the key map _KEYMAP selects (values above 1
// read as map 0); 0 for none.
uint16_t KeyAction(uint16_t code);
// Key classes (bit values) of a code: 2 forward, 4 backward, 8 line step,
// 16 page step, 32 escape, 64 end, 1 function key.
uint16_t KeyClass(uint16_t code);
// Codes that store the edited text into its field first.
bool KeyIsLeaving(uint16_t code);

// The action of a control command by identifier range, 0 for none.
uint16_t CommandAction(uint32_t id);

// ---- What the layer needs from the screens above it ---------------------------

// A field as the controls need it (the screen record of the field, reduced).
struct UiField {
    uint16_t row, column;
    uint16_t displayWidth;
    uint16_t width;
    uint16_t entryWidth;
    uint16_t editOrder;  // 0 shown only, 81 hidden
    uint16_t flags;
    char type;
};
constexpr uint16_t kEditOrderHidden = 81;

// The current screen, reduced.
struct UiScreen {
    uint16_t fieldCount;
    uint16_t boundsFirst, boundsLast;  // 0: no navigation range
    uint16_t startField;
    uint16_t attributeCount;
    uint16_t* attributes1;  // control identifiers (0 = a free pair)
    uint16_t* attributes2;  // values
};

// Filled by the screens and the accept windows; a null slot is a part not in
// the program yet, and the layer then does what it can without it (as told
// per slot).
struct UiScreenHooks {
    // The current screen; 0 when there is none (null: there never is).
    int (*screen)(UiScreen* out);
    // The screen of a window record; 0 when there is none.
    int (*screenOfRecord)(uint16_t record, UiScreen* out);
    // Field n of the current screen; 0, or the record's status.
    ErrorCode (*field)(uint16_t n, UiField* out);
    // Stores the flags of ScreenSetWin in the high byte of the screen status.
    void (*setScreenFlags)(uint8_t flags);
    // Creates the captions queued on list 38 in window.
    void (*queuedCaptions)(PlatHwnd window);
    // WindowSelect: makes the record current (0xffff only reports); the
    // current window number.
    uint16_t (*windowSelect)(uint16_t record);
    // The current window's current field (0 = none).
    uint16_t (*currentField)();
    // FieldGoto and FieldSetValue of the accept windows.
    ErrorCode (*fieldGoto)(uint16_t n);
    ErrorCode (*fieldSetValue)(uint16_t mode, uint16_t n, StrRef text);
    // The dispatch of an action for a control (identifier 0: the window
    // itself), as the accept windows run it: the focus and blur checks, the
    // store of a leaving key and ActionDispatch. Its result. Null: 0 (nothing takes the action).
    ErrorCode (*controlAction)(PlatHwnd window, uint16_t control, uint16_t action);
    // Whether the current screen's parameters name a parameter (FASTFIND$,
    // LOAD_IMPORT$, DOC$); null: none does.
    bool (*hasParam)(const char* name);
    // The current file's last status (2: no current record); null: 0.
    uint16_t (*currentFileStatus)();
};
extern UiScreenHooks gUiScreenHooks;

// Runs an action for a control of a window: the window's own handler when
// it has one, else controlAction. A result below 128 with bit value 8 sends
// the close message to the window and loses the bits 4, 8 and 16; an error
// left is shown once (ErrorShow), except a cancel (122), which ends
// quietly, and a failed check (126), which the check's own action reported.
// The result.
ErrorCode UiAction(PlatHwnd window, uint16_t control, uint16_t action);

// The layer's Shift and Ctrl flags, one pair for all controls.
bool UiShiftDown();
bool UiCtrlDown();
