// What the record store's two halves (the index in index.cpp, the records
// in store.cpp) share: the bound file of an operation, the key orders and
// the prefix comparisons that read keys straight from the data image.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"

// One record operation's view of its file.
struct StoreFile {
    uint16_t file;
    uint16_t length;  // record length
    const FileDef* def;
    IndexCtrl* x;
    DataFileCtrl* slot;
};

// Resolves a record-level file number and checks that the file is open with
// its image: 0, or 169 (FILENOTINIT) for a closed file, 151 for a bad number.
ErrorCode StoreBind(uint16_t file, StoreFile* s);
// As StoreBind, and the index must be loaded too.
ErrorCode StoreBindIndexed(uint16_t file, StoreFile* s);

inline uint32_t* StoreFreeList(const IndexCtrl* x) {
    return x->entries;
}
inline uint32_t* StoreOrder(const IndexCtrl* x, uint16_t key) {
    return x->entries + x->freeRoom + static_cast<uint32_t>(key - 1) * x->orderRoom;
}
inline uint32_t StoreRecords(const StoreFile& s) {
    return s.length == 0 ? 0 : s.x->imageSize / s.length;
}
// The record's bytes in the image, or null beyond the data file.
inline const char* StoreRecordAt(const StoreFile& s, uint32_t record) {
    return record < StoreRecords(s) ? s.x->image + static_cast<size_t>(record) * s.length : nullptr;
}

uint16_t StoreKeyLength(const KeyDef* key);
// First and one-past-last position in key's order whose key begins with the
// len bytes of value: the lower and upper bounds of the prefix.
uint32_t StoreLowerBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len);
uint32_t StoreUpperBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len);

// Index arrays (index.cpp).
// Makes room for one more entry in the key orders (orders) or the free list,
// by saving and reloading the index; the position is kept.
ErrorCode IndexRoom(uint16_t file, int orders);
// Allocates empty arrays for the given counts, freeing the old ones.
ErrorCode IndexArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f);
void OrderInsertAt(uint32_t* order, uint32_t n, uint32_t at, uint32_t record);
void OrderRemoveAt(uint32_t* order, uint32_t n, uint32_t at);
// The 130 of a damaged index, noted with a detail that names the file.
ErrorCode IndexDamaged(uint16_t file);
