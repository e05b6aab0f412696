// Loading screens: from the layout and parameter files of a screen key, or
// from an inline field list; and the start-up step that plugs the screens
// into the expression engine and the window layer.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "screens/accept.h"
#include "screens/params.h"
#include "screens/screens_internal.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/windows.h"

namespace {

constexpr uint16_t kNoCaption = 0xffff;  // a caption that could not be created

// SCREENSIZE$: columns and rows (0 keeps a value) and, with more than two
// items, the four adjustments (an absent or zero item keeps its value).
// Answers whether the geometry was changed; *before gets the override as it
// was.
bool ApplyScreenSize(ScreenGeometry* before) {
    // The list items read here are only needed until their numbers are taken, so everything placed
    // in the area after this mark is released before returning.
    uint16_t mark = AreaMark();
    StrRef size = ParamOf(kParamScreenSize, 0);
    int32_t columns = StrToLong(ListItem(size, ',', 1));
    int32_t rows = StrToLong(ListItem(size, ',', 2));
    bool changed = false;
    *before = GeometryOverride();
    // Values outside 1 to 65534 become kCellAll, the mark for leaving that part of the geometry
    // alone. With "80,0" the call is GeometrySet(80, kCellAll), so the rows stay as they were.
    auto keep = [](int32_t v) {
        return v <= 0 || v > 0xfffe ? kCellAll : static_cast<uint16_t>(v);
    };
    if (columns > 0 || rows > 0) {
        GeometrySet(keep(columns), keep(rows));
        changed = true;
    }
    // The item count decides here, not the values: "0,0,5" skips GeometrySet but still adjusts
    // with 5, kCellAll, kCellAll and -1, and the geometry counts as changed.
    if (ListCount(size, ',') > 2) {
        int32_t g[4];
        for (uint16_t i = 0; i < 4; ++i) g[i] = StrToLong(ListItem(size, ',', i + 3));
        // The last adjustment is signed and has its own keep mark, -1, so its upper bound is
        // 0x7fff instead of 0xfffe.
        GeometryAdjust(keep(g[0]), keep(g[1]), keep(g[2]),
                       g[3] <= 0 || g[3] > 0x7fff ? int16_t{-1} : static_cast<int16_t>(g[3]));
        changed = true;
    }
    AreaRelease(mark);
    return changed;
}

// A text record: the window's title, a caption queued on list 38 while
// _SCRSTAT bit 1 is set, or a caption of the top window. 0, or 0xffff with
// the record as the error detail when the caption cannot be created.
ErrorCode LayoutText(StrRef record) {
    StrRef title;
    // The title test comes first because a title is a text record too and would otherwise be
    // queued or drawn as a caption. It is applied at once even while captions are being queued,
    // and is dropped without an error when there is no top window.
    if (ScreenTitleOf(record, &title)) {
        PlatHwnd top = WindowTop();
        if (top != 0) WindowTitle(top, MenuFooter(title));
        return 0;
    }
    // The whole record is queued, not its parsed text; UiQueuedCaptions reads row, column and text
    // from it again once a window exists.
    if (VarSysTest(kSysScrStat, kScrStatQueueCaptions)) return DynPush(kListCaptions, record);
    uint16_t row = 0;
    uint16_t column = 0;
    StrRef text;
    ScreenRecordRead(record, &row, &column, &text, nullptr);
    PlatHwnd top = WindowTop();
    if (top != 0 && CaptionCreate(top, row, column, text) != 0) return 0;
    ErrorSetText(kNoCaption, record, 0);
    return kNoCaption;
}

// Reads the layout lines of key (on list 37) into fields (when not null,
// at most kScreenMaxFields) and makes the captions; the field count in
// *count. 0, 164 for a key without lines, 168 for too many fields, or the
// error that stopped the reading.
ErrorCode LayoutRead(StrRef file, StrRef name, int32_t key, ScreenField* fields, uint16_t* count,
                     bool emptyOk) {
    uint16_t mark = AreaMark();
    *count = 0;
    StrRef pan = DefinitionFileName(file, kDefFilePan);
    uint16_t before = 0;
    // The lines of this key start at index before on list 37, so entries below it are left alone.
    // The same pair, before and lines, must go to DefinitionUnqueue at the end.
    uint16_t lines = DefinitionQueue(pan, kDefScreen, key, &before);
    ErrorCode e = 0;
    if (lines == 0 && !emptyOk) e = ErrorSetText(kErrFileNotFound, pan, 0);
    for (uint16_t i = 0; i < lines && e == 0; ++i) {
        // Each record gets its own mark, so the area does not grow with the number of layout
        // lines.
        uint16_t m = AreaMark();
        StrRef record = StrCopy(DynGet(kListLines, static_cast<uint16_t>(before + i)));
        uint16_t row = 0;
        uint16_t column = 0;
        StrRef text;
        ScreenField field{};
        int type = ScreenRecordRead(record, &row, &column, &text, &field);
        // With a null fields array the field records are skipped and the count stays 0; ScreenLoad
        // uses this to redo only the texts of a screen already built.
        if (type == kRecordField && fields != nullptr) {
            // Tested before storing, so the array is never overrun: 80 fields fit and the 81st
            // field record ends the loop with the error.
            if (*count == kScreenMaxFields) {
                e = ErrorSetText(kErrDataOutBound, name, 0);
            } else {
                // The edit order starts out as the field's place in the layout, counted from 1,
                // because 0 would mean a field that is only shown.
                field.editOrder = static_cast<uint16_t>(*count + 1);
                fields[(*count)++] = field;
            }
        } else if (type == kRecordText) {
            e = LayoutText(record);
        }
        AreaRelease(m);
    }
    // Reached after an error as well, so list 37 gets its earlier content back whatever the
    // outcome.
    DefinitionUnqueue(before, lines);
    AreaRelease(mark);
    return e;
}

// ---- The window layer's view of the screens ----------------------------------------

UiScreen UiScreenOf(const ScreenDef& def) {
    return UiScreen{def.fieldCount,     def.boundsFirst, def.boundsLast, def.startField,
                    def.attributeCount, def.attributes1, def.attributes2};
}

int UiCurrentScreen(UiScreen* out) {
    ScreenDef* def = ScreenAt(gScreenState.currentScreen);
    if (def == nullptr) return 0;
    *out = UiScreenOf(*def);
    return 1;
}

int UiScreenOfRecord(uint16_t record, UiScreen* out) {
    const ScreenWindow* w = ScreenWindowAt(record);
    // A free window slot holds screen number 0xffff, for which ScreenAt answers null, so closed
    // windows take the same exit as missing ones.
    const ScreenDef* def = w == nullptr ? nullptr : ScreenAt(w->screen);
    if (def == nullptr) return 0;
    *out = UiScreenOf(*def);
    return 1;
}

ErrorCode UiFieldOf(uint16_t n, UiField* out) {
    ScreenField f = FieldRecord(n);
    // Out of range, the status that FieldRecord chose is the result and *out is left untouched.
    // For a field in range the result is 0 even if its own status holds an error from resolving
    // its type.
    if (n == 0 || n > ScreenCurrent().fieldCount) return f.status;
    *out = UiField{f.row,        f.column,    f.displayWidth, f.width,
                   f.entryWidth, f.editOrder, f.flags,        f.type};
    return 0;
}

void UiSetScreenFlags(uint8_t flags) {
    ScreenDef* def = ScreenAt(gScreenState.currentScreen);
    // Only the high byte is replaced; the low byte keeps the build status. Status 0x0105 with
    // flags 0x02 becomes 0x0205.
    if (def != nullptr) def->status = static_cast<uint16_t>((def->status & 0xff) | (flags << 8));
}

// The captions queued on list 38 are created in the window, in order.
void UiQueuedCaptions(PlatHwnd window) {
    while (DynCount(kListCaptions) != 0) {
        uint16_t mark = AreaMark();
        StrRef record = StrCopy(DynGet(kListCaptions, 0));
        uint16_t row = 0;
        uint16_t column = 0;
        StrRef text;
        if (ScreenRecordRead(record, &row, &column, &text, nullptr) == kRecordText) {
            CaptionCreate(window, row, column, text);
        }
        // The entry is removed even when it was no text record or its caption failed; the loop
        // ends only when the list is empty.
        DynDelete(kListCaptions, 0);
        AreaRelease(mark);
    }
}

uint16_t UiCurrentField() {
    ScreenWindow* w = WindowCurrentRecord();
    return w == nullptr ? 0 : w->currentField;
}

bool UiHasParam(const char* name) {
    ScreenDef* def = ScreenAt(gScreenState.currentScreen);
    if (def == nullptr) return false;
    StrSpan span = ParamFind(def->params, StrFromC(name), 0);
    return span.offset != kNotFound;
}

// The last status of the current file (_CURFIL); 0 when there is none.
uint16_t UiCurrentFileStatus() {
    int16_t file = VarSys(kSysCurFil);
    // File numbers count from 1 and the variable is signed, so both ends are checked before the
    // number is narrowed and used as a slot.
    if (file < 1 || file > FileCount()) return 0;
    return DataFileSlot(static_cast<uint16_t>(file))->lastStatus;
}

}  // namespace

// Walks the layout like LayoutRead but never calls LayoutText, so no title is set and no caption
// made or queued. The count is not capped at kScreenMaxFields.
uint16_t ScreenFieldCount(StrRef file, int32_t key) {
    uint16_t mark = AreaMark();
    uint16_t before = 0;
    uint16_t lines =
        DefinitionQueue(DefinitionFileName(file, kDefFilePan), kDefScreen, key, &before);
    uint16_t count = 0;
    for (uint16_t i = 0; i < lines; ++i) {
        uint16_t m = AreaMark();
        StrRef record = StrCopy(DynGet(kListLines, static_cast<uint16_t>(before + i)));
        uint16_t row = 0, column = 0;
        StrRef text;
        ScreenField field{};
        if (ScreenRecordRead(record, &row, &column, &text, &field) == kRecordField) ++count;
        AreaRelease(m);
    }
    DefinitionUnqueue(before, lines);
    AreaRelease(mark);
    return count;
}

ErrorCode ScreenLoad(StrRef file, StrRef name, int32_t key, uint16_t options, StrRef followUp) {
    uint16_t mark = AreaMark();
    // Cleared before the status is read, so these bits are absent from buildStatus, while bits 1,
    // 2 and 4 set by the caller are still in it.
    VarSysClearBits(kSysScrStat, kScrStatLoadClear);
    uint16_t buildStatus = static_cast<uint16_t>(VarSys(kSysScrStat));
    ErrorCode e = ScreenTablesReady();
    // The second argument limits the search to screens loaded from files, so an inline screen of
    // the same name is not reused.
    uint16_t found = e == 0 ? ScreenFind(name, 1) : kNotFound;
    ScreenGeometry before{};
    bool sized = false;
    if (e == 0 && found != kNotFound) {
        // A shared screen: only its captions are made again for the new window.
        gScreenState.currentScreen = found;
        uint16_t count = 0;
        e = LayoutRead(file, name, key, nullptr, &count, true);
    } else if (e == 0) {
        // The depth is taken before ScreenParams adds its text. ApplyScreenSize and ScreenBuild
        // both need that text, so the list is cut back only after them, on failure too.
        uint16_t depth = DynCount(kListProcessParams);
        e = ScreenParams(file, key);
        if (e == 0) {
            sized = ApplyScreenSize(&before);
            ScreenField fields[kScreenMaxFields];
            uint16_t count = 0;
            e = LayoutRead(file, name, key, fields, &count, (options & kLoadEmptyOk) != 0);
            if (e == 0 && count < kScreenFieldLimit) {
                ScreenDef def{};
                def.fieldCount = count;
                // The low byte is the main file and the higher bits are options: 0x103 means main
                // file 3 with kLoadEmptyOk.
                def.mainFile = static_cast<uint8_t>(options & 0xff);
                def.status = buildStatus;
                // This mark lets a later ScreenLoad of the same name find the screen and share it.
                def.fromFile = 1;
                e = ScreenBuild(&def, fields, name);
            }
            // After a successful build the new geometry stays in force, and the earlier override
            // goes into the window record below to be put back on close.
            if (e != 0 && sized) GeometryRestore(before);
        }
        DynTruncate(kListProcessParams, depth);
    }
    if (e == 0) {
        // Counted before the window opens. If opening fails the count is taken back: a new screen
        // goes from 0 to 1 to 0 and is freed, a shared one with one window goes from 1 to 2 to 1
        // and stays.
        ScreenAt(gScreenState.currentScreen)->useCount++;
        uint16_t cellWidth = 0;
        uint16_t cellHeight = 0;
        CellSize(&cellWidth, &cellHeight);
        e = WindowOpen(cellWidth, cellHeight, WindowTop());
        ScreenWindow* w = e == 0 ? WindowCurrentRecord() : nullptr;
        if (w != nullptr && sized) {
            w->geometrySaved = 1;
            // The order must match ScreenGeometry, since the record keeps six bare numbers.
            const uint16_t g[6] = {before.columns,   before.rows,      before.addedColumns,
                                   before.rowsAbove, before.rowsBelow, before.spacing};
            std::memcpy(w->geometry, g, sizeof g);
        }
        if (e != 0) {
            // The record is looked up again because a pointer from ScreenAt holds only until the
            // screens table next changes.
            ScreenDef* def = ScreenAt(gScreenState.currentScreen);
            if (def != nullptr && --def->useCount == 0) ScreenFree(gScreenState.currentScreen);
        }
        if (e == 0 && followUp.ptr != nullptr && followUp.len != 0) {
            e = DynPush(kListFollowUps, followUp);
        }
    }
    // Runs on every outcome, so the caller's bits 1, 2 and 4 apply to this load only. It must
    // follow LayoutRead, which tests bit 1 for each caption.
    VarSysClearBits(kSysScrStat, kScrStatLoadEnd);
    AreaRelease(mark);
    return e;
}

StrRef ScreenTitle(StrRef file, int32_t key) {
    uint16_t mark = AreaMark();
    uint16_t before = 0;
    uint16_t lines =
        DefinitionQueue(DefinitionFileName(file, kDefFilePan), kDefScreen, key, &before);
    StrRef title = StrCopy(StrEmpty());
    // Stops at the first title that is not empty. There is no mark per line here, since the title
    // found must last until AreaKeep carries it past the release.
    for (uint16_t i = 0; i < lines && title.len == 0; ++i) {
        StrRef t;
        if (ScreenTitleOf(DynGet(kListLines, static_cast<uint16_t>(before + i)), &t)) {
            title = StrCopy(t);
        }
    }
    DefinitionUnqueue(before, lines);
    return AreaKeep(mark, title);
}

// Unlike ScreenLoad, this opens no window, raises no use count and leaves the parameter text on
// list 31 to the caller.
ErrorCode ScreenBuildInline(StrRef list, uint16_t options) {
    uint16_t mark = AreaMark();
    ScreenField fields[kScreenMaxFields];
    uint16_t count = 0;
    ErrorCode e = InlineFields(list, options, fields, kScreenMaxFields, &count);
    if (e == 0) {
        ScreenDef def{};
        def.fieldCount = count;
        def.status = static_cast<uint16_t>(VarSys(kSysScrStat));
        // A horizontal list gets bounds over all its fields, for example 1 to 5 for five fields.
        if (options & kAcceptHorizontal) {
            def.boundsFirst = 1;
            def.boundsLast = count;
        }
        e = ScreenBuild(&def, fields, InlineScreenName(list));
    }
    AreaRelease(mark);
    return e;
}

void ScreenInstall() {
    HookInstall(kHookFieldVariables, &ScreenFieldVariable);
    gUiScreenHooks.screen = UiCurrentScreen;
    gUiScreenHooks.screenOfRecord = UiScreenOfRecord;
    gUiScreenHooks.field = UiFieldOf;
    gUiScreenHooks.setScreenFlags = UiSetScreenFlags;
    gUiScreenHooks.queuedCaptions = UiQueuedCaptions;
    gUiScreenHooks.windowSelect = WindowSelect;
    gUiScreenHooks.currentField = UiCurrentField;
    gUiScreenHooks.hasParam = UiHasParam;
    gUiScreenHooks.currentFileStatus = UiCurrentFileStatus;
    AcceptInstall();
}
