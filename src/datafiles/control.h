// Data-file control: one slot per file of the dictionary saying whether the
// file is open and how, which key orders its records and what the last
// record operation reported; and what is built on it: open sets with their
// stack, opening and closing with lock files, flushing, saving and putting
// back a file's state, the save with its relational updates, relations
// between files, the range loop update, conditional searches and the
// selection list.
//
// Record-level functions take a file number of 0, or one above the number
// of files, as the current file (_CURFIL).
#pragma once

#include <cstdint>

#include "core/types.h"

// Open flags.
constexpr uint8_t kOpenReadOnly = 0x01;   // read only; a missing data file is created empty
constexpr uint8_t kOpenExclusive = 0x02;  // a lock file guards the file
// Read/write without excluding others: no effect of its own, a non-zero
// flags byte for an open-set item that is opened for writing and shared
// (a database's tables are shared by default; the files store still takes
// a data file for one writer at a time).
constexpr uint8_t kOpenShared = 0x04;
constexpr uint8_t kOpenCurrent = 0x08;   // the file becomes _CURFIL
constexpr uint8_t kOpenDataOnly = 0x10;  // no index is opened, loaded or saved

// Save flags of FileSave.
constexpr uint16_t kSaveApply = 0x0100;   // apply the record's values (sign +1)
constexpr uint16_t kSaveRemove = 0x0200;  // remove the previous values (sign -1)
constexpr uint16_t kSaveWrite = 0x0400;
constexpr uint16_t kSaveInsert = 0x0500;
constexpr uint16_t kSaveDelete = 0x0600;
constexpr uint16_t kSaveUpdate = 0x0700;
constexpr uint16_t kSaveTestEmpty = 0x0800;
constexpr uint16_t kSaveNoUpdates = 0x1000;

// Access flags of RelationAccess (read flags 0x01 and 0x02 of the store, plus these).
constexpr uint16_t kRelInsert = 0x04;  // not found: assign and insert
constexpr uint16_t kRelOnly = 0x08;    // no write; with 0x04: delete the found record

// Range loop update flags.
constexpr uint16_t kRangeInsert = 0x04;  // not found: insert a record made of the prefix

// Move flag of a conditional search: move on the first pass too.
constexpr uint16_t kSearchMoveFirst = 0x80;

// Bits of system variables read and written here.
constexpr int16_t kUpStatApply = 0x01;      // _UPSTAT: relational updates are applied
constexpr int16_t kUpStatTempFiles = 0x02;  // _UPSTAT: temporary-files mode
constexpr int16_t kUpStatSetMode = 0x20;    // _UPSTAT: set-update mode
constexpr int16_t kUpStatNoKeyTest = 0x40;  // _UPSTAT: no key 1 test on inserts
constexpr int16_t kAuxStatSql = 0x800;      // _AUXSTAT: the SQL variant of the updates
constexpr int16_t kScrStatBrowse = 0x40;    // _SCRSTAT: relation access steps on

constexpr uint16_t kSelectionDepth = 3;
constexpr uint16_t kSelectionGrowth = 32;
constexpr char kOpenSetRestore[] = "RESTORE";
constexpr char kLockExt[] = "lock";
constexpr char kUpdatesNone[] = "NONE";
constexpr char kLineField[] = "N_LINE";

struct DataFileCtrl {
    uint16_t currentKey;  // 1: orders reads and moves
    uint16_t lastStatus;  // 2: ReadStatus of the last read or move
    uint16_t dataHandle;  // 0xffff: the data file's PlatFile, 0xffff when closed
    int16_t updateBase;   // -1: first RelUpdateTable entry of the file, -1 when not loaded
    uint16_t selections[kSelectionDepth];  // 0: selection list numbers, top first
    uint8_t openFlags;                     // 0 when closed
};

extern DataFileCtrl gDataFileCtrl[];  // [file - 1] for files 1 to 30

// A file's slot and both halves of its record buffer, as saved by
// FileStateGet. The buffer copy is an area entry of the caller.
struct FileStateSave {
    uint16_t file;
    DataFileCtrl slot;
    StrRef buffer;
};

// Called on the string once for each step of a conditional search.
using SearchStepFn = void (*)(StrRef firstKeyField);
// The move of a conditional search (normally RecordMove with kMoveNext).
using SearchMoveFn = uint16_t (*)(uint16_t file, uint16_t moveFlags);

// ---- Slots ---------------------------------------------------------------------------
// The slot of a record-level file number; null (and the assertion
// "DataFileCtrl" logged) outside 1 to the number of files.
DataFileCtrl* DataFileSlot(uint16_t file);
void DataFileReset(uint16_t file);
// Installs the slot reset into the dictionary and, once it is loaded, gives
// every file its number variable and a reset slot (the start-up step).
ErrorCode DataFilesPrepare();
// Closes every data file and frees the selection, the relational updates and
// the dictionary (the start-up step at shutdown); the first close's error.
ErrorCode DataFilesRelease();

// ---- Open sets, open, close, flush -----------------------------------------------------
// Applies an open-set text (items FILE or FILE;FLAGS) and pushes it, or
// with "RESTORE" goes back to the set below the top one.
ErrorCode OpenSetApply(StrRef text);
// Opens and closes the files again as the open set on top of the stack
// says, after they were closed behind its back; 0 when the stack is empty.
ErrorCode OpenSetReapply();
// The depth of the open-set stack. A process or window notes it when it
// starts and, when it ends, goes back to exactly that depth with
// OpenSetRestoreTo: one "RESTORE" per set it pushed, none when it pushed
// none (so a report started from a menu with no set, or from a window with
// its own, leaves the files as it found them). The first failure of the
// restores, or 0.
uint16_t OpenSetDepth();
ErrorCode OpenSetRestoreTo(uint16_t depth);
// The status of the first read, an ErrorCode, or 0xffff when the data file
// cannot be opened.
uint16_t FileOpen(uint16_t file, uint8_t flags);
ErrorCode FileClose(uint16_t file);
ErrorCode FileCloseAll();  // the first close's error
uint16_t FileFlush(uint16_t file, uint16_t status);
// Flushes every file open for writing, since a save's relational updates
// write other files than the one saved. The given status when non-zero,
// else the first flush error.
uint16_t FileFlushWritable(uint16_t status);
uint16_t FileKeySet(uint16_t file, uint16_t key);  // 0xffff keeps it; the key now current
uint16_t FileKeyCurrent(uint16_t file);            // 0xffff for file 0 with no current file
// The lock file's name: the bare file name with ".lock", no folder.
StrRef FileLockName(uint16_t file);

// ---- State ------------------------------------------------------------------------------
ErrorCode FileStateGet(uint16_t file, FileStateSave* state);
ErrorCode FileStatePut(const FileStateSave* state);

// ---- Relational updates (relupdates.cpp) -------------------------------------------------
// Loads the file's block from the prefix's "RELUP.DAT" (or "RELUPSQL.DAT"),
// unless selection is "NONE" or the block is loaded.
ErrorCode RelUpdateLoad(uint16_t file, StrRef selection);
uint16_t RelUpdateTableSize();
// Cuts the table back to size; files whose block lay beyond lose it.
ErrorCode RelUpdateUnload(uint16_t size);
// The expressions chosen by the selection expression (empty: the default
// rule), joined with ";", as a new entry; update 0 always comes first.
StrRef RelUpdateSelect(uint16_t file, StrRef selection);
// Entry count of the file's block (0 when not loaded) and one entry (view).
uint16_t RelUpdateCount(uint16_t file);
StrRef RelUpdateEntry(uint16_t file, uint16_t number);
// Evaluates the list with _SGN at sign (+1 apply, -1 remove: on the record as
// it was read). Nothing runs unless _UPSTAT bit 0x01 is set.
ErrorCode RelUpdateApply(uint16_t file, StrRef expressions, int sign);
// 1 when the current image counts as empty (key 1 blank, or the emptiness
// expression gives the same on a blank image), 0 when not, or an ErrorCode.
ErrorCode FileIsEmpty(uint16_t file, StrRef emptiness);

// ---- Saving and relations -----------------------------------------------------------------
// A save and the relational updates it runs are one transaction of the
// store (StoreBegin and StoreEnd of datafiles/store_ops.h, the one bracket
// of every user action's writes): when the result is a failure, every
// record it inserted, updated or deleted in any file (nested saves
// included) is put back as it was, with its keys, and the result stays
// that failure. Inside a document's bracket it is a savepoint. A save that
// met another program's (a database shared by terminals) is run again,
// unseen, as the store asks (StoreRetry). 7 (kReadChanged) when the record
// was changed or deleted by another program since it was read: nothing is
// written, and the buffer shows the record as it now is with the fields
// this program changed keeping their typed values (saving again writes
// them over it); a record now gone keeps the buffer as typed at "End of
// file" (saving again inserts it).
uint16_t FileSave(uint16_t flags, uint16_t file, StrRef selection, StrRef emptiness);
uint16_t RelationAccess(uint16_t source, uint16_t target, uint16_t relation, uint16_t flags,
                        StrRef update);
ErrorCode FileRangeUpdate(uint16_t file, uint16_t key, StrRef prefix, uint16_t flags,
                          StrRef update);

// ---- Searches and the selection --------------------------------------------------------------
uint16_t FileSearch(uint16_t file, uint16_t moveFlags, StrRef condition, StrRef prefix,
                    SearchStepFn step, SearchMoveFn move);
StrRef FileSearchCondition();                        // view of the last condition searched with
ErrorCode FileSearchConditionSet(StrRef condition);  // sets it (empty: none)
uint16_t SelectionBuild(uint16_t file, uint16_t key, StrRef prefix, uint16_t prefixMode,
                        StrRef condition, uint32_t maximum);
ErrorCode SelectionRead(uint16_t file, uint32_t entry, int copyToStored);
uint32_t SelectionCount();
void SelectionDrop();
