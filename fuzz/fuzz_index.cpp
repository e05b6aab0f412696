// The record store's index and data files on arbitrary bytes. An input
// picks a file of the sample dictionary with the low bits of its first byte
// and the journal beside the index with its high bits, then holds the
// index file, a NUL, the data file, a NUL, and a script of operations: each
// byte one step (moves, reads by key, inserts, updates and deletes of
// records made from the script's next bytes, a flush, a change of key).
// The file is opened as a maintenance window opens it and closed, which
// writes its index back.
#include "core/area.h"
#include "core/errors.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "fuzz_device_root.h"
#include "platform/platform.h"

namespace {

constexpr size_t kMaxSteps = 48;

// Fills the current image with the next bytes of the script (spaces when
// it runs out).
void FillRecord(uint16_t file, const std::string& script, size_t* at) {
    char* image = RecordImage(file, kHalfCurrent);
    if (image == nullptr) return;
    uint16_t len = FileRecordLength(file);
    for (uint16_t i = 0; i < len; ++i) {
        image[i] = *at < script.size() ? script[(*at)++] : ' ';
    }
}

void RunScript(uint16_t file, const std::string& script) {
    size_t at = 0;
    for (size_t step = 0; step < kMaxSteps && at < script.size(); ++step) {
        uint8_t op = static_cast<uint8_t>(script[at++]);
        uint16_t mark = AreaMark();
        switch (op % 10) {
            case 0:
                RecordMove(file, kMoveFirst);
                break;
            case 1:
                RecordMove(file, kMoveNext);
                break;
            case 2:
                RecordMove(file, kMovePrevious);
                break;
            case 3:
                RecordMove(file, kMoveLast);
                break;
            case 4:
                FillRecord(file, script, &at);
                RecordInsert(file);
                break;
            case 5:
                RecordDelete(file, op & kReadNextGreater);
                break;
            case 6: {
                uint16_t key = FileKeyCurrent(file);
                FillRecord(file, script, &at);
                StrRef value = KeyValue(file, key, RecordImage(file, kHalfCurrent));
                if (StrStatus(value) == 0) RecordRead(file, key, value, op & 0x03);
                break;
            }
            case 7:
                FillRecord(file, script, &at);
                RecordUpdate(file);
                break;
            case 8:
                FileFlush(file, 0);
                break;
            case 9:
                FileKeySet(file, static_cast<uint16_t>(1 + (op >> 4) % 3));
                break;
        }
        AreaRelease(mark);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictAsProgram, true);
    if (size == 0 || FileCount() == 0) return 0;
    uint16_t file = static_cast<uint16_t>(1 + (data[0] & 0x3f) % FileCount());
    std::vector<std::string> parts = FuzzParts(data + 1, size - 1, 3);

    uint16_t mark = AreaMark();
    FuzzWrite(StrToC(FilePathOf(file, kPathIndex)), parts[0]);
    FuzzWrite(StrToC(FilePathOf(file, kPathData)), parts[1]);
    // The journal: none (the index is checked in full), empty (written by a
    // clean close), or the index's bytes read as record numbers to recover.
    const char* journal = StrToC(JournalPath(file));
    if (data[0] & 0x80) {
        FuzzWrite(journal, (data[0] & 0x40) ? parts[0] : std::string());
    } else {
        PlatDeleteFile(journal);
    }
    AreaRelease(mark);

    if (FileOpen(file, kOpenCurrent) < kErrUserCanceled) RunScript(file, parts[2]);
    FileClose(file);
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
