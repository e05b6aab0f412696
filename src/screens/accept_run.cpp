// Starting and ending accept windows: the inline accept's window build, its
// run in a message loop of its own, collecting its values and condition,
// the callback and flag forms, the process forms and the links.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "process/process.h"
#include "screens/accept.h"
#include "screens/params.h"
#include "screens/screens_internal.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/procs.h"
#include "ui/windows.h"

AcceptScreenFormFn gAcceptScreenForm = nullptr;
AcceptScreenFormFn gAcceptMaintenance = nullptr;

namespace {

constexpr uint16_t kAddedColumns = 2;
constexpr uint16_t kRowsAbove = 1;
constexpr uint16_t kRowsBelow = 2;
constexpr uint16_t kMinColumns = 25;
constexpr int16_t kAuxStatDefaults = 64;  // set while the defaults are filled
constexpr uint16_t kFileFormItems = 3;
constexpr int32_t kFileFormMarker = 8;  // item 7 of a screen-form request
constexpr uint16_t kAcceptKindSteps = 7, kAcceptKindPrcName = 6, kAcceptKindDocName = 5,
                   kAcceptKindParmFile = 4;
constexpr char kFlagField[] = "%s:'L1'::%s";  // the caption quoted with its ":"

// The window record an AcceptCallback left open for AcceptNextValues.
uint16_t gPendingRecord = kNotFound;


StrRef EntryTextOf(StrRef list, uint16_t i) {
    return InlineEntryText(ListItem(list, ',', i), nullptr, nullptr);
}

// Columns and rows of a window sized to its fields: the widest field or
// caption row and the lowest field, then SCREENSIZE$ over both.
void FieldsSize(StrRef list, uint16_t* columns, uint16_t* rows) {
    ScreenDef def = ScreenCurrent();
    ScreenGeometry g = GeometryInForce();
    uint32_t widest = kMinColumns, lowest = 1;
    for (uint16_t i = 1; i <= def.fieldCount; ++i) {
        const ScreenField& f = def.fields[i - 1];
        uint32_t right = uint32_t{f.column} + f.displayWidth;
        uint16_t mark = AreaMark();
        uint16_t row = 0, column = 0;
        StrRef caption = InlineCaptionAt(list, i, f, &row, &column);
        if (caption.ptr != nullptr && uint32_t{column} + caption.len > right)
            right = column + caption.len;
        AreaRelease(mark);
        if (right > widest) widest = right;
        if (f.row > lowest) lowest = f.row;
    }
    uint32_t most = g.columns > kAddedColumns ? g.columns - kAddedColumns : g.columns;
    if (widest > most) widest = most;
    *columns = static_cast<uint16_t>(widest);
    *rows = static_cast<uint16_t>(lowest);
    uint16_t mark = AreaMark();
    StrRef size = ParamOf(kParamScreenSize, 0, def.params);
    int32_t c = StrToLong(ListItem(size, ',', 1)), r = StrToLong(ListItem(size, ',', 2));
    AreaRelease(mark);
    if (c > 0) *columns = static_cast<uint16_t>(c);
    if (r > 0) *rows = static_cast<uint16_t>(r);
}

// Remembers the screen name in list 9; another name forgets the last values.
ErrorCode RememberName(StrRef name) {
    uint16_t mark = AreaMark();
    StrRef last = StrCopy(DynGet(kListSettings, kSetAcceptScreen));
    ErrorCode e = 0;
    if (last.ptr == nullptr || last.len != name.len ||
        (name.len != 0 && std::memcmp(last.ptr, name.ptr, name.len) != 0)) {
        e = DynSet(kListSettings, kSetAcceptValues, StrEmpty());
        if (e == 0) e = DynSet(kListSettings, kSetAcceptScreen, name);
    }
    AreaRelease(mark);
    return e;
}

// Fills the defaults: item 4 of each field entry evaluated, else the
// remembered value. The first evaluation error is the result.
ErrorCode FillDefaults(StrRef list) {
    ScreenDef def = ScreenCurrent();
    int16_t aux = VarSys(kSysAuxStat);
    VarSysSetBits(kSysAuxStat, kAuxStatDefaults);
    ErrorCode e = 0;
    for (uint16_t i = 1; i <= def.fieldCount && e == 0; ++i) {
        uint16_t mark = AreaMark();
        StrRef item = ListItem(EntryTextOf(list, i), ':', 4);
        StrRef value;
        if (item.len != 0) {
            value = ExprText(item);
            if (value.ptr == nullptr) e = StrStatus(value);
        } else {
            StrRef remembered = StrCopy(DynGet(kListSettings, kSetAcceptValues));
            value = StrToken(ListItem(remembered.ptr == nullptr ? StrEmpty() : remembered, ',', i));
        }
        if (e == 0 && value.ptr != nullptr) FieldSetValue(kModeTyped, i, value);
        AreaRelease(mark);
    }
    VarSysSet(kSysAuxStat, aux);
    return e;
}

// Builds the inline accept window of title and text; *window gets its
// handle. 0 or the error (the window is gone again after an error).
ErrorCode AcceptBuild(StrRef title, StrRef text, ScreenActionFn handler, PlatHwnd* window) {
    uint16_t mark = AreaMark();
    GeometryState geometry = GeometryKeep();
    GeometryAdjust(kAddedColumns, kRowsAbove, kRowsBelow, -1);
    PlatHwnd h = WindowCreate(kKindDialogx, 0, title, 0, kCellAll, kCellAll, DialogWindowProc);
    *window = h;
    if (h == 0) {
        GeometryPutBack(geometry);
        AreaRelease(mark);
        return kErrWindowsControl;
    }
    StrRef copy = StrCopy(text);
    StrRef list = InlineNormal(InlineFieldList(copy));
    uint16_t depth = DynCount(kListProcessParams);
    ErrorCode e = DynPush(kListProcessParams, InlineParams(copy));
    if (e == 0) e = ScreenBuildInline(list, kAcceptSized);
    uint16_t cw = 0, ch = 0;
    CellSize(&cw, &ch);
    bool opened = false;
    if (e == 0) {
        e = WindowOpen(cw, ch, h);
        opened = e == 0;
    }
    uint16_t columns = 0, rows = 0;
    if (e == 0) {
        FieldsSize(list, &columns, &rows);
        ScreenDef* def = ScreenAt(ScreenCounters(0));
        if (def == nullptr) {
            Assert(0, STR("AcceptWinSelect"));
            e = kErrScreenStruct;
        } else {
            def->useCount++;
            for (uint16_t i = 1; i <= def->fieldCount; ++i) {
                uint16_t m = AreaMark();
                uint16_t row = 0, column = 0;
                StrRef caption = InlineCaptionAt(list, i, def->fields[i - 1], &row, &column);
                if (caption.ptr != nullptr && caption.len != 0)
                    CaptionCreate(h, row, column, caption);
                AreaRelease(m);
            }
            e = RememberName(def->name);
        }
    }
    DynTruncate(kListProcessParams, depth);
    if (e == 0) e = ScreenSetWin(0);
    if (e == 0) e = FillDefaults(list);
    if (e == 0) {
        ScreenActionSet(handler != nullptr ? handler : AcceptAction, nullptr, nullptr);
        GeometrySet(columns, rows);
        uint16_t width = 0, height = 0;
        CellWindowSize(kCellAll, kCellAll, &width, &height);
        WindowPlace(0, 0, static_cast<uint16_t>(width + cw), static_cast<uint16_t>(height + ch));
        OkButtonAdd(h);
    }
    GeometryPutBack(geometry);
    VarSysSet(kSysLastKey, kKeyControl);
    if (e != 0) {
        if (opened) WindowClose(kNotFound);
        WindowDestroy(h);
    }
    AreaRelease(mark);
    return e;
}

// Runs the message loop until the window no longer exists. A quit message,
// or the end of input in a run without a front end, that ends the loop
// first destroys the window (122); a quit is posted again for the loops
// below.
ErrorCode AcceptRunLoop(PlatHwnd h) {
    if (WindowRunUntilGone(h) == kLoopLeft) return 0;
    VarSysSet(kSysLastKey, kKeyEscape);
    return kErrUserCanceled;
}

// The accept's window record number (the current one after its build).
uint16_t CurrentRecord() {
    return ScreenCounters(2);
}

// The condition term of a comparison field: A followed by the value.
StrRef ConditionTerm(StrRef a, StrRef v, bool isText) {
    if (isText) return StrConcat(a, StrQuote(v, '\''));
    return StrConcat(a, StrTrimBlank(v, kTrimLeading));
}

bool EndsWithOperator(StrRef a) {
    if (a.len == 0) return false;
    char c = a.ptr[a.len - 1];
    return c == '=' || c == '<' || c == '>';
}

// One field of a collection: what receives or filters its value.
struct CollectedField {
    StrRef a;       // item 3, else the caption (view)
    StrRef target;  // item 5 (view)
    bool isText;    // A's first term is a text
    bool assignA;   // A is a variable or element with no operator after it
};

ErrorCode CollectedOf(StrRef list, uint16_t i, CollectedField* out) {
    StrRef s = EntryTextOf(list, i);
    out->a = ListItem(s, ':', 3);
    if (out->a.len == 0) out->a = ListItem(s, ':', 1);
    if (out->a.len == 0) return kErrBadInputData;
    out->target = ListItem(s, ':', 5);
    uint16_t mark = AreaMark();
    ExprToken token{};
    ErrorCode e = ExprFirstTerm(out->a, &token);
    AreaRelease(mark);
    if (e != 0) return e;
    out->isText = (token.flags & kTermText) != 0;
    out->assignA = (token.flags & (kTermVariable | kTermArray)) != 0 &&
                   (token.flags & (kTermCall | kTermSubExpr)) == 0 && token.op == kOpNone;
    return 0;
}

// Field i's text in the window's current values image (new), trailing
// blanks removed for a text.
StrRef CollectedValue(const ScreenWindow& w, const ScreenField& f, bool isText) {
    StrRef v = StrMake(w.current + f.imageOffset, f.displayWidth);
    return StrCopy(isText ? StrTrimBlank(v, kTrimTrailing) : v);
}

// The values list (new), assigning every field's target on the way; the
// first error is *status.
StrRef CollectValues(StrRef list, uint16_t count, ErrorCode* status) {
    uint16_t mark = AreaMark();
    StrRef values = StrCopy(StrEmpty());
    ScreenDef def = ScreenCurrent();
    for (uint16_t i = 1; i <= count && *status == 0; ++i) {
        CollectedField c{};
        *status = CollectedOf(list, i, &c);
        if (*status != 0) break;
        const ScreenWindow* w = WindowCurrentRecord();
        const ScreenField& f = def.fields[i - 1];
        StrRef raw = StrCopy(StrMake(w->current + f.imageOffset, f.displayWidth));
        if (c.target.len != 0) {
            // The target's own kind says whether the value is a text.
            *status = VarAssignInput(c.target, raw, VarKindOf(c.target) == kKindText);
        } else if (c.assignA) {
            *status = VarAssignInput(c.a, raw, c.isText);
        }
        if (*status != 0) break;
        StrRef quoted = StrQuote(CollectedValue(*WindowCurrentRecord(), f, c.isText), '\'');
        if (quoted.ptr == nullptr) {
            *status = StrStatus(quoted);
            break;
        }
        values = AreaKeep(mark, i == 1 ? quoted : StrJoin(values, STR(","), quoted));
    }
    return values;
}

// The condition (new) from the fields whose A ends with an operator.
StrRef CollectCondition(StrRef list, uint16_t count) {
    uint16_t mark = AreaMark();
    StrRef condition = StrCopy(StrEmpty());
    ScreenDef def = ScreenCurrent();
    for (uint16_t i = 1; i <= count; ++i) {
        CollectedField c{};
        if (CollectedOf(list, i, &c) != 0 || !EndsWithOperator(c.a)) continue;
        StrRef v = CollectedValue(*WindowCurrentRecord(), def.fields[i - 1], c.isText);
        if (StrTrimBlank(v, kTrimBoth).len == 0) continue;
        StrRef term = ConditionTerm(c.a, v, c.isText);
        if (term.ptr == nullptr) continue;
        condition = AreaKeep(mark, condition.len == 0 ? term : StrJoin(condition, STR("&&"), term));
    }
    return condition;
}

// Collects window record w ended with key k: values, condition, targets;
// the record is closed. With status 0 the values and the condition are
// stored in list 9 (entries 7 and 1); nothing is left on the area.
ErrorCode Collect(uint16_t record, uint16_t k, StrRef list) {
    DynSet(kListSettings, kSetAcceptCondition, StrEmpty());
    ErrorCode status = (KeyClass(k) & (2 | 64)) != 0 ? 0 : kErrUserCanceled;
    WindowSelect(record);
    if (WindowCurrentRecord() == nullptr) return kErrScreenStruct;
    uint16_t mark = AreaMark();
    if (status == 0) {
        uint16_t count = ListCount(list, ',');
        uint16_t fields = ScreenCurrent().fieldCount;
        if (count > fields) count = fields;
        StrRef values = CollectValues(list, count, &status);
        StrRef condition = status == 0 ? CollectCondition(list, count) : StrEmpty();
        if (status == 0) status = DynSet(kListSettings, kSetAcceptValues, values);
        if (status == 0) status = DynSet(kListSettings, kSetAcceptCondition, condition);
    }
    AreaRelease(mark);
    WindowClose(record);
    if (k == kKeyCtrlEnd) VarSysSet(kSysLastKey, kKeyEnter);
    return status;
}

// The result of a collection with its status: the values and the
// condition copied out of list 9 as new entries when it is 0.
AcceptResult ResultOf(uint16_t key, ErrorCode status) {
    AcceptResult res{key, StrEmpty(), StrEmpty(), status};
    if (status != 0) return res;
    res.values = StrCopy(DynGet(kListSettings, kSetAcceptValues));
    res.condition = StrCopy(DynGet(kListSettings, kSetAcceptCondition));
    return res;
}

// An inline accept that has run: its field list (a copy on the area) and
// the list as its fields read it, its window record, the status of the
// build and the run, and the key that ended it.
struct InlineRun {
    StrRef copy;
    StrRef list;
    uint16_t record;
    ErrorCode status;
    uint16_t key;
    // Whether the run ended with its record open to be collected (a loop
    // ended by a quit message, 122, leaves it open too).
    bool Collectable() const {
        return record != kNotFound && (status == 0 || status == kErrUserCanceled);
    }
};

// Builds and runs an inline accept. The copy of the list stays on the area
// above the caller's mark.
InlineRun RunInline(StrRef title, StrRef fields) {
    InlineRun run{};
    // The list may be a view into the string lists, which change below.
    run.copy = StrCopy(fields);
    run.list = InlineNormal(InlineFieldList(run.copy));
    run.record = kNotFound;
    PlatHwnd before = WindowTop();
    PlatHwnd h = 0;
    run.status = AcceptBuild(title, run.copy, nullptr, &h);
    if (run.status == 0) {
        run.record = CurrentRecord();
        run.status = AcceptRunLoop(h);
        if (WindowExists(before)) WindowEnable(before, 1);
    }
    run.key = static_cast<uint16_t>(VarSys(kSysLastKey));
    return run;
}

}  // namespace

AcceptResult AcceptCollect(StrRef title, StrRef fields) {
    int16_t edited = VarSys(kSysCurEdFld);
    uint16_t mark = AreaMark();
    InlineRun run = RunInline(title, fields);
    ErrorCode e = run.Collectable() ? Collect(run.record, run.key, run.list) : run.status;
    AreaRelease(mark);
    VarSysSet(kSysCurEdFld, edited);
    return ResultOf(run.key, e);
}

ErrorCode AcceptCallback(StrRef title, StrRef fields, AcceptCallbackFn callback) {
    int16_t edited = VarSys(kSysCurEdFld);
    uint16_t mark = AreaMark();
    InlineRun run = RunInline(title, fields);
    ErrorCode status = run.status;
    // Ended with Enter, the record waits for the callback to collect it.
    if (run.Collectable() && (run.key != kKeyEnter || run.status != 0)) {
        status = Collect(run.record, run.key, run.list);
    }
    ErrorCode r = status;
    if ((status == 0 || status == kErrUserCanceled) && callback != nullptr) {
        uint16_t depth = DynCount(kListAcceptFields);
        r = DynPush(kListAcceptFields, run.copy);
        if (r == 0) {
            gPendingRecord = run.record;
            r = callback(run.key);
            gPendingRecord = kNotFound;
        }
        if (DynCount(kListAcceptFields) > depth) DynTruncate(kListAcceptFields, depth);
    }
    // A record the callback did not collect is closed here.
    if (run.record != kNotFound && ScreenWindowAt(run.record) != nullptr) WindowClose(run.record);
    VarSysSet(kSysCurEdFld, edited);
    AreaRelease(mark);
    return r;
}

AcceptResult AcceptNextValues(StrRef fields) {
    uint16_t record =
        gPendingRecord != kNotFound ? gPendingRecord : static_cast<uint16_t>(CurrentRecord() + 1);
    if (ScreenWindowAt(record) == nullptr) return ResultOf(kKeyEnter, kErrScreenStruct);
    uint16_t mark = AreaMark();
    StrRef copy = StrCopy(fields);
    ErrorCode e = Collect(record, kKeyEnter, InlineNormal(InlineFieldList(copy)));
    AreaRelease(mark);
    return ResultOf(kKeyEnter, e);
}

ErrorCode AcceptFlags(StrRef title, StrRef captions, uint16_t variable) {
    uint16_t count = captions.len == 0 ? 0 : ListCount(captions, ',');
    if (count == 0) return kErrUserCanceled;
    // An integer variable's number is its place in the integer list, as the
    // system variables' are.
    SysVar v = static_cast<SysVar>(variable);
    int16_t bits = VarSys(v);
    uint16_t mark = AreaMark();
    StrRef fields = StrCopy(StrEmpty());
    for (uint16_t i = 1; i <= count; ++i) {
        // Each caption is quoted as a whole, so that an apostrophe in a
        // translated caption does not break the form.
        StrRef caption = StrUnquote(StrTrimBlank(ListItem(captions, ',', i), kTrimBoth));
        StrRef quoted = StrQuote(StrConcat(caption, STR(":")), '\'');
        if (quoted.ptr == nullptr) {
            AreaRelease(mark);
            return StrStatus(quoted);
        }
        StrRef field = StrFormat(static_cast<uint16_t>(quoted.len + 16), STR(kFlagField), quoted,
                                 (bits >> (i - 1)) & 1 ? STR("1") : STR("0"));
        fields = AreaKeep(mark, i == 1 ? field : StrJoin(fields, STR(","), field));
    }
    AcceptResult res = AcceptCollect(title, fields);
    if (res.status != 0) {
        AreaRelease(mark);
        return kErrUserCanceled;
    }
    int16_t value = VarSys(v);
    for (uint16_t i = 1; i <= count; ++i) {
        uint16_t base = AreaMark();
        int32_t on = StrToLong(StrToken(ListItem(res.values, ',', i)));
        AreaRelease(base);
        int16_t bit = static_cast<int16_t>(1 << (i - 1));
        value = static_cast<int16_t>(on != 0 ? (value | bit) : (value & ~bit));
    }
    VarSysSet(v, value);
    AreaRelease(mark);
    return 0;
}

// ---- The process forms ----------------------------------------------------------------

ErrorCode AcceptRunFile(StrRef args, uint16_t kind) {
    uint16_t mark = AreaMark();
    StrRef file = ListItem(ListItem(args, ',', 1), ';', 1);
    int32_t key = StrToLong(ListItem(args, ',', 2));
    uint16_t depth = DynCount(kListProcessParams);
    ErrorCode e = ScreenParams(StrTrimBlank(file, kTrimBoth), key);
    if (e != 0) {
        AreaRelease(mark);
        return e;
    }
    StrRef fields = ParamOf(kParamAcBound, 0);
    StrRef title = ParamOf(kParamWinName, 0);
    if (fields.ptr == nullptr || fields.len == 0) {
        e = ErrorSetText(kErrBadInputData, STR("ACBOUND$"), 0);
    } else {
        // With ACCEPT_REPEAT% the form comes again after each confirmation,
        // offering the values confirmed (and what they compute), until it
        // is cancelled: a query keeps its result on the screen and waits
        // for the next one.
        bool again = ParamNumber(kParamAcceptRepeat, 0) != 0;
        for (;;) {
            uint16_t round = AreaMark();
            AcceptResult res = AcceptCollect(title, fields);
            if (res.status != 0 && res.status != kErrUserCanceled) e = res.status;
            if (e == 0 && res.values.len != 0) {
                uint16_t k = kind != kAcceptKindFromParams
                                 ? kind
                                 : static_cast<uint16_t>(ParamNumber(kParamAcceptPrc, 0));
                if (k == 0) {
                    e = ErrorSetText(kErrBadInputData, STR("ACCEPT_PRC%"), 0);
                } else {
                    auto hook = k < kRuntimeHookSlots ? HookAs<AcceptResultHook>(k) : nullptr;
                    if (hook != nullptr) e = hook(res.key, res.values, res.condition, res.status);
                }
            }
            bool confirmed = res.status == 0;
            AreaRelease(round);
            if (!again || !confirmed || e != 0) break;
        }
    }
    DynTruncate(kListProcessParams, depth);
    AreaRelease(mark);
    return e;
}

ErrorCode AcceptProcess(StrRef args, uint16_t options, uint16_t kind) {
    uint16_t items = ListCount(args, ',');
    if (items <= kFileFormItems || StrToLong(ListItem(args, ',', 7)) == kFileFormMarker) {
        return AcceptRunFile(args, kind);
    }
    // The screen form runs inside the maintenance window, which its layer
    // opens through the slot it fills.
    if (gAcceptScreenForm == nullptr) return ErrorSetText(kErrBadInputData, STR("MantMain"), 0);
    ErrorCode e = gAcceptScreenForm(args, options);
    if (e != 0) return e;
    uint16_t k = kind;
    if (k == kAcceptKindFromParams) {
        k = static_cast<uint16_t>(ParamNumber(kParamAcceptPrc, 0));
        uint16_t mark = AreaMark();
        if (k == 0 && ParamOf(kParamSteps, 0).len != 0) k = kAcceptKindSteps;
        if (k == 0 && ParamOf(kParamPrcName, 0).len != 0) k = kAcceptKindPrcName;
        if (k == 0 && ParamOf(kParamDocName, 0).len != 0) k = kAcceptKindDocName;
        if (k == 0 && ParamOf(kParamParmFile, 0).len != 0) k = kAcceptKindParmFile;
        AreaRelease(mark);
    }
    auto hook = k != 0 && k < kRuntimeHookSlots ? HookAs<ScreenActionFn>(k) : nullptr;
    if (hook == nullptr) e = ErrorSetText(kErrBadInputData, STR("ACCEPT_PRC%"), 0);
    if (e == 0 && k == kAcceptKindParmFile) {
        uint16_t mark = AreaMark();
        StrRef text = ParamOf(kParamParmFile, 0);
        // The file's line ends read as statement separators.
        StrRef expr = FileLoadText(text, STR(";"));
        ErrorCode x = expr.ptr == nullptr ? StrStatus(expr) : ExprCheck(expr);
        AreaRelease(mark);
        if (ErrorIsNoted(x)) e = x;
    }
    if (e == 0) {
        ScreenActionSet(AcceptAction, nullptr, hook);
        OkButtonAdd(WindowTop());
        e = FieldsRefresh(kModeOpen, 1, kNotFound);
    }
    if (e == 0) {
        WindowShow(0xffff);
        return 0;
    }
    ActionDispatch(kActClose);
    return e;
}

ErrorCode AcceptLink(StrRef request) {
    uint16_t mark = AreaMark();
    StrRef text = ProcessText(request, kProcAccept);
    ProcessRequest req = ProcessParse(text);
    ErrorCode e;
    switch (req.type) {
        case kProcExpEval:
            e = ExprCheck(ListItem(req.args, ',', 1));
            break;
        case kProcMantMain:
            // Straight to the window, with the flags of a window opened from
            // another (the application's hook would give a menu's flags).
            e = gAcceptMaintenance != nullptr
                    ? gAcceptMaintenance(req.args, kAcceptLinkMantOptions)
                    : ErrorSetText(kErrBadInputData, STR("MantMain"), 0);
            break;
        case kProcAccept:
        case kProcAcceptRun:
            e = FieldCheck(static_cast<uint16_t>(VarSys(kSysCurEdFld)));
            if (e == 0) e = AcceptProcess(req.args, kAcceptLinkOptions, kAcceptKindFromParams);
            break;
        default:
            e = kErrSyntax;
            break;
    }
    AreaRelease(mark);
    return e;
}

// ---- Start-up ----------------------------------------------------------------------------

ErrorCode AcceptRunProcess(uint32_t code, StrRef args) {
    (void)code;
    return AcceptProcess(args, kAcceptRunOptions, kAcceptKindFromParams);
}

void AcceptInstall() {
    gUiScreenHooks.controlAction = AcceptControlAction;
    gUiScreenHooks.fieldGoto = FieldGoto;
    gUiScreenHooks.fieldSetValue = FieldSetValue;
    gPendingRecord = kNotFound;
}
