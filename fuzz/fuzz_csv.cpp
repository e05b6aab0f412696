// The CSV files that pellinor-tool import reads, of any bytes: every row is
// read to the end of the file, and rows written back as records --csv
// writes them read again to the same fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafiles/csv.h"

namespace {

std::vector<std::vector<std::string>> ReadAll(const std::string& bytes) {
    std::vector<std::vector<std::string>> rows;
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (in == nullptr) return rows;
    std::vector<std::string> row;
    CsvReader csv;
    CsvReaderInit(&csv, CsvFileByte, in);
    while (CsvRead(&csv, &row)) {
        if (csv.line < rows.size() + 1) std::abort();  // lines only go forward
        rows.push_back(row);
    }
    std::fclose(in);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::vector<std::string>> rows =
        ReadAll(std::string(reinterpret_cast<const char*>(data), size));
    std::string written;
    for (const std::vector<std::string>& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i != 0) written += ',';
            CsvPut(&written, row[i].data(), row[i].size());
        }
        written += "\n";
    }
    // A lone empty field is an empty line, which reads as one empty field
    // again; every row therefore comes back as it was.
    if (!written.empty() && ReadAll(written) != rows) std::abort();
    return 0;
}
