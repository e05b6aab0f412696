// Growable record tables: 24 numbered tables, each an array of fixed-size
// records addressed by a 0-based index. Storing record i grows the table to
// i + 1 records (the new ones zero-filled); deleting record i moves the later
// records down by one. The storage of every table is one block of the block
// table (owner kOwnerRecordTables), grown in steps so that stores in a loop
// do not reallocate each time.
//
// The variable store keeps its integer, number and array tables here; other
// subsystems (compiled procedures, screens, windows) use their own numbers.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kRecordTables = 24;

// Table numbers in use.
constexpr uint16_t kTableIntegers = 0;  // 16-bit integer variables
constexpr uint16_t kTableNumbers = 1;   // 32-bit number variables
constexpr uint16_t kTableArrays = 2;    // VarStruct array descriptors
constexpr uint16_t kTableProcedures = 10;
constexpr uint16_t kTableScreens = 11;  // ScreenDef records
constexpr uint16_t kTableWindows = 12;  // ScreenWindow records

// Creates the 24 tables, all empty with no record size. 0, or 141 when they
// exist already.
ErrorCode TablesInit();
// Frees the storage of every table; the tables no longer exist afterwards.
void TablesFree();
// Sets the record size of an empty table (1 to 4096 bytes). 141 when the
// table is not empty and its size differs, 163 for a bad number or size.
ErrorCode TableSetup(uint16_t table, uint16_t recordSize);
// Number of records; 0 for a table that does not exist.
uint16_t TableCount(uint16_t table);
// Address of record i, valid until the next store or delete in that table;
// null when i is not below the count. Inline: variables are read through it
// at every evaluation.
inline void* TableRecord(uint16_t table, uint16_t i);
// Copies recordSize bytes into record i, growing the table as needed (a null
// record stores zeros). 145 when the block cannot grow, 163 for a bad table.
ErrorCode TableStore(uint16_t table, uint16_t i, const void* record);
// Removes record i; 163 when i is not below the count.
ErrorCode TableDelete(uint16_t table, uint16_t i);

// ---- The tables' state, for the inline reads --------------------------------------

struct RecordTable {
    uint16_t recordSize;
    uint16_t count;
    uint32_t capacity;  // records the block holds
    uint8_t* data;      // null until the first store
};

struct RecordTables {
    int exists;
    RecordTable table[kRecordTables];
};

extern RecordTables gTables;

inline void* TableRecord(uint16_t table, uint16_t i) {
    if (!gTables.exists || table >= kRecordTables) return nullptr;
    RecordTable* t = &gTables.table[table];
    if (i >= t->count) return nullptr;
    return t->data + static_cast<uint32_t>(i) * t->recordSize;
}
