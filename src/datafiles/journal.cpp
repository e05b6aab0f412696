// The journal beside each index: the numbers of the records written since
// the index was last written whole, so that an open after a crash can bring
// the index up to date from the data file. While the transaction log holds
// a file's frames they name its records; the journal gets them when the
// log is emptied, and is forced to disk then.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr char kJournalSuffix[] = ".jnl";
// The journal is written into the index once it holds this many entries,
// or as many as the file has live records when that is more, so that
// writing the index costs less than one entry per record written, and an
// open after a crash reads a journal no longer than the index.
constexpr uint32_t kJournalMinBound = 65536;
constexpr uint32_t kJournalPiece = 4096;  // entries per read

uint32_t JournalBound(const IndexCtrl* x) {
    return x->n > kJournalMinBound ? x->n : kJournalMinBound;
}

ErrorCode JournalFailed(const StoreFile& s, ErrorCode code) {
    uint32_t cause = PlatGetLastError();
    uint16_t mark = AreaMark();
    StoreFailed(code, JournalPath(s.file), cause);
    AreaRelease(mark);
    return code;
}

}  // namespace

StrRef JournalPath(uint16_t file) {
    return StrConcat(FilePathOf(file, kPathIndex), STR(kJournalSuffix));
}

ErrorCode JournalOpen(const StoreFile& s, uint32_t bits, uint32_t from, uint32_t** touched,
                      uint32_t* count, bool* clean) {
    *touched = nullptr;
    *count = 0;
    *clean = false;
    IndexCtrl* x = s.x;
    bool readOnly = StoreReadOnly(s);
    uint16_t mark = AreaMark();
    const char* path = StrToC(JournalPath(s.file));
    bool existed = path != nullptr && PlatFileExists(path);
    PlatFile h = path == nullptr
                     ? kPlatNoFile
                     : PlatFileOpenHandle(path, readOnly ? kPlatOpenRead : kPlatOpenExisting);
    AreaRelease(mark);
    x->journalWanted = readOnly ? 0 : 1;
    uint64_t size = 0;
    if (h == kPlatNoFile) {
        if (PlatGetLastError() != kPlatErrFileNotFound) return JournalFailed(s, kErrDiskIO);
        // No journal: the log may still name records of the file.
    } else if (!PlatFileGetSize(h, &size)) {
        PlatFileClose(h);
        return JournalFailed(s, kErrDiskIO);
    }
    // A last entry cut short was being written when the program stopped:
    // its record was not written yet.
    uint64_t entries = size / 4;
    // The file's frames in the transaction log name records as the journal
    // does.
    uint32_t none = 0;
    bool logged = false;
    LogTouched(s, nullptr, 0, &none, &logged);
    *clean = existed && size == 0 && !logged;
    ErrorCode st = 0;
    if ((entries > 0 || logged) && entries <= 0xffffffffull) {
        uint32_t words = bits / 32 + 1;
        auto* map = static_cast<uint32_t*>(BlockNew(kOwnerIndex, 4 * words));
        uint32_t piece[kJournalPiece];
        if (map == nullptr) st = kErrOutOfMemory;
        for (uint64_t at = 0; st == 0 && at < entries;) {
            uint32_t take =
                entries - at < kJournalPiece ? static_cast<uint32_t>(entries - at) : kJournalPiece;
            if (!PlatFileReadAt(h, 4 * at, piece, 4 * take)) {
                st = JournalFailed(s, kErrDiskIO);
                break;
            }
            for (uint32_t i = 0; i < take; ++i) {
                uint32_t r = StoreLittle(piece[i]);
                if (r >= bits || (map[r / 32] >> (r % 32)) & 1u) continue;
                map[r / 32] |= 1u << (r % 32);
                ++*count;
            }
            at += take;
        }
        if (st == 0) LogTouched(s, map, bits, count, &logged);
        for (uint32_t r = from; st == 0 && r < bits; ++r) {
            if ((map[r / 32] >> (r % 32)) & 1u) continue;
            map[r / 32] |= 1u << (r % 32);
            ++*count;
        }
        if (st != 0 || *count == 0) {
            if (map != nullptr) BlockFreePtr(kOwnerIndex, map);
            map = nullptr;
        }
        *touched = map;
    }
    if (readOnly || st != 0 || h == kPlatNoFile) {
        if (h != kPlatNoFile) PlatFileClose(h);
        return st;
    }
    x->journal = h;
    x->journalOpen = 1;
    x->journalCount = static_cast<uint32_t>(entries);
    return 0;
}

namespace {

// Opens the journal of a read/write open, made when missing.
ErrorCode JournalMake(const StoreFile& s) {
    IndexCtrl* x = s.x;
    if (x->journalOpen) return 0;
    uint16_t mark = AreaMark();
    const char* path = StrToC(JournalPath(s.file));
    PlatFile h = path == nullptr ? kPlatNoFile : PlatFileOpenHandle(path, kPlatOpenReadWrite);
    AreaRelease(mark);
    if (h == kPlatNoFile) return JournalFailed(s, kErrDiskWrite);
    x->journal = h;
    x->journalOpen = 1;
    x->journalCount = 0;
    return 0;
}

}  // namespace

ErrorCode JournalNote(const StoreFile& s, uint32_t record) {
    IndexCtrl* x = s.x;
    if (!x->journalWanted) return 0;
    if (x->journalCount > 0 && record >= x->indexRecords) return 0;
    ErrorCode made = JournalMake(s);
    if (made != 0) return made;
    if (x->journalCount >= JournalBound(x)) {
        ErrorCode st = IndexWrite(s);
        if (st != 0) return st;
    }
    uint32_t entry = StoreLittle(record);
    if (!PlatFileWriteAt(x->journal, 4ull * x->journalCount, &entry, 4)) {
        return JournalFailed(s, kErrDiskWrite);
    }
    ++x->journalCount;
    x->journalUnsynced = 1;
    return 0;
}

// An empty journal beside the index says a close of this store wrote it,
// so it is made when missing.
ErrorCode JournalEmpty(const StoreFile& s) {
    IndexCtrl* x = s.x;
    if (!x->journalWanted) return 0;
    ErrorCode made = JournalMake(s);
    if (made != 0) return made;
    if (x->journalCount == 0) return 0;
    if (!PlatFileTruncate(x->journal, 0) || !PlatFileSync(x->journal)) {
        return JournalFailed(s, kErrDiskIO);
    }
    x->journalCount = 0;
    x->journalUnsynced = 0;
    return 0;
}

ErrorCode JournalSync(const StoreFile& s) {
    IndexCtrl* x = s.x;
    if (!x->journalOpen || !x->journalUnsynced) return 0;
    if (!PlatFileSync(x->journal)) return JournalFailed(s, kErrFileIO);
    x->journalUnsynced = 0;
    return 0;
}

void JournalClose(const StoreFile& s) {
    IndexCtrl* x = s.x;
    if (x->journalOpen) PlatFileClose(x->journal);
    x->journalOpen = 0;
    x->journalWanted = 0;
    x->journalCount = 0;
    x->journalUnsynced = 0;
}
