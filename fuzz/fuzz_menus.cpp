// Menu files on arbitrary bytes. An input is a Menu request's arguments, a
// NUL, and the menu file. The level the request selects is built, and the
// line queue and the menu commands must be left as they were found, with
// its commands released.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "fuzz_device_root.h"
#include "menus/menus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    std::vector<std::string> parts = FuzzParts(data, size, 2);
    if (parts.size() < 2 || parts[0].size() > 1000) return 0;
    FuzzWrite("\\Pellinor\\FUZZ.PMT", parts[1]);
    std::string args = "FUZZ" + parts[0];

    uint16_t mark = AreaMark();
    uint16_t lines = DynCount(kListLines);
    uint16_t commands = DynCount(kListMenuCommands);
    MenuLevel level{};
    MenuBuild(StrMake(args.data(), static_cast<uint16_t>(args.size())), &level);
    if (level.count > kMenuMaxEntries || level.base != commands ||
        DynCount(kListMenuCommands) != commands + level.count || DynCount(kListLines) != lines) {
        abort();
    }
    DynTruncate(kListMenuCommands, commands);
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
