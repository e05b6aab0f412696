// Numbered memory blocks. Long-lived memory of variable size comes from the
// heap only through this table: each slot holds one block, its size and the
// tag of the subsystem that owns it. Four guard bytes (00 21 21 00) follow
// every block and are checked when it is freed. The same control record
// holds the settings and state of the temporary string area (core/area.h).
#pragma once

#include <cstdint>

#include "core/types.h"

// Owner tags: which subsystem's block a slot holds. Every tag in use is
// here, so that a new owner takes a free number.
constexpr uint16_t kOwnerDynStrings = 1;     // the dynamic string lists
constexpr uint16_t kOwnerExecCompiler = 7;   // compiled procedures
constexpr uint16_t kOwnerArea = 9;           // the string area's text and entries
constexpr uint16_t kOwnerVarStruct = 10;     // array elements
constexpr uint16_t kOwnerSort = 12;          // the sorted lists of SORT$
constexpr uint16_t kOwnerRecordTables = 15;  // the growable record tables
constexpr uint16_t kOwnerDictionary = 16;    // the dictionary's tables and pool
constexpr uint16_t kOwnerRecordBuffer = 17;  // the record buffers of open files
constexpr uint16_t kOwnerIndex = 18;         // key orders and free lists of open files
constexpr uint16_t kOwnerDataImage = 19;     // in-memory images of open data files
constexpr uint16_t kOwnerSelection = 20;     // the selection list and the search condition
constexpr uint16_t kOwnerDevice = 21;        // device names
constexpr uint16_t kOwnerRelUpdates = 22;    // the relational-update table
constexpr uint16_t kOwnerReportLines = 23;   // the line table of a report document
constexpr uint16_t kOwnerScreens = 24;       // screens and the buffers of their windows

constexpr uint16_t kDefaultBlockSlots = 64;
constexpr uint16_t kDefaultAreaSize = 128;
constexpr uint8_t kNoFill = 255;  // fill byte meaning "leave uninitialised"

struct MemSlot {
    uint16_t owner;
    uint32_t size;
    uint8_t* data;  // null while the slot is free
};

// The temporary string area's state (core/area.h).
struct StringArea {
    StrRef* entries;  // the entry table's block, null while the area does not exist
    char* text;       // the text buffer's block
    uint16_t textBlock;
    uint16_t entryBlock;
    uint16_t capacity;          // entries in the entry table
    uint16_t top;               // index of the top entry; this is the mark
    uint16_t entriesHighWater;  // highest top reached
    char* next;                 // first free byte of the text buffer
    uint32_t textSize;          // area size x 1024
    uint32_t bytesHighWater;    // highest (next - start) reached
};

struct MemoryControl {
    uint16_t slotsSetting;  // 0 reads as the default
    uint16_t areaSizeSetting;
    MemSlot* slots;
    uint16_t slotCount;  // 0 while the table does not exist
    StringArea area;
};

extern MemoryControl gMemory;

// For filling a block piece by piece.
struct BlockCursor {
    uint8_t* data;
    uint16_t position;
    uint16_t size;
    uint16_t status;  // 0, 145 when the block could not be had, or the first write error
};

void MemorySetup(uint16_t areaSize, uint16_t blockSlots);          // 0xffff keeps a setting
ErrorCode BlockTableInit();                                        // also runs AreaInit
uint16_t BlockAlloc(uint16_t owner, uint32_t size, uint8_t fill);  // 0xffff when no slot
void* BlockNew(uint16_t owner, uint32_t size);                     // fill 0; null on failure
ErrorCode BlockSlot(uint16_t number, MemSlot** slot);              // 163 for a bad number
ErrorCode BlockFree(uint16_t owner, uint16_t number);
ErrorCode BlockFreePtr(uint16_t owner, const void* data);
ErrorCode BlockWrite(void* data, uint32_t offset, StrRef src);
void* BlockResize(uint16_t owner, void* old, uint32_t oldLen, uint32_t newSize);
BlockCursor BlockCursorNew(uint16_t owner, uint16_t size);
void* BlockCursorPut(uint16_t owner, BlockCursor* c, const void* src, uint16_t len, int align);
void BlockCursorGrow(uint16_t owner, BlockCursor* c, uint16_t newSize);
TextBuffer TextBufferNew(uint16_t owner, uint16_t size);
// Scans slots to-1 down to from. mode 1: used slots, 2: free slots, 3: all.
// *topOwner (when given) receives the owner of the highest used slot, or 0.
uint16_t BlockCount(uint16_t from, uint16_t to, int mode, uint16_t* topOwner);
uint16_t BlockTableClose(int force);
uint16_t MemoryShutdown();  // 0, or the owner tag of a leaked block
