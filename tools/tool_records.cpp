// pellinor-tool records: the live records of a data file in the order of a
// key, read through the record store, one line each with the fields
// separated by tabs, or as CSV with a header line of the field names, which
// import --header reads back to the same records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/csv.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/numbers.h"
#include "tool.h"
#include "tool_data.h"

namespace {

// A null pointer means the option was not given: without key the listing uses key 1, and without
// from it starts at the first record. noHeader matters only together with csv, since the tab form
// has no header line.
struct RecordsArgs {
    ToolDataArgs data;
    const char* file = nullptr;
    const char* key = nullptr;
    const char* from = nullptr;
    bool csv = false;
    bool noHeader = false;
};

int ParseRecordsArgs(int argc, char** argv, RecordsArgs* out) {
    const ToolOption options[] = {
        {"--root", &out->data.place.root, nullptr, nullptr},
        {"--app", &out->data.place.app, nullptr, nullptr},
        {"--prefix", &out->data.prefix, nullptr, nullptr},
        {"--key", &out->key, nullptr, nullptr},
        {"--from", &out->from, nullptr, nullptr},
        {"--csv", nullptr, nullptr, &out->csv},
        {"--no-header", nullptr, nullptr, &out->noHeader},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 1, 1);
    if (parsed != kToolRun) return parsed;
    out->file = words[0];
    if (out->key != nullptr) {
        char* end = nullptr;
        long k = std::strtol(out->key, &end, 10);
        // The whole word must be a number from 1 to 65535, so "2x" is refused at the x and an
        // empty word is refused too. ToolRecords relies on this when it converts the text again
        // and narrows it to uint16_t.
        if (*out->key == '\0' || *end != '\0' || k < 1 || k > 0xffff)
            return ToolUsageError(argv[0], "--key takes a key number");
    }
    return kToolRun;
}

// The line of the current record: the stored text of each field without
// its padding (texts keep their leading blanks).
std::string RecordLine(uint16_t file, bool csv) {
    std::string line;
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        // Text made in the area for one field is released before the next, so a record with many
        // fields does not pile it up; line holds its own copy of the bytes.
        uint16_t mark = AreaMark();
        const FieldDef* d = DictField(file, n);
        StrRef stored = FieldGet(file, n, kHalfCurrent);
        StrRef v = FieldIsTextStorage(d->type) ? StrTrim(stored, kTrimTrailing, STR(" "))
                                               : StrTrimBlank(stored, kTrimBoth);
        // A null pointer is replaced by an empty text of length 0, so the appends below never
        // receive null.
        const char* bytes = v.ptr != nullptr ? v.ptr : "";
        size_t count = v.ptr != nullptr ? v.len : 0;
        // The separator depends on the position, not on the content, so an empty field keeps its
        // column: a, nothing and c give a, two tabs and c.
        if (n > 1) line += csv ? ',' : '\t';
        if (csv) {
            CsvPut(&line, bytes, count);
        } else {
            line.append(bytes, count);
        }
        AreaRelease(mark);
    }
    return line;
}

// Walks the fields in the same order as RecordLine, so each name stands above its own column.
std::string HeaderLine(uint16_t file) {
    std::string line;
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        StrRef name = DictField(file, n)->name;
        if (n > 1) line += ',';
        CsvPut(&line, name.ptr, name.len);
    }
    return line;
}

}  // namespace

// Bad arguments or a failed start return at once; after a successful start every path runs through
// ToolStop.
int ToolRecords(int argc, char** argv) {
    RecordsArgs a;
    int parsed = ParseRecordsArgs(argc, argv, &a);
    if (parsed != kToolRun) return parsed;
    int started = ToolDataStart(argv[0], a.data);
    if (started != 0) return started;
    int result = kToolOk;
    uint16_t f = ToolDataFile(argv[0], a.file);
    int key = a.key != nullptr ? std::atoi(a.key) : 1;
    if (f == 0) {
        result = kToolFailed;
    } else if (key > FileKeyCount(f)) {
        std::fprintf(stderr, "pellinor-tool records: file '%s' has no key %s\n", a.file, a.key);
        result = kToolFailed;
    } else {
        uint16_t status = FileOpen(f, kOpenReadOnly);
        if (status <= kReadEnd) {
            // Printed once the file is open, so a file without records still yields its header,
            // and a failed open yields none.
            if (a.csv && !a.noHeader) std::printf("%s\n", HeaderLine(f).c_str());
            FileKeySet(f, static_cast<uint16_t>(key));
            uint16_t mark = AreaMark();
            status = a.from != nullptr ? RecordRead(f, static_cast<uint16_t>(key), StrFromC(a.from),
                                                    kReadNextGreater)
                                       : RecordMove(f, kMoveFirst);
            AreaRelease(mark);
            // kReadNotFound continues too: a from value without an exact match still lists from
            // the next greater record.
            while (status == kReadFound || status == kReadNotFound) {
                std::printf("%s\n", RecordLine(f, a.csv).c_str());
                status = RecordMove(f, kMoveNext);
            }
        }
        // Takes failures of the open as well as of a read midway, when lines already printed
        // stand; kReadEnd is the normal end.
        if (status > kReadEnd) {
            ToolDataError(status == kNotFound ? kErrFileOpening : status);
            result = kToolFailed;
        }
    }
    // A failed stop turns success into failure, but a clean stop does not hide an earlier failure.
    if (ToolStop() != 0) result = kToolFailed;
    return result;
}
