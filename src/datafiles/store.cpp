// The records of a data file in the files store, as the table of store
// operations (datafiles/store_ops.h) reaches them: the binding of an
// operation to its open file, reads by key and by number, moves in the
// current key's order and positions; inserts, updates and deletes, each
// written to the transaction log before it changes anything.
#include "datafiles/store.h"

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

// A record whose key bytes changed behind the index (a bit flipped on the
// disk) leaves its order unsorted, and searches then miss records. A
// search that such a record turned the wrong way ends right beside it (it
// closes in on the record from the other side), and so does the insert of
// the record's old key; so the entries from two before to one after every
// position a read or a write lands on are compared, and such a file is
// refused (130, reorganise) instead of being given a second record with a
// key it already holds.
ErrorCode StoreOrderCheck(const StoreFile& s, uint16_t key, uint32_t position) {
    IndexCtrl* x = s.x;
    const KeyDef* kd = DictKey(s.file, key);
    if (x->n < 2 || kd == nullptr) return 0;
    if (position >= x->n) position = x->n - 1;
    uint32_t lo = position > 1 ? position - 2 : 0;
    uint32_t hi = position + 1 < x->n ? position + 1 : x->n - 1;
    const char* previous = StoreRecordAt(s, OrderAt(x, key, lo));
    for (uint32_t p = lo + 1; p <= hi; ++p) {
        const char* r = StoreRecordAt(s, OrderAt(x, key, p));
        if (previous == nullptr || r == nullptr || StoreKeyCompare(kd, previous, r) > 0) {
            return IndexDamaged(s.file);
        }
        previous = r;
    }
    return 0;
}

ErrorCode StoreSlotOf(uint16_t file, StoreFile* s) {
    uint16_t f = FileResolve(file);
    s->def = DictFile(f);
    if (s->def == nullptr) return kErrBadFileNumber;
    s->file = f;
    s->length = s->def->recordLength;
    s->x = &gIndexes[f - 1];
    s->slot = DataFileSlot(f);
    return s->slot == nullptr ? kErrBadFileNumber : 0;
}

ErrorCode StoreBind(uint16_t file, StoreFile* s) {
    ErrorCode st = StoreSlotOf(file, s);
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

ErrorCode StoreReload(uint16_t file) {
    return IndexLoad(file, 1);
}

uint32_t FilesRecordCount(uint16_t file) {
    StoreFile s;
    return StoreBind(file, &s) == 0 ? StoreRecords(s) : 0;
}

uint16_t FilesRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags) {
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
    st = StoreOrderCheck(s, s.slot->currentKey, r.position);
    if (st != 0) return st;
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

uint16_t FilesSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out) {
    uint16_t status = StoreSearch(file, key, value, lastEqual, out);
    StoreFile s;
    if (ErrorIsFailure(status) || StoreBindIndexed(file, &s) != 0) return status;
    ErrorCode sorted = StoreOrderCheck(s, key, out->position);
    return sorted != 0 ? sorted : status;
}

uint16_t FilesMove(uint16_t file, uint16_t flags) {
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

ErrorCode FilesReadNumber(uint16_t file, uint32_t record, uint16_t part) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    return CopyOut(s, record, part == kPartCurrentStored);
}

ErrorCode FilesWriteNumber(uint16_t file, uint32_t record) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    if (record > StoreRecords(s)) return kErrDataOutBound;
    st = LogRecordWrite(s, kLogWrite, record, RecordImage(s.file, kHalfCurrent), nullptr, 0);
    return st != 0 ? st : LogRecordDone();
}

uint32_t FilesCurrent(uint16_t file) {
    StoreFile s;
    if (StoreBindIndexed(file, &s) != 0 || s.x->position >= s.x->n) return kNoRecord;
    return OrderAt(s.x, s.slot->currentKey, s.x->position);
}

ErrorCode FilesPosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if (newPosition != kNoRecord && newPosition < s.x->n) s.x->position = newPosition;
    out->position = s.x->position;
    out->n = s.x->n;
    out->f = s.x->f;
    out->record = FilesCurrent(s.file);
    return 0;
}

// Every write goes to the transaction log first (LogRecordWrite), whose
// frame the image shows from then on; the index changes after it, so that
// a failure before changes nothing, and a failure of the log write leaves
// the record as it was.

uint16_t FilesInsert(uint16_t file) {
    StoreFile s;
    ErrorCode st = IndexRoom(file, kRoomOrders);
    if (st == 0) st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    const char* cur = RecordImage(s.file, kHalfCurrent);
    // The number of a new record: the last freed one, else the first after
    // every record of the data file (N, unless the index has lost records,
    // which must not be overwritten before reorganisation finds them).
    bool reused = x->f > 0;
    uint32_t record = reused ? x->freeList[x->f - 1] : StoreRecords(s);
    st = LiveRecord(s, cur);
    if (st == 0) st = LogRecordWrite(s, kLogInsert, record, cur, nullptr, reused ? 1 : 0);
    if (st != 0) return st;
    uint32_t currentAt = 0;
    st = StorePlace(s, record, &currentAt);
    if (st != 0) {
        LogRecordDrop(s, record);
        return st;
    }
    if (reused) {
        --x->f;
        ++x->slackF;
    }
    x->position = currentAt;
    st = StoreOrderCheck(s, s.slot->currentKey, currentAt);
    if (st == 0) st = LogRecordDone();
    if (st != 0) return st;
    if (HasLineField(s.file)) return kReadFound;
    const KeyDef* kd = DictKey(s.file, s.slot->currentKey);
    if (kd == nullptr) return kReadFound;
    // The new entry follows every equal one, so another record has its key
    // exactly when the entry before it does. Only then does the search for
    // the first equal move the position off the new record.
    uint16_t len = KeyBuild(kd, cur, x->scratch);
    if (currentAt == 0 ||
        StoreComparePrefix(kd, StoreRecordAt(s, OrderAt(x, s.slot->currentKey, currentAt - 1)),
                           x->scratch, len) != 0) {
        return kReadFound;
    }
    SearchResult r;
    StoreSearch(s.file, s.slot->currentKey, StrMake(x->scratch, len), 0, &r);
    return kReadRepeated;
}

ErrorCode FilesUpdate(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if (!RecordChanged(s.file)) return 0;
    st = IndexRoom(s.file, kRoomMoves);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint32_t record = FilesCurrent(s.file);
    if (record == kNoRecord) return kErrBadInputData;
    const char* cur = RecordImage(s.file, kHalfCurrent);
    const char* stored = RecordImage(s.file, kHalfStored);
    st = LiveRecord(s, cur);
    if (st != 0) return st;
    // The entries of the keys whose value changes, found while the record
    // still holds its old bytes; they leave their orders and come back
    // where the new bytes say.
    uint32_t* positions = LogPositions();
    if (positions == nullptr) return kErrOutOfMemory;
    uint16_t keys = s.def->keyCount;
    for (uint16_t k = 1; k <= keys; ++k) {
        positions[k - 1] = kNoRecord;
        if (!StoreKeyDiffers(DictKey(s.file, k), cur, stored)) continue;
        positions[k - 1] = StoreLocate(s, k, record);
        if (positions[k - 1] == kNoRecord) return IndexDamaged(s.file);
    }
    st = LogRecordWrite(s, kLogUpdate, record, cur, positions, 0);
    if (st != 0) return st;
    for (uint16_t k = 1; k <= keys; ++k) {
        if (positions[k - 1] != kNoRecord) OrderRemoveAt(x, k, positions[k - 1]);
    }
    // Each order the record left takes it back after the last entry equal
    // to its new value; the orders are searched one at a time, with the
    // record out of the order searched (N counts one entry less meanwhile).
    --x->n;
    const char* placed = StoreRecordAt(s, record);
    for (uint16_t k = 1; k <= keys; ++k) {
        if (positions[k - 1] == kNoRecord) continue;
        uint16_t len = KeyBuild(DictKey(s.file, k), placed, x->scratch);
        uint32_t at = StoreUpperBound(s, k, x->scratch, len);
        OrderInsertAt(x, k, at, record);
        if (k == s.slot->currentKey) x->position = at;
    }
    ++x->n;
    x->changed = 1;
    st = StoreOrderCheck(s, s.slot->currentKey, x->position);
    return st != 0 ? st : LogRecordDone();
}

ErrorCode FilesDelete(uint16_t file, uint16_t flags) {
    StoreFile s;
    ErrorCode st = IndexRoom(file, kRoomFree);
    if (st == 0) st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint16_t key = s.slot->currentKey;
    uint32_t record = FilesCurrent(s.file);
    if (record == kNoRecord) return kReadEnd;
    char* cur = RecordImage(s.file, kHalfCurrent);
    // The current key's value in the stored image, for the read that
    // follows; kept past the scratch space, which the searches use.
    const KeyDef* kd = DictKey(s.file, key);
    char* value = x->scratch + s.length;
    uint16_t valueLen = KeyBuild(kd, cur + s.length, value);
    uint32_t* positions = LogPositions();
    if (positions == nullptr) return kErrOutOfMemory;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        positions[k - 1] = k == key && OrderAt(x, k, x->position) == record
                               ? x->position
                               : StoreLocate(s, k, record);
        if (positions[k - 1] == kNoRecord) return IndexDamaged(s.file);
    }
    // The record written is the current image with the deleted mark.
    st = LogRecordWrite(s, kLogDelete, record, cur, positions, 0);
    if (st != 0) return st;
    cur[0] = kDeletedMark;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) OrderRemoveAt(x, k, positions[k - 1]);
    --x->n;
    x->freeList[x->f++] = record;
    --x->slackF;
    ++x->slackN;
    x->changed = 1;
    if (x->position >= x->n) x->position = x->n > 0 ? x->n - 1 : 0;
    st = LogRecordDone();
    if (st != 0) return st;
    if (flags & kReadNextGreater) {
        uint16_t status = RecordRead(s.file, key, StrMake(value, valueLen), flags);
        if (ErrorIsFailure(status)) return status;
    }
    return 0;
}
