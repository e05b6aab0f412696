// pellinor-tool import: inserts the rows of a CSV file (one column per
// field, in field order) as records of a data file, through FieldSet and
// RecordInsert, or as a save with the file's relational updates. A row that
// does not fit is reported with its line number and skipped.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "tool.h"
#include "tool_data.h"

namespace {

const char kImportUsage[] =
    "usage: pellinor-tool import [--root DIR] [--app DIR] [--prefix XX] FILE CSVFILE "
    "[--relupdates]\n";

struct ImportArgs {
    ToolDataArgs data;
    const char* file;
    const char* csv;
    bool relUpdates;
};

int ParseImportArgs(int argc, char** argv, ImportArgs* out) {
    *out = ImportArgs{{nullptr, nullptr, nullptr}, nullptr, nullptr, false};
    for (int i = 1; i < argc; i++) {
        if (ToolDataOption(argc, argv, &i, &out->data)) continue;
        if (std::strcmp(argv[i], "--relupdates") == 0) {
            out->relUpdates = true;
        } else if (argv[i][0] != '-' && out->file == nullptr) {
            out->file = argv[i];
        } else if (argv[i][0] != '-' && out->csv == nullptr) {
            out->csv = argv[i];
        } else {
            return 0;
        }
    }
    return out->file != nullptr && out->csv != nullptr;
}

// Reads one CSV row: fields separated by commas, double-quoted fields may
// hold commas, doubled quotes and line ends. *line counts the lines read.
// false at the end of the file.
bool ReadRow(FILE* in, std::vector<std::string>* row, int* line) {
    row->clear();
    int c = std::fgetc(in);
    if (c == EOF) return false;
    ++*line;
    std::string field;
    bool quoted = false;
    for (; c != EOF; c = std::fgetc(in)) {
        if (quoted) {
            if (c == '"') {
                int next = std::fgetc(in);
                if (next == '"') {
                    field += '"';
                    continue;
                }
                quoted = false;
                if (next == EOF) break;
                c = next;
            } else {
                if (c == '\n') ++*line;
                field += static_cast<char>(c);
                continue;
            }
        }
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row->push_back(field);
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += static_cast<char>(c);
        }
    }
    row->push_back(field);
    return true;
}

// Fills the current image from the row; 0, or the error of the field that
// does not take its value (*field names it).
ErrorCode FillRecord(uint16_t file, const std::vector<std::string>& row, uint16_t* field) {
    RecordMove(file, kMoveBlank);
    if (row.size() > FileFieldCount(file)) {
        *field = static_cast<uint16_t>(FileFieldCount(file) + 1);
        return kErrDataOutBound;
    }
    for (size_t i = 0; i < row.size(); ++i) {
        *field = static_cast<uint16_t>(i + 1);
        if (row[i].size() > 0xfffe) return kErrStringTooLong;
        StrRef value =
            StrMake(const_cast<char*>(row[i].data()), static_cast<uint16_t>(row[i].size()));
        // A text longer than the field would be cut short: it does not fit.
        const FieldDef* def = DictField(file, *field);
        if (def != nullptr && value.len > def->width) return kErrDataOutBound;
        ErrorCode st = FieldSet(file, *field, value);
        if (st != 0) return st;
    }
    return 0;
}

}  // namespace

int ToolImport(int argc, char** argv) {
    ImportArgs a;
    if (!ParseImportArgs(argc, argv, &a)) {
        std::fputs(kImportUsage, stderr);
        return 2;
    }
    FILE* in = std::fopen(a.csv, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "pellinor-tool: cannot read '%s'\n", a.csv);
        return 1;
    }
    int started = ToolDataStart(a.data);
    if (started != 0) {
        std::fclose(in);
        if (started == 2) std::fputs(kImportUsage, stderr);
        return started;
    }
    uint16_t f = ToolDataFile(a.file);
    int result = f == 0 ? 1 : 0;
    uint16_t status = 0;
    // The updates of a save reach other files: with them, every file is
    // open, each under its lock.
    for (uint16_t g = 1; result == 0 && g <= FileCount(); ++g) {
        if (g != f && !a.relUpdates) continue;
        status = FileOpen(g, kOpenExclusive);
        if (status > kReadEnd) result = 1;
    }
    if (result == 0 && a.relUpdates) {
        status = RelUpdateLoad(f, StrEmpty());
        if (status != 0) result = 1;
    }
    if (result != 0 && f != 0) ToolDataError(status == kNotFound ? kErrFileOpening : status);
    int line = 0;
    unsigned imported = 0, skipped = 0;
    std::vector<std::string> row;
    while (result == 0 && ReadRow(in, &row, &line)) {
        if (row.size() == 1 && row[0].empty()) continue;
        uint16_t mark = AreaMark();
        uint16_t field = 0;
        ErrorClear();
        ErrorCode st = FillRecord(f, row, &field);
        if (st != 0) {
            std::fprintf(stderr, "line %d: field %u does not fit (%u)\n", line, field, st);
            ++skipped;
        } else {
            uint16_t saved =
                a.relUpdates ? FileSave(kSaveInsert, f, StrEmpty(), StrEmpty()) : RecordInsert(f);
            if (saved == 0 || saved == kReadRepeated) {
                ++imported;
            } else {
                std::fprintf(stderr, "line %d: ", line);
                ToolDataError(saved);
                result = 1;
            }
        }
        AreaRelease(mark);
    }
    std::fclose(in);
    if (f != 0) {
        ErrorCode closed = FileClose(f);
        if (closed != 0) {
            ToolDataError(closed);
            result = 1;
        }
    }
    std::printf("%u imported, %u skipped\n", imported, skipped);
    if (ToolDataStop() != 0) result = 1;
    return result != 0 ? 1 : skipped != 0 ? 1 : 0;
}
