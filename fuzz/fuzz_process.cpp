// Process request texts of any bytes, parsed as a menu entry's command is.
#include "fuzz_runtime.h"
#include "process/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FuzzNamesSums(data, size)) return 0;
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(data, size);
    ProcessParse(text);
    AreaRelease(mark.area);
    for (uint16_t type = 0; type <= kProcTypeCount + 1; type++) {
        ProcessText(text, type);
        AreaRelease(mark.area);
    }
    FuzzEnd(mark);
    return 0;
}
