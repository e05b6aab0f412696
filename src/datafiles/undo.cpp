// The undo of a save. A save writes its record and then runs its relational
// updates, each of which may write records of other files; when one of them
// fails half-way, the records written before it are put back, so that the
// files never hold a record whose related totals took only part of it.
//
// Each record operation of the save is noted before it changes anything:
// the file, the record number, the record's bytes and its position in every
// key order, the file's position. Undoing the notes from the last to the
// first gives each one back the store exactly as it was right after the
// operation, so that putting the record back at its noted positions (and a
// reused or freed number back on or off the end of the free list) makes the
// index what it was before, with equal keys in their old order. A record
// appended to the data file goes by cutting the file back. The journal of
// each file touched is cut back to its length before the save once the
// data file is on disk, unless the index was written whole meanwhile (the
// journal then names the records undone, which an open after a crash puts
// back from their bytes).
//
// The notes live in a fixed area: kUndoNotes operations, each with room for
// the longest record of the dictionary and a position per key of the file
// with the most keys. It is taken on the first save and kept, so a save
// allocates nothing. A save that needs more notes than that goes on as it
// would without undo: its failure leaves what it wrote, since undoing only
// the first operations could clash with the later ones.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kUndoNotes = 64;

struct UndoEntry {
    uint16_t file;
    uint8_t kind;
    uint8_t reused;  // an insert that took its number off the free list
    char first;      // a delete: the first byte of the current image, which it marks
    uint32_t record;
    uint32_t position;  // the file's position before the operation
};

// What a file was before the save first touched it.
struct UndoFileBefore {
    uint8_t touched;
    uint8_t changed;
    uint8_t journalOpen;
    uint32_t journalCount;
    uint32_t indexWrites;
};

struct UndoState {
    uint16_t depth;    // FileSave calls running, the outermost first
    uint16_t count;    // notes kept
    uint8_t overflow;  // 1: the save goes on without undo
    char* area;        // kUndoNotes pieces of stride bytes
    uint32_t stride;   // record room, then a position per key
    uint16_t recordRoom;
    uint16_t keyRoom;
    UndoEntry notes[kUndoNotes];
    UndoFileBefore files[kDictMaxFiles];
};

UndoState gUndo;

char* NoteBytes(uint16_t note) {
    return gUndo.area + static_cast<size_t>(note) * gUndo.stride;
}
uint32_t* NotePositions(uint16_t note) {
    return reinterpret_cast<uint32_t*>(NoteBytes(note) + gUndo.recordRoom);
}

// Gives the area room for the dictionary as it is now; false when the
// memory cannot be had (the save then runs without undo).
bool UndoAreaReady() {
    uint16_t length = 0;
    uint16_t keys = 0;
    for (uint16_t f = 1; f <= FileCount(); ++f) {
        const FileDef* def = DictFile(f);
        if (def == nullptr) continue;
        if (def->recordLength > length) length = def->recordLength;
        if (def->keyCount > keys) keys = def->keyCount;
    }
    if (gUndo.area != nullptr && length <= gUndo.recordRoom && keys <= gUndo.keyRoom) return true;
    if (gUndo.area != nullptr) BlockFreePtr(kOwnerIndex, gUndo.area);
    gUndo.area = nullptr;
    uint16_t room = static_cast<uint16_t>((length + 3u) & ~3u);
    uint32_t stride = room + 4u * keys;
    if (stride == 0) stride = 4;
    gUndo.area = static_cast<char*>(BlockNew(kOwnerIndex, stride * kUndoNotes));
    if (gUndo.area == nullptr) return false;
    gUndo.recordRoom = room;
    gUndo.keyRoom = keys;
    gUndo.stride = stride;
    return true;
}

// Takes the record out of every key order (the live count with it).
ErrorCode OutOfOrders(const StoreFile& s, uint32_t record) {
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        uint32_t at = StoreLocate(s, k, record);
        if (at == kNoRecord) return IndexDamaged(s.file);
        OrderRemoveAt(s.x, k, at);
    }
    --s.x->n;
    return 0;
}

ErrorCode UndoInsert(const StoreFile& s, const UndoEntry& n, const char* bytes) {
    IndexCtrl* x = s.x;
    ErrorCode st = IndexRoom(s.file, n.reused ? kRoomFree : kRoomMoves);
    if (st == 0) st = OutOfOrders(s, n.record);
    if (st != 0) return st;
    ++x->slackN;
    x->changed = 1;
    if (n.reused) {
        // Back to the deleted record it was, last on the free list again.
        x->freeList[x->f++] = n.record;
        --x->slackF;
        st = JournalNote(s, n.record);
        return st != 0 ? st : StoreWriteRecord(s, n.record, bytes);
    }
    // It was appended: the data file is cut back to the records before it.
    uint64_t size = static_cast<uint64_t>(n.record) * s.length;
    if (!PlatFileTruncate(StoreDataFile(s), size)) {
        uint32_t cause = PlatGetLastError();
        uint16_t mark = AreaMark();
        st = StoreFailed(kErrDiskWrite, FilePathOf(s.file, kPathData), cause);
        AreaRelease(mark);
        return st;
    }
    x->imageSize = static_cast<uint32_t>(size);
    x->dataUnsynced = 1;
    return 0;
}

ErrorCode UndoUpdate(const StoreFile& s, const UndoEntry& n, const char* bytes,
                     const uint32_t* positions) {
    IndexCtrl* x = s.x;
    // Out of every order while its bytes change, back at its old places.
    ErrorCode st = IndexRoom(s.file, kRoomMoves);
    if (st == 0) st = OutOfOrders(s, n.record);
    if (st != 0) return st;
    st = JournalNote(s, n.record);
    if (st == 0) st = StoreWriteRecord(s, n.record, bytes);
    // Should the write fail, the record goes back where its bytes say.
    const char* placed = StoreRecordAt(s, n.record);
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        uint32_t at = positions[k - 1];
        if (st != 0) {
            const KeyDef* kd = DictKey(s.file, k);
            at = StoreUpperBound(s, k, x->scratch, KeyBuild(kd, placed, x->scratch));
        }
        OrderInsertAt(x, k, at, n.record);
    }
    ++x->n;
    x->changed = 1;
    return st;
}

ErrorCode UndoDelete(const StoreFile& s, const UndoEntry& n, const char* bytes,
                     const uint32_t* positions) {
    IndexCtrl* x = s.x;
    ErrorCode st = IndexRoom(s.file, kRoomOrders);
    if (st != 0) return st;
    if (x->f == 0 || x->freeList[x->f - 1] != n.record) return IndexDamaged(s.file);
    st = JournalNote(s, n.record);
    if (st == 0) st = StoreWriteRecord(s, n.record, bytes);
    if (st != 0) return st;
    --x->f;
    ++x->slackF;
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        OrderInsertAt(x, k, positions[k - 1], n.record);
    }
    ++x->n;
    --x->slackN;
    x->changed = 1;
    // The buffer of the file, still holding the record deleted, loses the
    // deleted mark the delete gave it, so that it can be saved again.
    char* cur = RecordImage(s.file, kHalfCurrent);
    if (cur != nullptr && cur[0] == kDeletedMark) cur[0] = n.first;
    return 0;
}

ErrorCode UndoOne(uint16_t note) {
    const UndoEntry& n = gUndo.notes[note];
    StoreFile s;
    ErrorCode st = StoreBindIndexed(n.file, &s);
    if (st != 0) return st;
    if (n.kind == kUndoInsert) st = UndoInsert(s, n, NoteBytes(note));
    if (n.kind == kUndoUpdate) st = UndoUpdate(s, n, NoteBytes(note), NotePositions(note));
    if (n.kind == kUndoDelete) st = UndoDelete(s, n, NoteBytes(note), NotePositions(note));
    if (st == 0) s.x->position = n.position < s.x->n ? n.position : 0;
    return st;
}

// The journal and the changed flag of a file back as they were, once its
// records are back on disk.
ErrorCode UndoJournal(uint16_t file) {
    const UndoFileBefore& b = gUndo.files[file - 1];
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    if (x->indexWrites != b.indexWrites || !x->journalOpen) return 0;
    st = StoreSyncData(s);
    if (st != 0) return st;
    if (!b.journalOpen) {
        // There was no journal: the one the save made goes.
        JournalClose(s);
        uint16_t mark = AreaMark();
        const char* path = StrToC(JournalPath(file));
        if (path != nullptr) PlatDeleteFile(path);
        AreaRelease(mark);
        x->journalCount = 0;
    } else if (x->journalCount != b.journalCount) {
        if (!PlatFileTruncate(x->journal, 4ull * b.journalCount)) {
            uint32_t cause = PlatGetLastError();
            uint16_t mark = AreaMark();
            st = StoreFailed(kErrDiskIO, JournalPath(file), cause);
            AreaRelease(mark);
            return st;
        }
        x->journalCount = b.journalCount;
    }
    x->changed = b.changed;
    return 0;
}

void UndoRun() {
    for (uint16_t i = gUndo.count; i > 0; --i) {
        // An operation that cannot be undone stops the walk: the ones
        // before it were made on the store as it left it.
        if (UndoOne(static_cast<uint16_t>(i - 1)) != 0) return;
    }
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
        if (gUndo.files[f - 1].touched) UndoJournal(f);
    }
}

}  // namespace

void UndoNote(const StoreFile& s, uint8_t kind, uint32_t record) {
    if (gUndo.depth == 0 || gUndo.overflow) return;
    if (gUndo.count == kUndoNotes) {
        gUndo.overflow = 1;
        return;
    }
    UndoFileBefore& b = gUndo.files[s.file - 1];
    if (!b.touched) {
        b = UndoFileBefore{1, s.x->changed, s.x->journalOpen, s.x->journalCount, s.x->indexWrites};
    }
    UndoEntry& n = gUndo.notes[gUndo.count];
    const char* cur = RecordImage(s.file, kHalfCurrent);
    n = UndoEntry{s.file,
                  kind,
                  static_cast<uint8_t>(kind == kUndoInsert && s.x->f > 0),
                  cur != nullptr ? cur[0] : ' ',
                  record,
                  s.x->position};
    const char* bytes = StoreRecordAt(s, record);
    if (bytes != nullptr) std::memcpy(NoteBytes(gUndo.count), bytes, s.length);
    if (kind == kUndoInsert) return;
    uint32_t* positions = NotePositions(gUndo.count);
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) positions[k - 1] = StoreLocate(s, k, record);
}

void UndoKeep() {
    if (gUndo.depth == 0 || gUndo.overflow) return;
    ++gUndo.count;
}

void SaveUndoBegin() {
    if (gUndo.depth++ > 0) return;
    gUndo.count = 0;
    gUndo.overflow = UndoAreaReady() ? 0 : 1;
    std::memset(gUndo.files, 0, sizeof gUndo.files);
}

void SaveUndoEnd(uint16_t result) {
    if (gUndo.depth == 0 || --gUndo.depth > 0) return;
    if (ErrorIsFailure(result) && !gUndo.overflow) UndoRun();
    gUndo.count = 0;
}

void SaveUndoRelease() {
    if (gUndo.area != nullptr) BlockFreePtr(kOwnerIndex, gUndo.area);
    gUndo = UndoState{};
}
