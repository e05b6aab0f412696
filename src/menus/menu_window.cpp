// The menu window: one level of a menu tree as a column of buttons, the
// command handler that runs the chosen entry, and the release of a closed
// window's commands from list 5.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"
#include "menus/menus.h"
#include "process/process.h"
#include "ui/actions.h"
#include "ui/buttons.h"
#include "ui/geometry.h"
#include "ui/menukeys.h"
#include "ui/windows.h"

static_assert(sizeof(PlatHwnd) == sizeof(uint32_t), "MenuCommand takes the window as 32 bits");

namespace {

// _SCRSTAT bits the menu sets while it builds its window.
constexpr int16_t kScrStatMenu = 1 | 2;
// Request items (before the path) that place the window.
constexpr uint16_t kItemX = 3;
constexpr uint16_t kItemY = 4;
constexpr uint16_t kPlaceKeep = 0xffff;
// MenuCommand's answer to the close actions.
constexpr ErrorCode kMenuClosed = 4;

// The record of a menu window: where its commands lie in list 5. A closed
// window's record stays, its entries emptied, while a window above it is
// still open; the cut of the highest window then removes them.
struct MenuWindowRecord {
    PlatHwnd window;  // 0: a free record
    uint16_t base;
    uint16_t count;
    bool open;
};

// Every open menu window is in the window stack, and each closed record lies
// below an open one, so twice the stack's size is always enough.
constexpr uint16_t kMenuRecords = 2 * kWindowStackMax;
MenuWindowRecord gMenuWindows[kMenuRecords];

MenuWindowRecord* MenuRecordOf(PlatHwnd window) {
    for (MenuWindowRecord& r : gMenuWindows) {
        if (r.window == window && r.open && window != 0) return &r;
    }
    return nullptr;
}

MenuWindowRecord* MenuRecordFree() {
    for (MenuWindowRecord& r : gMenuWindows) {
        if (r.window == 0) return &r;
    }
    return nullptr;
}

// Releases the commands of a window that is closing: list 5 is cut back to
// its base, and further down over the closed windows just below, when no
// open menu window has a higher base; otherwise its entries are emptied in
// place.
void MenuRecordRelease(MenuWindowRecord* rec) {
    rec->open = false;
    for (const MenuWindowRecord& r : gMenuWindows) {
        if (r.window != 0 && r.open && r.base >= rec->base) {
            for (uint16_t k = 0; k < rec->count; ++k) {
                DynSet(kListMenuCommands, rec->base + k, StrEmpty());
            }
            return;
        }
    }
    uint16_t target = rec->base;
    *rec = MenuWindowRecord{};
    for (bool moved = true; moved;) {
        moved = false;
        for (MenuWindowRecord& r : gMenuWindows) {
            if (r.window != 0 && !r.open && r.base < target && r.base + r.count >= target) {
                target = r.base;
                r = MenuWindowRecord{};
                moved = true;
            }
        }
    }
    for (MenuWindowRecord& r : gMenuWindows) {
        if (r.window != 0 && !r.open && r.base >= target) r = MenuWindowRecord{};
    }
    DynTruncate(kListMenuCommands, target);
}

// Item n of the request head as a pixel position; kPlaceKeep when 0 or
// absent.
uint16_t MenuPlacement(StrRef head, uint16_t n) {
    int v = ListItemInt(head, ',', n);
    return v <= 0 || v >= kPlaceKeep ? kPlaceKeep : static_cast<uint16_t>(v);
}

// The window of MenuRun with its buttons; 0 or the error. The level is
// built first, so that a level with more entries than the geometry has
// rows gets a window of one row per entry, as far as the screen allows,
// instead of buttons squeezed over each other.
ErrorCode MenuWindowOpen(StrRef args, MenuWindowRecord* rec) {
    uint16_t mark = AreaMark();
    MenuLevel level{};
    StrRef titles = MenuBuild(args, &level);
    uint16_t rows = level.count > GeometryInForce().rows ? level.count : kCellAll;
    PlatHwnd w =
        WindowCreate(kKindApp, 0, MenuFooter(StrEmpty()), 0, kCellAll, rows, MenuKeysWindowProc);
    if (w == 0) {
        DynTruncate(kListMenuCommands, level.base);
        AreaRelease(mark);
        return kErrWindowsControl;
    }
    uint16_t open = StrFindChar(args, 0, '(', 1);
    StrRef head = open == kNotFound ? args : StrSub(args, 0, open);
    uint16_t x = MenuPlacement(head, kItemX);
    uint16_t y = MenuPlacement(head, kItemY);
    if (x != kPlaceKeep || y != kPlaceKeep) WindowPlace(x, y, kPlaceKeep, kPlaceKeep);

    *rec = MenuWindowRecord{w, level.base, level.count, true};
    WindowSetHandler(w, MenuCommand);
    ErrorCode st = StrStatus(titles);
    if (st == 0 && level.count != 0) {
        st = ButtonGridCreate(w, titles, kMenuFirstButton, kGridDefault);
    }
    if (st == 0) st = MenuKeysAttach(w, kMenuFirstButton, level.count);
    AreaRelease(mark);
    if (st != 0) {
        // A window that could not be completed is closed, and its commands
        // go with it.
        UiAction(w, 0, kActCloseBox);
        return st;
    }
    WindowShow(0xffff);
    return 0;
}

}  // namespace

ErrorCode MenuRun(StrRef args) {
    ErrorCode st = StrStatus(args);
    if (st != 0) return st;
    MenuWindowRecord* rec = MenuRecordFree();
    if (rec == nullptr) return kErrDataOutBound;
    // The screens loaded while the window is built queue their captions
    // (bit 1); both bits are put back as they were, so that the first
    // screen a menu entry loads shows its captions.
    const int16_t before = VarSys(kSysScrStat) & kScrStatMenu;
    VarSysSetBits(kSysScrStat, kScrStatMenu);
    st = MenuWindowOpen(args, rec);
    VarSysClearBits(kSysScrStat, static_cast<int16_t>(kScrStatMenu & ~before));
    return st;
}

void MenuWindowsReset() {
    for (MenuWindowRecord& r : gMenuWindows) r = MenuWindowRecord{};
}

ErrorCode MenuProcess(uint32_t, StrRef args) {
    return MenuRun(args);
}

ErrorCode MenuCommand(uint32_t window, uint16_t action) {
    switch (ActionNumber(action)) {
        case kActMenuEntry: {
            MenuWindowRecord* rec = MenuRecordOf(window);
            uint16_t k = ActionArgument(action);
            if (rec == nullptr || k >= rec->count) return 0;
            // A copy: running the command changes the store, and a view into
            // list 5 dies with the first change.
            uint16_t mark = AreaMark();
            StrRef command = StrCopy(DynGet(kListMenuCommands, rec->base + k));
            ErrorCode st = StrStatus(command);
            if (st == 0) st = ProcessRun(command, ProcessDispatch);
            AreaRelease(mark);
            return st;
        }
        case kActMenuClose: {
            MenuWindowRecord* rec = MenuRecordOf(window);
            if (rec != nullptr) MenuRecordRelease(rec);
            return kMenuClosed;
        }
        case kActCloseBox:
            // The close goes through the window's close message, and so
            // through action 17.
            return kMenuClosed | kActResultClose;
        case kActHelp:
            // The application's own help: a help request with an empty topic.
            ProcessDispatch(ProcessCode(0, kProcHelp), StrEmpty());
            return 0;
        default:
            return 0;
    }
}
