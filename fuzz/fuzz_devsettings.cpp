// The device settings file on arbitrary bytes: each input is the
// application folder's "KVPRNP00.DAT", read afresh; every field of every
// printer record is asked for, and a short text is printed on a printer
// port, which sends the record's control sequences.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "fuzz_device_root.h"
#include "reports/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    FuzzWrite("\\Pellinor\\KVPRNP00.DAT", data, size);
    DynSet(kListSettings, kSetDevices, StrEmpty());  // read the file again

    uint16_t mark = AreaMark();
    for (uint16_t printer = 0; printer <= 40; ++printer) {
        for (uint16_t field = 0; field <= kDevSettingFields; ++field) DeviceSetting(field, printer);
    }
    DeviceRecord dev;
    for (const char* port : {"LPT1", "LPT2 /LP=3 /WD=10"}) {
        if (DeviceOpen(&dev, StrFromC(port)) == 0) {
            DeviceText(&dev, STR("ab\x0F\x12\r\ncd\x0C"
                                 "ef\r\n"));
            DeviceFinish(&dev);
        }
        DeviceClose(&dev);
    }
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
