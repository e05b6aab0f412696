// Reorganisation: the data file moved aside as "TMP" under its lock, its
// live records copied into a new data file in their old order and every key
// order built by one sort, the old file removed once the new records and
// their index are on disk; and the finishing of a run that was interrupted.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kReorgPieceBytes = 1u << 20;  // bytes per read of the old data file

// A record in a key order being built: the first 16 bytes of its key as
// two big-endian numbers, so that most comparisons need not read the
// record, then the record number.
struct SortEntry {
    uint64_t high;
    uint64_t low;
    uint32_t record;
};

struct SortLess {
    const StoreFile* s;
    const KeyDef* key;
    bool full;  // the key is longer than the 16 bytes kept
    bool operator()(const SortEntry& a, const SortEntry& b) const {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (full) {
            int c = StoreKeyCompare(key, StoreRecordAt(*s, a.record), StoreRecordAt(*s, b.record));
            if (c != 0) return c < 0;
        }
        return a.record < b.record;
    }
};

uint64_t BigEndian(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

// Builds the key's order of the live records 0 to live - 1 in entries:
// sorted by key, equal keys by record number.
void SortOrder(const StoreFile& s, uint16_t key, SortEntry* entries, uint32_t live) {
    const KeyDef* kd = DictKey(s.file, key);
    unsigned char head[16];
    uint16_t len = 0;
    for (uint32_t i = 0; i < live; ++i) {
        len = KeyBuild(kd, StoreRecordAt(s, i), s.x->scratch);
        std::memset(head, 0, sizeof head);
        std::memcpy(head, s.x->scratch, len < sizeof head ? len : sizeof head);
        entries[i] = SortEntry{BigEndian(head), BigEndian(head + 8), i};
    }
    std::sort(entries, entries + live, SortLess{&s, kd, len > sizeof head});
}

// The path of the file that takes the records whose key 1 another record
// already holds: the data file's name with ".DUP".
StrRef DuplicatesPath(uint16_t file) {
    StrRef temp = FilePathOf(file, kPathTemp);
    if (StrStatus(temp) != 0 || temp.len < 4) return temp;
    return StrConcat(StrMake(temp.ptr, static_cast<uint16_t>(temp.len - 4)), STR(".DUP"));
}

// Key 1 is unique in a reorganised file: of records sharing a key 1 value
// (a key that changed behind the index, imported again) the first in the
// old file's order stays; the others go to the ".DUP" file beside it,
// appended, with a line in the log, and the new data file closes up over
// them. *live is the count of records kept.
ErrorCode SetAsideDuplicates(const StoreFile& s, uint32_t* live) {
    uint32_t n = *live;
    if (static_cast<uint64_t>(n) * sizeof(SortEntry) > 0xffffffffull) return kErrOutOfMemory;
    auto* order = static_cast<SortEntry*>(
        BlockNew(kOwnerIndex, static_cast<uint32_t>(n * sizeof(SortEntry))));
    if (order == nullptr) return kErrOutOfMemory;
    SortOrder(s, 1, order, n);
    const KeyDef* kd = DictKey(s.file, 1);
    auto* drop = static_cast<uint32_t*>(BlockNew(kOwnerIndex, 4 * (n / 32 + 1)));
    uint32_t dropped = 0;
    for (uint32_t i = 1; drop != nullptr && i < n; ++i) {
        if (StoreKeyCompare(kd, StoreRecordAt(s, order[i - 1].record),
                            StoreRecordAt(s, order[i].record)) != 0) {
            continue;
        }
        // Equal keys are sorted by record number: the later one goes.
        drop[order[i].record / 32] |= 1u << (order[i].record % 32);
        ++dropped;
    }
    BlockFreePtr(kOwnerIndex, order);
    if (drop == nullptr) return kErrOutOfMemory;
    ErrorCode st = 0;
    if (dropped > 0) {
        uint16_t mark = AreaMark();
        StrRef dupPath = DuplicatesPath(s.file);
        const char* dup = StrToC(dupPath);
        PlatFile h = dup == nullptr ? kPlatNoFile : PlatFileOpenHandle(dup, kPlatOpenReadWrite);
        uint64_t at = 0;
        if (h == kPlatNoFile || !PlatFileGetSize(h, &at)) {
            st = StoreFailed(kErrDiskWrite, dupPath, PlatGetLastError());
        }
        char* copy = static_cast<char*>(BlockNew(kOwnerDataImage, s.length));
        if (st == 0 && copy == nullptr) st = kErrOutOfMemory;
        uint32_t kept = 0;
        for (uint32_t r = 0; st == 0 && r < n; ++r) {
            std::memcpy(copy, StoreRecordAt(s, r), s.length);
            if ((drop[r / 32] >> (r % 32)) & 1u) {
                if (!PlatFileWriteAt(h, at, copy, s.length)) {
                    st = StoreFailed(kErrDiskWrite, dupPath, PlatGetLastError());
                }
                at += s.length;
                continue;
            }
            if (kept != r) st = StoreWriteRun(s, kept, copy, 1);
            ++kept;
        }
        if (st == 0 && !PlatFileSync(h)) st = StoreFailed(kErrFileIO, dupPath, PlatGetLastError());
        if (st == 0 &&
            !PlatFileTruncate(StoreDataFile(s), static_cast<uint64_t>(kept) * s.length)) {
            st = StoreFailed(kErrDiskWrite, FilePathOf(s.file, kPathData), PlatGetLastError());
        }
        if (st == 0) {
            s.x->imageSize = s.x->fileSize = kept * static_cast<uint32_t>(s.length);
            *live = kept;
            char text[96];
            std::snprintf(text, sizeof text,
                          ": %u records whose key 1 another record holds were set aside in ",
                          static_cast<unsigned>(dropped));
            StrRef line = StrJoin(FilePathOf(s.file, kPathData), StrFromC(text), dupPath);
            if (StrStatus(line) == 0) LogAppend(line, StrEmpty());
        }
        if (copy != nullptr) BlockFreePtr(kOwnerDataImage, copy);
        if (h != kPlatNoFile) PlatFileClose(h);
        AreaRelease(mark);
    }
    BlockFreePtr(kOwnerIndex, drop);
    return st;
}

// Appends the live records of the old data file to the new one and builds
// the key orders from them. Records are appended in the old order, so each
// order sorted by key and then by record number is the order the inserts
// one by one would have made (equal keys in insertion order). Nothing is
// journalled: until the index is written the old file is kept, and an
// interrupted run is started again from it.
ErrorCode ReorganizeRecords(uint16_t file, PlatFile old, uint64_t oldSize,
                            ReorganizeProgressFn progress) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    uint32_t total = static_cast<uint32_t>(oldSize / s.length);
    uint32_t piece = kReorgPieceBytes / s.length;
    if (piece == 0) piece = 1;
    char* buffer = static_cast<char*>(BlockNew(kOwnerDataImage, piece * s.length));
    if (buffer == nullptr) return kErrOutOfMemory;
    uint32_t live = 0;
    for (uint32_t i = 0; i < total && st == 0; i += piece) {
        uint32_t take = total - i < piece ? total - i : piece;
        if (!PlatFileReadAt(old, static_cast<uint64_t>(i) * s.length, buffer, take * s.length)) {
            st = StoreFailed(kErrFileIO, FilePathOf(s.file, kPathTemp), PlatGetLastError());
            break;
        }
        // The live records of the piece close up at its start and go to
        // the new file in one write.
        uint32_t kept = 0;
        for (uint32_t j = 0; j < take; ++j) {
            const char* r = buffer + j * s.length;
            if (progress != nullptr) {
                uint16_t m = AreaMark();
                progress(total, KeyValue(s.file, 1, r));
                AreaRelease(m);
            }
            if (r[0] == kDeletedMark) continue;
            std::memmove(buffer + kept * s.length, r, s.length);
            ++kept;
        }
        if (kept == 0) continue;
        st = StoreWriteRun(s, live, buffer, kept);
        live += kept;
    }
    BlockFreePtr(kOwnerDataImage, buffer);
    if (st == 0 && live > 1 && s.def->keyCount > 0) st = SetAsideDuplicates(s, &live);
    if (st == 0) st = IndexArrays(s.x, s.def->keyCount, live, 0);
    if (st != 0) return st;
    s.x->changed = 1;
    s.x->position = 0;
    if (live == 0) return 0;
    if (static_cast<uint64_t>(live) * sizeof(SortEntry) > 0xffffffffull) return kErrOutOfMemory;
    auto* order = static_cast<SortEntry*>(
        BlockNew(kOwnerIndex, static_cast<uint32_t>(live * sizeof(SortEntry))));
    if (order == nullptr) return kErrOutOfMemory;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        SortOrder(s, k, order, live);
        for (uint32_t i = 0; i < live; ++i) OrderAppend(s.x, k, order[i].record);
    }
    BlockFreePtr(kOwnerIndex, order);
    return 0;
}

// True when the data file holds only what an interrupted reorganisation
// wrote: its whole records, in order, are the first live records of the
// old file kept as "TMP".
bool PartialCopyOf(const char* temp, const char* data, uint16_t length) {
    PlatFile from = PlatFileOpenHandle(temp, kPlatOpenRead);
    PlatFile to = PlatFileOpenHandle(data, kPlatOpenRead);
    uint64_t fromSize = 0, toSize = 0;
    bool same = from != kPlatNoFile && to != kPlatNoFile && PlatFileGetSize(from, &fromSize) &&
                PlatFileGetSize(to, &toSize);
    uint16_t mark = AreaMark();
    char* a = AreaAllocPtr(length, kNoFill);
    char* b = AreaAllocPtr(length, kNoFill);
    same = same && a != nullptr && b != nullptr;
    uint64_t at = 0;
    for (uint64_t r = 0; same && r < toSize / length; ++r) {
        same = PlatFileReadAt(to, r * length, b, length) != 0;
        for (;;) {
            if (!same || at + length > fromSize) {
                same = false;
                break;
            }
            same = PlatFileReadAt(from, at, a, length) != 0;
            at += length;
            if (same && a[0] != kDeletedMark) break;
        }
        same = same && std::memcmp(a, b, length) == 0;
    }
    AreaRelease(mark);
    if (from != kPlatNoFile) PlatFileClose(from);
    if (to != kPlatNoFile) PlatFileClose(to);
    return same;
}

// True while a reorganisation runs, whose own open finds its "TMP" file.
bool gReorganizing;

ErrorCode ReorganizeRun(StoreFile& s, ReorganizeProgressFn progress);

}  // namespace

ErrorCode ReorganizeRefused(uint16_t file) {
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    if (FileLockBusy(file)) {
        // Another program holds the file's lock with its "TMP" file beside
        // it: the reorganisation is running, not stopped.
        StrRef text =
            StrJoin(FilePathOf(file, kPathData), STR(": "),
                    STR("being reorganised by another program; try again once it is done"));
        if (StrStatus(text) == 0) ErrorSetText(kErrPermissionDenied, text, 0);
        ErrorNote(1, kModDataFile, kErrPermissionDenied, 0);
        st = kErrPermissionDenied;
    }
    AreaRelease(mark);
    return st != 0 ? st : IndexDamaged(file);
}

bool ReorganizeInterrupted(uint16_t file) {
    if (gReorganizing) return false;
    uint16_t mark = AreaMark();
    const char* temp = StrToC(FilePathOf(file, kPathTemp));
    bool left = temp != nullptr && PlatFileExists(temp);
    AreaRelease(mark);
    return left;
}

ErrorCode FilesReorganize(uint16_t file, ReorganizeProgressFn progress) {
    StoreFile s;
    ErrorCode st = StoreSlotOf(file, &s);
    if (st != 0) return st;
    gReorganizing = true;
    st = ReorganizeRun(s, progress);
    gReorganizing = false;
    return st;
}

namespace {

// The steps of a reorganisation, its open of the new file included. The
// transaction log is taken first, and emptied, so that no frame of the old
// records is ever put onto the new file and no other program writes
// meanwhile; then the file's lock, before anything moves, so that an
// exclusive open in another program is refused rather than finding the
// "TMP" file and completing a reorganisation that is running.
ErrorCode ReorganizeRun(StoreFile& s, ReorganizeProgressFn progress) {
    ErrorCode st = LogHold();
    if (st != 0) return st;
    if (s.slot->dataHandle != kNotFound) st = FileClose(s.file);
    if (st == 0) st = LogCheckpoint();
    if (st == 0) st = FileLockTake(s.file);
    if (st != 0) {
        LogUnhold();
        return st;
    }
    uint16_t mark = AreaMark();
    StrRef dataPath = FilePathOf(s.file, kPathData);
    StrRef tempPath = FilePathOf(s.file, kPathTemp);
    const char* data = StrToC(dataPath);
    const char* temp = StrToC(tempPath);
    const char* index = StrToC(FilePathOf(s.file, kPathIndex));
    const char* journal = StrToC(JournalPath(s.file));
    if (data == nullptr || temp == nullptr || index == nullptr || journal == nullptr) {
        AreaRelease(mark);
        FileLockDrop(s.file);
        LogUnhold();
        return kErrOutOfMemory;
    }
    // No other program may write the records while they move: the data
    // file's lock is held until the end.
    PlatFile guard = PlatFileOpenHandle(data, kPlatOpenExisting);
    if (guard != kPlatNoFile && !PlatFileLock(guard, 1) &&
        PlatGetLastError() == kPlatErrLockViolation) {
        PlatFileClose(guard);
        st = StoreFailed(kErrPermissionDenied, dataPath, kPlatErrLockViolation);
        AreaRelease(mark);
        FileLockDrop(s.file);
        LogUnhold();
        return st;
    }
    // A "TMP" file left by a reorganisation that stopped holds the records.
    // With no data file beside it, or one holding only the start of the
    // copy that run made, the copy is made again from it; beside any other
    // data file nothing is touched, since either may hold records the other
    // lacks.
    if (PlatFileExists(temp)) {
        if (PlatFileExists(data) && !PartialCopyOf(temp, data, s.length)) {
            st = StoreFailed(kErrFileExist, tempPath, kPlatErrFileExists);
        } else if (PlatFileExists(data) && !PlatDeleteFile(data)) {
            st = StoreFailed(kErrFileIO, dataPath, PlatGetLastError());
        }
    } else if (PlatFileExists(data) && !PlatMoveFile(data, temp)) {
        st = StoreFailed(kErrFileIO, dataPath, PlatGetLastError());
    }
    PlatFile old = kPlatNoFile;
    if (st == 0) {
        PlatDeleteFile(index);
        PlatDeleteFile(journal);
        uint16_t status = FileOpen(s.file, kOpenExclusive);
        if (status > kReadEnd) st = status == kNotFound ? kErrFileIO : status;
    }
    uint64_t oldSize = 0;
    if (st == 0) {
        old = PlatFileOpenHandle(temp, kPlatOpenRead);
        if (old == kPlatNoFile || !PlatFileGetSize(old, &oldSize)) {
            st = StoreFailed(kErrFileIO, tempPath, PlatGetLastError());
        }
    }
    if (st == 0) st = ReorganizeRecords(s.file, old, oldSize, progress);
    if (old != kPlatNoFile) PlatFileClose(old);
    // The old file goes only once the new records and their index are on
    // disk.
    if (st == 0 && StoreBindIndexed(s.file, &s) == 0) st = IndexWrite(s);
    if (st == 0) PlatDeleteFile(temp);
    if (s.slot->dataHandle != kNotFound) {
        ErrorCode closed = FileClose(s.file);
        if (st == 0) st = closed;
    }
    if (guard != kPlatNoFile) PlatFileClose(guard);
    AreaRelease(mark);
    FileLockDrop(s.file);
    LogUnhold();
    return st;
}

}  // namespace
