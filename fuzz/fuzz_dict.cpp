// The data dictionary reader and the relational-updates loader on arbitrary
// bytes. An input is the structures file, a NUL, the relations file, a NUL,
// the relational-updates file; they are written into the application folder
// and read as start-up reads them, then every file's updates are loaded and
// the dictionary is released.
#include "core/area.h"
#include "core/errors.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "fuzz_device_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    std::vector<std::string> parts = FuzzParts(data, size, 3);
    FuzzWrite("\\Pellinor\\PLDICC.DAT", parts[0]);
    FuzzWrite("\\Pellinor\\PLREL.DAT", parts[1]);
    FuzzWrite("\\Pellinor\\PLRELUP.DAT", parts[2]);

    uint16_t mark = AreaMark();
    ErrorCode e = DictRead(STR("\\Pellinor"), STR("PL"), STR("\\My Documents"));
    if (e == 0 && DataFilesPrepare() == 0) {
        for (uint16_t f = 1; f <= FileCount(); ++f) {
            if (RelUpdateLoad(f, StrEmpty()) != 0) continue;
            for (uint16_t u = 0; u <= RelUpdateCount(f); ++u) RelUpdateEntry(f, u);
            RelUpdateSelect(f, StrEmpty());
            for (uint16_t k = 1; k <= FileKeyCount(f); ++k) {
                KeyLength(f, k, kKeyMaxSegments);
                KeyValue(f, k, RecordImage(f, kHalfCurrent));
            }
            RelationTextOf(f);
        }
    }
    RelUpdateUnload(0);
    DictFree();
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
