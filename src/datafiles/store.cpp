// The records of a data file in the files store, as the table of store
// operations (datafiles/store_ops.h) reaches them: the binding of an
// operation to its open file, reads by key and by number, moves in the
// current key's order and positions; inserts, updates and deletes, each
// journalled and noted for the undo of its save before it changes anything.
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
    if (st == 0) st = JournalNote(s, record);
    if (st != 0) return st;
    // The record keeps its places in the key orders whatever its new key.
    if (s.x->loaded) OrderForgetSeparators(s.x);
    return StoreWriteRecord(s, record, RecordImage(s.file, kHalfCurrent));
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
    uint32_t record = x->f > 0 ? x->freeList[x->f - 1] : StoreRecords(s);
    st = LiveRecord(s, cur);
    if (st == 0) UndoNote(s, kUndoInsert, record);
    if (st == 0) st = JournalNote(s, record);
    if (st == 0) st = StoreWriteRecord(s, record, cur);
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
    if (st == 0) UndoNote(s, kUndoUpdate, record);
    if (st == 0) st = JournalNote(s, record);
    if (st != 0) return st;
    // Entries of the keys whose value changes leave their orders first, so
    // that no search meets the record while its bytes change.
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        if (!StoreKeyDiffers(DictKey(s.file, k), cur, stored)) continue;
        uint32_t at = StoreLocate(s, k, record);
        if (at == kNoRecord) return IndexDamaged(s.file);
        OrderRemoveAt(x, k, at);
    }
    --x->n;  // while the record is out of the changed orders
    ErrorCode written = StoreWriteRecord(s, record, cur);
    // After a failed write the record still holds its old value, and goes
    // back where it was.
    const char* placed = StoreRecordAt(s, record);
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        if (!StoreKeyDiffers(DictKey(s.file, k), cur, stored)) continue;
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

ErrorCode FilesDelete(uint16_t file, uint16_t flags) {
    StoreFile s;
    ErrorCode st = IndexRoom(file, kRoomFree);
    if (st == 0) st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint16_t key = s.slot->currentKey;
    uint32_t record = FilesCurrent(s.file);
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
                                                                       : StoreLocate(s, k, record);
        if (at == kNoRecord) return IndexDamaged(s.file);
        OrderRemoveAt(x, k, at);
    }
    --x->n;
    cur[0] = kDeletedMark;
    st = StoreWriteRecord(s, record, cur);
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
