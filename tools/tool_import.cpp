// pellinor-tool import: inserts the rows of a CSV file as records of a data
// file through the runtime's import (datafiles/import.h), which the
// program's first start uses too: every value checked as a maintenance
// window checks what is typed (a NUL byte is refused), the record filled
// and inserted, or saved with the file's relational updates. A row that
// fails a check, or whose key 1 is blank or already in the file, is
// reported with its line and field and skipped. The count printed is what
// reached the file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/csv.h"
#include "datafiles/dict.h"
#include "datafiles/import.h"
#include "datafiles/store.h"
#include "tool.h"
#include "tool_data.h"

namespace {

struct ImportArgs {
    ToolDataArgs data;
    const char* file = nullptr;
    const char* csv = nullptr;
    bool header = false;
    bool relUpdates = false;
    bool dryRun = false;
};

int ParseImportArgs(int argc, char** argv, ImportArgs* out) {
    const ToolOption options[] = {
        {"--root", &out->data.place.root, nullptr, nullptr},
        {"--app", &out->data.place.app, nullptr, nullptr},
        {"--prefix", &out->data.prefix, nullptr, nullptr},
        {"--header", nullptr, nullptr, &out->header},
        {"--relupdates", nullptr, nullptr, &out->relUpdates},
        {"--dry-run", nullptr, nullptr, &out->dryRun},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 2, 2);
    if (parsed != kToolRun) return parsed;
    out->file = words[0];
    out->csv = words[1];
    return kToolRun;
}

std::string NameOf(uint16_t file, uint16_t field) {
    StrRef n = DictField(file, field)->name;
    return std::string(n.ptr, n.len);
}

// The field numbers of the columns: from a header row, or the dictionary's
// order. false with *fault set when a name is unknown or repeated.
bool ColumnsFromHeader(uint16_t file, const std::vector<std::string>& row,
                       std::vector<uint16_t>* columns, std::string* fault) {
    columns->clear();
    for (const std::string& name : row) {
        uint16_t found = 0;
        for (uint16_t n = 1; n <= FileFieldCount(file) && found == 0; ++n) {
            if (ImportNamesField(name, DictField(file, n)->name)) found = n;
        }
        if (found == 0) {
            *fault = "no field '" + name + "' in the file";
            return false;
        }
        for (uint16_t c : *columns) {
            if (c == found) {
                *fault = "field '" + name + "' named twice";
                return false;
            }
        }
        columns->push_back(found);
    }
    return true;
}

// Fills the current image from the row through the runtime's import,
// which checks each value as the maintenance window checks what is typed;
// false with the field's name and the reason in *fault when a value is
// refused.
bool FillRecord(uint16_t file, const std::vector<uint16_t>& columns,
                const std::vector<std::string>& row, std::string* fault) {
    if (row.size() > columns.size()) {
        RecordMove(file, kMoveBlank);
        *fault = std::to_string(row.size()) + " fields where the file has " +
                 std::to_string(columns.size());
        return false;
    }
    for (size_t i = 0; i < row.size(); ++i) {
        if (row[i].size() > 0xfffe) {
            RecordMove(file, kMoveBlank);
            *fault = NameOf(file, columns[i]) + ": the value is too long";
            return false;
        }
    }
    uint16_t mark = AreaMark();
    std::vector<StrRef> values;
    for (const std::string& v : row)
        values.push_back(StrMake(v.data(), static_cast<uint16_t>(v.size())));
    uint16_t failed = 0;
    ErrorCode st = ImportRecordFill(file, columns.data(), values.data(),
                                    static_cast<uint16_t>(values.size()), &failed);
    if (st == kErrBadInputData) {
        StrRef d = ErrorDetail();
        *fault = std::string(d.ptr, d.len);
    } else if (st != 0) {
        std::string reason = "'" + row[failed] + "' is not taken (" + ToolDiagnostic(st) + ")";
        reason.pop_back();
        *fault = NameOf(file, columns[failed]) + ": " + reason;
    }
    AreaRelease(mark);
    return st == 0;
}

// The key 1 value of the current image, as its bytes.
std::string KeyOne(uint16_t file) {
    uint16_t mark = AreaMark();
    StrRef k = KeyValue(file, 1, RecordImage(file, kHalfCurrent));
    std::string key = k.ptr != nullptr ? std::string(k.ptr, k.len) : std::string();
    AreaRelease(mark);
    return key;
}

// Whether key 1 of the current image is already in the file or among the
// keys of the rows before it (a dry run writes none of them): the store's
// "Bad Key" rule.
bool KeyTaken(uint16_t file, const std::string& key, const std::set<std::string>& seen) {
    return seen.count(key) != 0 || ImportKeyTaken(file);
}

// Opens the data file, and with relational updates every file each under
// its lock, since a save's updates reach other files. 0 or the error.
uint16_t OpenFiles(uint16_t f, bool relUpdates) {
    for (uint16_t g = 1; g <= FileCount(); ++g) {
        if (g != f && !relUpdates) continue;
        uint16_t status = FileOpen(g, kOpenExclusive);
        if (status > kReadEnd) return status == kNotFound ? kErrFileOpening : status;
    }
    return relUpdates ? RelUpdateLoad(f, StrEmpty()) : 0;
}

struct ImportRun {
    const ImportArgs* args;
    uint16_t file;
    std::vector<uint16_t> columns;
    std::set<std::string> seen;
    unsigned imported = 0;
    unsigned skipped = 0;
    bool stopped = false;  // a write failed: nothing more is tried
};

void Skip(ImportRun* run, int line, const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", run->args->csv, line, why.c_str());
    ++run->skipped;
}

void ImportRow(ImportRun* run, const std::vector<std::string>& row, int line) {
    uint16_t mark = AreaMark();
    ErrorClear();
    std::string fault;
    uint16_t f = run->file;
    if (!FillRecord(f, run->columns, row, &fault)) {
        Skip(run, line, fault);
    } else if (ImportKeyBlank(f)) {
        Skip(run, line, "key 1 is blank (Bad Key)");
    } else if (std::string key = KeyOne(f); KeyTaken(f, key, run->seen)) {
        std::string shown = key.substr(0, key.find_last_not_of(' ') + 1);
        Skip(run, line, "key 1 '" + shown + "' is already in the file (Bad Key)");
    } else if (run->args->dryRun) {
        run->seen.insert(key);
        ++run->imported;
    } else {
        uint16_t saved = ImportRecordWrite(f, run->args->relUpdates);
        if (saved == 0 || saved == kReadRepeated) {
            run->seen.insert(key);
            ++run->imported;
        } else {
            std::fprintf(stderr, "%s:%d: the record was not written to %s:\n", run->args->csv, line,
                         run->args->file);
            // The row is refused as a whole and counted with the skipped
            // ones; nothing more is tried after a failed write.
            ToolDataError(saved);
            ++run->skipped;
            run->stopped = true;
        }
    }
    AreaRelease(mark);
}

// Reads the rows into the file; kToolOk when every row went in.
int ImportRows(ImportRun* run, std::FILE* in) {
    const ImportArgs& a = *run->args;
    std::vector<std::string> row;
    CsvReader csv;
    CsvReaderInit(&csv, CsvFileByte, in);
    bool first = true;
    for (uint16_t n = 1; n <= FileFieldCount(run->file); ++n) run->columns.push_back(n);
    while (!run->stopped && CsvRead(&csv, &row)) {
        // A row is named by its last line.
        int line = static_cast<int>(csv.line);
        if (csv.unclosed) {
            Skip(run, line, "a quoted field is not closed");
            break;
        }
        if (first) {
            first = false;
            // A byte order mark, as spreadsheets write it, is no part of the data.
            if (row[0].compare(0, 3, "\xEF\xBB\xBF") == 0) row[0].erase(0, 3);
            if (a.header) {
                std::string fault;
                if (!ColumnsFromHeader(run->file, row, &run->columns, &fault)) {
                    std::fprintf(stderr, "%s:%d: %s\n", a.csv, line, fault.c_str());
                    return kToolFailed;
                }
                continue;
            }
            if (ImportIsFieldNameRow(run->file, row)) continue;
        }
        if (row.size() == 1 && row[0].empty()) continue;
        ImportRow(run, row, line);
    }
    if (std::ferror(in)) {
        std::fprintf(stderr, "pellinor-tool import: reading %s failed: %s\n", a.csv,
                     std::strerror(errno));
        return kToolFailed;
    }
    return run->stopped || run->skipped != 0 ? kToolFailed : kToolOk;
}

}  // namespace

int ToolImport(int argc, char** argv) {
    ImportArgs a;
    int parsed = ParseImportArgs(argc, argv, &a);
    if (parsed != kToolRun) return parsed;
    bool useStdin = std::strcmp(a.csv, "-") == 0;
    std::FILE* in = useStdin ? stdin : std::fopen(a.csv, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "pellinor-tool import: cannot read %s: %s\n", a.csv,
                     std::strerror(errno));
        return kToolFailed;
    }
    int started = ToolDataStart(argv[0], a.data);
    if (started != 0) {
        if (!useStdin) std::fclose(in);
        return started;
    }
    ImportRun run;
    run.args = &a;
    run.file = ToolDataFile(argv[0], a.file);
    int result = run.file == 0 ? kToolFailed : kToolOk;
    if (result == kToolOk) {
        uint16_t status = OpenFiles(run.file, a.relUpdates && !a.dryRun);
        if (status != 0) {
            // The error's detail may not name the file: the message does.
            uint16_t mark = AreaMark();
            std::string data = StrToC(FilePathOf(run.file, kPathData));
            AreaRelease(mark);
            std::fprintf(stderr, "pellinor-tool import: cannot open %s (%s, Linux path %s):\n",
                         a.file, data.c_str(), ToolLinuxPath(data).c_str());
            ToolDataError(status);
            result = kToolFailed;
        }
    }
    if (result == kToolOk) result = ImportRows(&run, in);
    if (!useStdin) std::fclose(in);
    // Closing writes the index back. When that fails the records are still
    // in the data file and its journal, where the next open finds them: the
    // count stands, and the failure names the file and its cause.
    bool closed = true;
    for (uint16_t g = 1; run.file != 0 && g <= FileCount(); ++g) {
        if (g != run.file && !(a.relUpdates && !a.dryRun)) continue;
        ErrorCode st = FileClose(g);
        if (st != 0) {
            StrRef name = DictFile(g)->name;
            std::fprintf(stderr, "pellinor-tool import: closing %.*s failed:\n", name.len,
                         name.ptr);
            ToolDataError(st);
            closed = false;
        }
    }
    if (run.file != 0 && a.dryRun) {
        std::printf("%u to import, %u skipped (dry run: nothing written)\n", run.imported,
                    run.skipped);
    } else if (run.file != 0) {
        std::printf("%u imported, %u skipped\n", run.imported, run.skipped);
    }
    if (!closed) result = kToolFailed;
    if (ToolStop() != 0) result = kToolFailed;
    return result;
}
