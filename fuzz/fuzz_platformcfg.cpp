// platform.cfg of any bytes: read again, and every setting the platform
// asks for looked up (the serial and printer ports, the terminal's colours
// and key bindings, the headless screen size), with the names of the
// input's own lines.
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_device_root.h"
#include "platform/serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(gFuzzRoot + "/platform.cfg", std::ios::binary | std::ios::trunc) << text;
    PlatReloadSettings();
    char device[256];
    for (const char* port : {"COM1:", "COM9:", "LPT1:", "LPT9", "com3"}) {
        PlatPortDevice(port, device, sizeof device);
        PlatPrinterPortDevice(port, device, sizeof device);
    }
    for (const char* name :
         {"headless.size", "terminal.colors", "terminal.key.F1", "terminal.key.Help", "COM1"}) {
        PlatSetting(name);
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        size_t eq = line.find('=');
        std::string name = line.substr(0, eq);
        if (name.find('\0') == std::string::npos) PlatSetting(name.c_str());
        at = end + 1;
    }
    return 0;
}
