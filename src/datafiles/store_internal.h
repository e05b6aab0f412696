// What the record store's files share: the bound file of an operation
// (store.cpp), the image and its writes (store_image.cpp), the key orders
// and the prefix comparisons that read keys straight from the image
// (store_keys.cpp), the index arrays and file (index.cpp), the journal
// (journal.cpp), the transaction log (txlog.cpp) and reorganisation
// (reorganize.cpp).
#pragma once

#include <bit>
#include <cstdint>

#include "core/types.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"

// A 32-bit value to or from the files' little-endian order.
inline uint32_t StoreLittle(uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return v;
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// One record operation's view of its file.
struct StoreFile {
    uint16_t file;
    uint16_t length;  // record length
    const FileDef* def;
    IndexCtrl* x;
    DataFileCtrl* slot;
};

// The files store's operations, the entries of its table (store_ops.cpp):
// opening and closing with lock files (control.cpp), the record operations
// (store.cpp) and reorganisation (reorganize.cpp).
uint16_t FilesOpen(uint16_t file, uint8_t flags);
ErrorCode FilesClose(uint16_t file);
ErrorCode FilesFlush(uint16_t file);
uint16_t FilesRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags);
uint16_t FilesMove(uint16_t file, uint16_t flags);
ErrorCode FilesReadNumber(uint16_t file, uint32_t record, uint16_t part);
ErrorCode FilesWriteNumber(uint16_t file, uint32_t record);
uint32_t FilesCurrent(uint16_t file);
ErrorCode FilesPosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out);
uint32_t FilesRecordCount(uint16_t file);
uint16_t FilesInsert(uint16_t file);
ErrorCode FilesUpdate(uint16_t file);
ErrorCode FilesDelete(uint16_t file, uint16_t flags);
ErrorCode FilesReorganize(uint16_t file, ReorganizeProgressFn progress);
// The transaction of a save or a document (txlog.cpp; datafiles/store.h
// says what it promises). Every scope is the same bracket.
ErrorCode FilesBegin(uint8_t scope);
ErrorCode FilesCommit(uint8_t scope);
ErrorCode FilesRollback(uint8_t scope);
// The store's search: StoreSearch, and 130 (reorganise) when the entries
// around the place it lands on are out of order (StoreOrderCheck).
uint16_t FilesSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out);
// Prefix binary search of key's order for value (cut to the key length); the
// first or the last equal entry when several match. Sets the position.
uint16_t StoreSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out);

// Resolves a record-level file number to its dictionary entry, slot and
// index record, open or not: 0, or 151 for a bad number.
ErrorCode StoreSlotOf(uint16_t file, StoreFile* s);
// Resolves a record-level file number and checks that the file is open with
// its image: 0, or 169 (FILENOTINIT) for a closed file, 151 for a bad number.
ErrorCode StoreBind(uint16_t file, StoreFile* s);
// As StoreBind, and the index must be loaded too.
ErrorCode StoreBindIndexed(uint16_t file, StoreFile* s);

// One group of a key order: its leaves in order, each with its entry
// count (never 0); rows is never 0 either. A group is one chunk of the pool.
struct OrderGroup {
    uint32_t rows;
    uint32_t entries;  // the sum of the counts
    uint32_t counts[kGroupRows];
    uint32_t* leaves[kGroupRows];
};

inline OrderRoot* StoreRoot(const IndexCtrl* x, uint16_t key) {
    return &x->roots[key - 1];
}
// The last entry of a row of a group.
inline uint32_t OrderLastOf(const OrderGroup* g, uint32_t row) {
    return g->leaves[row][g->counts[row] - 1];
}
inline uint32_t StoreRecords(const StoreFile& s) {
    return s.length == 0 ? 0 : s.x->imageSize / s.length;
}
const char* LogPendingAt(const StoreFile& s, uint32_t record);
// The record's bytes: those of its uncommitted frame in the transaction
// log when it has one, else the image's; null beyond the data file.
inline const char* StoreRecordAt(const StoreFile& s, uint32_t record) {
    if (record >= StoreRecords(s)) return nullptr;
    const IndexCtrl* x = s.x;
    if (record >= x->appendBase ||
        (x->pendingCount != 0 && record >= x->pendingLow && record <= x->pendingHigh)) {
        const char* pending = LogPendingAt(s, record);
        if (pending != nullptr) return pending;
    }
    return x->image + static_cast<size_t>(record) * s.length;
}

uint16_t StoreKeyLength(const KeyDef* key);
// -1, 0, 1: value against the first len bytes of the key of the record.
// A record outside the data file (null) compares as an empty key.
int StoreComparePrefix(const KeyDef* key, const char* record, const char* value, uint16_t len);
// True when records a and b differ in any byte of the key.
bool StoreKeyDiffers(const KeyDef* key, const char* a, const char* b);
// First and one-past-last position in key's order whose key begins with the
// len bytes of value: the lower and upper bounds of the prefix.
uint32_t StoreLowerBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len);
uint32_t StoreUpperBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len);

// Index arrays (index.cpp) and key orders (orders.cpp).
// Makes room before an operation changes the index: with kRoomOrders an
// entry joins every key order, with kRoomFree a number joins the free list,
// with neither entries only move. The room counts grow as the index file's
// rule gives them when their slack is used up; the pool gets the chunks
// and the roots the rows that one removal and one insertion in every key
// order can take.
constexpr int kRoomMoves = 0;
constexpr int kRoomOrders = 1;
constexpr int kRoomFree = 2;
ErrorCode IndexRoom(uint16_t file, int need);
// Allocates arrays for n live records and f free numbers, freeing the old
// ones: the free list has room for f entries, the key orders are empty and
// take their n entries through OrderAppend.
ErrorCode IndexArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f);
// As IndexArrays, with the pool sized for leaves shared with the index
// file's map (OrderShare) when shared is set, else for leaves of its own.
ErrorCode OrderArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f, bool shared);
// Frees the arrays, the pool and the index file's map.
void OrderRelease(IndexCtrl* x);
// Grows the pool until it has chunks spare chunks, and the block until
// each root has room for rows more groups and the free list for freeCap
// entries; 145 when memory is short.
ErrorCode OrderReserve(IndexCtrl* x, uint32_t chunks, uint32_t rows, uint32_t freeCap);
// Adds a record number at the end of a key order being built; the block
// must have room (IndexArrays gives it for n entries per key).
void OrderAppend(IndexCtrl* x, uint16_t key, uint32_t record);
void OrderAppendRun(IndexCtrl* x, uint16_t key, const uint32_t* records, uint32_t count);
// Makes the key order the count little-endian entries at words, a piece
// of the index file's map (x->indexMap), leaf by leaf without copying them;
// a leaf is copied into the pool when it first changes. The order must be
// empty and its arrays made by OrderArrays with shared set.
void OrderShare(IndexCtrl* x, uint16_t key, const uint32_t* words, uint32_t count);
// The record number at a position (below N) of the key's order.
uint32_t OrderAt(IndexCtrl* x, uint16_t key, uint32_t position);
// Inserts at a position (0 to N), after IndexRoom; removes at one (below N).
// Both leave N to the caller.
void OrderInsertAt(IndexCtrl* x, uint16_t key, uint32_t at, uint32_t record);
void OrderRemoveAt(IndexCtrl* x, uint16_t key, uint32_t at);
// Calls visit(entries, count) for every leaf of the key's order in order
// (entries in memory order: little-endian words for a shared leaf, which
// only a little-endian host shares). Stops at a false answer; false then.
template <typename Visit>
bool OrderVisit(const IndexCtrl* x, uint16_t key, Visit visit) {
    const OrderRoot* r = StoreRoot(x, key);
    for (uint32_t gi = 0; gi < r->groups; ++gi) {
        const OrderGroup* g = r->group[gi];
        for (uint32_t row = 0; row < g->rows; ++row) {
            if (!visit(g->leaves[row], g->counts[row])) return false;
        }
    }
    return true;
}
// The 130 of a damaged index, noted with a detail that names the file.
ErrorCode IndexDamaged(uint16_t file);
// Notes code under DataFile with the detail "PATH: cause", the cause being
// the platform's last error; returns code.
ErrorCode StoreFailed(ErrorCode code, StrRef path, uint32_t cause);

// Forces the data file to disk when a record was written since the last
// time; 131 with a detail naming the file and the cause.
ErrorCode StoreSyncData(const StoreFile& s);

// The data file's handle of an open file.
inline int32_t StoreDataFile(const StoreFile& s) {
    return static_cast<int32_t>(s.slot->dataHandle);
}
inline bool StoreReadOnly(const StoreFile& s) {
    return (s.slot->openFlags & kOpenReadOnly) != 0;
}
// -1, 0, 1: the key of record a against the key of record b.
int StoreKeyCompare(const KeyDef* key, const char* a, const char* b);
// Puts a record in every key order by its bytes in the image, after the
// last equal entry, making room first; N grows by one. The position in the
// current key's order is returned through at (may be null).
ErrorCode StorePlace(const StoreFile& s, uint32_t record, uint32_t* at);
// Writes the whole index when it has changed: the data file forced to disk
// first, then the new index beside the old, forced and put in its place,
// then the journal emptied. 130 (or 131 for the data file) with a detail.
ErrorCode IndexWrite(const StoreFile& s);

// The journal (journal.cpp).
// Opens the journal of a read/write open (created when missing), or reads
// that of a read-only one, and gives the records it names, with those of
// the file's frames in the transaction log, as a bitmap of bits bits (a
// block of kOwnerIndex the caller frees, null when there are none) with
// their count. Records at or beyond bits are not there. When the journal
// holds entries, the records from from on (beyond those the index on disk
// accounts for) count as named too. *clean tells whether the journal was
// there and empty and the log names none of the file's records: the index
// was then written whole by a close of this store.
ErrorCode JournalOpen(const StoreFile& s, uint32_t bits, uint32_t from, uint32_t** touched,
                      uint32_t* count, bool* clean);
// Notes a record written, writing the index first when the journal has
// passed its bound. Nothing to do without a journal, nor for a record
// beyond those the index on disk accounts for once the journal holds an
// entry.
ErrorCode JournalNote(const StoreFile& s, uint32_t record);
ErrorCode JournalEmpty(const StoreFile& s);
ErrorCode JournalSync(const StoreFile& s);
void JournalClose(const StoreFile& s);
// The journal's path: the index file's with ".jnl".
StrRef JournalPath(uint16_t file);

// Records and key orders as the store keeps them.
// The position of the record in the key's order, kNoRecord when it is not
// there; and a record written at its place in the data file (137 when the
// write fails).
uint32_t StoreLocate(const StoreFile& s, uint16_t key, uint32_t record);
ErrorCode StoreWriteRecord(const StoreFile& s, uint32_t record, const char* bytes);
// Writes count records from record on in one positioned write (record at
// most one past the last of the data file); the map shows them at once,
// and is made longer when the file has grown past it. 137 with a detail
// naming the file and the cause when the write fails: the file then holds
// what it held.
ErrorCode StoreWriteRun(const StoreFile& s, uint32_t record, const char* bytes, uint32_t count);
// 130 (reorganise) when the entries around position of the key's order
// are not in the order of their keys.
ErrorCode StoreOrderCheck(const StoreFile& s, uint16_t key, uint32_t position);
// The index of a read/write open read again from the disk and the log, as
// an open would (after a rollback that could not be made in memory).
ErrorCode StoreReload(uint16_t file);

// Lock files (control.cpp): this program's lock of the file taken (kept
// when it holds it; 175 when another program does) and let go; and whether
// another live program holds it.
ErrorCode FileLockTake(uint16_t file);
void FileLockDrop(uint16_t file);
bool FileLockBusy(uint16_t file);

// The transaction log (txlog.cpp).
// Kinds of record frames.
constexpr uint8_t kLogInsert = 'I';
constexpr uint8_t kLogUpdate = 'U';
constexpr uint8_t kLogDelete = 'D';
constexpr uint8_t kLogWrite = 'W';
// Appends the frame of a record operation about to change the index: the
// record's new bytes, which StoreRecordAt shows from then on, and its
// position in every key order before (positions: keyCount entries,
// kNoRecord for an order it stays in unmoved; null for none). reused: an
// insert that takes a freed number. A delete's bytes are the record's, and
// its frame holds them with the deleted mark. Nothing has changed when it
// fails.
ErrorCode LogRecordWrite(const StoreFile& s, uint8_t kind, uint32_t record, const char* bytes,
                         const uint32_t* positions, uint8_t reused);
// Room for a position per key of any file, for LogRecordWrite; null when
// memory is short. Valid until the next record operation.
uint32_t* LogPositions();
// Takes back the frame just written, when the operation cannot go on.
void LogRecordDrop(const StoreFile& s, uint32_t record);
// After each record operation: commits the writes made outside a save once
// they have passed their bound.
ErrorCode LogRecordDone();
// Forces what was committed to disk and into the data files (a flush, or
// the close of a file: a record that cannot be written into its data file
// is the close's error, not the flush's); nothing inside a save.
ErrorCode LogFlush(bool closing = false);
// Before a read/write open: this program takes the log (175 when another
// one has it), putting back first what a program that ended left in it.
ErrorCode LogWriterOpen();
bool LogOwned();
// Takes the log as LogWriterOpen does and keeps it taken, whatever is
// closed meanwhile, until LogUnhold (a reorganisation, which closes and
// opens its file).
ErrorCode LogHold();
void LogUnhold();
// After a close: the log is emptied and let go once no file is open for
// writing, and closed once no file is open at all.
void LogFileClosed();
void LogDetach();
// True when the file has writes in the transaction running.
bool LogFileBusy(uint16_t file);
// Empties the log: every file's frames in its journal and on disk first.
ErrorCode LogCheckpoint();
// A reader's snapshot (nests): the read-only opens inside it see the log
// up to one commit, and no writer puts frames into the data files meanwhile.
ErrorCode LogReadBegin();
void LogReadEnd();
// The writer's changes that readers must not see half made: frames put
// into the data files, an index written whole, the log emptied (nests).
ErrorCode LogExclusiveBegin();
void LogExclusiveEnd();
// The file's index on disk accounts for every frame written so far.
void LogIndexed(uint16_t file);
// For a read-only open: sets in map (bits bits) the records of the file's
// committed frames, counting the new ones; *any tells whether there were
// frames of the file at all. For the writer's own open, only frames the
// index on disk does not account for.
void LogTouched(const StoreFile& s, uint32_t* map, uint32_t bits, uint32_t* count, bool* any);
// For a read-only open's copy of the data file: the number of records once
// the committed frames are in (records, or more for appended ones), and
// the frames put over the copy (room for that many records).
uint32_t LogRecordsOf(const StoreFile& s, uint32_t records);
void LogReplayCopy(const StoreFile& s, char* copy, uint32_t records);
