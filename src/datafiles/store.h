// The record store: each file of the dictionary is a data file of
// fixed-length records and an index file holding, for every key, the record
// numbers in key order, plus the numbers of deleted records kept for reuse.
//
// Data file (".FD"): record n (0-based) occupies bytes n x length to
// (n + 1) x length - 1; no header, no separators. A deleted record keeps its
// place with 0x1B as its first byte. The file only grows. A trailing piece
// shorter than a record is not a record: reads ignore it and the next append
// overwrites it.
//
// Index file (".DIR", or ".NDX" with _COMPAT bit 0x2), 32-bit little-endian:
//   0       F, the number of free record numbers
//   4       N, the number of live records
//   8       the free list (F entries; the last one is reused first)
//   8 + 4F  for key 1, then key 2, ... key K: the N record numbers in
//           ascending order of that key's value
// Bytes after that extent are ignored by the format. An index this store
// wrote whole ends with a trailer of four words right after the extent: the
// mark "PLIX", K, F + N and a mix of F, N and K. A new or empty index reads
// as F = 0 and N = 0. The index must account for every whole record of the data
// file exactly once (N + F of them), each key order must hold the live
// records sorted by that key, and the free list deleted records only;
// anything else fails the open with 130 and a detail saying to reorganise.
//
// Journal (the index file's name with ".jnl"): 32-bit little-endian record
// numbers of records written since the index was last written whole. The
// index is written whole only at close, at reorganisation and when the
// journal passes a bound, to a new file beside the old one, forced to disk
// and put in its place in one step, after which the journal is emptied.
// Records beyond those the index on disk accounts for (F + N of them) are
// all new since it was written, so once the journal holds an entry they
// need none. An open that finds entries in the journal, or frames of the
// file in the transaction log, takes the records they name, and those
// beyond F + N, out of the index and puts each back from its current
// bytes: a deleted one on the free list, any other in every key order by
// its key. A read/write open then writes the index and empties the
// journal; a read-only one does it in memory only.
//
// Transaction log (txlog.cpp): every write goes to the log first and
// reaches the data file only once its transaction is committed there, so
// that a save is all or nothing across files; a flush commits what was
// written outside a save. The journal gets the records of the log's frames
// when the log is emptied.
//
// An open whose index ends with its trailer and whose journal is there and
// empty (a close of this store wrote both) maps the index file and uses its
// key orders where they lie, checking only its counts against the data
// file; every entry is checked against the data file as it is used. Any
// other index is read into memory and checked whole, and one of an earlier
// form is written with its trailer at the next close.
//
// While a file is open its index lives in memory (IndexCtrl) and so does an
// image of its data file: a read-only map of the file for a read/write
// open, each write going to the file in one positioned call (the map shows
// it at once); a copy taken at open for a read-only open, which so sees the
// file as it was flushed then, whatever a writer does meanwhile. Searches
// compare keys straight from the image, so a probe costs no system call and
// no allocation. Keys are never copied into the index.
//
// Record operations work on the file's RecordBuffer: reads fill the current
// image and copy it to the stored image; writes take the current image. The
// file's current key and last status live in its DataFileCtrl slot
// (datafiles/control.h), whose data handle is the data file's PlatFile.
// Errors raised here are noted under DataFile, with a detail naming the
// file and the cause.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/records.h"

// Parts of a read by record number.
constexpr uint16_t kPartCurrent = 1;        // the current image only
constexpr uint16_t kPartCurrentStored = 3;  // current image, then copied to the stored

constexpr char kDeletedMark = 0x1B;           // first byte of a deleted record
constexpr uint32_t kIndexPiece = 8192;        // index entries per stream call
constexpr uint32_t kIndexGrowth = 64;         // room grows in steps of this many entries
constexpr uint32_t kChunkRoom = 512;          // entries of one leaf of a key order
constexpr uint32_t kGroupRows = 128;          // leaves of one group of a key order
constexpr uint32_t kPoolSegmentChunks = 128;  // chunks of the pool's first segment
constexpr uint32_t kNoRecord = 0xffffffff;    // no record number / keep the position

struct OrderGroup;

// One key order: a sequence of groups of at most kGroupRows leaves, each
// leaf at most kChunkRoom record numbers, so that a position maps to its
// entry through a search of the root and of one group, and an insert or a
// removal moves entries inside one leaf and rows inside one group, with
// the starts of the groups after it shifted by one: the same work whatever
// the file's size. The root's arrays live in the index block; groups and
// leaves are chunks of the pool. A leaf may also be a piece of the index
// file's map, shared until its first change copies it into the pool.
struct OrderRoot {
    uint32_t groups;      // in use
    uint32_t hintGroup;   // the leaf of the last position looked up: its group
    uint32_t hintRow;     // (kNoRecord when none), its row,
    uint32_t hintStart;   // and the position of its first entry
    OrderGroup** group;   // rootRoom of them
    uint32_t* starts;     // the position of each group's first entry
};

// The index of an open file and the image of its data file.
//
// The index block holds the key orders' roots and their arrays, then the
// free list (freeCap entries). The pool hands out chunks of
// kChunkRoom words, for leaves and groups alike, from segments that double
// in size as the file grows (so a large file takes a few blocks, never a
// block per chunk), and takes emptied chunks back on a list of its own; no
// chunk is ever moved. freeRoom, orderRoom and the slacks count room as the
// index file's rule gives it (steps of kIndexGrowth); the arrays always
// hold at least that.
struct IndexCtrl {
    uint16_t keyCount;      // K
    uint32_t* block;        // the roots, their arrays and the free list
    uint32_t* freeList;     // F entries, the last one reused first
    OrderRoot* roots;       // one per key
    uint32_t freeCap;       // entries the free list can hold
    uint32_t rootRoom;      // groups each root has room for
    char** segments;        // the pool's segments, the newest last
    uint32_t segmentCount;  // in use
    uint32_t segmentRoom;   // entries of the segment table
    char* poolNext;         // the next chunk never handed out
    uint32_t poolLeft;      // chunks after it in the newest segment
    void* spareChunk;       // emptied chunks, linked through their first word
    uint32_t spareCount;    // chunks on that list
    const char* indexMap;   // the index file as it was loaded, mapped; null when not
    uint64_t indexMapSize;  // bytes mapped
    char* scratch;          // key values built during one operation (record length x 2)
    uint32_t freeRoom;      // F + slack F
    uint32_t orderRoom;     // N + slack N
    uint32_t n;             // live records
    uint32_t f;             // free record numbers
    uint32_t position;      // 0 to N-1 in the order of the current key
    uint16_t slackN;
    uint16_t slackF;
    uint8_t changed;          // 1 when the index differs from the disk
    uint8_t loaded;           // 1 between index load and save
    uint8_t mapped;           // 1: image is a map of imageRoom bytes; 0: a block
    const char* image;        // the data file's bytes
    uint32_t imageSize;       // bytes of the records, those of uncommitted appends included
    uint32_t fileSize;        // bytes of the data file (of the image)
    uint32_t pendingCount;    // records of the file whose bytes are in log frames not yet
    uint32_t pendingLow;      // written into it, appended ones aside; the lowest and the
    uint32_t pendingHigh;     // highest of them
    uint32_t appendBase;      // the first appended such record, kNoRecord when none
    uint8_t temporary;        // a file of the temporary-files mode
    uint32_t imageRoom;       // bytes mapped, or of the block
    uint8_t journalWanted;    // 1 for a read/write open with its index
    uint8_t journalOpen;      // 1 while the journal is open (made at the first entry)
    int32_t journal;          // its PlatFile
    uint32_t journalCount;    // entries in it
    uint32_t indexRecords;    // whole records the index on disk accounts for
    uint8_t dataUnsynced;     // 1 when a record was written since the last sync
    uint8_t journalUnsynced;  // 1 when an entry was written since the last sync
};

extern IndexCtrl gIndexes[];  // one per file number 1 to 30, at [file - 1]

// Where a search ended.
struct SearchResult {
    uint16_t status;  // 0 found, 1 next greater, 2 beyond the last
    uint32_t record;  // record number at the position (kNoRecord at the end)
    uint32_t position;
};

// What position get/set reports.
struct StorePositionInfo {
    uint32_t record;  // at the position, kNoRecord when there is none
    uint32_t position;
    uint32_t n;
    uint32_t f;
};

// Progress of a reorganisation: the number of records of the old data file
// and the key 1 value of the record about to be taken.
using ReorganizeProgressFn = void (*)(uint32_t total, StrRef key1);

// The record functions below reach the store of the file through the table
// of store operations (datafiles/store_ops.h); the image, index and journal
// functions are the files store's own.

// ---- Opening and closing (called by the data-file control) ------------------------
// Makes the image of the data file open in the file's slot (whose open
// flags are set): a map for read/write, a copy for read-only. 136 when the
// file does not give its bytes, 145 when memory is short, 163 when a key
// lies outside the record.
ErrorCode StoreImageLoad(uint16_t file);
void StoreImageFree(uint16_t file);
// Index load: F, N, the free list and the key orders, brought up to date
// from the journal, then checked against the data file. A missing index is
// created empty (read/write). 130 with a detail naming the file when it
// cannot be read or does not fit the data file (reorganising rebuilds it).
ErrorCode IndexLoad(uint16_t file, int seekFirst);
// Index save: writes the index when changed and empties the journal (130
// with a detail naming the file and the cause when a step fails, the
// journal then kept for the next open); the arrays are released in all
// cases.
ErrorCode IndexSave(uint16_t file);
// Commits what was written outside a save: its frames forced to disk in
// the transaction log (one sync for every file) and their records written
// into the data files. Nothing to do inside a save, or for a read-only
// open. 137 or 131 with a detail naming the log and the cause.
ErrorCode StoreFlush(uint16_t file);

// ---- Saves: one transaction across files ------------------------------------------------
// The files store's transaction, the begin, commit and rollback of its
// table of store operations (FilesBegin, FilesCommit, FilesRollback in
// store_internal.h; data-file control brackets with StoreBegin and StoreEnd
// of datafiles/store_ops.h). Everything written between a begin and its
// commit, in any file, is committed together: a commit frame is written to
// the transaction log, after which the transaction is whole (a kill finds
// it at the next open); the next flush (StoreFlush of any file) forces the
// log to disk, one sync for everything committed, and writes the records
// into their data files. A rollback takes back every write since its
// begin, with its place in every key order, the free list and the files'
// positions. Brackets nest, whatever their scope: an inner commit does
// nothing, an inner rollback takes back the inner bracket's writes only
// (a savepoint). A write made outside any bracket is committed by its own
// frame. A commit that fails takes the transaction back and returns its
// error.

// ---- Searching and reading ---------------------------------------------------------
// Prefix search of key's order for value (cut to the key length); the
// first or the last equal entry when several match. Sets the position.
uint16_t RecordSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out);
// Reads by key (0xffff keeps the current key; the key given becomes
// current). The status is stored in the slot and returned.
uint16_t RecordRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags);
uint16_t RecordMove(uint16_t file, uint16_t flags);
ErrorCode RecordReadNumber(uint16_t file, uint32_t record, uint16_t part);
ErrorCode RecordWriteNumber(uint16_t file, uint32_t record);
uint32_t RecordNumberCurrent(uint16_t file);  // kNoRecord when there is none
// Sets the position when newPosition is below N (kNoRecord keeps it) and
// reports where the file stands. 0, or 169 for a file without an index.
ErrorCode StorePosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out);
// 0 inside the prefix, 2 outside, or the last status when it is above 1.
uint16_t RangeCheck(uint16_t file, uint16_t moveFlags, StrRef prefix);
// Number of whole records in the data file.
uint32_t StoreRecordCount(uint16_t file);

// ---- Writing -------------------------------------------------------------------------
uint16_t RecordInsert(uint16_t file);  // 0, 6, or an ErrorCode
ErrorCode RecordUpdate(uint16_t file);
ErrorCode RecordDelete(uint16_t file, uint16_t flags);

// ---- Reorganisation ------------------------------------------------------------------
// Rebuilds the data file without deleted records, in the old order, with an
// empty free list and key orders built from the records.
// A reorganisation that stopped (its "TMP" file left) is started again
// from the old file: every record comes back once.
ErrorCode Reorganize(uint16_t file, ReorganizeProgressFn progress);
// True when a reorganisation of the file stopped before it was done; the
// next read/write open completes it.
bool ReorganizeInterrupted(uint16_t file);
// The refusal of a read-only open beside a "TMP" file: 175 "being
// reorganised" while another program runs the reorganisation (it holds the
// file's lock), else 130 (reorganise the file).
ErrorCode ReorganizeRefused(uint16_t file);
