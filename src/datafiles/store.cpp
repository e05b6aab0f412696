// The records of a data file: its in-memory image, the prefix searches over
// the key orders, reads, moves, inserts, updates, deletes, positions, range
// checks and reorganisation.
#include "datafiles/store.h"

#include <algorithm>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

IndexCtrl gIndexes[kDictMaxFiles];

namespace {

constexpr uint32_t kImagePiece = 1u << 20;       // bytes per read of a copied image
constexpr uint32_t kMapSlack = 1u << 20;         // room mapped past the data, at least
constexpr uint32_t kMapAlign = 1u << 16;         // mapped lengths are multiples of this
constexpr uint32_t kReorgPieceBytes = 1u << 20;  // bytes per read of the old data file

uint32_t ScratchBytes(uint16_t length) {
    return (2u * length + 8u + 7u) & ~7u;
}

// The length to map for a data file of size bytes: half as much again, at
// least kMapSlack more, so that appends remap only now and then.
uint64_t MapRoom(uint64_t size) {
    uint64_t extra = size / 2 > kMapSlack ? size / 2 : kMapSlack;
    return (size + extra + kMapAlign - 1) / kMapAlign * kMapAlign;
}

// -1, 0, 1: value against the first len bytes of the key of the record.
// A record outside the data file compares as an empty key.
int ComparePrefix(const KeyDef* key, const char* record, const char* value, uint16_t len) {
    if (record == nullptr) return len > 0 ? 1 : 0;
    for (uint16_t i = 0; i < key->segmentCount && len > 0; ++i) {
        uint16_t take = key->segments[i].length < len ? key->segments[i].length : len;
        int c = std::memcmp(value, record + key->segments[i].start, take);
        if (c != 0) return c < 0 ? -1 : 1;
        value += take;
        len = static_cast<uint16_t>(len - take);
    }
    return 0;
}

bool KeyDiffers(const KeyDef* key, const char* a, const char* b) {
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        const KeySegment& g = key->segments[i];
        if (std::memcmp(a + g.start, b + g.start, g.length) != 0) return true;
    }
    return false;
}

ErrorCode SlotOf(uint16_t file, StoreFile* s) {
    uint16_t f = FileResolve(file);
    s->def = DictFile(f);
    if (s->def == nullptr) return kErrBadFileNumber;
    s->file = f;
    s->length = s->def->recordLength;
    s->x = &gIndexes[f - 1];
    s->slot = DataFileSlot(f);
    return s->slot == nullptr ? kErrBadFileNumber : 0;
}

void FillBoth(const StoreFile& s) {
    char* cur = RecordImage(s.file, kHalfCurrent);
    if (cur != nullptr) std::memset(cur, ' ', 2u * s.length);
}

// Copies a record of the image into the current half, and into the stored
// half too when both is set.
ErrorCode CopyOut(const StoreFile& s, uint32_t record, bool both) {
    const char* r = StoreRecordAt(s, record);
    if (r == nullptr) {
        ErrorNote(1, kModDataFile, kErrDiskRead, 0);
        return kErrDiskRead;
    }
    char* cur = RecordImage(s.file, kHalfCurrent);
    if (cur == nullptr) return kErrFileNotInit;
    std::memcpy(cur, r, s.length);
    if (both) std::memcpy(cur + s.length, r, s.length);
    return 0;
}

// Writes count records from record on at their place in the data file in
// one positioned write; the map shows them at once, and is made longer when
// the file has grown past it. 137 with a detail naming the file and the
// cause when the write fails: the file then holds what it held.
ErrorCode ImageWriteRun(const StoreFile& s, uint32_t record, const char* bytes, uint32_t count) {
    IndexCtrl* x = s.x;
    uint64_t at = static_cast<uint64_t>(record) * s.length;
    uint64_t total = static_cast<uint64_t>(count) * s.length;
    if (record > StoreRecords(s) || at + total > 0xffffffffull) return kErrDataOutBound;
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
    if (end > x->imageSize) x->imageSize = end;
    return 0;
}

ErrorCode ImageWrite(const StoreFile& s, uint32_t record, const char* bytes) {
    return ImageWriteRun(s, record, bytes, 1);
}

// Position of the record in the key's order, found through its key value
// in the image and narrowed by its number; kNoRecord when it is not there.
uint32_t LocateRecord(const StoreFile& s, uint16_t key, uint32_t record) {
    const KeyDef* kd = DictKey(s.file, key);
    const char* r = StoreRecordAt(s, record);
    if (r != nullptr && kd != nullptr) {
        uint16_t len = KeyBuild(kd, r, s.x->scratch);
        uint32_t hi = StoreUpperBound(s, key, s.x->scratch, len);
        for (uint32_t i = StoreLowerBound(s, key, s.x->scratch, len); i < hi; ++i) {
            if (OrderAt(s.x, key, i) == record) return i;
        }
    }
    for (uint32_t i = 0; i < s.x->n; ++i) {
        if (OrderAt(s.x, key, i) == record) return i;
    }
    return kNoRecord;
}

// A record to be written must not begin with the deleted mark, which would
// make it read as deleted after a crash and vanish at reorganisation.
ErrorCode LiveRecord(const StoreFile& s, const char* record) {
    if (record[0] != kDeletedMark) return 0;
    uint16_t mark = AreaMark();
    StrRef text = StrJoin(FilePathOf(s.file, kPathData), STR(": "),
                          STR("a record may not begin with the deleted mark (0x1B)"));
    if (StrStatus(text) == 0) ErrorSetText(kErrBadInputData, text, 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrBadInputData, 0);
    return kErrBadInputData;
}

bool HasLineField(uint16_t file) {
    return FieldFind(file, STR(kLineField)) != kNotFound;
}

}  // namespace

uint32_t StoreLocate(const StoreFile& s, uint16_t key, uint32_t record) {
    return LocateRecord(s, key, record);
}

ErrorCode StoreWriteRecord(const StoreFile& s, uint32_t record, const char* bytes) {
    return ImageWrite(s, record, bytes);
}

ErrorCode StorePlace(const StoreFile& s, uint32_t record, uint32_t* at) {
    ErrorCode st = IndexRoom(s.file, kRoomOrders);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    const char* r = StoreRecordAt(s, record);
    PL_ASSERT(r != nullptr);  // written before it is placed
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        const KeyDef* kd = DictKey(s.file, k);
        uint16_t len = KeyBuild(kd, r, x->scratch);
        // Keys given in ascending order (document and item numbers) go after
        // the last entry: one comparison instead of a search.
        uint32_t pos = x->n > 0 && ComparePrefix(kd, StoreRecordAt(s, OrderAt(x, k, x->n - 1)),
                                                 x->scratch, len) >= 0
                           ? x->n
                           : StoreUpperBound(s, k, x->scratch, len);
        OrderInsertAt(x, k, pos, record);
        if (at != nullptr && k == s.slot->currentKey) *at = pos;
    }
    ++x->n;
    --x->slackN;
    x->changed = 1;
    return 0;
}

// ---- Binding -------------------------------------------------------------------------

ErrorCode StoreBind(uint16_t file, StoreFile* s) {
    ErrorCode st = SlotOf(file, s);
    if (st != 0) return st;
    if (s->slot->dataHandle == kNotFound || s->x->image == nullptr ||
        RecordImage(s->file, kHalfCurrent) == nullptr) {
        return kErrFileNotInit;
    }
    return 0;
}

ErrorCode StoreBindIndexed(uint16_t file, StoreFile* s) {
    ErrorCode st = StoreBind(file, s);
    if (st == 0 && !s->x->loaded) st = kErrFileNotInit;
    return st;
}

uint16_t StoreKeyLength(const KeyDef* key) {
    uint32_t len = 0;
    for (uint16_t i = 0; i < key->segmentCount; ++i) len += key->segments[i].length;
    return static_cast<uint16_t>(len > 0xffff ? 0xffff : len);
}

namespace {

// True while the search must go on to the right of the record: its key's
// prefix sorts before the value (lower bound), or not after it (upper).
bool RightOf(const StoreFile& s, const KeyDef* kd, uint32_t record, const char* value, uint16_t len,
             bool upper) {
    int c = ComparePrefix(kd, StoreRecordAt(s, record), value, len);
    return c > 0 || (upper && c == 0);
}

// Binary search for the first position whose key compares above the
// value's prefix (upper), or at or above it (lower): first over the last
// entries of the chunks, then inside the chunk found.
uint32_t Bound(const StoreFile& s, uint16_t key, const char* value, uint16_t len, bool upper) {
    const KeyDef* kd = DictKey(s.file, key);
    OrderTable t = StoreTable(s.x, key);
    uint32_t lo = 0, hi = t.head[0];
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t last = StoreChunk(s.x, t.ids[mid])[t.counts[mid] - 1];
        if (RightOf(s, kd, last, value, len, upper)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == t.head[0]) return s.x->n;
    uint32_t c = lo;
    const uint32_t* e = StoreChunk(s.x, t.ids[c]);
    lo = 0;
    hi = t.counts[c] - 1;  // the last entry is known to stop the search
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (RightOf(s, kd, e[mid], value, len, upper)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return t.starts[c] + lo;
}

}  // namespace

uint32_t StoreLowerBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len) {
    return Bound(s, key, value, len, false);
}

uint32_t StoreUpperBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len) {
    return Bound(s, key, value, len, true);
}

uint32_t StoreRecordCount(uint16_t file) {
    StoreFile s;
    return StoreBind(file, &s) == 0 ? StoreRecords(s) : 0;
}

// ---- The image -----------------------------------------------------------------------

// A read/write open maps the data file; a read-only one takes a copy, so
// that it keeps seeing the file as it was when opened whatever a writer in
// another program does to it.
ErrorCode StoreImageLoad(uint16_t file) {
    StoreFile s;
    ErrorCode st = SlotOf(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    StoreImageFree(s.file);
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
        x->imageSize = static_cast<uint32_t>(size);
        return 0;
    }
    uint32_t bytes = static_cast<uint32_t>(size);
    char* copy = static_cast<char*>(BlockNew(kOwnerDataImage, bytes > 0 ? bytes : 1));
    if (copy == nullptr) {
        StoreImageFree(s.file);
        return kErrOutOfMemory;
    }
    x->image = copy;
    x->imageRoom = bytes;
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
    x->imageSize = bytes;
    return 0;
}

void StoreImageFree(uint16_t file) {
    StoreFile s;
    if (SlotOf(file, &s) != 0) return;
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
    x->imageSize = x->imageRoom = 0;
}

ErrorCode StoreFlush(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0 || StoreReadOnly(s)) return st;
    // The journal first: a record on disk whose entry is not would be a
    // change the next open cannot see.
    st = JournalSync(s);
    return st != 0 ? st : StoreSyncData(s);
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

int StoreKeyCompare(const KeyDef* key, const char* a, const char* b) {
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        const KeySegment& g = key->segments[i];
        int c = std::memcmp(a + g.start, b + g.start, g.length);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

// ---- Searching and reading -------------------------------------------------------------

uint16_t StoreSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st == 0 && StrStatus(value) != 0) st = StrStatus(value);
    const KeyDef* kd = DictKey(s.file, key);
    if (st == 0 && kd == nullptr) st = kErrBadInputData;
    if (st != 0) return st;
    uint16_t len = StoreKeyLength(kd);
    if (value.len < len) len = value.len;
    uint32_t n = s.x->n;
    uint32_t at;
    bool equal;
    if (lastEqual) {
        at = StoreUpperBound(s, key, value.ptr, len);
        equal = at > 0 &&
                ComparePrefix(kd, StoreRecordAt(s, OrderAt(s.x, key, at - 1)), value.ptr, len) == 0;
        if (equal) --at;
    } else {
        at = StoreLowerBound(s, key, value.ptr, len);
        equal = at < n &&
                ComparePrefix(kd, StoreRecordAt(s, OrderAt(s.x, key, at)), value.ptr, len) == 0;
    }
    out->position = at;
    out->record = at < n ? OrderAt(s.x, key, at) : kNoRecord;
    out->status = equal ? kReadFound : at < n ? kReadNotFound : kReadEnd;
    s.x->position = at;
    return out->status;
}

uint16_t RecordRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if (key != kNotFound) {
        if (key < 1 || key > s.def->keyCount) return kErrBadInputData;
        s.slot->currentKey = key;
    }
    SearchResult r;
    uint16_t status = StoreSearch(s.file, s.slot->currentKey, value, 0, &r);
    if (ErrorIsFailure(status)) return status;
    if (status == kReadFound || (status == kReadNotFound && (flags & kReadNextGreater))) {
        st = CopyOut(s, r.record, true);
    } else if (flags & kReadPrepare) {
        FillBoth(s);
        st = KeyToFields(s.file, s.slot->currentKey, value);
    }
    if (st != 0) return st;
    s.slot->lastStatus = status;
    return status;
}

uint16_t RecordMove(uint16_t file, uint16_t flags) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    uint16_t status;
    if (flags & kMoveBlank) {
        FillBoth(s);
        s.slot->lastStatus = kReadBlank;
        return kReadBlank;
    }
    IndexCtrl* x = s.x;
    if (!x->loaded || x->n == 0) {
        status = kReadEnd;
    } else {
        int64_t p = x->position;
        switch (flags & kMoveSelect) {
            case kMoveFirst:
                p = 0;
                break;
            case kMoveLast:
                p = static_cast<int64_t>(x->n) - 1;
                break;
            case kMoveNext:
                p = p + 1;
                break;
            case kMovePrevious:
                p = p - 1;
                break;
            default:
                break;
        }
        if (p < 0) {
            status = kReadNotFound;
            x->position = 0;
        } else if (p >= x->n) {
            status = kReadEnd;
            x->position = x->n - 1;
        } else {
            status = kReadFound;
            x->position = static_cast<uint32_t>(p);
        }
    }
    if (status == kReadFound || (status == kReadNotFound && (flags & kMoveClamp))) {
        st = CopyOut(s, OrderAt(x, s.slot->currentKey, x->position), true);
        if (st != 0) return st;
    } else {
        FillBoth(s);
    }
    s.slot->lastStatus = status;
    return status;
}

ErrorCode RecordReadNumber(uint16_t file, uint32_t record, uint16_t part) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    return CopyOut(s, record, part == kPartCurrentStored);
}

ErrorCode RecordWriteNumber(uint16_t file, uint32_t record) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st == 0) st = JournalNote(s, record);
    if (st != 0) return st;
    return ImageWrite(s, record, RecordImage(s.file, kHalfCurrent));
}

uint32_t RecordNumberCurrent(uint16_t file) {
    StoreFile s;
    if (StoreBindIndexed(file, &s) != 0 || s.x->position >= s.x->n) return kNoRecord;
    return OrderAt(s.x, s.slot->currentKey, s.x->position);
}

ErrorCode StorePosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if (newPosition != kNoRecord && newPosition < s.x->n) s.x->position = newPosition;
    out->position = s.x->position;
    out->n = s.x->n;
    out->f = s.x->f;
    out->record = RecordNumberCurrent(s.file);
    return 0;
}

uint16_t RangeCheck(uint16_t file, uint16_t moveFlags, StrRef prefix) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    if (s.slot->lastStatus > kReadNotFound) return s.slot->lastStatus;
    if (prefix.ptr == nullptr || prefix.len == 0) return 0;
    const KeyDef* kd = DictKey(s.file, s.slot->currentKey);
    if (kd == nullptr) return kErrBadInputData;
    uint16_t len = StoreKeyLength(kd);
    if (prefix.len < len) len = prefix.len;
    int c = ComparePrefix(kd, RecordImage(s.file, kHalfCurrent), prefix.ptr, len);
    bool backward = (moveFlags & kMoveBackward) != 0;
    return (backward ? c > 0 : c < 0) ? kReadEnd : 0;
}

// ---- Writing -------------------------------------------------------------------------------

uint16_t RecordInsert(uint16_t file) {
    StoreFile s;
    ErrorCode st = IndexRoom(file, kRoomOrders);
    if (st == 0) st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    const char* cur = RecordImage(s.file, kHalfCurrent);
    // The number of a new record: the last freed one, else the first after
    // every record of the data file (N, unless the index has lost records,
    // which must not be overwritten before reorganisation finds them).
    uint32_t record = x->f > 0 ? x->freeList[x->f - 1] : StoreRecords(s);
    st = LiveRecord(s, cur);
    if (st == 0) UndoNote(s, kUndoInsert, record);
    if (st == 0) st = JournalNote(s, record);
    if (st == 0) st = ImageWrite(s, record, cur);
    if (st != 0) return st;
    if (x->f > 0) {
        --x->f;
        ++x->slackF;
    }
    uint32_t currentAt = 0;
    st = StorePlace(s, record, &currentAt);
    if (st != 0) return st;
    UndoKeep();
    x->position = currentAt;
    if (HasLineField(s.file)) return kReadFound;
    const KeyDef* kd = DictKey(s.file, s.slot->currentKey);
    if (kd == nullptr) return kReadFound;
    // The new entry follows every equal one, so another record has its key
    // exactly when the entry before it does. Only then does the search for
    // the first equal move the position off the new record.
    uint16_t len = KeyBuild(kd, cur, x->scratch);
    if (currentAt == 0 ||
        ComparePrefix(kd, StoreRecordAt(s, OrderAt(x, s.slot->currentKey, currentAt - 1)),
                      x->scratch, len) != 0) {
        return kReadFound;
    }
    SearchResult r;
    StoreSearch(s.file, s.slot->currentKey, StrMake(x->scratch, len), 0, &r);
    return kReadRepeated;
}

ErrorCode RecordUpdate(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if (!RecordChanged(s.file)) return 0;
    st = IndexRoom(s.file, kRoomMoves);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint32_t record = RecordNumberCurrent(s.file);
    if (record == kNoRecord) return kErrBadInputData;
    const char* cur = RecordImage(s.file, kHalfCurrent);
    const char* stored = RecordImage(s.file, kHalfStored);
    st = LiveRecord(s, cur);
    if (st == 0) UndoNote(s, kUndoUpdate, record);
    if (st == 0) st = JournalNote(s, record);
    if (st != 0) return st;
    // Entries of the keys whose value changes leave their orders first, so
    // that no search meets the record while its bytes change.
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        if (!KeyDiffers(DictKey(s.file, k), cur, stored)) continue;
        uint32_t at = LocateRecord(s, k, record);
        if (at == kNoRecord) return IndexDamaged(s.file);
        OrderRemoveAt(x, k, at);
    }
    --x->n;  // while the record is out of the changed orders
    ErrorCode written = ImageWrite(s, record, cur);
    // After a failed write the record still holds its old value, and goes
    // back where it was.
    const char* placed = StoreRecordAt(s, record);
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        if (!KeyDiffers(DictKey(s.file, k), cur, stored)) continue;
        uint16_t len = KeyBuild(DictKey(s.file, k), placed, x->scratch);
        uint32_t at = StoreUpperBound(s, k, x->scratch, len);
        OrderInsertAt(x, k, at, record);
        if (k == s.slot->currentKey) x->position = at;
    }
    ++x->n;
    x->changed = 1;
    if (written == 0) UndoKeep();
    return written;
}

ErrorCode RecordDelete(uint16_t file, uint16_t flags) {
    StoreFile s;
    ErrorCode st = IndexRoom(file, kRoomFree);
    if (st == 0) st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint16_t key = s.slot->currentKey;
    uint32_t record = RecordNumberCurrent(s.file);
    if (record == kNoRecord) return kReadEnd;
    UndoNote(s, kUndoDelete, record);
    st = JournalNote(s, record);
    if (st != 0) return st;
    char* cur = RecordImage(s.file, kHalfCurrent);
    // The current key's value in the stored image, for the read that
    // follows; kept past the scratch space, which the removals use.
    const KeyDef* kd = DictKey(s.file, key);
    char* value = x->scratch + s.length;
    uint16_t valueLen = KeyBuild(kd, cur + s.length, value);
    // The entries leave the orders while the record still holds its key
    // values; a failed write puts them back.
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        uint32_t at = k == key && OrderAt(x, k, x->position) == record ? x->position
                                                                       : LocateRecord(s, k, record);
        if (at == kNoRecord) return IndexDamaged(s.file);
        OrderRemoveAt(x, k, at);
    }
    --x->n;
    cur[0] = kDeletedMark;
    st = ImageWrite(s, record, cur);
    if (st != 0) {
        const char* r = StoreRecordAt(s, record);
        for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
            uint16_t len = KeyBuild(DictKey(s.file, k), r, x->scratch);
            OrderInsertAt(x, k, StoreUpperBound(s, k, x->scratch, len), record);
        }
        ++x->n;
        return st;
    }
    x->freeList[x->f++] = record;
    --x->slackF;
    ++x->slackN;
    x->changed = 1;
    UndoKeep();
    if (x->position >= x->n) x->position = x->n > 0 ? x->n - 1 : 0;
    if (flags & kReadNextGreater) {
        uint16_t status = RecordRead(s.file, key, StrMake(value, valueLen), flags);
        if (ErrorIsFailure(status)) return status;
    }
    return 0;
}

// ---- Reorganisation ---------------------------------------------------------------------------

namespace {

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
        st = ImageWriteRun(s, live, buffer, kept);
        live += kept;
    }
    BlockFreePtr(kOwnerDataImage, buffer);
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

bool ReorganizeInterrupted(uint16_t file) {
    if (gReorganizing) return false;
    uint16_t mark = AreaMark();
    const char* temp = StrToC(FilePathOf(file, kPathTemp));
    bool left = temp != nullptr && PlatFileExists(temp);
    AreaRelease(mark);
    return left;
}

ErrorCode Reorganize(uint16_t file, ReorganizeProgressFn progress) {
    StoreFile s;
    ErrorCode st = SlotOf(file, &s);
    if (st != 0) return st;
    gReorganizing = true;
    st = ReorganizeRun(s, progress);
    gReorganizing = false;
    return st;
}

namespace {

// The steps of a reorganisation, its open of the new file included.
ErrorCode ReorganizeRun(StoreFile& s, ReorganizeProgressFn progress) {
    ErrorCode st = 0;
    if (s.slot->dataHandle != kNotFound) {
        st = FileClose(s.file);
        if (st != 0) return st;
    }
    uint16_t mark = AreaMark();
    StrRef dataPath = FilePathOf(s.file, kPathData);
    StrRef tempPath = FilePathOf(s.file, kPathTemp);
    const char* lock = StrToC(FileLockName(s.file));
    const char* data = StrToC(dataPath);
    const char* temp = StrToC(tempPath);
    const char* index = StrToC(FilePathOf(s.file, kPathIndex));
    const char* journal = StrToC(JournalPath(s.file));
    if (lock == nullptr || data == nullptr || temp == nullptr || index == nullptr ||
        journal == nullptr) {
        AreaRelease(mark);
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
        return st;
    }
    PlatDeleteFile(lock);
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
    return st;
}

}  // namespace
