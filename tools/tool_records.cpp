// pellinor-tool records: the live records of a data file in the order of a
// key, read through the record store, one line each with the fields
// separated by tabs or as CSV. Also the start-up shared with import.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "startup/paths.h"
#include "startup/startup.h"
#include "tool.h"
#include "tool_data.h"

int ToolDataOption(int argc, char** argv, int* i, ToolDataArgs* args) {
    return ToolTakeOption(argc, argv, i, "--root", &args->root) ||
           ToolTakeOption(argc, argv, i, "--app", &args->app) ||
           ToolTakeOption(argc, argv, i, "--prefix", &args->prefix);
}

void ToolDataError(uint16_t status) {
    ToolPrintError(stderr, status);
}

ErrorCode ToolDictStart(const ToolDataArgs& a) {
    if (ToolPlatformStart(a.root) != 0) return kToolNoPlatform;
    // The dictionary is read here, once, from the application folder: the
    // start-up's load would retry from the backup folder and report that
    // folder's error instead of the author's, and knows no other prefix.
    ErrorCode status = RuntimeStartForTool(nullptr, a.app, nullptr, kToolDictNone);
    if (status == 0) {
        uint16_t mark = AreaMark();
        StrRef id = DynGet(kListGlobals, kGlobAppId);
        // A copy: the view of the identifier would move with the error detail.
        StrRef prefix = a.prefix != nullptr ? StrFromC(a.prefix) : StrCopy(StrSub(id, 0, 2));
        status = DictRead(FolderOf(APPPATH_DEFAULT), prefix, STR(kDataFolder));
        AreaRelease(mark);
    }
    return status;
}

int ToolDataStart(const ToolDataArgs& a) {
    if (a.prefix != nullptr && std::strlen(a.prefix) != 2) return 2;
    ErrorCode status = ToolDictStart(a);
    if (status == kToolNoPlatform) return 1;
    if (status == 0) status = DataFilesPrepare();
    if (status != 0) {
        ToolDataError(status);
        ToolDataStop();
        return 1;
    }
    return 0;
}

int ToolDataStop() {
    return RuntimeStopForTool() != 0 ? 1 : 0;
}

uint16_t ToolDataFile(const char* name) {
    uint16_t mark = AreaMark();
    uint16_t f = std::strlen(name) > 0 ? FileFind(StrFromC(name)) : 0;
    AreaRelease(mark);
    if (f < 1 || f > FileCount()) {
        std::fprintf(stderr, "pellinor-tool: no data file '%s' in the dictionary\n", name);
        return 0;
    }
    return f;
}

namespace {

const char kRecordsUsage[] =
    "usage: pellinor-tool records [--root DIR] [--app DIR] [--prefix XX] FILE [--key N] "
    "[--from VALUE] [--csv]\n";

struct RecordsArgs {
    ToolDataArgs data;
    const char* file;
    const char* key;
    const char* from;
    bool csv;
};

int ParseRecordsArgs(int argc, char** argv, RecordsArgs* out) {
    *out = RecordsArgs{{nullptr, nullptr, nullptr}, nullptr, nullptr, nullptr, false};
    for (int i = 1; i < argc; i++) {
        if (ToolDataOption(argc, argv, &i, &out->data)) continue;
        if (ToolTakeOption(argc, argv, &i, "--key", &out->key)) continue;
        if (ToolTakeOption(argc, argv, &i, "--from", &out->from)) continue;
        if (std::strcmp(argv[i], "--csv") == 0) {
            out->csv = true;
        } else if (argv[i][0] != '-' && out->file == nullptr) {
            out->file = argv[i];
        } else {
            return 0;
        }
    }
    return out->file != nullptr;
}

// A field as CSV: in double quotes (doubled inside) when it holds a comma,
// a quote or a line end.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

void PrintRecord(uint16_t file, bool csv) {
    std::string line;
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        uint16_t mark = AreaMark();
        StrRef v = StrTrimBlank(FieldGet(file, n, kHalfCurrent), kTrimBoth);
        std::string s = v.ptr != nullptr ? std::string(v.ptr, v.len) : std::string();
        AreaRelease(mark);
        if (n > 1) line += csv ? ',' : '\t';
        line += csv ? CsvField(s) : s;
    }
    std::printf("%s\n", line.c_str());
}

}  // namespace

int ToolRecords(int argc, char** argv) {
    RecordsArgs a;
    if (!ParseRecordsArgs(argc, argv, &a)) {
        std::fputs(kRecordsUsage, stderr);
        return 2;
    }
    int started = ToolDataStart(a.data);
    if (started != 0) {
        if (started == 2) std::fputs(kRecordsUsage, stderr);
        return started;
    }
    int result = 0;
    uint16_t f = ToolDataFile(a.file);
    int key = a.key != nullptr ? std::atoi(a.key) : 1;
    if (f == 0) {
        result = 1;
    } else if (key < 1 || key > FileKeyCount(f)) {
        std::fprintf(stderr, "pellinor-tool: file '%s' has no key %s\n", a.file, a.key);
        result = 1;
    } else {
        uint16_t status = FileOpen(f, kOpenReadOnly);
        if (status <= kReadEnd) {
            FileKeySet(f, static_cast<uint16_t>(key));
            uint16_t mark = AreaMark();
            status = a.from != nullptr ? RecordRead(f, static_cast<uint16_t>(key), StrFromC(a.from),
                                                    kReadNextGreater)
                                       : RecordMove(f, kMoveFirst);
            AreaRelease(mark);
            while (status == kReadFound || status == kReadNotFound) {
                PrintRecord(f, a.csv);
                status = RecordMove(f, kMoveNext);
            }
        }
        if (status > kReadEnd) {
            ToolDataError(status == kNotFound ? kErrFileOpening : status);
            result = 1;
        }
    }
    if (ToolDataStop() != 0) result = 1;
    return result;
}
