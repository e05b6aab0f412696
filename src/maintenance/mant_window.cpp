// The maintenance window: a window of kind "Mant" over a screen bound to its
// main file, with the bar of action buttons, the key caption on the second
// button, the status line, the window's action handler (MantAction) and its
// nested message loop; and the screen form that an accept window opens in
// such a window.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/records.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "maintenance/mant.h"
#include "screens/accept.h"
#include "screens/params.h"
#include "screens/screens.h"
#include "services/paths.h"
#include "ui/actions.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/procs.h"
#include "ui/windows.h"

namespace {

constexpr uint16_t kMantWindowsMax = 8;  // maintenance windows open at once, nested
constexpr char kMsgModes[] = "0027";     // the status line's text of each mode
constexpr uint16_t kModeSavedText = 7;   // its item "Data saved"
constexpr char kMsgSearchTitle[] = "0096";
constexpr uint16_t kModeTextLast = 8;  // modes above show the text of mode 8
constexpr uint16_t kKeptTextMax = 512;  // room for SAVED$ and the key 1 restriction

// The actions the second handler adds (MantSecondAction): back to the key
// entry from browsing, and the start of editing after browsing.
constexpr uint16_t kActMantBack = 27;
constexpr uint16_t kActMantEdit = 41;
// Results of the close box: let the window close, or keep it.
constexpr ErrorCode kCloseLetGo = 4;
constexpr ErrorCode kCloseKeep = 0;
constexpr uint16_t kKeep = 0xffff;  // WindowPlace: the position kept

struct MantWindow {
    bool used;
    PlatHwnd handle;  // 0 once the window is gone
    uint16_t record;  // its screen window record
    MantState state;
    uint16_t barFlags;
    const MantEvents* events;
    bool sharedFiles;
    bool filesOpen;
    bool ownLoop;        // MantWindowRun waits for it (else an accept's screen form)
    bool leaving;        // the close was decided: the close box lets it go
    uint16_t exitCode;   // how it was left
    uint16_t inAction;   // depth of MantAction calls running for it
    int16_t maxRow;      // _WMAXROW before the window
    uint16_t params;     // depth of list 31 before the screen's parameters
    GeometryState geometry;
    char saved[kKeptTextMax];        // SAVED$, which state.saved views
    char restriction[kKeptTextMax];  // the key 1 restriction, which state.restriction views
};

MantWindow gWindows[kMantWindowsMax];

MantWindow* ByHandle(PlatHwnd h) {
    for (MantWindow& m : gWindows)
        if (m.used && h != 0 && m.handle == h) return &m;
    return nullptr;
}

// The window of the current screen window record (the one taking actions).
MantWindow* Current() {
    ScreenWindow* w = WindowCurrentRecord();
    return ByHandle(w != nullptr && w->handle != 0 ? w->handle : WindowTop());
}

MantWindow* ByState(const MantState* s) {
    for (MantWindow& m : gWindows)
        if (m.used && &m.state == s) return &m;
    return nullptr;
}

// The screen field showing the first field of the current key of the main
// file: the key entry of browsing. 0 when the screen shows none.
uint16_t KeyField(const MantWindow& m) {
    uint16_t file = m.state.file;
    const KeyDef* key = DictKey(file, FileKeyCurrent(file));
    if (key == nullptr || key->segmentCount == 0) return 0;
    ScreenDef def = ScreenCurrent();
    for (uint16_t n = 1; n <= def.fieldCount; ++n) {
        const ScreenField& f = def.fields[n - 1];
        if (f.file != file || f.editOrder == 0 || f.editOrder == kEditHidden) continue;
        const FieldDef* d = DictField(file, f.fileField);
        if (d != nullptr && d->offset == key->segments[0].start) return n;
    }
    return 0;
}

uint16_t CurrentField() {
    ScreenWindow* w = WindowCurrentRecord();
    return w == nullptr ? 0 : w->currentField;
}

// The first editable field that is not the key entry, in edit order.
uint16_t FirstEditField(const MantWindow& m) {
    uint16_t key = KeyField(m);
    uint16_t seq[kScreenMaxFields];
    uint16_t count = FieldEditSequence(seq, kScreenMaxFields);
    for (uint16_t i = 0; i < count; ++i)
        if (seq[i] != key) return seq[i];
    return count != 0 ? seq[0] : 0;
}

// The bottom line: the mode's text of message 0027 and STATMSG$, the key
// caption on the second button; the bar's buttons for the mode.
void ShowMode(MantWindow& m) {
    ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr) w->mode = static_cast<uint8_t>(m.state.mode);
    uint16_t mark = AreaMark();
    uint16_t mode = m.state.mode > kModeTextLast ? kModeTextLast : m.state.mode;
    StrRef text = StrCopy(ListItem(MessageText(STR(kMsgModes)), ',', mode + 1));
    StrRef extra = TextExpand(ParamOf(kParamStatMsg, 0), 0);
    bool both = (m.barFlags & kBarStatusShort) != 0;
    if (both) {
        StatusTextSet(m.handle, kIdStatusShort, text);
        StatusTextSet(m.handle, kIdStatusLong, extra);
    } else if (m.barFlags & kBarStatusLong) {
        if (StrStatus(extra) == 0 && extra.len != 0) text = StrJoin(text, STR(" "), extra);
        StatusTextSet(m.handle, kIdStatusLong, text);
    }
    if (m.barFlags & kBarSecondButton) {
        ControlTextSet(m.handle, kIdBarSecond, MantKeyCaption(FileKeyCurrent(m.state.file)));
    }
    AreaRelease(mark);
    if (m.handle == WindowTop()) ButtonBarModes(m.state.mode, m.barFlags & 15);
}

// After a save the mode's line says "Data saved" (the item of message 0027
// of mode 6) until the next key, so that a save, also one a move made,
// shows on the screen.
void ShowSaved(MantWindow& m) {
    uint16_t mark = AreaMark();
    StrRef text = StrCopy(ListItem(MessageText(STR(kMsgModes)), ',', kModeSavedText));
    uint16_t line = (m.barFlags & kBarStatusShort) != 0 ? kIdStatusShort : kIdStatusLong;
    if (m.barFlags & (kBarStatusShort | kBarStatusLong)) StatusTextHold(m.handle, line, text);
    AreaRelease(mark);
}

// Whether the bar lets the action run in the current mode (its button's
// mode mask); an action whose button is not in the bar's set is let run.
bool Enabled(const MantWindow& m, uint16_t action) {
    uint16_t position = ButtonPosition(m.barFlags, action);
    if (position == 0) return true;
    uint32_t bit = m.state.mode < 16 ? uint32_t{1} << m.state.mode : 0;
    return (ButtonMask(m.barFlags, position) & bit) == 0;
}

// ---- The window's steps ------------------------------------------------------------------

// The fields shown again from the record (the file's fields and the
// assigned ones), the main file being the current one.
void Redraw() {
    MantWindow* m = Current();
    if (m == nullptr) return;
    VarSysSet(kSysCurFil, static_cast<int16_t>(m->state.file));
    FieldsRefresh(kModeOpen, 1, kNotFound);
    // What was read is what F2 restores a field to.
    ScreenWindow* w = WindowCurrentRecord();
    ScreenDef def = ScreenCurrent();
    if (w != nullptr && w->current != nullptr && w->saved != nullptr)
        std::memcpy(w->saved, w->current, def.imageSize);
}

// Before an action that writes: the text being typed is stored into its
// field, and a changed record must pass the screen's checks.
bool FieldAction(uint16_t action) {
    MantWindow* m = Current();
    if (FieldStoreTyped() != 0) return false;
    if (m == nullptr) return true;
    uint16_t word = MantActionReduce(MantActionWord(action), m->state.voidMode);
    bool writes = word != kMantNoAction && (word & kMantWriteBits) != 0 && action != kMantDel;
    if (!writes || !RecordChanged(m->state.file)) return true;
    return ScreenValidate() == 0;
}

void Transfer() {
    ScreenTransfer();
}

void PrepareNew() {
    ScreenPrepareNew();
    WindowRedraw();
}

// FND: the search form over the file's fields, titled 0096; its condition
// drives the search from the record shown.
uint16_t Search() {
    MantWindow* m = Current();
    if (m == nullptr) return 0;
    uint16_t mark = AreaMark();
    VarSysSet(kSysCurFil, static_cast<int16_t>(m->state.file));
    StrRef form = MantSearchForm(m->state.file);
    uint16_t st = StrStatus(form);
    if (st == 0) {
        AcceptResult r = AcceptCollect(StrCopy(MessageText(STR(kMsgSearchTitle))), form);
        // Back to the maintenance window's record after the form's.
        WindowSelect(m->record);
        VarSysSet(kSysCurFil, static_cast<int16_t>(m->state.file));
        if (r.status == 0) st = MantSearch(&m->state, MantSearchCondition(m->state.file, r.values));
        else if (r.status != kErrUserCanceled) st = r.status;
    }
    AreaRelease(mark);
    return st;
}

const MantWindowSteps kSteps = {FieldAction, Transfer, Redraw, PrepareNew, Redraw, Search};

// ---- Actions ------------------------------------------------------------------------------

// Runs the events' hook of an action; true when it did all there is to do.
bool EventTaken(MantWindow& m, uint16_t action, ErrorCode* result) {
    *result = 0;
    if (m.events == nullptr || m.events->action == nullptr) return false;
    bool handled = false;
    *result = m.events->action(&m.state, action, &handled);
    return handled || ErrorIsFailure(*result);
}

// After an action: the new mode shown, and the focus where the mode wants
// it: the key entry when browsing, out of it when editing starts.
void Settle(MantWindow& m, uint16_t before) {
    if (!m.used || m.handle == 0) return;
    ShowMode(m);
    if (m.state.mode == kMantModeBrowse) {
        FieldFocusOn(KeyField(m));
    } else if (before == kMantModeBrowse && m.state.mode == kMantModeEdit &&
               CurrentField() == KeyField(m)) {
        FieldFocusOn(FirstEditField(m));
    }
    // A pressed button took the focus: the keys go to the field again.
    WindowRedraw();
}

ErrorCode Master(MantWindow& m, uint16_t action) {
    if (!Enabled(m, action)) return 0;
    ErrorCode r = 0;
    if (EventTaken(m, action, &r)) return r;
    uint16_t before = m.state.mode;
    uint16_t result = MantActionRun(&m.state, action);
    Settle(m, before);
    if (m.used && m.handle != 0 && m.state.justSaved) ShowSaved(m);
    // A save that failed keeps the record being edited, as typed, in the
    // window (its failure was shown), so that it can be saved again; other
    // failures end the window.
    if (ErrorIsFailure(result) && m.state.mode >= kMantModeEdit) return kErrBadUserData;
    return ErrorIsFailure(result) ? kErrUserCanceled : 0;
}

ErrorCode NextKey(MantWindow& m) {
    MantNextKey(&m.state);
    Redraw();
    ShowMode(m);
    FieldFocusOn(KeyField(m));
    return 0;
}

// Enter on the key entry while browsing: the quick find; a record found
// starts its editing.
ErrorCode QuickFind(MantWindow& m) {
    uint16_t mark = AreaMark();
    StrRef text = StrTrimBlank(FieldValue(kModeCurrent, KeyField(m)), kTrimBoth);
    uint16_t st = StrStatus(text);
    if (st == 0) st = MantQuickFind(&m.state, text);
    AreaRelease(mark);
    Redraw();
    if (st == kReadFound && text.len != 0) m.state.mode = kMantModeEdit;
    Settle(m, kMantModeClosed);
    return 0;
}

// Whether the current field's control holds text typed but not stored yet
// (Escape does not store it).
bool TypedPending(const MantWindow& m) {
    uint16_t c = CurrentField();
    if (c == 0) return false;
    uint16_t mark = AreaMark();
    StrRef typed = FieldControlRead(m.handle, static_cast<uint16_t>(kIdFieldBase + c));
    StrRef held = FieldValue(kModeCurrent, c);
    bool pending = typed.ptr != nullptr && held.ptr != nullptr &&
                   StrCompare(StrTrimBlank(typed, kTrimBoth), StrTrimBlank(held, kTrimBoth)) != 0;
    AreaRelease(mark);
    return pending;
}

// Whether the events let the window close (their question asked while it
// is still in front).
bool LetGo(MantWindow& m) {
    return m.events == nullptr || m.events->leaving == nullptr || m.events->leaving(&m.state);
}

// Escape steps back a mode; leaving browsing closes the window.
ErrorCode Escape(MantWindow& m) {
    MantEscapeResult e = MantEscape(&m.state, TypedPending(m) ? kMantEscapeAsk : 0);
    if (e == kMantEscapeStay) return 0;
    if (e == kMantEscapeClose || m.state.mode < kMantModeBrowse) {
        if (!LetGo(m)) return 0;
        m.leaving = true;
        m.exitCode = kMantLeftEscape;
        return kActCloseWindow;
    }
    Redraw();
    Settle(m, kMantModeClosed);
    return 0;
}

// The close box: the edits of a changed record, or the text being typed
// into a field, are given up only when the user confirms it.
ErrorCode CloseBox(MantWindow& m) {
    if (m.leaving) return kCloseLetGo;
    if (m.state.mode >= kMantModeEdit && (RecordChanged(m.state.file) || TypedPending(m))) {
        uint16_t mark = AreaMark();
        int yes = MessageConfirm(MessageText(STR(kMsgDataLoss)));
        AreaRelease(mark);
        if (!yes) return kCloseKeep;
    }
    if (!LetGo(m)) return kCloseKeep;
    m.leaving = true;
    m.exitCode = kMantLeftClosed;
    return kCloseLetGo;
}

ErrorCode Confirmed(MantWindow& m) {
    if (m.events != nullptr && m.events->confirm != nullptr) return m.events->confirm(&m.state);
    // Plain file maintenance has nothing to confirm: the entry goes on at
    // the first field.
    FieldFocusOn(FirstEditField(m));
    return 0;
}

// The screen's confirmation (past the last field, Ctrl+End) after its
// ON_CONFIRM$ ran.
ErrorCode ConfirmData(uint16_t) {
    MantWindow* m = Current();
    return m == nullptr ? 0 : Confirmed(*m);
}

ErrorCode Dispatch(MantWindow& m, uint16_t action) {
    uint16_t number = ActionNumber(action);
    uint16_t argument = ActionArgument(action);
    switch (number) {
        case kActButton:
            if (argument >= 1 && argument <= kMantActionCount) return Master(m, argument);
            if (argument == kButtonSecond) return NextKey(m);
            return AcceptAction(action);
        case kActHelp: {
            ErrorCode r = 0;
            if (EventTaken(m, kActHelp, &r)) return r;
            return AcceptAction(action);
        }
        case kActCancel:
            return Escape(m);
        case kActCloseBox:
            return CloseBox(m);
        case kActMantBack:
            FieldFocusOn(KeyField(m));
            return 0;
        case kActMantEdit:
            if (CurrentField() == KeyField(m)) FieldFocusOn(FirstEditField(m));
            return 0;
        case kActFirstField: {
            ErrorCode r = AcceptAction(action);
            if (m.state.mode == kMantModeBrowse) FieldFocusOn(KeyField(m));
            return r;
        }
        case kActSelected: {
            ErrorCode r = AcceptAction(action);
            // Going into a field other than the key entry starts editing.
            if (m.state.mode == kMantModeBrowse && CurrentField() != KeyField(m)) {
                m.state.mode = kMantModeEdit;
                ShowMode(m);
            }
            return r;
        }
        case kActNext:
            if (m.state.mode == kMantModeBrowse && CurrentField() == KeyField(m) &&
                KeyField(m) != 0) {
                return QuickFind(m);
            }
            return AcceptAction(action);
        default:
            return AcceptAction(action);
    }
}

// The window's action handler.
ErrorCode MantAction(uint16_t action) {
    MantWindow* m = Current();
    if (m == nullptr) return AcceptAction(action);
    m->inAction++;
    ErrorCode r = Dispatch(*m, action);
    m->inAction--;
    // A new record that has been typed into is being edited: it can be saved.
    if (m->used && m->handle != 0 && m->state.mode == kMantModeNew &&
        RecordChanged(m->state.file) == 1) {
        m->state.mode = kMantModeEdit;
        ShowMode(*m);
    }
    // A hook that ended the window (MantLeave) closes it now.
    if (m->leaving && ActionNumber(action) != kActCloseBox && r == 0) r = kActCloseWindow;
    return r;
}

// ---- Opening and closing ------------------------------------------------------------------

// Whether the screen named is a generated file: one given with a folder
// that is not the application's. Plain names are the application's own.
bool GeneratedScreen(StrRef name) {
    if (StrFindChar(name, 0, '\\', 1) == kNotFound && StrFindChar(name, 0, '/', 1) == kNotFound)
        return false;
    uint16_t mark = AreaMark();
    StrRef path = PathExpand(DefinitionFileName(name, kDefFilePan));
    StrRef folder = PathExpand(StrCopy(DynGet(kListGlobals, kGlobAppFolder)));
    bool inside = path.ptr != nullptr && folder.ptr != nullptr && folder.len != 0 &&
                  path.len > folder.len &&
                  StrCompare(StrCase(StrMake(path.ptr, folder.len), kCaseUpper),
                             StrCase(folder, kCaseUpper)) == 0;
    AreaRelease(mark);
    return !inside;
}

// Undoes what the window set up: its screen window record, its files and
// relational updates, the screen's parameters, _WMAXROW and the geometry.
void Release(MantWindow& m) {
    if (m.record != kNotFound) {
        if (ScreenCounters(2) != m.record) WindowSelect(m.record);
        ScreenWindow* w = WindowCurrentRecord();
        if (w != nullptr && (w->handle == m.handle || w->handle == 0)) WindowClose(m.record);
        m.record = kNotFound;
    }
    if (m.filesOpen) {
        ErrorCode e = MantFilesClose(&m.state);
        if (e != 0) ErrorShow(e);
        m.filesOpen = false;
    }
    if (DynCount(kListProcessParams) > m.params) DynTruncate(kListProcessParams, m.params);
    VarSysSet(kSysWMaxRow, m.maxRow);
    GeometryPutBack(m.geometry);
    m.handle = 0;
}

// The window's procedure: the dialog's, with the window's state released
// when it is destroyed however it closes.
PlatLResult MantWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                           PlatLParam lParam) {
    if (message == kWmDestroy) {
        MantWindow* m = ByHandle(window);
        if (m != nullptr) {
            Release(*m);
            // A window that no loop of its own waits for frees its entry.
            if (!m->ownLoop) m->used = false;
        }
    }
    return DialogWindowProc(window, message, wParam, lParam);
}

// Copies a text into the window's own room; *view shows the copy.
ErrorCode Keep(StrRef text, char* room, StrRef* view) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return st;
    if (text.len > kKeptTextMax) return ErrorSetText(kErrStringTooLong, text, 0);
    std::memcpy(room, text.ptr, text.len);
    *view = StrMake(room, text.len);
    return 0;
}

MantWindow* Allocate() {
    for (MantWindow& m : gWindows) {
        if (!m.used) {
            m = MantWindow{};
            m.used = true;
            m.record = kNotFound;
            return &m;
        }
    }
    return nullptr;
}

// Builds the window: created with its title and placement, the screen
// loaded and bound to its main file, the screen's parameters on list 31,
// the files and updates, the bar, the handlers and the first record shown.
// The window is shown. 0 or the error (the window is gone again then).
ErrorCode Open(MantWindow& m, const MantWindowSetup& setup) {
    const MantArgs& a = setup.args;
    uint16_t mark = AreaMark();
    m.barFlags = setup.barFlags;
    m.events = setup.events;
    m.sharedFiles = setup.sharedFiles;
    m.maxRow = VarSys(kSysWMaxRow);
    m.params = DynCount(kListProcessParams);
    m.geometry = GeometryKeep();
    if (a.hasMaxRow) VarSysSet(kSysWMaxRow, a.maxRow);
    // A row above the fields for the bar, one below them for the bottom line.
    if (setup.barFlags != 0) GeometryAdjust(kCellAll, 1, 1, -1);
    StrRef title = StrCopy(ListItem(MessageText(STR(kMsgMantTitles)), ',',
                                    (a.flags & kMantFlagTitle) ? 1 : 2));
    m.handle = WindowCreate(kKindMant, 0, title, 0, kCellAll, kCellAll, MantWindowProc);
    if (m.handle == 0) {
        GeometryPutBack(m.geometry);
        VarSysSet(kSysWMaxRow, m.maxRow);
        AreaRelease(mark);
        return kErrWindowsControl;
    }
    ErrorCode e = ScreenLoad(a.screen, a.screen, a.screenNumber, 0, StrEmpty());
    if (e == 0) m.record = ScreenCounters(2);
    ScreenDef def = ScreenCurrent();
    if (e == 0 && def.mainFile == 0) e = ErrorSetText(kErrBadInputData, a.screen, 0);
    if (e == 0) e = DynPush(kListProcessParams, def.params);
    if (e == 0) e = ScreenSetWin(0);
    if (e == 0) {
        MantState& s = m.state;
        s = MantState{};
        s.file = def.mainFile;
        s.steps = &kSteps;
        s.voidMode = static_cast<uint16_t>(ParamNumber(kParamVoidMode, 0));
        s.selection = ScreenItem(def, def.relOptions);
        e = Keep(ParamOf(kParamSaved, 0), m.saved, &s.saved);
        if (e == 0) e = Keep(ScreenKeyPrefix(), m.restriction, &s.restriction);
        int32_t index = ParamNumber(kParamIndex, 0);
        if (index > 0) FileKeySet(s.file, static_cast<uint16_t>(index));
        if (setup.sharedFiles) {
            s.depth = OpenSetDepth();
            s.updatesSize = RelUpdateTableSize();
            s.mode = MantStartMode(s.file, a.flags);
        } else {
            e = MantFilesOpen(&s, StrEmpty(), a.flags);
            m.filesOpen = e == 0;
        }
    }
    if (e == 0 && setup.barFlags != 0) e = ButtonBarCreate(m.handle, setup.barFlags, setup.barFilter);
    if (e == 0) {
        ScreenActionSet(MantAction, MantSecondAction, ConfirmData);
        // Sized to the geometry in force, which the screen's SCREENSIZE$ may
        // have changed since the window was created.
        uint16_t cw = 0, ch = 0, width = 0, height = 0;
        CellSize(&cw, &ch);
        CellWindowSize(kCellAll, kCellAll, &width, &height);
        WindowPlace(a.x >= 0 ? static_cast<uint16_t>(a.x) : kKeep,
                    a.y >= 0 ? static_cast<uint16_t>(a.y) : kKeep,
                    static_cast<uint16_t>(width + cw), static_cast<uint16_t>(height + ch));
        GeometryPutBack(m.geometry);
        Redraw();
        ScreenDef shown = ScreenCurrent();
        StrRef set = ListItem(ScreenItem(shown, shown.set), ',', 1);
        if (set.len != 0) ScreenSave(set, 0);
        if (m.state.mode == kMantModeNew) ScreenPrepareNew();
        WindowShow(0xffff);
        ShowMode(m);
        FieldFocusOn(m.state.mode == kMantModeBrowse ? KeyField(m) : FirstEditField(m));
    }
    AreaRelease(mark);
    if ((a.flags & kMantFlagGenerated) && GeneratedScreen(a.screen)) {
        uint16_t m2 = AreaMark();
        FileDelete(DefinitionFileName(a.screen, kDefFilePan));
        AreaRelease(m2);
    }
    if (e != 0) WindowDestroy(m.handle);
    return e;
}

// The screen form of an accept window: the maintenance window without its
// bar, which the accept window then runs as its form in the loop already
// running.
ErrorCode ScreenForm(StrRef args, uint16_t flags) {
    MantArgs a;
    ErrorCode e = MantArgsParse(args, flags, &a);
    if (e != 0) return e;
    MantWindow* m = Allocate();
    if (m == nullptr) return kErrWindowsControl;
    MantWindowSetup setup{a, 0, StrEmpty(), false, nullptr};
    e = Open(*m, setup);
    if (e != 0) m->used = false;
    return e;
}

}  // namespace

ErrorCode MantWindowRun(const MantWindowSetup* setup, uint16_t* exitCode) {
    *exitCode = kMantLeftClosed;
    MantWindow* m = Allocate();
    if (m == nullptr) return kErrWindowsControl;
    m->ownLoop = true;
    uint16_t mark = AreaMark();
    PlatHwnd before = WindowTop();
    ErrorCode e = Open(*m, *setup);
    if (e == 0 && m->events != nullptr && m->events->entered != nullptr) {
        m->inAction++;
        e = m->events->entered(&m->state);
        m->inAction--;
        if (m->leaving || ErrorIsFailure(e)) {
            if (m->handle != 0) WindowDestroy(m->handle);
        }
    }
    PlatHwnd h = m->handle;
    if (h != 0) WindowRunUntilGone(h);
    if (WindowExists(before)) WindowEnable(before, 1);
    *exitCode = m->exitCode;
    m->used = false;
    AreaRelease(mark);
    return e;
}

void MantLeave(MantState* s, uint16_t exitCode) {
    MantWindow* m = ByState(s);
    if (m == nullptr || m->handle == 0) return;
    m->leaving = true;
    m->exitCode = exitCode;
    // Inside the window's own action the handler closes it on return;
    // otherwise it is closed here.
    if (m->inAction == 0) WindowSendClose(m->handle);
}

void MantInstall() {
    gAcceptScreenForm = ScreenForm;
    gAcceptMaintenance = MantMain;
}

void MantWindowsReset() {
    for (MantWindow& m : gWindows) m = MantWindow{};
}
