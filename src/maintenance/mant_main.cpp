// The MantMain process: its arguments and its entry from the application's
// hook.
#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "maintenance/mant.h"
#include "process/process.h"

namespace {

// Argument items.
constexpr uint16_t kArgScreen = 1;
constexpr uint16_t kArgScreenNumber = 2;
constexpr uint16_t kArgX = 3;
constexpr uint16_t kArgY = 4;
constexpr uint16_t kArgFlags = 7;
constexpr uint16_t kArgMaxRow = 10;

StrRef Item(StrRef args, uint16_t n) {
    return StrTrimBlank(ListItem(args, ',', n), kTrimBoth);
}

// The number of item n, or absent when the item is empty.
int ItemNumber(StrRef args, uint16_t n, int absent) {
    return Item(args, n).len == 0 ? absent : ListItemInt(args, ',', n);
}

}  // namespace

ErrorCode MantArgsParse(StrRef args, uint16_t defaultFlags, MantArgs* out) {
    ErrorCode st = StrStatus(args);
    if (st != 0) return st;
    *out = MantArgs{Item(args, kArgScreen), 1, -1, -1, defaultFlags, false, 0};
    if (out->screen.len == 0) {
        // The request as written is the detail.
        ErrorSetText(kErrBadInputData, ProcessText(args, kProcMantMain), 0);
        return kErrBadInputData;
    }
    int number = ItemNumber(args, kArgScreenNumber, 1);
    out->screenNumber = static_cast<uint16_t>(number > 0 ? number : 1);
    out->x = static_cast<int16_t>(ItemNumber(args, kArgX, -1));
    out->y = static_cast<int16_t>(ItemNumber(args, kArgY, -1));
    int flags = ItemNumber(args, kArgFlags, 0);
    if (flags != 0) out->flags = static_cast<uint16_t>(flags);
    out->hasMaxRow = Item(args, kArgMaxRow).len != 0;
    if (out->hasMaxRow) out->maxRow = static_cast<int16_t>(ListItemInt(args, ',', kArgMaxRow));
    return 0;
}

// A thin caller of the window: plain file maintenance over the screen of
// the request, with the whole maintenance bar.
ErrorCode MantMain(StrRef args, uint16_t defaultFlags) {
    uint16_t mark = AreaMark();
    MantArgs a;
    ErrorCode st = MantArgsParse(args, defaultFlags, &a);
    if (st == 0) {
        MantWindowSetup setup{a, kMantBarFlags, StrEmpty(), false, nullptr};
        uint16_t exitCode = 0;
        st = MantWindowRun(&setup, &exitCode);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode MantMainProcess(uint32_t /*code*/, StrRef args) {
    return MantMain(args, kMantFromMenu);
}
