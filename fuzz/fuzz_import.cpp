// The runtime's CSV import on arbitrary bytes: every row of the input is
// split into fields (lines only go forward, fields lie within the input),
// each field's value is taken out of its quotes and checked for each field
// of the sample's items and movements (texts, numbers with decimals, codes,
// dates), and the row fills the records' images as an import fills them.
#include <cstdlib>

#include "datafiles/dict.h"
#include "datafiles/import.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(data, size);
    constexpr uint16_t kMax = 16;
    StrRef fields[kMax];
    StrRef values[kMax];
    uint16_t columns[kMax];
    for (uint16_t i = 0; i < kMax; ++i) columns[i] = static_cast<uint16_t>(i % 5 + 1);
    uint32_t at = 0;
    uint16_t count = 0;
    bool unclosed = false;
    while (ImportCsvRow(text, &at, fields, kMax, &count, &unclosed)) {
        if (at > text.len || count > kMax) std::abort();
        uint16_t row = AreaMark();
        for (uint16_t i = 0; i < count; ++i) {
            if (fields[i].ptr < text.ptr || fields[i].ptr + fields[i].len > text.ptr + text.len)
                std::abort();
            values[i] = ImportCsvValue(fields[i]);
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
    FuzzEnd(mark);
    return 0;
}
