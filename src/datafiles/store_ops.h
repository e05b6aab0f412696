// The boundary between data-file control and the record store: one table of
// operations per store, filled by the store that holds the files. The files
// store (the .FD data file and its index, datafiles/store.h) is one; the
// database store (datafiles/db_store.h) is the other. The record functions
// of datafiles/store.h (RecordRead, RecordMove, RecordInsert, ...) and the
// opens and closes of data-file control call through the table of the
// store that opened the file, so that nothing above them can tell the
// stores apart: both fill the same halves of the RecordBuffer, give the
// same statuses (0, 1, 2, 3, 5, 6) and the same error codes.
//
// Which store opens a file is chosen once for the run (StoreChoose): the
// files store unless a database is named. A file keeps the store that
// opened it until it is closed.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "datafiles/store.h"

// Scopes of a transaction: a save (FileSave, with its relational updates)
// and a whole document (its header and every line), which holds saves.
// Both stores make the outermost bracket the transaction and an inner one,
// whatever its scope, a savepoint of it; the scope says what the bracket
// holds.
constexpr uint8_t kTxSave = 1;
constexpr uint8_t kTxDocument = 2;

struct StoreOps {
    const char* name;  // "files", "database"
    // Opens the file (its slot reset, its buffer allocated by the caller;
    // a file open under this store is reopened with the new flags). The
    // status of the first read (move to first of key 1), an ErrorCode, or
    // 0xffff when the file cannot be opened.
    uint16_t (*open)(uint16_t file, uint8_t flags);
    ErrorCode (*close)(uint16_t file);
    // What a flush gives: the writes on durable storage, and a read-only
    // open seeing what writers flushed since.
    ErrorCode (*flush)(uint16_t file);
    uint16_t (*read)(uint16_t file, uint16_t key, StrRef value, uint16_t flags);
    uint16_t (*search)(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out);
    uint16_t (*move)(uint16_t file, uint16_t flags);
    ErrorCode (*readNumber)(uint16_t file, uint32_t record, uint16_t part);
    ErrorCode (*writeNumber)(uint16_t file, uint32_t record);
    uint32_t (*current)(uint16_t file);
    ErrorCode (*position)(uint16_t file, uint32_t newPosition, StorePositionInfo* out);
    uint32_t (*count)(uint16_t file);
    uint16_t (*insert)(uint16_t file);
    // Update and delete answer 7 (kReadChanged) and write nothing when
    // another program changed or deleted the record since it was read.
    ErrorCode (*update)(uint16_t file);
    ErrorCode (*remove)(uint16_t file, uint16_t flags);
    // Reads again the record the buffer was read from, as it now is, into
    // both halves, the place on it: 0, or 2 when it is gone (the buffer
    // and the place left as they are).
    uint16_t (*refresh)(uint16_t file);
    // What the buffer's record was read as (its row and its version), a
    // value that changes whenever another program writes it; 0 when the
    // buffer holds no record read, or the store cannot tell.
    uint64_t (*stamp)(uint16_t file);
    // Of a closed file: rebuilds it, and whether it holds anything to
    // rebuild at all.
    ErrorCode (*reorganize)(uint16_t file, ReorganizeProgressFn progress);
    bool (*hasData)(uint16_t file);
    // A transaction of the given scope; brackets nest (a document holds
    // its saves): the outermost commit makes every write of the bracket
    // durable as one, an inner one does nothing; a rollback undoes every
    // write of its own bracket in every file of the store. The files
    // store's are its transaction log's (datafiles/store.h), the database
    // store's are SQL transactions and savepoints.
    ErrorCode (*begin)(uint8_t scope);
    ErrorCode (*commit)(uint8_t scope);
    ErrorCode (*rollback)(uint8_t scope);
    // After the outermost transaction ended: true when it was rolled back
    // for a conflict with another program's and its work is to be done
    // again (a bounded number of times; the failure is noted when they are
    // spent). Null: never.
    bool (*retry)();
    // Writes every file's records into folder (a backup) or reads them
    // back from it; null: the store's files are copied as files.
    ErrorCode (*backup)(StrRef folder, uint16_t* copied);
    ErrorCode (*restore)(StrRef folder, uint16_t* copied);
    // The folder kind (services/paths.h) of the store's backups.
    uint16_t backupFolder;
};

extern const StoreOps kFilesStore;

// The store the next opens use; the files store unless one was chosen.
const StoreOps* StoreChosen();
void StoreChoose(const StoreOps* ops);
// The store of an open file, or the chosen one when the file is closed.
const StoreOps* StoreOf(uint16_t file);

// Frees what the stores keep for the files of the dictionary (at its
// release, every file closed).
void StoreReleaseAll();

// The store the next opens use: the chosen one, or in the temporary-files
// mode (_UPSTAT bit 0x02) always the files store, whose temporary files
// are the mode's.
const StoreOps* StoreOfOpens();
// Opens with the store of the opens (closing first a file open under
// another).
uint16_t StoreOpen(uint16_t file, uint8_t flags);
ErrorCode StoreClose(uint16_t file);
ErrorCode StoreFlushFile(uint16_t file);
bool StoreHasData(uint16_t file);

// The transaction of the chosen store, data-file control's one bracket of
// a user action's writes (FileSave, a document's save and delete): begin,
// the writes, then StoreEnd with their result, which commits when it is
// no failure and rolls back when it is (or 7, a record another program
// changed); the result, or the commit's failure, the commit then taken
// back. After the outermost StoreEnd, StoreRetry says whether the work is
// to be done again, in a new transaction: the store rolled it back for a
// conflict with another program's, which a new attempt clears (the caller
// loops while it is true; the store bounds the attempts and notes the
// failure at the end).
ErrorCode StoreBegin(uint8_t scope);
uint16_t StoreEnd(uint8_t scope, uint16_t result);
bool StoreRetry();
// The file's record read again as it now is (the refresh operation) and
// what it was read as (the stamp).
uint16_t StoreRefresh(uint16_t file);
uint64_t StoreStamp(uint16_t file);

// Backups of the chosen store: 0xffff when its files are copied as files.
ErrorCode StoreBackup(StrRef folder, uint16_t* copied);
ErrorCode StoreRestore(StrRef folder, uint16_t* copied);
StrRef StoreBackupFolder();  // new: the folder of the chosen store's backups
// New: where the chosen store keeps the data, as a restore's question names
// it: the data folder, or "the database NAME".
StrRef StoreDataPlace();
