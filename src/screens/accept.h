// Accept windows: a screen run as a form. The window shows the captions and
// one entry control per field, fills the fields with their defaults, moves
// from field to field, checks each field with its ALARM$ item, recomputes
// the fields that depend on a changed one and ends confirmed or cancelled.
// A confirmed window hands its values back as a comma list of quoted values,
// as a condition built from the fields that carry a comparison, into the
// variables the fields name and, for the process forms, to a numbered hook.
//
// The key codes, key maps and key classes live in the window layer
// (ui/actions.h); this file holds what runs the actions: ActionDispatch, the
// default action handler and the field operations, which the maintenance
// windows share.
//
// Every operation takes a StringArea mark on entry and releases it on exit,
// keeping only its result. Functions returning StrRef give a new entry.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "screens/screens.h"

// ---- Field modes -------------------------------------------------------------
// A mode is matched against the field flags (screens.h): an operation acts
// on an aspect of a field when the mode and the field's flags share the bit.
constexpr uint16_t kModeClear = 1;        // the value becomes empty
constexpr uint16_t kModeFromFile = 2;     // the value from the field's data file
constexpr uint16_t kModeFromAssign = 4;   // the value from its ASSIGN$ expression
constexpr uint16_t kModeMainRecord = 16;  // also stored into the main file's record
constexpr uint16_t kModePerform = 32;     // its perform expression runs after a change
constexpr uint16_t kModeDependents = 64;  // its dependents are recomputed after a change
constexpr uint16_t kModeAlways = 128;     // stored even when unchanged; all file fields
constexpr uint16_t kModeSaved = 0x200;    // FieldValue: from the saved values image
constexpr uint16_t kModeTyped = 118;      // a value typed or set from outside
constexpr uint16_t kModeRecompute = 116;  // recomputations started by keys and links
constexpr uint16_t kModeOpen = 6;         // filling a screen form when it opens
constexpr uint16_t kModeCurrent = 0;      // FieldValue: the current values image

// ---- Accept options and kinds ----------------------------------------------------
constexpr uint16_t kAcceptSized = 64;  // sized to its fields, geometry override put back
// kAcceptHorizontal (128) is in screens.h.
constexpr uint16_t kAcceptRunOptions = 82;    // AcceptRun from the dispatcher
constexpr uint16_t kAcceptLinkOptions = 106;  // Accept and AcceptRun links
constexpr uint16_t kAcceptKindFromParams = 255;

// ---- Action numbers and results ---------------------------------------------------
// (The window layer's actions are in ui/actions.h.)
constexpr uint16_t kActRestoreField = 20;  // F2
constexpr uint16_t kActEndOfEntry = 22;    // Ctrl+End
constexpr uint16_t kActBadData = 30;       // report the failed check
constexpr uint16_t kActDown = 31;
constexpr uint16_t kActUp = 32;
constexpr uint16_t kActSelected = 38;
constexpr uint16_t kActCloseWindow = 24;      // a result: close the window
constexpr ErrorCode kActResultConfirm = 64;   // navigation past the last field
constexpr ErrorCode kActNotHandled = 163;     // not handled here
constexpr uint16_t kActionChainEnd = 0xffff;  // a second handler's "no further action"

// ---- Results ------------------------------------------------------------------------
struct AcceptResult {
    uint16_t key;      // the key code that ended the window (_LASTKEY)
    StrRef values;     // comma list of the values, each quoted with the apostrophe
    StrRef condition;  // the conditions of the comparison fields, joined by "&&"
    ErrorCode status;  // 0 confirmed, 122 cancelled, else an error
};

// Called by AcceptCallback with the key code that ended the window.
using AcceptCallbackFn = ErrorCode (*)(uint16_t key);
// The hook a parameter-file accept hands its result to (RuntimeHooks slot
// ACCEPT_PRC%): ending key, values, condition, status.
using AcceptResultHook = ErrorCode (*)(uint16_t key, StrRef values, StrRef condition,
                                       ErrorCode status);
// The hook of the screen form gets the action number (ScreenActionFn).
// The help hook (RuntimeHooks slot 22): the current window record and a
// function that gives the screen rectangle of the current field's control
// (0 when it has none).
using FieldPositionFn = int (*)(PlatRect* rect);
using AcceptHelpHook = ErrorCode (*)(ScreenWindow* window, FieldPositionFn position);
// The help request of a window's field (the text after "Help "): help (the
// screen's HELP$), a comma and the field number; or, when help holds a base
// number after its comma, that base followed by the field number in two
// digits (⟨MOV.HLP,1⟩ and field 3 ask for ⟨MOV.HLP,103⟩). A new entry.
StrRef HelpRequestFor(StrRef help, uint16_t field);

// Opens the maintenance window of a screen-form request with its window
// flags (the maintenance layer fills the slot; null: the screen form is not
// in the program). 0 or the error.
using AcceptScreenFormFn = ErrorCode (*)(StrRef args, uint16_t flags);
extern AcceptScreenFormFn gAcceptScreenForm;
// Opens a maintenance window (a MantMain link) with its arguments and window
// flags, filled by the same layer; null: the link answers 163 "MantMain".
extern AcceptScreenFormFn gAcceptMaintenance;
constexpr uint16_t kAcceptLinkMantOptions = 102;  // the window flags of a MantMain link

// ---- Starting accepts ----------------------------------------------------------------
// The Accept / AcceptRun process: the parameter-file form (at most three
// comma items, or item 7 the number 8) or the screen form run inside the
// maintenance window. 0 or an ErrorCode.
ErrorCode AcceptProcess(StrRef args, uint16_t options, uint16_t kind);
// The parameter-file form: item 1 (up to ";") names the "PPN" file, item 2
// the key; ACBOUND$ the field list, WINNAME$ the title; the result goes to
// the hook of the kind.
ErrorCode AcceptRunFile(StrRef args, uint16_t kind);
// Builds an inline accept from a title and a field list (with optional
// " /" parameters), runs it to its end and collects it. The values and the
// condition are new entries when the status is 0 (empty texts otherwise).
AcceptResult AcceptCollect(StrRef title, StrRef fields);
// Runs the window like AcceptCollect but collects nothing when it ends with
// Enter; with status 0 or 122 and a callback, the field list is pushed onto
// list 32 while the callback runs with the ending key; its result.
ErrorCode AcceptCallback(StrRef title, StrRef fields, AcceptCallbackFn callback);
// Collects the window record after the current one (the accept that an
// AcceptCallback left open), closing it.
AcceptResult AcceptNextValues(StrRef fields);
// A yes/no field per caption of the comma list, pre-set from the bits of
// integer variable number variable; on confirmation the bits are written.
// 0, or 122 when cancelled or the list is empty.
ErrorCode AcceptFlags(StrRef title, StrRef captions, uint16_t variable);
// Runs a request that a window's field or button carries: ExpEval,
// MantMain, Accept, AcceptRun; 147 for other types.
ErrorCode AcceptLink(StrRef request);

// ---- Actions -------------------------------------------------------------------------
// Runs an action through the current window's handler and second-handler
// chain (without a handler, or with a locked window, the navigation runs
// directly). Its result.
ErrorCode ActionDispatch(uint16_t action);
// The default action handler: the handler of accept windows and the
// fallback of other windows.
ErrorCode AcceptAction(uint16_t action);
// The maintenance windows' second handler: turns an action into the next
// one by the window's mode byte; kActionChainEnd for none.
uint16_t MantSecondAction(uint8_t modeBefore, uint8_t modeNow, uint16_t action);
// The dispatch of an action for a control of the current window (0: the
// window itself): the focus and blur checks, the store of a leaving key,
// ActionDispatch. What the window layer calls.
ErrorCode AcceptControlAction(PlatHwnd window, uint16_t control, uint16_t action);

// ---- Fields ----------------------------------------------------------------------------
// The next editable field from c in the direction of step (+1, -1), inside
// the navigation range when c lies in it; 0xffff when there is none. c = 0
// gives the first field in edit order.
uint16_t FieldNext(uint16_t c, int step);
// Makes field n current (the field being left must pass its check first)
// and stores n in _CUREDFLD. 0 or the error.
ErrorCode FieldGoto(uint16_t n);
// FieldGoto, then the window drawn again so that field n's control has the
// focus; nothing for 0 or kNotFound.
void FieldFocusOn(uint16_t n);
// The text being typed in the current field's control stored into the
// field (as the window does before its own actions); 0 with no current
// field, else the store's result.
ErrorCode FieldStoreTyped();
// Formats, shows and stores a value; runs the perform expression and the
// dependents as the mode asks. 0 or the error.
ErrorCode FieldSetValue(uint16_t mode, uint16_t n, StrRef text);
// The field's value from the source the mode selects; message 0017 shown
// and an error text when it cannot be produced.
StrRef FieldValue(uint16_t mode, uint16_t n);
// FieldValue then FieldSetValue with the mode for every field from first to
// last (0xffff: to the end), or of a list; stops at the first error.
ErrorCode FieldsRefresh(uint16_t mode, uint16_t first, uint16_t last);
ErrorCode FieldsRefreshList(uint16_t mode, const uint16_t* fields, uint16_t count);
// The field's perform expression, then its dependents and their closure.
ErrorCode FieldChanged(uint16_t mode, uint16_t n);
// The field's ALARM$ check: 0 passed, 126 failed (detail: the check's
// message), another code for an evaluation error.
ErrorCode FieldCheck(uint16_t n);
// The message of a check, as a failed one shows it: the quoted literal in
// front of its condition (⟨'Quantity must be positive';_QTY#>0⟩),
// expanded; the check itself when it has none. A new entry.
StrRef CheckMessage(StrRef check);
// The "SCRBACK" transfer of the values image: direction 1 stores the
// current image into the named text variable, 0 reads it into the saved one.
ErrorCode ScreenSave(StrRef text, int direction);

// ---- What the maintenance windows use ------------------------------------------------
// FieldCheck over the editable fields in edit order; the first failure is
// focused, reported and returned.
ErrorCode ScreenValidate();
// Assigns each field's current value to the variable its field entry or
// FD$ names when that is not a field of the window ("_" names are fields).
ErrorCode ScreenTransfer();
// Prepares the screen for a new entry: cleared fields emptied, assigned
// fields recomputed, the first editable field current.
ErrorCode ScreenPrepareNew();
// The IK$(1) restriction of browsing: the prefix text that key 1 must begin
// with (new; empty for none), and whether a key value lies inside it.
StrRef ScreenKeyPrefix();
bool ScreenKeyInPrefix(StrRef keyValue);

// ---- Start-up ---------------------------------------------------------------------------
// Fills the window layer's hooks for the accept windows.
void AcceptInstall();
// The dispatcher's AcceptRun process: AcceptProcess with the options 82
// and the kind from the parameters.
ErrorCode AcceptRunProcess(uint32_t code, StrRef args);
