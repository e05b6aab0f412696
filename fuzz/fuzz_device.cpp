// Device texts of any bytes: the first NUL-separated part names the device
// and its options, the rest are lines written to it with position moves in
// between. Only files below the temporary device root are opened: inputs
// that name a serial or printer port are skipped, so no real port is ever
// written to.
#include <strings.h>

#include "fuzz_runtime.h"
#include "reports/devices.h"

namespace {

bool NamesPort(const std::string& text) {
    for (const char* word : {"com", "lpt", "lp", "usb", "prn"}) {
        if (strcasestr(text.c_str(), word) != nullptr) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = FuzzParts(data, size, 6);
    if (NamesPort(parts[0])) return 0;
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(parts[0]);
    uint8_t kind = DeviceKind(text);
    if (kind & (kDevSerial | kDevPrinterPort)) abort();  // the skip above missed a port
    DeviceRecord r{};
    DeviceOpen(&r, text);
    if (r.kind & (kDevSerial | kDevPrinterPort)) abort();
    for (size_t i = 1; i < parts.size(); ++i) {
        DeviceText(&r, FuzzText(parts[i]));
        uint8_t l = parts[i].empty() ? 0 : static_cast<uint8_t>(parts[i][0]);
        DeviceGoto(&r, static_cast<uint16_t>(r.line + (l & 7)), static_cast<uint16_t>(l >> 3));
        DeviceVariables(&r, i & 1);
    }
    DeviceFinish(&r);
    DeviceClose(&r);
    FuzzEnd(mark);
    return 0;
}
