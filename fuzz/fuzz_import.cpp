// The runtime's CSV import on arbitrary bytes: every row of the input is
// read into fields as the import reads them (lines only go forward, no
// row keeps more fields than it may), each value is checked for each field
// of the sample's items and movements (texts, numbers with decimals, codes,
// dates), and the row fills the records' images as an import fills them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafiles/csv.h"
#include "datafiles/dict.h"
#include "datafiles/import.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (in == nullptr) return 0;
    FuzzMark mark = FuzzBegin();
    constexpr uint16_t kMax = 16;
    StrRef values[kMax];
    uint16_t columns[kMax];
    for (uint16_t i = 0; i < kMax; ++i) columns[i] = static_cast<uint16_t>(i % 5 + 1);
    CsvReader csv;
    CsvReaderInit(&csv, CsvFileByte, in);
    csv.fieldMost = 0xffff;
    csv.columnsMost = kMax;
    std::vector<std::string> fields;
    uint32_t before = 0;
    while (CsvRead(&csv, &fields)) {
        if (csv.rowLine <= before || csv.line < csv.rowLine || fields.size() > kMax) std::abort();
        before = csv.line;
        uint16_t count = static_cast<uint16_t>(fields.size());
        uint16_t row = AreaMark();
        for (uint16_t i = 0; i < count; ++i) {
            if (fields[i].size() > csv.fieldMost) std::abort();
            values[i] = StrMake(fields[i].data(), static_cast<uint16_t>(fields[i].size()));
            for (uint16_t file : {1, 4}) {
                for (uint16_t f = 1; f <= FileFieldCount(file); ++f) {
                    uint16_t m = AreaMark();
                    StrRef stored;
                    ImportValueCheck(*DictField(file, f), values[i], &stored);
                    AreaRelease(m);
                }
            }
        }
        uint16_t failed = 0;
        ImportRecordFill(4, columns, values, count < 5 ? count : 5, &failed);
        if (failed >= kMax) std::abort();
        AreaRelease(row);
    }
    std::fclose(in);
    FuzzEnd(mark);
    return 0;
}
