// The data file's image: checked and mapped (a read/write open) or copied
// (a read-only one, with the committed frames of the transaction log put
// over the copy) at open, written record by record through positioned
// writes that the map shows at once once a transaction is committed, and
// forced to disk when the log is emptied or the index written.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kImagePiece = 1u << 20;  // bytes per read of a copied image
constexpr uint32_t kMapSlack = 1u << 20;    // room mapped past the data, at least
constexpr uint32_t kMapAlign = 1u << 16;    // mapped lengths are multiples of this

uint32_t ScratchBytes(uint16_t length) {
    return (2u * length + 8u + 7u) & ~7u;
}

// The length to map for a data file of size bytes: half as much again, at
// least kMapSlack more, so that appends remap only now and then.
uint64_t MapRoom(uint64_t size) {
    uint64_t extra = size / 2 > kMapSlack ? size / 2 : kMapSlack;
    return (size + extra + kMapAlign - 1) / kMapAlign * kMapAlign;
}

}  // namespace

// Writes count records from record on at their place in the data file in
// one positioned write; the map shows them at once, and is made longer when
// the file has grown past it. 137 with a detail naming the file and the
// cause when the write fails: the file then holds what it held.
ErrorCode StoreWriteRun(const StoreFile& s, uint32_t record, const char* bytes, uint32_t count) {
    IndexCtrl* x = s.x;
    uint64_t at = static_cast<uint64_t>(record) * s.length;
    uint64_t total = static_cast<uint64_t>(count) * s.length;
    if (record > x->fileSize / s.length || at + total > 0xffffffffull) return kErrDataOutBound;
    if (!x->mapped || !PlatFileWriteAt(StoreDataFile(s), at, bytes, static_cast<uint32_t>(total))) {
        uint32_t cause = x->mapped ? PlatGetLastError() : kPlatErrAccessDenied;
        uint16_t mark = AreaMark();
        ErrorCode st = StoreFailed(kErrDiskWrite, FilePathOf(s.file, kPathData), cause);
        AreaRelease(mark);
        return st;
    }
    x->dataUnsynced = 1;
    uint32_t end = static_cast<uint32_t>(at + total);
    if (end > x->imageRoom) {
        uint64_t room = MapRoom(end);
        const char* map = PlatFileMap(StoreDataFile(s), room);
        if (map == nullptr) return kErrOutOfMemory;
        PlatFileUnmap(x->image, x->imageRoom);
        x->image = map;
        x->imageRoom = room > 0xffffffffull ? 0xffffffffu : static_cast<uint32_t>(room);
    }
    if (end > x->fileSize) x->fileSize = end;
    if (end > x->imageSize) x->imageSize = end;
    return 0;
}

ErrorCode StoreWriteRecord(const StoreFile& s, uint32_t record, const char* bytes) {
    return StoreWriteRun(s, record, bytes, 1);
}

// A read/write open maps the data file; a read-only one takes a copy, so
// that it keeps seeing the file as it was when opened whatever a writer in
// another program does to it.
ErrorCode StoreImageLoad(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreSlotOf(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    StoreImageFree(s.file);
    x->pendingCount = 0;
    x->appendBase = kNoRecord;
    if (s.length == 0) return kErrBadInputData;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        const KeyDef* kd = DictKey(s.file, k);
        for (uint16_t i = 0; kd != nullptr && i < kd->segmentCount; ++i) {
            if (kd->segments[i].start + kd->segments[i].length > s.length) return kErrBadInputData;
        }
    }
    PlatFile h = StoreDataFile(s);
    uint64_t size = 0;
    if (!PlatFileGetSize(h, &size)) {
        uint16_t mark = AreaMark();
        st = StoreFailed(kErrDiskRead, FilePathOf(s.file, kPathData), PlatGetLastError());
        AreaRelease(mark);
        return st;
    }
    if (size > 0xffffffffull - kMapSlack * 2) return kErrOutOfMemory;
    x->scratch = static_cast<char*>(BlockNew(kOwnerDataImage, ScratchBytes(s.length)));
    if (x->scratch == nullptr) return kErrOutOfMemory;
    if (!StoreReadOnly(s)) {
        uint64_t room = MapRoom(size);
        x->image = PlatFileMap(h, room);
        if (x->image == nullptr) {
            StoreImageFree(s.file);
            return kErrOutOfMemory;
        }
        x->mapped = 1;
        x->imageRoom = static_cast<uint32_t>(room);
        x->imageSize = x->fileSize = static_cast<uint32_t>(size);
        return 0;
    }
    // The copy has room for the records the committed frames of the log
    // add; only whole records are copied.
    uint32_t records = static_cast<uint32_t>(size / s.length);
    uint32_t withLog = LogRecordsOf(s, records);
    uint64_t room = static_cast<uint64_t>(withLog) * s.length;
    if (room < size) room = size;
    if (room > 0xffffffffull - kMapSlack) return kErrOutOfMemory;
    uint32_t bytes = static_cast<uint32_t>(size);
    char* copy =
        static_cast<char*>(BlockNew(kOwnerDataImage, room > 0 ? static_cast<uint32_t>(room) : 1));
    if (copy == nullptr) {
        StoreImageFree(s.file);
        return kErrOutOfMemory;
    }
    x->image = copy;
    x->imageRoom = static_cast<uint32_t>(room);
    for (uint32_t at = 0; at < bytes;) {
        uint32_t take = bytes - at < kImagePiece ? bytes - at : kImagePiece;
        if (!PlatFileReadAt(h, at, copy + at, take)) {
            uint16_t mark = AreaMark();
            st = StoreFailed(kErrDiskRead, FilePathOf(s.file, kPathData), PlatGetLastError());
            AreaRelease(mark);
            StoreImageFree(s.file);
            return st;
        }
        at += take;
    }
    if (withLog > records) {
        uint64_t whole = static_cast<uint64_t>(records) * s.length;
        std::memset(copy + whole, ' ', static_cast<size_t>(room - whole));
        bytes = static_cast<uint32_t>(room);
    }
    LogReplayCopy(s, copy, withLog > records ? withLog : records);
    x->imageSize = x->fileSize = bytes;
    return 0;
}

void StoreImageFree(uint16_t file) {
    StoreFile s;
    if (StoreSlotOf(file, &s) != 0) return;
    IndexCtrl* x = s.x;
    if (x->mapped) {
        PlatFileUnmap(x->image, x->imageRoom);
    } else if (x->image != nullptr) {
        BlockFreePtr(kOwnerDataImage, x->image);
    }
    if (x->scratch != nullptr) BlockFreePtr(kOwnerDataImage, x->scratch);
    x->scratch = nullptr;
    x->image = nullptr;
    x->mapped = 0;
    x->dataUnsynced = 0;
    x->imageSize = x->imageRoom = x->fileSize = 0;
    x->pendingCount = 0;
    x->appendBase = kNoRecord;
}

ErrorCode StoreFlush(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0 || StoreReadOnly(s)) return st;
    return LogFlush();
}

ErrorCode StoreSyncData(const StoreFile& s) {
    if (!s.x->dataUnsynced) return 0;
    if (!PlatFileSync(StoreDataFile(s))) {
        uint16_t mark = AreaMark();
        ErrorCode st = StoreFailed(kErrFileIO, FilePathOf(s.file, kPathData), PlatGetLastError());
        AreaRelease(mark);
        return st;
    }
    s.x->dataUnsynced = 0;
    return 0;
}

ErrorCode StoreFailed(ErrorCode code, StrRef path, uint32_t cause) {
    StrRef text = StrJoin(path, STR(": "), StrFromC(PlatErrorText(cause)));
    if (StrStatus(text) == 0) ErrorSetText(code, text, 0);
    ErrorNote(1, kModDataFile, code, 0);
    return code;
}
