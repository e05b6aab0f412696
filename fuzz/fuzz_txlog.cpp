// The transaction log and the journal on arbitrary bytes, beside a data
// file and an index. An input picks a file of the sample dictionary with
// its first byte, then gives the lengths of the log, the journal and the
// data file (16 bits each, little-endian) and their bytes, the rest being
// the index. The file is opened read-only (the log's committed frames put
// over the copy, in memory) and walked by every key, then read/write (this
// program takes the log and puts what it holds into the data file and the
// journal) and walked again, and closed.
#include "core/area.h"
#include "core/errors.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "fuzz_device_root.h"
#include "platform/platform.h"

namespace {

void Walk(uint16_t file) {
    for (uint16_t key = 1; key <= FileKeyCount(file); ++key) {
        FileKeySet(file, key);
        int steps = 0;
        for (uint16_t st = RecordMove(file, kMoveFirst); st == 0 && steps < 256;
             st = RecordMove(file, kMoveNext)) {
            ++steps;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictAsProgram, true);
    if (size < 7 || FileCount() == 0) return 0;
    uint16_t file = static_cast<uint16_t>(1 + data[0] % FileCount());
    const char* p = reinterpret_cast<const char*>(data) + 7;
    size_t left = size - 7;
    std::string parts[4];
    for (int i = 0; i < 3; ++i) {
        size_t n = data[1 + 2 * i] | static_cast<size_t>(data[2 + 2 * i]) << 8;
        if (n > left) n = left;
        parts[i].assign(p, n);
        p += n;
        left -= n;
    }
    parts[3].assign(p, left);

    uint16_t mark = AreaMark();
    StrRef log = StrConcat(StrMake(gDict.dataFolder, gDict.dataFolderLength),
                           StrConcat(STR("\\"), StrConcat(StrMake(gDict.prefix, gDict.prefixLength),
                                                          STR("SAVES.LOG"))));
    FuzzWrite(StrToC(log), parts[0]);
    FuzzWrite(StrToC(JournalPath(file)), parts[1]);
    FuzzWrite(StrToC(FilePathOf(file, kPathData)), parts[2]);
    FuzzWrite(StrToC(FilePathOf(file, kPathIndex)), parts[3]);
    AreaRelease(mark);

    if (FileOpen(file, kOpenReadOnly) < kErrUserCanceled) Walk(file);
    FileClose(file);
    if (FileOpen(file, 0) < kErrUserCanceled) Walk(file);
    FileClose(file);
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
