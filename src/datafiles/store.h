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
// Bytes after that extent are ignored. A new, empty or short header reads as
// F = 0 and N = 0. The index is written whole to a new file beside the old
// one, forced to disk and put in its place in one step, so that a crash
// leaves either the old index or the new one.
//
// While a file is open its index lives in memory (IndexCtrl) and so does an
// image of its data file, which every write updates together with the disk:
// searches compare keys straight from the image, so a probe costs no stream
// call and no allocation. Keys are never copied into the index.
//
// Record operations work on the file's RecordBuffer: reads fill the current
// image and copy it to the stored image; writes take the current image. The
// file's current key and last status live in its DataFileCtrl slot
// (datafiles/control.h). Errors raised here are noted under DataFile.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/records.h"

// Parts of a read by record number.
constexpr uint16_t kPartCurrent = 1;        // the current image only
constexpr uint16_t kPartCurrentStored = 3;  // current image, then copied to the stored

constexpr char kDeletedMark = 0x1B;         // first byte of a deleted record
constexpr uint32_t kIndexPiece = 8192;      // index entries per stream call
constexpr uint32_t kIndexGrowth = 64;       // room grows in steps of this many entries
constexpr uint32_t kChunkRoom = 512;        // entries of one chunk of a key order
constexpr uint32_t kNoRecord = 0xffffffff;  // no record number / keep the position

// The index of an open file and the image of its data file.
//
// Each key order is a sequence of chunks of at most kChunkRoom record
// numbers, listed in order in the key's chunk table with their counts and
// the position of their first entry, so that a position maps to its entry
// through a short binary search and an insert or a removal moves one chunk
// only. The free list is one array. All of it lives in one block: the free
// list (freeCap entries), then one chunk table per key (tableStride words
// each), then the pool of poolChunks chunks that every key draws from.
// freeRoom, orderRoom and the slacks count room as the index file's rule
// gives it (steps of kIndexGrowth); the block always holds at least that.
struct IndexCtrl {
    uint16_t indexHandle;  // stream of the index file while it is read or written
    uint16_t keyCount;     // K
    uint32_t* block;       // the free list, the chunk tables and the pool
    uint32_t* freeList;    // F entries, the last one reused first
    uint32_t* tables;      // per key: chunks in use, hint, ids, counts, starts
    uint32_t* pool;        // chunks of kChunkRoom entries
    char* scratch;         // key values built during one operation (record length x 2)
    uint32_t freeCap;      // entries the free list can hold
    uint32_t tableStride;  // words of one key's chunk table
    uint32_t poolChunks;   // chunks in the pool
    uint32_t poolUsed;     // chunks handed out at least once; the rest follow
    uint32_t spareChunk;   // first chunk of the list of emptied ones, kNoRecord when none
    uint32_t spareCount;   // chunks on that list
    uint32_t freeRoom;     // F + slack F
    uint32_t orderRoom;    // N + slack N
    uint32_t n;            // live records
    uint32_t f;            // free record numbers
    uint32_t position;     // 0 to N-1 in the order of the current key
    uint16_t slackN;
    uint16_t slackF;
    uint8_t changed;  // 1 when the index differs from the disk
    uint8_t loaded;   // 1 between index load and save
    char* image;      // the data file's bytes; block of imageRoom bytes
    uint32_t imageSize;
    uint32_t imageRoom;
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

// ---- Opening and closing (called by the data-file control) ------------------------
// Reads the open data stream of the file's slot into its image. 136 when
// the stream does not give its bytes, 145 when memory is short.
ErrorCode StoreImageLoad(uint16_t file);
// Reloads the image only when the data file's size differs from it (after
// the stream was reopened).
ErrorCode StoreImageRefresh(uint16_t file);
void StoreImageFree(uint16_t file);
// Index load: F, N, the free list and the key orders, in pieces; a missing
// index is created empty. 130 with a detail naming the index when it cannot
// be read or does not fit the data file (reorganising rebuilds it).
ErrorCode IndexLoad(uint16_t file, int seekFirst);
// Index save: writes the index when changed (130 when a write comes short);
// the arrays are released in all cases.
ErrorCode IndexSave(uint16_t file);

// ---- Searching and reading ---------------------------------------------------------
// Prefix binary search of key's order for value (cut to the key length); the
// first or the last equal entry when several match. Sets the position.
uint16_t StoreSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out);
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
ErrorCode Reorganize(uint16_t file, ReorganizeProgressFn progress);
