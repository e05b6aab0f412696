// The records of a data file: its in-memory image, the prefix searches over
// the key orders, reads, moves, inserts, updates, deletes, positions, range
// checks and reorganisation.
#include "datafiles/store.h"

#include <algorithm>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

IndexCtrl gIndexes[kDictMaxFiles];

namespace {

constexpr uint32_t kImagePiece = 32768;      // bytes per stream call when loading
constexpr uint32_t kImageMinRecords = 64;    // room of a new image, in records
constexpr uint32_t kReorgPieceRecords = 64;  // records per read of the old data file

char* ScratchOf(char* block) {
    return block;
}

uint32_t ScratchBytes(uint16_t length) {
    return (2u * length + 8u + 7u) & ~7u;
}

// The image block holds the scratch space, then the data file's bytes.
char* BlockOfImage(const IndexCtrl* x) {
    return x->scratch;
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

// Grows the image block to hold at least need bytes of data.
ErrorCode ImageGrow(IndexCtrl* x, uint16_t length, uint32_t need) {
    if (need <= x->imageRoom) return 0;
    uint64_t room = static_cast<uint64_t>(x->imageRoom) * 2;
    if (room < need) room = need;
    uint32_t scratch = ScratchBytes(length);
    if (room + scratch > 0xffffffffull) room = 0xffffffffull - scratch;
    if (room < need) return kErrOutOfMemory;
    char* fresh =
        static_cast<char*>(BlockResize(kOwnerDataImage, BlockOfImage(x), scratch + x->imageSize,
                                       static_cast<uint32_t>(scratch + room)));
    if (fresh == nullptr) return kErrOutOfMemory;
    x->scratch = ScratchOf(fresh);
    x->image = fresh + scratch;
    x->imageRoom = static_cast<uint32_t>(room);
    return 0;
}

// Writes count records from record on at their place in the data file,
// then in the image, which keeps the image equal to the disk when a write
// fails. The stream reads a write position of 0xffff as "the end", so a run
// that starts there has its first record written from the byte before it.
ErrorCode ImageWriteRun(const StoreFile& s, uint32_t record, const char* bytes, uint32_t count) {
    IndexCtrl* x = s.x;
    uint64_t at = static_cast<uint64_t>(record) * s.length;
    uint64_t total = static_cast<uint64_t>(count) * s.length;
    if (record > StoreRecords(s) || at + total > 0xffffffffull || total > 0xfffe) {
        return kErrDataOutBound;
    }
    uint32_t end = static_cast<uint32_t>(at + total);
    ErrorCode st = ImageGrow(x, s.length, end);
    if (st != 0) return st;
    uint32_t position = static_cast<uint32_t>(at);
    StrRef piece = StrMake(const_cast<char*>(bytes), static_cast<uint16_t>(total));
    if (position == kStreamAtEnd) {
        x->scratch[0] = x->image[position - 1];
        std::memcpy(x->scratch + 1, bytes, s.length);
        piece = StrMake(x->scratch, static_cast<uint16_t>(s.length + 1));
        if (StreamWrite(s.slot->dataHandle, position - 1, piece) != piece.len) {
            ErrorNote(1, kModDataFile, kErrDiskWrite, 0);
            return kErrDiskWrite;
        }
        position += s.length;
        piece =
            StrMake(const_cast<char*>(bytes) + s.length, static_cast<uint16_t>(total - s.length));
    }
    if (piece.len > 0 && StreamWrite(s.slot->dataHandle, position, piece) != piece.len) {
        ErrorNote(1, kModDataFile, kErrDiskWrite, 0);
        return kErrDiskWrite;
    }
    std::memmove(x->image + at, bytes, static_cast<size_t>(total));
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

bool HasLineField(uint16_t file) {
    return FieldFind(file, STR(kLineField)) != kNotFound;
}

}  // namespace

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

// The image is read in pieces whose positions are multiples of 32768, so
// no read starts at the stream's "current position" value 0xffff.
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
    uint16_t h = s.slot->dataHandle;
    uint32_t size = StreamSize(h);
    uint32_t room = kImageMinRecords * s.length;
    if (room < size) room = size;
    uint32_t scratch = ScratchBytes(s.length);
    if (static_cast<uint64_t>(room) + scratch > 0xffffffffull) return kErrOutOfMemory;
    char* block = static_cast<char*>(BlockNew(kOwnerDataImage, scratch + room));
    if (block == nullptr) return kErrOutOfMemory;
    x->scratch = ScratchOf(block);
    x->image = block + scratch;
    x->imageRoom = room;
    x->imageSize = 0;
    for (uint32_t at = 0; at < size;) {
        uint32_t take = size - at < kImagePiece ? size - at : kImagePiece;
        uint16_t got = StreamRead(h, at, static_cast<uint16_t>(take), x->image + at,
                                  static_cast<uint16_t>(take));
        if (got != take) {
            StoreImageFree(s.file);
            ErrorNote(1, kModDataFile, kErrDiskRead, 0);
            return kErrDiskRead;
        }
        at += take;
    }
    x->imageSize = size;
    return 0;
}

ErrorCode StoreImageRefresh(uint16_t file) {
    StoreFile s;
    ErrorCode st = SlotOf(file, &s);
    if (st != 0) return st;
    if (s.x->image != nullptr && StreamSize(s.slot->dataHandle) == s.x->imageSize) return 0;
    return StoreImageLoad(s.file);
}

void StoreImageFree(uint16_t file) {
    StoreFile s;
    if (SlotOf(file, &s) != 0) return;
    if (s.x->scratch != nullptr) BlockFreePtr(kOwnerDataImage, BlockOfImage(s.x));
    s.x->scratch = nullptr;
    s.x->image = nullptr;
    s.x->imageSize = s.x->imageRoom = 0;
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
    st = ImageWrite(s, record, cur);
    if (st != 0) return st;
    if (x->f > 0) {
        --x->f;
        ++x->slackF;
    }
    uint32_t currentAt = 0;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        uint16_t len = KeyBuild(DictKey(s.file, k), cur, x->scratch);
        uint32_t at = StoreUpperBound(s, k, x->scratch, len);
        OrderInsertAt(x, k, at, record);
        if (k == s.slot->currentKey) currentAt = at;
    }
    ++x->n;
    --x->slackN;
    x->changed = 1;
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
    if (x->position >= x->n) x->position = x->n > 0 ? x->n - 1 : 0;
    if (flags & kReadNextGreater) {
        uint16_t status = RecordRead(s.file, key, StrMake(value, valueLen), flags);
        if (ErrorIsFailure(status)) return status;
    }
    return 0;
}

// ---- Reorganisation ---------------------------------------------------------------------------

namespace {

struct OrderLess {
    const StoreFile* s;
    const KeyDef* key;
    bool operator()(uint32_t a, uint32_t b) const {
        const char* ra = StoreRecordAt(*s, a);
        const char* rb = StoreRecordAt(*s, b);
        for (uint16_t i = 0; i < key->segmentCount; ++i) {
            const KeySegment& g = key->segments[i];
            int c = std::memcmp(ra + g.start, rb + g.start, g.length);
            if (c != 0) return c < 0;
        }
        return a < b;
    }
};

// Reads count bytes of the old data file at position; the stream's
// "current position" value 0xffff is reached by seeking there first.
bool ReadOld(uint16_t h, uint32_t position, char* out, uint16_t count) {
    if (position == kStreamAtEnd) {
        if (StreamSeek(h, position) != 0) return false;
    }
    return StreamRead(h, position, count, out, count) == count;
}

// Appends the live records of the old data file to the new one and builds
// the key orders from them. Records are appended in the old order, so each
// order sorted by key and then by record number is the order the inserts
// one by one would have made (equal keys in insertion order).
ErrorCode ReorganizeRecords(uint16_t file, uint16_t old, ReorganizeProgressFn progress) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    uint32_t total = StreamSize(old) / s.length;
    uint32_t piece = kReorgPieceRecords;
    if (static_cast<uint32_t>(s.length) * piece > 0xfff0) piece = 0xfff0 / s.length;
    if (piece == 0) piece = 1;
    uint16_t mark = AreaMark();
    char* buffer = AreaAllocPtr(static_cast<uint16_t>(piece * s.length), kNoFill);
    if (buffer == nullptr) return kErrOutOfMemory;
    uint32_t live = 0;
    for (uint32_t i = 0; i < total && st == 0; i += piece) {
        uint32_t take = total - i < piece ? total - i : piece;
        if (!ReadOld(old, i * s.length, buffer, static_cast<uint16_t>(take * s.length))) {
            ErrorNote(1, kModDataFile, kErrFileIO, 0);
            st = kErrFileIO;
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
        if (kept == 0 || ImageWriteRun(s, live, buffer, kept) == 0) {
            live += kept;
            continue;
        }
        // Written again one by one, so that the error names the record
        // that could not be written.
        for (uint32_t j = 0; j < kept && st == 0; ++j) {
            const char* r = buffer + j * s.length;
            st = ImageWrite(s, live, r);
            if (st != 0) {
                StrRef key = KeyValue(s.file, 1, r);
                if (StrStatus(key) == 0) ErrorSetText(st, key, 0);
            } else {
                ++live;
            }
        }
    }
    AreaRelease(mark);
    if (st == 0) st = IndexArrays(s.x, s.def->keyCount, live, 0);
    if (st != 0) return st;
    s.x->changed = 1;
    s.x->position = 0;
    if (live == 0) return 0;
    auto* order = static_cast<uint32_t*>(BlockNew(kOwnerIndex, 4 * live));
    if (order == nullptr) return kErrOutOfMemory;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        for (uint32_t i = 0; i < live; ++i) order[i] = i;
        std::sort(order, order + live, OrderLess{&s, DictKey(s.file, k)});
        for (uint32_t i = 0; i < live; ++i) OrderAppend(s.x, k, order[i]);
    }
    BlockFreePtr(kOwnerIndex, order);
    return 0;
}

}  // namespace

ErrorCode Reorganize(uint16_t file, ReorganizeProgressFn progress) {
    StoreFile s;
    ErrorCode st = SlotOf(file, &s);
    if (st != 0) return st;
    if (s.slot->dataHandle != kNotFound) {
        st = FileClose(s.file);
        if (st != 0) return st;
    }
    uint16_t mark = AreaMark();
    const char* lock = StrToC(FileLockName(s.file));
    const char* data = StrToC(FilePathOf(s.file, kPathData));
    const char* temp = StrToC(FilePathOf(s.file, kPathTemp));
    const char* index = StrToC(FilePathOf(s.file, kPathIndex));
    PlatDeleteFile(lock);
    // A "TMP" file left by a reorganisation that stopped holds the records:
    // with no data file beside it, it is taken up again; with one, nothing
    // is touched, since either may hold records the other lacks.
    if (PlatFileExists(temp)) {
        if (PlatFileExists(data)) {
            ErrorSetText(kErrFileExist, StrFromC(temp), 0);
            ErrorNote(1, kModDataFile, kErrFileExist, 0);
            AreaRelease(mark);
            return kErrFileExist;
        }
    } else if (PlatFileExists(data) && !PlatMoveFile(data, temp)) {
        ErrorSetText(kErrFileIO, StrFromC(data), 0);
        ErrorNote(1, kModDataFile, kErrFileIO, 0);
        AreaRelease(mark);
        return kErrFileIO;
    }
    PlatDeleteFile(index);
    uint16_t status = FileOpen(s.file, kOpenExclusive);
    if (status > kReadEnd) {
        AreaRelease(mark);
        return status == kNotFound ? kErrFileIO : status;
    }
    uint16_t old =
        StreamOpen(FilePathOf(s.file, kPathTemp), kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (old >= kStreamSlots) {
        st = kErrFileIO;
        ErrorNote(1, kModDataFile, kErrFileIO, 0);
    } else {
        st = ReorganizeRecords(s.file, old, progress);
        StreamClose(old);
    }
    // The old file goes only when every record reached the new one.
    if (st == 0) PlatDeleteFile(temp);
    ErrorCode closed = FileClose(s.file);
    if (st == 0) st = closed;
    AreaRelease(mark);
    return st;
}
