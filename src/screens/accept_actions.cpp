// From key to action: the dispatch of an action for a field control, the
// handler chain of ActionDispatch, the default action handler of accept
// windows and the maintenance windows' second handler.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "process/process.h"
#include "screens/accept.h"
#include "screens/accept_internal.h"
#include "screens/params.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/windows.h"

namespace {

constexpr uint8_t kModeBeyondRange = 4;  // end of entry moves past the range
constexpr int16_t kScrStatPaging = 64;   // dependents recomputed by a page key
constexpr uint16_t kPageUp = 23;
constexpr uint16_t kPageDown = 29;
constexpr ErrorCode kResultCancelBox = 4;
constexpr ErrorCode kResultKeepBit = 2;  // lost by every handler result
constexpr ErrorCode kResultRedrawBit = 16;
constexpr uint16_t kActMantBack = 27;
constexpr uint16_t kActMantEdit = 41;
constexpr uint16_t kActMantLines = 42;
constexpr uint16_t kHelpRoom = 512;

// Set while a refused focus is given back, so that the focus messages this
// causes do not run the checks again.
bool gRefocusing;

// Set while the action of a leaving key runs after its store changed the
// form through a field that adds up: an amount was added, so moving on
// past the last field stays in the field for the next amount instead of
// confirming. With nothing new typed the same key confirms.
bool gAmountAdded;

// Gives the focus back to the current field's control with its text
// selected, so that the value a check refused can be typed again.
void RefocusCurrent() {
    ScreenWindow* w = WindowCurrentRecord();
    // Without a current field there is nothing to focus, and a call that arrives while the focus
    // is already being given back ends here.
    if (w == nullptr || w->currentField == 0 || gRefocusing) return;
    uint16_t id = static_cast<uint16_t>(kIdFieldBase + w->currentField);
    gRefocusing = true;
    FieldFocus(id);
    FieldSelect(id);
    gRefocusing = false;
}

bool IsFieldControl(uint16_t id) {
    return id >= kIdFieldFirst && id < kIdFieldEnd;
}

bool IsConfirmingKey(uint16_t key) {
    return (KeyClass(key) & (2 | 64)) != 0;
}

uint16_t CurrentField() {
    ScreenWindow* w = WindowCurrentRecord();
    return w == nullptr ? 0 : w->currentField;
}

PlatHwnd CurrentHandle() {
    ScreenWindow* w = WindowCurrentRecord();
    return w != nullptr && w->handle != 0 ? w->handle : WindowTop();
}

StrRef ScreenParam(uint16_t number) {
    ScreenDef def = ScreenCurrent();
    return ParamOf(number, 0, def.params);
}

int CurrentFieldRect(PlatRect* rect) {
    uint16_t c = CurrentField();
    return c == 0 ? 0 : ControlRect(CurrentHandle(), static_cast<uint16_t>(kIdFieldBase + c), rect);
}

// Help (F1): the help hook when installed, else the screen's help text.
ErrorCode Help() {
    auto hook = HookAs<AcceptHelpHook>(kHookHelp);
    if (hook != nullptr) return hook(WindowCurrentRecord(), CurrentFieldRect);
    uint16_t mark = AreaMark();
    StrRef request =
        StrConcat(STR("Help "), HelpRequestFor(ScreenParam(kParamHelp), CurrentField()));
    ErrorCode e =
        request.ptr == nullptr ? StrStatus(request) : ProcessRun(request, ProcessDispatch);
    AreaRelease(mark);
    return e;
}

// Confirming: the current field is checked (a refused value is reported
// and the window stays), ON_CONFIRM$ is evaluated once and its SCRBACK
// transfer made, then the action data or 24 (close).
ErrorCode Confirm() {
    VarSysSet(kSysLastKey, kKeyEnter);
    uint16_t c = CurrentField();
    if (c != 0) {
        // The control's text is stored before the check, because the check works on stored values
        // and would otherwise judge the value from before the last typing.
        ErrorCode e = FieldControlStore(static_cast<uint16_t>(kIdFieldBase + c));
        if (e == 0) e = FieldCheck(c);
        if (e == kErrBadUserData) {
            ActionDispatch(kActBadData);
            return 0;
        }
        if (e != 0) return e;
    }
    uint16_t mark = AreaMark();
    StrRef v = ExprText(ScreenParam(kParamOnConfirm));
    // Direction 1 copies the current values image into the variable named by ⟨SCRBACK=name⟩; a
    // result in another form is passed over with 0.
    ErrorCode e = v.ptr == nullptr ? StrStatus(v) : ScreenSaveValue(v, 1);
    AreaRelease(mark);
    if (e != 0) return e;
    ScreenWindow* w = WindowCurrentRecord();
    return w != nullptr && w->data != nullptr ? w->data(kActButton) : kActCloseWindow;
}

ErrorCode Cancel(uint16_t action) {
    // With the close box, _LASTKEY may still hold an earlier key, so it becomes Escape unless that
    // key is a confirming one.
    if (action == kActCloseBox && !IsConfirmingKey(static_cast<uint16_t>(VarSys(kSysLastKey)))) {
        VarSysSet(kSysLastKey, kKeyEscape);
    }
    uint16_t mark = AreaMark();
    ErrorCode e = ExprCheck(ScreenParam(kParamOnCancel));
    AreaRelease(mark);
    if (e != 0) return e;
    ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr && w->data != nullptr) return w->data(action);
    return action == kActCloseBox ? kResultCancelBox : kActCloseWindow;
}

// The top follow-up text of list 34: ⟨value expression:field;field⟩.
ErrorCode FollowUp() {
    if (DynCount(kListFollowUps) == 0) return 0;
    uint16_t mark = AreaMark();
    // Works on a copy, because the expressions evaluated below may change the list while the text
    // is still being read.
    StrRef text = StrCopy(DynTop(kListFollowUps));
    ErrorCode e = StrStatus(text);
    if (e == 0) {
        StrRef value = ExprText(ListItem(text, ':', 1));
        uint16_t c = CurrentField();
        e = value.ptr == nullptr ? StrStatus(value)
                                 : (c != 0 ? FieldSetValue(kModeTyped, c, value) : 0);
        uint16_t at = StrFindChar(text, 0, ':', 1);
        if (e == 0 && at != kNotFound) {
            StrRef names = StrMake(text.ptr + at + 1, static_cast<uint16_t>(text.len - at - 1));
            uint16_t fields[kScreenMaxFields];
            uint16_t k = 0;
            uint16_t count = ListCount(names, ';');
            for (uint16_t i = 1; i <= count && k < kScreenMaxFields; ++i) {
                uint16_t n = FieldByName(StrTrimBlank(ListItem(names, ';', i), kTrimBoth));
                if (n != 0) fields[k++] = n;
            }
            e = FieldsRefreshList(kModeRecompute, fields, k);
        }
    }
    AreaRelease(mark);
    // Popped after an error too, so a failing follow-up is not run again at the next focus action.
    DynPop(kListFollowUps);
    return e;
}

// The first editable field after the navigation range (0xffff: none).
uint16_t FieldAfterRange() {
    ScreenDef def = ScreenCurrent();
    uint16_t seq[kScreenMaxFields];
    uint16_t count = FieldEditSequence(seq, kScreenMaxFields);
    // Compares field numbers while walking in edit order: with a range ending at 5 and the
    // sequence 1, 3, 7, 6 the answer is 7. A boundsLast of 0 means no range, and then nothing is
    // found.
    for (uint16_t i = 0; i < count; ++i)
        if (def.boundsLast != 0 && seq[i] > def.boundsLast) return seq[i];
    return kNotFound;
}

// The navigation actions with the current field c.
ErrorCode Navigate(uint16_t action) {
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) return kActNotHandled;
    uint16_t c = w->currentField;
    ErrorCode r;
    switch (ActionNumber(action)) {
        case kActNext:
        case kActDown: {
            w->entryFlag = 0;
            uint16_t next = FieldNext(c, 1);
            if (next != kNotFound) {
                r = FieldGoto(next);
            } else if (gAmountAdded && c != 0) {
                r = 0;
            } else {
                r = c == 0 ? 0 : FieldCheck(c);
                if (r == 0) r = kActResultConfirm;
            }
            break;
        }
        case kActPrevious:
        case kActUp: {
            uint16_t previous = FieldNext(c, -1);
            r = previous != kNotFound ? FieldGoto(previous) : 0;
            break;
        }
        case kActRestoreField: {
            if (c == 0) return 0;
            uint16_t mark = AreaMark();
            StrRef saved = FieldValue(kModeSaved, c);
            r = saved.ptr == nullptr ? StrStatus(saved) : FieldSetValue(kModeTyped, c, saved);
            AreaRelease(mark);
            break;
        }
        case kActEndOfEntry:
            if (w->mode == kModeBeyondRange) {
                uint16_t after = FieldAfterRange();
                r = after != kNotFound ? FieldGoto(after) : 0;
            } else {
                r = kActResultConfirm;
            }
            break;
        default:
            return kActNotHandled;
    }
    if (r == kErrBadUserData) ActionDispatch(kActBadData);
    // A field staying after an amount was added is selected, so that the
    // next amount replaces the cleared one.
    w = WindowCurrentRecord();
    if (r == 0 && gAmountAdded && c != 0 && w != nullptr && w->currentField == c)
        FieldSelect(static_cast<uint16_t>(kIdFieldBase + c));
    return r;
}

// Stores the text of a control that a key leaves; *added tells whether
// that changed the form through a field that adds up.
ErrorCode StoreLeaving(uint16_t control, bool* added) {
    uint16_t n = static_cast<uint16_t>(control - kIdFieldBase);
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr || !FieldAddsUp(n)) return FieldControlStore(control);
    uint16_t mark = AreaMark();
    uint16_t size = ScreenCurrent().imageSize;
    StrRef before = StrCopy(StrMake(w->current, size));
    ErrorCode e = StrStatus(before);
    if (e == 0) e = FieldControlStore(control);
    *added = e == 0 && WindowCurrentRecord() == w && std::memcmp(before.ptr, w->current, size) != 0;
    AreaRelease(mark);
    return e;
}

}  // namespace

StrRef HelpRequestFor(StrRef help, uint16_t field) {
    ErrorCode st = StrStatus(help);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef h = StrTrimBlank(help, 3);
    StrRef file = StrTrimBlank(ListItem(h, ',', 1), 3);
    StrRef base = StrTrimBlank(ListItem(h, ',', 2), 3);
    StrRef r = base.len != 0 ? StrFormat(kHelpRoom, STR("%s,%s%02u"), file, base, field)
                             : StrFormat(kHelpRoom, STR("%s,%u"), file, field);
    return AreaKeep(mark, r);
}

ErrorCode ActionDispatch(uint16_t action) {
    ScreenWindow* w = WindowCurrentRecord();
    // On this path the result 64 of Navigate reaches the caller as it is; turning it into Confirm
    // is the work of AcceptAction.
    if (w == nullptr || w->handler == nullptr || (w->flags & kWindowLocked))
        return Navigate(action);
    for (;;) {
        // The mode is taken before the handler runs, since the second handler also decides by its
        // change, such as 2 before and 3 after.
        uint8_t before = w->mode;
        ErrorCode r = w->handler(action);
        // Results below 122 are treated as bits, while codes from there up must stay whole. A 2
        // becomes 0 and lets the chain go on; 64 stays 64 and ends it.
        if (r < kErrUserCanceled) r = static_cast<ErrorCode>(r & ~kResultKeepBit);
        w = WindowCurrentRecord();
        if (r != 0 || w == nullptr || w->second == nullptr) return r;
        uint16_t next = w->second(before, w->mode, action);
        if (next == kActionChainEnd) return r;
        action = next;
    }
}

ErrorCode AcceptAction(uint16_t action) {
    uint16_t number = ActionNumber(action);
    ErrorCode r;
    switch (number) {
        case kActClose:
            WindowSendClose(CurrentHandle());
            return 0;
        case kActFirstField: {
            uint16_t first = FieldNext(0, 1);
            ScreenWindow* w = WindowCurrentRecord();
            // With no editable field the current field stays as it is.
            if (first != kNotFound && w != nullptr) {
                // Set directly and not through FieldGoto, so the field left behind is not checked.
                w->currentField = first;
                VarSysSet(kSysCurEdFld, static_cast<int16_t>(first));
            }
            WindowRedraw();
            return 0;
        }
        case kActHelp:
            r = Help();
            break;
        case kActButton:
            if (ActionArgument(action) == kButtonConfirm) {
                r = Confirm();
                break;
            }
            r = 0;
            {
                uint16_t key = static_cast<uint16_t>(VarSys(kSysLastKey));
                uint16_t c = CurrentField();
                ScreenField f = FieldRecord(c);
                if ((key == kPageUp || key == kPageDown) && c != 0 && f.status == 0 &&
                    (f.flags & kFieldDependents)) {
                    // The paging bit is set just around the recomputation, so expressions
                    // evaluated there can recognise a page key. It is cleared before the result is
                    // examined, so an error does not leave it set.
                    VarSysSetBits(kSysScrStat, kScrStatPaging);
                    r = FieldChanged(kModeRecompute, c);
                    VarSysClearBits(kSysScrStat, kScrStatPaging);
                    if (r == kErrUndefWarning) r = 0;
                }
            }
            break;
        case kActCancel:
        case kActCloseBox:
            r = Cancel(number);
            break;
        case kActBadData:
            ErrorShow(kErrBadUserData);
            RefocusCurrent();
            r = 0;
            break;
        case kActFocus:
            r = FollowUp();
            break;
        default:
            r = Navigate(action);
            if (r == kActResultConfirm) r = Confirm();
            break;
    }
    if (r == kErrBadUserData || r == kActNotHandled) r = 0;
    // A 16 becomes 0 and gets the redraw of the next line, while the closing result 24 becomes 8
    // and goes back without one.
    if (r < kErrUserCanceled) r = static_cast<ErrorCode>(r & ~kResultRedrawBit);
    if (r == 0) WindowRedraw();
    return r;
}

// The rules for 41 and 42 exclude their own result: once that action has run and the mode is
// unchanged, the same rule does not return it again, and ActionDispatch can stop.
uint16_t MantSecondAction(uint8_t modeBefore, uint8_t modeNow, uint16_t action) {
    if (modeNow == 2 && action == kActPrevious) return kActMantBack;
    if (modeNow == 3 && modeBefore == 2 && action < 256 && action != kActMantEdit)
        return kActMantEdit;
    if ((modeNow == 6 || modeNow == 14) && action != kActMantLines) return kActMantLines;
    return kActionChainEnd;
}

ErrorCode AcceptControlAction(PlatHwnd window, uint16_t control, uint16_t action) {
    uint16_t number = ActionNumber(action);
    uint16_t key = static_cast<uint16_t>(VarSys(kSysLastKey));
    if (number == kActFocus) {
        if (control == 0) return ActionDispatch(action);
        if (!IsFieldControl(control) || gRefocusing) return 0;
        uint16_t n = static_cast<uint16_t>(control - kIdFieldBase);
        uint16_t c = CurrentField();
        if (c != 0 && c != n) {
            ErrorCode e = FieldCheck(c);
            if (e != 0) {
                if (e == kErrBadUserData) ActionDispatch(kActBadData);
                // The focus goes back to the field that failed.
                RefocusCurrent();
                return e == kErrBadUserData ? e : 0;
            }
        }
        ScreenField f = FieldRecord(n);
        if (f.status == 0 && f.editOrder != 0 && f.editOrder != kEditHidden) {
            FieldSelect(control);
            return ActionDispatch(kActSelected);
        }
        return 0;
    }
    if (number == kActBlur) {
        // A window opened on top of this one (a form run from a field's
        // action) takes the focus: the field is not being left, and its
        // control is not in the new top window.
        if (KeyIsLeaving(key) || gRefocusing || window != WindowTop()) return 0;
        ErrorCode e = FieldControlStore(control);
        if (e == kErrBadUserData) {
            ActionDispatch(kActBadData);
            return 0;
        }
        return e;
    }
    bool added = false;
    if (KeyIsLeaving(key) && IsFieldControl(control)) {
        ErrorCode e = StoreLeaving(control, &added);
        if (e == kErrBadUserData) {
            ActionDispatch(kActBadData);
            return 0;
        }
        if (e != 0) return e;
    }
    bool outer = gAmountAdded;
    gAmountAdded = added;
    ErrorCode r = ActionDispatch(action);
    gAmountAdded = outer;
    if (number == kActScanned && (r == 0 || r == kActNotHandled)) DynPop(kListResults);
    return r;
}
