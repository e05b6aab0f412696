// Button grids on any bytes: the first 16 bytes are a grid request (area,
// count, requested columns, rows and cell, flags, two bytes each), laid out
// with GridLayout; the rest is a caption list, as a menu file's titles give
// it, read for its pictures and shown as the buttons of a menu window on
// the in-memory window system.
#include <cstring>

#include "fuzz_runtime.h"
#include "platform/window.h"
#include "ui/buttons.h"
#include "ui/procs.h"
#include "ui/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    FuzzMark mark = FuzzBegin();
    static bool started = false;
    if (!started) {
        started = true;
        WindowLayerStart(nullptr);
    }
    ButtonGrid grid{};
    uint16_t fields[8];
    std::memcpy(fields, data, sizeof fields);
    grid.areaWidth = fields[0];
    grid.areaHeight = fields[1];
    grid.count = fields[2];
    grid.columns = fields[3];
    grid.rows = fields[4];
    grid.cellWidth = fields[5];
    grid.cellHeight = fields[6];
    grid.flags = fields[7];
    GridLayout(&grid);

    StrRef captions = FuzzText(data + 16, size - 16);
    StrRef caption;
    GridPicture(captions, &caption);
    // A menu window of a few cells holds the buttons; the grid keeps to
    // at most 200 of them, as the menu's identifiers do.
    if (ListCount(captions, ',') <= 200) {
        PlatHwnd menu =
            WindowCreate(kKindMenu, 0, STR("Menu"), 0, data[0] % 40, data[1] % 20, MenuWindowProc);
        if (menu != 0) {
            ButtonGridCreate(menu, captions, 1500, data[2]);
            PlatDestroyWindow(menu);
            WindowForget(menu);
        }
    }
    FuzzEnd(mark);
    return 0;
}
