// The database store's backups read back on arbitrary bytes: an input picks
// a file of the sample dictionary with its first byte, the rest is the CSV
// a restore reads; the records it gives are only counted.
#include <cstdio>

#include "core/area.h"
#include "core/errors.h"
#include "datafiles/db.h"
#include "datafiles/dict.h"
#include "fuzz_device_root.h"

namespace {

ErrorCode Count(void* context, uint32_t, const char*) {
    ++*static_cast<uint32_t*>(context);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictAsProgram, true);
    if (size == 0 || FileCount() == 0) return 0;
    uint16_t file = static_cast<uint16_t>(1 + data[0] % FileCount());
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (in == nullptr) return 0;
    uint16_t mark = AreaMark();
    uint32_t records = 0;
    DbBackupRead(file, in, STR("fuzz.csv"), Count, &records);
    ErrorClear();
    AreaRelease(mark);
    std::fclose(in);
    return 0;
}
