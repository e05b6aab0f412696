// Growable record tables (see tables.h).
#include "expr/tables.h"

#include <cstring>

#include "core/blocks.h"
#include "core/errors.h"

// Keeps the state of the record tables in one global, which the inline reads use directly.
// TablesInit has to run first: until then TableOf finds no table, so setup, store and delete
// answer an error and the count is 0. TableSetup must then give a table its record size before
// TableStore accepts anything for it. Stores raise count and capacity, while deletes lower only
// the count, so the freed room is used again.
RecordTables gTables;

namespace {

constexpr uint16_t kMaxRecordSize = 4096;
constexpr uint32_t kGrowStep = 16;  // records added at a time

RecordTable* TableOf(uint16_t table) {
    if (!gTables.exists || table >= kRecordTables) return nullptr;
    return &gTables.table[table];
}

}  // namespace

ErrorCode TablesInit() {
    if (gTables.exists) return kErrInternal;
    std::memset(&gTables, 0, sizeof gTables);
    gTables.exists = 1;
    return 0;
}

void TablesFree() {
    if (!gTables.exists) return;
    for (RecordTable& t : gTables.table) {
        if (t.data != nullptr) BlockFreePtr(kOwnerRecordTables, t.data);
    }
    std::memset(&gTables, 0, sizeof gTables);
}

ErrorCode TableSetup(uint16_t table, uint16_t recordSize) {
    RecordTable* t = TableOf(table);
    if (t == nullptr || recordSize == 0 || recordSize > kMaxRecordSize) return kErrBadInputData;
    if (t->count != 0 && t->recordSize != recordSize) return kErrInternal;
    // An emptied table may still own a block whose capacity is counted in records of the old size,
    // so a change of size drops it: room for 16 records of 2 bytes holds only 8 of 4.
    if (t->data != nullptr && t->recordSize != recordSize) {
        BlockFreePtr(kOwnerRecordTables, t->data);
        t->data = nullptr;
        t->capacity = 0;
    }
    t->recordSize = recordSize;
    return 0;
}

uint16_t TableCount(uint16_t table) {
    RecordTable* t = TableOf(table);
    return t == nullptr ? 0 : t->count;
}

ErrorCode TableStore(uint16_t table, uint16_t i, const void* record) {
    RecordTable* t = TableOf(table);
    if (t == nullptr || t->recordSize == 0 || i == kNotFound) return kErrBadInputData;
    if (i >= t->capacity) {
        // Rounds up to the next multiple of 16 above i: index 15 gives 16, index 16 gives 32.
        uint32_t capacity = (static_cast<uint32_t>(i) / kGrowStep + 1) * kGrowStep;
        void* grown = BlockResize(kOwnerRecordTables, t->data, t->capacity * t->recordSize,
                                  capacity * t->recordSize);
        if (grown == nullptr) return kErrOutOfMemory;
        t->data = static_cast<uint8_t*>(grown);
        t->capacity = capacity;
    }
    uint8_t* at = t->data + static_cast<uint32_t>(i) * t->recordSize;
    if (i >= t->count) {
        // Records between the old end and i start as zeros (the block may
        // hold the bytes of records deleted earlier).
        uint8_t* end = t->data + static_cast<uint32_t>(t->count) * t->recordSize;
        // Clears record i as well: with count 2 and i 5, records 2 to 5.
        std::memset(end, 0, static_cast<size_t>(at - end) + t->recordSize);
        t->count = static_cast<uint16_t>(i + 1);
    }
    if (record != nullptr) {
        std::memmove(at, record, t->recordSize);
    } else {
        std::memset(at, 0, t->recordSize);
    }
    return 0;
}

ErrorCode TableDelete(uint16_t table, uint16_t i) {
    RecordTable* t = TableOf(table);
    if (t == nullptr || i >= t->count) return kErrBadInputData;
    uint8_t* at = t->data + static_cast<uint32_t>(i) * t->recordSize;
    // With 5 records, deleting record 1 moves 3 down; deleting the last moves none.
    std::memmove(at, at + t->recordSize, static_cast<size_t>(t->count - i - 1) * t->recordSize);
    t->count--;
    return 0;
}
