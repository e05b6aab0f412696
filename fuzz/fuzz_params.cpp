// The keyed definition files on arbitrary bytes. An input is a key byte,
// then a process parameters file ("PPN"), a NUL, and a screen layout file
// ("PAN"). The parameters of the key are pushed as a screen pushes them and
// read by number; the lines of the key are read from both files as every
// kind of definition file.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "fuzz_device_root.h"
#include "screens/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    if (size == 0) return 0;
    int32_t key = data[0] % 100;
    std::vector<std::string> parts = FuzzParts(data + 1, size - 1, 2);
    FuzzWrite("\\Pellinor\\FUZZ.PPN", parts[0]);
    FuzzWrite("\\Pellinor\\FUZZ.PAN", parts[1]);

    uint16_t mark = AreaMark();
    uint16_t depth = DynCount(kListProcessParams);
    if (ScreenParams(STR("FUZZ"), key) == 0) {
        for (uint16_t n = 0; n <= 110; ++n) {
            uint16_t m = AreaMark();
            ParamName(n);
            for (uint16_t item = 0; item <= 2; ++item) ParamOf(n, item);
            ParamOf(n, 0xffff);
            AreaRelease(m);
        }
    }
    DynTruncate(kListProcessParams, depth);

    uint16_t lines = DynCount(kListLines);
    for (uint16_t kind = 0; kind < kDefinitionKinds; ++kind) {
        DefinitionLines(STR("\\Pellinor\\FUZZ.PPN"), kind, key, kListLines);
        DefinitionLines(STR("\\Pellinor\\FUZZ.PAN"), kind, key, kListLines);
        for (uint16_t i = lines; i < DynCount(kListLines); ++i) {
            DefinitionKey(DynGet(kListLines, i), kind);
            DefinitionText(DynGet(kListLines, i), kind);
        }
        DynTruncate(kListLines, lines);
    }
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
