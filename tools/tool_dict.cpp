// pellinor-tool dict: the data dictionary of an application as the runtime
// reads it: every file with its number, name, folder and record length, its
// fields, its keys with their segments, and its relation text. A dictionary
// the runtime refuses gives its error as the runtime reports it, with the
// file and line where reading stopped.
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/db.h"
#include "datafiles/dict.h"
#include "tool.h"
#include "tool_data.h"

namespace {

int Len(StrRef s) {
    return s.ptr != nullptr ? s.len : 0;
}
const char* Ptr(StrRef s) {
    return s.ptr != nullptr ? s.ptr : "";
}

void PrintKey(uint16_t file, uint16_t key) {
    const KeyDef* k = DictKey(file, key);
    std::printf("  key %u", key);
    for (uint16_t s = 0; s < k->segmentCount; ++s) {
        std::printf(" %u+%u", k->segments[s].start, k->segments[s].length);
    }
    uint16_t fields[kKeyMaxSegments];
    uint16_t count = 0;
    if (KeyFields(file, key, fields, &count) == 0 && count != 0) {
        std::printf(" fields");
        for (uint16_t i = 0; i < count; ++i) {
            StrRef n = DictField(file, fields[i])->name;
            std::printf("%s%.*s", i == 0 ? " " : ",", Len(n), Ptr(n));
        }
    }
    std::printf("\n");
}

void PrintDictionary() {
    for (uint16_t f = 1; f <= FileCount(); ++f) {
        const FileDef* fd = DictFile(f);
        std::printf("file %u %.*s folder %.*s length %u\n", f, Len(fd->name), Ptr(fd->name),
                    Len(fd->folder), Ptr(fd->folder), fd->recordLength);
        for (uint16_t n = 1; n <= fd->fieldCount; ++n) {
            const FieldDef* d = DictField(f, n);
            std::printf("  field %u %.*s %c %u at %u\n", n, Len(d->name), Ptr(d->name), d->type,
                        d->width, d->offset);
        }
        for (uint16_t k = 1; k <= fd->keyCount; ++k) PrintKey(f, k);
        StrRef rel = RelationTextOf(f);
        if (rel.len != 0) std::printf("  relations %.*s\n", Len(rel), Ptr(rel));
    }
}

// The statements that make every file's table in the database; 0 or the
// first file's error.
ErrorCode PrintStatements() {
    for (uint16_t f = 1; f <= FileCount(); ++f) {
        uint16_t mark = AreaMark();
        StrRef sql = DbTableStatements(f);
        ErrorCode st = StrStatus(sql);
        if (st == 0) std::printf("%.*s;\n\n", sql.len, sql.ptr);
        AreaRelease(mark);
        if (st != 0) return st;
    }
    return 0;
}

}  // namespace

int ToolDict(int argc, char** argv) {
    ToolDataArgs a;
    bool sql = false;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr},
        {"--app", &a.place.app, nullptr, nullptr},
        {"--prefix", &a.prefix, nullptr, nullptr},
        {"--sql", nullptr, nullptr, &sql},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 0, 0);
    if (parsed != kToolRun) return parsed;
    if (a.prefix != nullptr && std::strlen(a.prefix) != 2)
        return ToolUsageError(argv[0], "--prefix takes two characters");
    // The statements are printed without a connection.
    if (sql) gToolDatabase.files = true;
    ErrorCode status = ToolDictStart(argv[0], a);
    if (status == kToolNoPlatform) return kToolFailed;
    if (status == kToolNoConnection) {
        ToolStop();
        return kToolFailed;
    }
    if (status == 0 && sql) status = PrintStatements();
    if (status == 0 && !sql) PrintDictionary();
    // The error's detail names the file and line where reading stopped.
    if (status != 0) ToolPrintError(stdout, status);
    int stopped = ToolStop();
    return status != 0 ? kToolFailed : stopped;
}
