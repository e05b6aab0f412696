// The font settings file of any bytes: its first line read into a font
// record as start-up reads it, and the record's cell taken, as the window
// layer measures with it.
#include <fstream>
#include <string>

#include "fuzz_runtime.h"
#include "services/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    std::ofstream(gFuzzRoot + "/Pellinor/KVFONT.PPN", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FontReset();
    if (FontReadSettings(STR("\\Pellinor\\KVFONT.PPN")) == 1) {
        uint16_t width = 0, height = 0;
        FontCell(&width, &height);
        FontDesc desc;
        FontDescOfCurrent(&desc);
    }
    FontReset();
    FuzzEnd(mark);
    return 0;
}
