// The tables of loaded screens and open windows, their counters, the
// lookups of fields by number and name, and the field-variable provider.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/log.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/tables.h"
#include "expr/variables.h"
#include "screens/accept_internal.h"
#include "screens/params.h"
#include "screens/screens_internal.h"
#include "ui/geometry.h"

// Keeps the loaded screens and the open windows in two tables and remembers the current one of
// each by index. WindowOpen gives the current screen a window with its own buffer, and WindowClose
// frees that buffer, lowers the screen's use count and frees the screen at zero. Raising the count
// is left to the code that opens the window, as ScreenLoad does. A freed record stays as an empty
// slot until it is last in its table, so the indexes held elsewhere keep their meaning. Field
// numbers count from 1, with 0 for no field.
ScreenState gScreenState = {0, 0};

namespace {

// A cleared record would have screen 0, which is a real index, so a closed window needs a mark of
// its own. A screen's slot is empty when its storage is null.
constexpr uint16_t kFreeSlot = 0xffff;  // screen number of a closed window's slot
constexpr uint16_t kCounterCurrentScreen = 0;
constexpr uint16_t kCounterScreens = 1;
constexpr uint16_t kCounterCurrentWindow = 2;
constexpr uint16_t kCounterWindows = 3;

// Removes the empty slots at the end of both tables.
void TablesTrim() {
    // Only the tail is cut. Deleting a slot in the middle would shift the records behind it, while
    // gScreenState and each window's screen member still hold the old indexes.
    while (TableCount(kTableWindows) != 0 &&
           ScreenWindowAt(static_cast<uint16_t>(TableCount(kTableWindows) - 1)) == nullptr) {
        TableDelete(kTableWindows, static_cast<uint16_t>(TableCount(kTableWindows) - 1));
    }
    while (TableCount(kTableScreens) != 0 &&
           ScreenAt(static_cast<uint16_t>(TableCount(kTableScreens) - 1)) == nullptr) {
        TableDelete(kTableScreens, static_cast<uint16_t>(TableCount(kTableScreens) - 1));
    }
}

bool NameEquals(StrRef a, StrRef b) {
    // Lengths are compared first, and two empty names are equal without touching their pointers,
    // which may be null. The match is by byte, so case counts.
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
}

// Index 0 is also the value when no screen is loaded, so callers must test for null and not the
// index.
ScreenDef* CurrentScreen() {
    return ScreenAt(gScreenState.currentScreen);
}

// The field of the current window's screen that a name refers to, with the
// window; null when either is missing.
const ScreenField* WindowField(StrRef name, ScreenWindow** window) {
    *window = WindowCurrentRecord();
    if (*window == nullptr) return nullptr;
    ScreenDef* def = ScreenAt((*window)->screen);
    // The name is looked up in the current screen but the field is taken from the window's screen.
    // The two are set separately, so the number is checked against the window's screen before it
    // is used.
    uint16_t n = FieldByName(name);
    if (def == nullptr || n == 0 || n > def->fieldCount) return nullptr;
    return &def->fields[n - 1];
}

}  // namespace

ScreenWindow* ScreenWindowAt(uint16_t index) {
    auto* w = static_cast<ScreenWindow*>(TableRecord(kTableWindows, index));
    // Callers get null both for an index without a record and for a closed slot, so walking over a
    // table with gaps needs no other test.
    return w == nullptr || w->screen == kFreeSlot ? nullptr : w;
}

// Both tables must be set up before anything is stored. The window table is tried only when the
// screen table succeeded.
ErrorCode ScreenTablesReady() {
    ErrorCode e = TableSetup(kTableScreens, sizeof(ScreenDef));
    if (e == 0) e = TableSetup(kTableWindows, sizeof(ScreenWindow));
    return e;
}

ScreenDef* ScreenAt(uint16_t index) {
    auto* def = static_cast<ScreenDef*>(TableRecord(kTableScreens, index));
    return def == nullptr || def->storage == nullptr ? nullptr : def;
}

StrRef ScreenItem(const ScreenDef& def, StrSpan item) {
    // The sum is made in 32 bits, because an offset of 65000 and a length of 1000 would wrap in 16
    // and pass the test. The result is a view into the parameters, not a copy.
    if (item.len == 0 || static_cast<uint32_t>(item.offset) + item.len > def.params.len) {
        return StrMake(def.params.ptr, 0);
    }
    return StrMake(def.params.ptr + item.offset, item.len);
}

ErrorCode ScreenStore(const ScreenDef& def) {
    // A new screen goes to the end, even when there are empty slots before it. It becomes current
    // only after the store has succeeded.
    uint16_t index = TableCount(kTableScreens);
    ErrorCode e = TableStore(kTableScreens, index, &def);
    if (e == 0) gScreenState.currentScreen = index;
    return e;
}

// The use count is not looked at here, so the caller must know that no window needs the screen any
// more.
void ScreenFree(uint16_t index) {
    ScreenDef* def = ScreenAt(index);
    if (def == nullptr) return;
    // Read before the record is cleared. The restore itself runs when the slot is already empty.
    bool restore = def->openedSet != 0;
    BlockFreePtr(kOwnerScreens, def->storage);
    *def = ScreenDef{};
    if (restore) OpenSetApply(STR("RESTORE"));
    TablesTrim();
}

uint16_t ScreenFind(StrRef name, int fromFile) {
    // The search runs from the end, so the screen stored last wins among equal names. With
    // fromFile set, screens built from an inline list are passed over even if their name matches.
    for (uint16_t i = TableCount(kTableScreens); i > 0; --i) {
        const ScreenDef* def = ScreenAt(static_cast<uint16_t>(i - 1));
        if (def == nullptr || (fromFile && !def->fromFile)) continue;
        if (NameEquals(def->name, name)) return static_cast<uint16_t>(i - 1);
    }
    return kNotFound;
}

ScreenDef ScreenCurrent() {
    const ScreenDef* def = CurrentScreen();
    // Without a screen the caller gets a zeroed copy whose field count is 0, so loops over its
    // fields do nothing.
    return def == nullptr ? ScreenDef{} : *def;
}

ScreenField FieldRecord(uint16_t n) {
    const ScreenDef* def = CurrentScreen();
    // A bad number still gives a field, empty but for its status. That status is the warning code
    // when the screen was built with kScrStatUndefWarning, otherwise the out-of-bound error.
    if (def == nullptr || n == 0 || n > def->fieldCount) {
        ScreenField f{};
        f.status = def != nullptr && (def->status & kScrStatUndefWarning) ? kErrUndefWarning
                                                                          : kErrDataOutBound;
        return f;
    }
    return def->fields[n - 1];
}

uint16_t FieldByName(StrRef name) {
    const ScreenDef* def = CurrentScreen();
    // An empty name is refused, because it would match the first field that has no variable.
    if (def == nullptr || name.ptr == nullptr || name.len == 0) return 0;
    for (uint16_t i = 0; i < def->fieldCount; ++i) {
        if (NameEquals(ScreenItem(*def, def->fields[i].variable), name)) {
            return static_cast<uint16_t>(i + 1);
        }
    }
    return 0;
}

// Unknown names are dropped without leaving a gap, so out does not line up with the list: with X
// unknown, "A,X,B" gives two numbers. A name given twice is returned twice.
uint16_t FieldList(StrRef names, uint16_t* out, uint16_t max) {
    uint16_t count = 0;
    uint16_t n = ListCount(names, ',');
    for (uint16_t i = 1; i <= n && count < max; ++i) {
        uint16_t field = FieldByName(StrTrimBlank(ListItem(names, ',', i), kTrimBoth));
        if (field != 0) out[count++] = field;
    }
    return count;
}

uint16_t FieldEditSequence(uint16_t* out, uint16_t max) {
    const ScreenDef* def = CurrentScreen();
    uint16_t count = 0;
    if (def == nullptr) return 0;
    // An insertion sort that keeps field order among equal edit orders.
    for (uint16_t n = 1; n <= def->fieldCount && count < max; ++n) {
        uint16_t order = def->fields[n - 1].editOrder;
        // Fields with order 0 or kEditHidden are not part of the sequence. For the orders 2, 1, 2,
        // 0 the result is fields 2, 1, 3.
        if (order == 0 || order == kEditHidden) continue;
        uint16_t at = count;
        while (at > 0 && def->fields[out[at - 1] - 1].editOrder > order) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = n;
        ++count;
    }
    return count;
}

// ---- Windows ------------------------------------------------------------------------

ErrorCode WindowOpen(uint16_t cellWidth, uint16_t cellHeight, PlatHwnd handle) {
    ErrorCode e = ScreenTablesReady();
    // The screen to show must already be current, since the window takes its number, main file and
    // parameters from there.
    if (e != 0) return e;
    const ScreenDef* def = CurrentScreen();
    if (def == nullptr) return kErrScreenStruct;
    ScreenWindow w{};
    w.screen = gScreenState.currentScreen;
    w.mainFile = def->mainFile;
    w.cellHeight = cellHeight;
    w.cellWidth = cellWidth;
    uint16_t mark = AreaMark();
    // The key is evaluated once, at opening. Zero, negative or absent values select key 1.
    int32_t key = ExprInt(ParamOf(kParamIndex, 0, def->params));
    AreaRelease(mark);
    w.keyNumber = static_cast<uint16_t>(key > 0 ? key : 1);
    w.handle = handle;
    uint32_t image = def->imageSize;
    uint32_t record = def->mainFile != 0 ? FileRecordLength(def->mainFile) : 0;
    // One block holds the current values, the saved values, the record and the record as read, in
    // that order. With an image of 100 and a record of 60 it has 320 bytes, with the parts at 0,
    // 100, 200 and 260.
    uint32_t size = 2 * image + 2 * record;
    // At least one byte is asked for, so that a screen without values or main file still has a
    // buffer and null can only mean lack of memory.
    auto* buffer = static_cast<char*>(BlockNew(kOwnerScreens, size == 0 ? 1 : size));
    if (buffer == nullptr) return kErrOutOfMemory;
    std::memset(buffer, ' ', size);
    w.buffer = buffer;
    w.current = buffer;
    w.saved = buffer + image;
    w.record = record != 0 ? buffer + 2 * image : nullptr;
    w.recordRead = record != 0 ? buffer + 2 * image + record : nullptr;
    uint16_t index = TableCount(kTableWindows);
    e = TableStore(kTableWindows, index, &w);
    // The window owns the buffer only once it is in the table, so a failed store must free it
    // here.
    if (e != 0) {
        BlockFreePtr(kOwnerScreens, buffer);
        return e;
    }
    gScreenState.currentWindow = index;
    return 0;
}

ErrorCode WindowClose(uint16_t window) {
    // kNotFound stands for the current window.
    uint16_t index = window == kNotFound ? gScreenState.currentWindow : window;
    ScreenWindow* w = ScreenWindowAt(index);
    if (w == nullptr) return kErrScreenStruct;
    ScreenDef* def = ScreenAt(w->screen);
    // Taken now, because clearing the record below overwrites the number that ScreenFree needs.
    uint16_t screen = w->screen;
    // Set by ScreenLoad when the screen's size parameter changed the geometry. The values from
    // before that change are put back.
    if (w->geometrySaved) {
        ScreenGeometry g{w->geometry[0], w->geometry[1], w->geometry[2],
                         w->geometry[3], w->geometry[4], w->geometry[5]};
        GeometryRestore(g);
    }
    BlockFreePtr(kOwnerScreens, w->buffer);
    *w = ScreenWindow{};
    w->screen = kFreeSlot;
    if (def != nullptr && def->useCount > 0) --def->useCount;
    // The last window takes its screen with it. Other windows on a shared screen keep the count
    // above zero.
    if (def != nullptr && def->useCount == 0) ScreenFree(screen);
    TablesTrim();
    // Closing a window in the background leaves the selection alone. The trim may already have
    // removed this index, which is harmless because lookups beyond the end give null.
    if (index == gScreenState.currentWindow) {
        // The previous open window becomes current.
        uint16_t previous = kNotFound;
        for (uint16_t i = index; i > 0; --i) {
            if (ScreenWindowAt(static_cast<uint16_t>(i - 1)) != nullptr) {
                previous = static_cast<uint16_t>(i - 1);
                break;
            }
        }
        if (previous == kNotFound) {
            // Only when no lower window is open is a higher one tried. With 0, 2 and 5 open,
            // closing 2 selects 0, and closing 0 selects 2.
            for (uint16_t i = static_cast<uint16_t>(index + 1); i < TableCount(kTableWindows);
                 ++i) {
                if (ScreenWindowAt(i) != nullptr) {
                    previous = i;
                    break;
                }
            }
        }
        if (previous != kNotFound) {
            gScreenState.currentWindow = previous;
            gScreenState.currentScreen = ScreenWindowAt(previous)->screen;
        } else {
            gScreenState.currentWindow = 0;
            // No window is left, but a screen that is still loaded stays current.
            if (CurrentScreen() == nullptr) gScreenState.currentScreen = 0;
        }
    }
    // The window is gone in either case. The error only tells that its screen was no longer there.
    return def == nullptr ? kErrScreenStruct : 0;
}

uint16_t WindowSelect(uint16_t window) {
    if (window != kNotFound && window != gScreenState.currentWindow) {
        ScreenWindow* next = ScreenWindowAt(window);
        // A closed window, or one without its screen, is not selected. The caller sees this from
        // the result, which is the window that is current afterwards.
        if (next != nullptr && ScreenAt(next->screen) != nullptr) {
            ScreenWindow* w = ScreenWindowAt(gScreenState.currentWindow);
            const ScreenDef* def = w == nullptr ? nullptr : ScreenAt(w->screen);
            // Before the switch, both halves of the main file's record are copied into the window
            // being left, so that it keeps its own state. Locked windows and those without a main
            // file are skipped.
            if (w != nullptr && (w->flags & kWindowLocked) == 0 && def != nullptr &&
                def->mainFile != 0 && w->record != nullptr) {
                // The target areas were sized by WindowOpen from this same record length, so it
                // must not grow while the window is open.
                uint16_t length = FileRecordLength(def->mainFile);
                const char* current = RecordImage(def->mainFile, kHalfCurrent);
                const char* stored = RecordImage(def->mainFile, kHalfStored);
                if (current != nullptr) std::memcpy(w->record, current, length);
                if (stored != nullptr) std::memcpy(w->recordRead, stored, length);
            }
            gScreenState.currentWindow = window;
            gScreenState.currentScreen = next->screen;
            VarSysSet(kSysKeyMap, ScreenAt(next->screen)->keyMap);
        }
    }
    return ScreenWindowAt(gScreenState.currentWindow) == nullptr ? 0 : gScreenState.currentWindow;
}

ScreenWindow* WindowCurrentRecord() {
    ScreenWindow* w = ScreenWindowAt(gScreenState.currentWindow);
    // An open window's screen stays loaded while the window lives.
    PL_ASSERT(w == nullptr || ScreenAt(w->screen) != nullptr);
    return w;
}

ScreenWindow WindowCurrent() {
    const ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr) return *w;
    ScreenWindow none{};
    // Marked as locked, so that code testing the flag treats the missing window as one it may not
    // change.
    none.flags = kWindowLocked;
    return none;
}

void ScreenActionSet(ScreenActionFn handler, ScreenSecondFn second, ScreenActionFn data) {
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) {
        Assert(0, STR("ScreenActionSet"));
        return;
    }
    // A locked window keeps its handlers. Otherwise all three are replaced together, and a null
    // argument clears the old one.
    if (w->flags & kWindowLocked) return;
    w->handler = handler;
    w->second = second;
    w->data = data;
}

uint16_t ScreenCounters(uint16_t index) {
    switch (index) {
        case kCounterCurrentScreen:
            return CurrentScreen() == nullptr ? kNotFound : gScreenState.currentScreen;
        case kCounterScreens:
            // The count includes empty slots that still have a used one behind them, so it is the
            // bound for a walk over the table and not the number of loaded screens.
            return TableCount(kTableScreens);
        case kCounterCurrentWindow:
            return WindowCurrentRecord() == nullptr ? kNotFound : gScreenState.currentWindow;
        case kCounterWindows:
            return TableCount(kTableWindows);
        default:
            return kNotFound;
    }
}

void ScreensFree() {
    // Blocks are freed directly instead of through WindowClose and ScreenFree, which would trim
    // the table during the walk and restore geometry and open files. Empty slots are skipped, as
    // their blocks are already gone.
    for (uint16_t i = 0; i < TableCount(kTableWindows); ++i) {
        ScreenWindow* w = ScreenWindowAt(i);
        if (w != nullptr) BlockFreePtr(kOwnerScreens, w->buffer);
    }
    for (uint16_t i = 0; i < TableCount(kTableScreens); ++i) {
        ScreenDef* def = ScreenAt(i);
        if (def != nullptr) BlockFreePtr(kOwnerScreens, def->storage);
    }
    while (TableCount(kTableWindows) != 0) TableDelete(kTableWindows, 0);
    while (TableCount(kTableScreens) != 0) TableDelete(kTableScreens, 0);
    gScreenState = ScreenState{0, 0};
}

// ---- The field-variable provider ---------------------------------------------------

StrRef ScreenFieldVariable(StrRef name, int mode) {
    ScreenWindow* w = nullptr;
    const ScreenField* f = WindowField(name, &w);
    if (f == nullptr) return StrError(kErrBadInputData);
    // A field's slot lies inside its screen's values image, which the
    // window's buffer holds twice.
    PL_ASSERT(static_cast<uint32_t>(f->imageOffset) + f->displayWidth <=
              ScreenAt(w->screen)->imageSize);
    // For a write the value is not an argument: the caller leaves it on top of the text area.
    if (mode == kFieldWrite) {
        uint16_t mark = AreaMark();
        StrRef value = AreaTop();
        // The variable's kind says what the value is: a number or integer
        // name carries a 4-byte number, a text name its text.
        int16_t kind = VarKindOf(name);
        if ((kind == kKindNumber || kind == kKindInteger) && value.ptr != nullptr &&
            value.len == 4) {
            int32_t n = 0;
            std::memcpy(&n, value.ptr, 4);
            value = NumberText(n);
        }
        StrRef stored = FieldFormat(f->type, value, f->displayWidth);
        // A value that does not fit the field's type is returned as the error, and the slot keeps
        // its old content.
        if (stored.ptr == nullptr) {
            AreaRelease(mark);
            return stored;
        }
        // At most displayWidth bytes are copied, since a longer text would run into the next
        // field's slot.
        std::memcpy(w->current + f->imageOffset, stored.ptr,
                    stored.len < f->displayWidth ? stored.len : f->displayWidth);
        // The control shows the new value too, so that the next leaving key
        // does not store the old text back over it.
        FieldShow(FieldByName(name), stored);
        AreaRelease(mark);
        return StrEmpty();
    }
    // Every read mode other than kFieldReadSaved gets the current values.
    const char* image = mode == kFieldReadSaved ? w->saved : w->current;
    StrRef slot = StrMake(const_cast<char*>(image) + f->imageOffset, f->displayWidth);
    // A blank field of type L reads as "0", so that an expression gets a value and not a space.
    if (f->type == 'L' && slot.len != 0 && slot.ptr[0] == ' ') return StrCopy(STR("0"));
    // Returned as a copy, so that a later write to the slot does not change a value already handed
    // out.
    return StrCopy(slot);
}
