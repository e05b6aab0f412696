// The database store's operations: the table of store operations filled
// with reads, keyset moves with their batches, writes and transactions
// over the tables of db_tables.cpp, each statement prepared once per run;
// and the sharing of the tables with other programs: the opens' locks, the
// versions that refuse a blind overwrite, the rows a writing transaction
// locks and the runs again of a transaction that met another's; and what a
// connection made again after it was lost takes again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/db_internal.h"
#include "datafiles/dict.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"
#include "services/paths.h"

namespace {

constexpr uint16_t kDbMaxKeys = 32;
constexpr uint16_t kDbMaxFields = 1000;
constexpr uint32_t kBatchFirst = 8;         // rows of the first fetch of a walk
constexpr uint32_t kBatchMost = 1024;       // rows of one fetch, at most
constexpr uint32_t kBatchBytes = 1u << 18;  // bytes of one batch, at most
// A batch serves moves this long after its fetch: a walk goes through it at
// once, while a person stepping through records sees what other programs
// committed meanwhile.
constexpr uint32_t kBatchFresh = 500;  // milliseconds
constexpr size_t kStatementRoom = 32768;
constexpr uint16_t kHeldRows = 4096;  // rows a transaction keeps track of
constexpr uint16_t kHeldKeys = 256;   // key values it keeps track of
constexpr uint16_t kAttempts = 10;    // runs of a transaction that meets others'
constexpr int64_t kVersionUnknown = -1;

// The statements of a file: per key, then per file.
enum DbStatement : uint8_t {
    kStFirst,      // key: the first rows
    kStLast,       // key: the last rows, backward
    kStFrom,       // key: rows from a value on
    kStAfter,      // key: rows after a place
    kStBefore,     // key: rows before a place, backward
    kStLastEqual,  // key: the last row of a prefix
    kStInsert,     // key: an insert, with the first row of an equal key
    kStUpdate,     // file: an update, new orders for the keys that change
    kStWrite,      // file: the bytes of a record by number, orders kept
    kStDelete,
    kStByNumber,
    kStCount,
    kStLock,  // file: the exclusive open's lock, tried
    kStUnlock,
    kStShare,  // file: an open's shared lock, tried
    kStUnshare,
    kStHolders,   // file: the programs holding the table's open locks
    kStKeyTry,    // file: a key value's lock for the transaction, tried
    kStKeyWait,   // file: the same, waited for
    kStRowsWait,  // file: rows by number locked in their order, waited for
    kStatements
};
constexpr bool kPerKey[kStatements] = {true,  true,  true,  true,  true,  true,  true,
                                       false, false, false, false, false, false, false,
                                       false, false, false, false, false, false};
// The reads that a writing transaction makes with the rows locked.
constexpr bool kLockable[kStatements] = {true,  true,  true,  true,  true,  true,  false,
                                         false, false, false, true,  false, false, false,
                                         false, false, false, false, false, false};
const char* const kStatementNames[kStatements] = {
    "first",  "last",    "from",    "after",  "before",  "lasteq",  "insert",
    "update", "write",   "delete",  "number", "count",   "lock",    "unlock",
    "share",  "unshare", "holders", "keytry", "keywait", "rowswait"};

// Where a file stands in its current key's order.
enum CursorKind : uint8_t {
    kCurFirst,  // on the first row, whichever it is (after an open)
    kCurOn,     // on the row of the cursor
    kCurAfter,  // on the row after the cursor's, which was deleted; the last when none
    kCurEnd,    // beyond the last row
};

struct DbCursor {
    uint8_t kind;
    uint16_t validKey;  // 0: the orders of every key hold; else only this key's
    uint32_t recno;
    int64_t version;  // of the row as read; kVersionUnknown when not known
    int64_t orders[kDbMaxKeys];
};

// The row whose bytes the record buffer holds, as it was read or written.
struct DbImage {
    uint32_t recno;  // kNoRecord: none (a blank buffer, a record prepared or deleted)
    int64_t version;
};

// The rows fetched ahead of the reader, ascending in key's order.
struct DbBatch {
    uint32_t count;
    uint32_t at;    // the row the cursor stands on
    uint32_t next;  // rows of the next fetch
    uint16_t key;
    bool endAfter;       // no row follows the last one
    bool endBefore;      // no row comes before the first one
    uint32_t fetchedAt;  // tick of the fetch
};

struct DbFile {
    bool open;
    bool locked;  // holds the exclusive open's lock
    bool shared;  // holds the shared lock every open takes
    bool relock;  // open, its locks lost with a connection and not had again yet
    uint16_t length;
    uint16_t keyRoom;  // the longest key's length
    DbCursor cursor;
    DbBatch batch;
    uint32_t rows;      // room of the batch
    char* block;        // one block: what follows
    char* row;          // the cursor's row (length)
    char* savedRow;     // the row at the outermost begin
    char* key;          // a key value being built (keyRoom + 1)
    char* bound;        // the bound of a prefix (keyRoom + 1)
    char* batchBytes;   // rows x length
    uint32_t* recnos;   // rows
    int64_t* orders;    // rows x key count
    int64_t* versions;  // rows
    DbImage image;
    DbCursor savedCursor;
    DbImage savedImage;
    bool savedOpen;
    bool deleted;  // a delete of the outermost transaction marked the buffer
    char deletedFirst;
    uint32_t prepared[kStatements];         // bit k - 1: prepared for key k (bit 0 per file)
    uint32_t preparedLocking[kStatements];  // the same for the reads that lock
};

DbFile gFiles[kDictMaxFiles];
// Whether gFiles may hold anything: every change to it follows a connect,
// which forgets the statements first. A run without the database leaves
// the table's pages untouched, at its end too.
bool gFilesUsed = false;
uint16_t gDepth;  // transactions open, the outermost first

// ---- Sharing ---------------------------------------------------------------------------
// A writing transaction never waits for another's rows while it runs: its
// reads lock what they read with NOWAIT, and a key value it finds no record
// of is locked too (so that two programs that find none and insert one do
// so in turn). When a row or a key is another's, the transaction is doomed:
// it is rolled back at once, so that its locks go to the others, and the
// rest of the save runs on as a rehearsal that writes nothing (its reads
// without locks, its inserts and updates taken as done), noting every row
// and key the save would lock, until the save ends or a delete (whose
// record a rehearsal would read again) stops it. The save is then run
// again, first locking, waiting for each, everything the attempts before
// it locked or met, in one order every program follows (by file, keys
// before rows, by value). Waits only happen in that order, so no two
// programs can wait for each other; a save runs at most kAttempts times.
struct HeldRow {
    uint16_t file;
    uint32_t recno;
};
struct HeldKey {
    uint16_t file;
    uint64_t hash;
};
HeldRow gHeld[kHeldRows];  // the rows this save locked (or will lock first)
uint16_t gHeldCount;
HeldKey gHeldKey[kHeldKeys];
uint16_t gHeldKeyCount;
bool gDoomed;         // a statement met another's transaction: it was rolled back
bool gRehearsal;      // doomed, and the save runs on to note what it would lock
bool gAgain;          // the outermost transaction was rolled back to run again
uint16_t gAttempts;   // runs of the present save
bool gRegisterClear;  // the error register held nothing when the save began
bool gLost;           // the transaction went with a lost connection: not run again
// Why the last statement of a file gave no result: 162, or 175 when its
// table's locks could not be had again on a connection made again.
ErrorCode gUnrun = kErrSql;
ErrorCode Unrun() {
    return gUnrun;
}

// ---- Binding --------------------------------------------------------------------------

struct DbBound {
    uint16_t file;
    DbFile* d;
    DataFileCtrl* slot;
    const FileDef* def;
};

ErrorCode Relock(const DbBound& b, bool note);

ErrorCode Bind(uint16_t file, DbBound* b) {
    uint16_t f = FileResolve(file);
    b->def = DictFile(f);
    if (b->def == nullptr) return kErrBadFileNumber;
    b->slot = DataFileSlot(f);
    if (b->slot == nullptr) return kErrBadFileNumber;
    b->file = f;
    b->d = &gFiles[f - 1];
    if (!b->d->open || b->slot->dataHandle == kNotFound ||
        RecordImage(f, kHalfCurrent) == nullptr) {
        return kErrFileNotInit;
    }
    return b->d->relock ? Relock(*b, true) : 0;
}

// The schema's name as a C text; false when it cannot be one.
bool SchemaText(char out[kDbNameRoom]) {
    uint16_t mark = AreaMark();
    StrRef schema = DbSchemaName();
    bool ok = StrStatus(schema) == 0 && schema.len < kDbNameRoom;
    if (ok) {
        std::memcpy(out, schema.ptr, schema.len);
        out[schema.len] = '\0';
    }
    AreaRelease(mark);
    return ok;
}

// The detail of a statement's failure: schema.table.
const char* What(uint16_t file) {
    static char text[2 * kDbNameRoom + 2];
    char schema[kDbNameRoom];
    char table[kDbNameRoom];
    if (!SchemaText(schema) || !DbNameOf(DictFile(file)->name, table)) {
        std::snprintf(text, sizeof text, "file %u", file);
    } else {
        std::snprintf(text, sizeof text, "%s.%s", schema, table);
    }
    return text;
}

// ---- Statements -----------------------------------------------------------------------

// The columns of a row read: the record number, the orders, the version,
// the fields.
int VersionColumn(uint16_t keys) {
    return 1 + keys;
}
int FieldColumn(uint16_t keys, uint16_t field) {
    return 1 + keys + field;
}

void PutSelect(uint16_t file, SqlText* t) {
    SqlPut(t, "SELECT \"$recno\"");
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) {
        SqlPut(t, ", \"$order");
        SqlInt(t, k);
        SqlPut(t, "\"");
    }
    SqlPut(t, ", \"$version\"::int8, ");
    DbFieldColumns(file, t);
    SqlPut(t, " FROM ");
    DbTableName(file, t);
}

void PutOrderColumn(SqlText* t, uint16_t key) {
    SqlPut(t, "\"$order");
    SqlInt(t, key);
    SqlPut(t, "\"");
}

void PutOrderBy(uint16_t file, uint16_t key, bool backward, SqlText* t) {
    SqlPut(t, " ORDER BY ");
    DbKeyExpression(file, key, t);
    SqlPut(t, backward ? " DESC, " : ", ");
    PutOrderColumn(t, key);
    if (backward) SqlPut(t, " DESC");
}

void PutSequence(uint16_t file, SqlText* t, const char* which = "order") {
    SqlPut(t, "nextval('");
    DbSequenceName(file, which, t);
    SqlPut(t, "')");
}

// The parameter list $from .. $from + count - 1, each with its cast.
void PutParams(SqlText* t, int from, int count, const char* cast) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) SqlPut(t, ", ");
        SqlPut(t, "$");
        SqlInt(t, from + i);
        SqlPut(t, cast);
    }
}

bool HasLineField(uint16_t file) {
    return FieldFind(file, STR(kLineField)) != kNotFound;
}

// The lock keys of the table's open: its schema's and its name's hashes.
void PutTableLock(SqlText* t, const char* function) {
    SqlPut(t, "SELECT ");
    SqlPut(t, function);
    SqlPut(t, "(hashtext($1), hashtext($2))::int");
}

// The SQL of a statement of the file (for key when it is per key); a read
// that locks its rows when locking is set.
void StatementText(uint16_t file, DbStatement which, uint16_t key, bool locking, SqlText* t) {
    uint16_t fields = FileFieldCount(file);
    uint16_t keys = FileKeyCount(file);
    switch (which) {
        case kStFirst:
        case kStLast:
            PutSelect(file, t);
            PutOrderBy(file, key, which == kStLast, t);
            SqlPut(t, " LIMIT $1");
            break;
        case kStFrom:
            PutSelect(file, t);
            SqlPut(t, " WHERE ");
            DbKeyExpression(file, key, t);
            SqlPut(t, " >= $1");
            PutOrderBy(file, key, false, t);
            SqlPut(t, " LIMIT $2");
            break;
        case kStAfter:
        case kStBefore:
            PutSelect(file, t);
            SqlPut(t, " WHERE (");
            DbKeyExpression(file, key, t);
            SqlPut(t, ", ");
            PutOrderColumn(t, key);
            SqlPut(t, which == kStAfter ? ") > ($1, $2::bigint)" : ") < ($1, $2::bigint)");
            PutOrderBy(file, key, which == kStBefore, t);
            SqlPut(t, " LIMIT $3");
            break;
        case kStLastEqual:
            PutSelect(file, t);
            SqlPut(t, " WHERE ");
            DbKeyExpression(file, key, t);
            SqlPut(t, " >= $1 AND ");
            DbKeyExpression(file, key, t);
            SqlPut(t, " < $2");
            PutOrderBy(file, key, true, t);
            SqlPut(t, " LIMIT 1");
            break;
        case kStInsert:
            // The next number, one order for every key, and
            // (without a line number field) the first row that already has
            // the new record's value of the key: the insert's statement
            // sees the table as it was before it.
            SqlPut(t, "WITH n AS (SELECT ");
            PutSequence(file, t, "recno");
            SqlPut(t, " AS r, ");
            PutSequence(file, t);
            SqlPut(t, " AS o) INSERT INTO ");
            DbTableName(file, t);
            SqlPut(t, " (\"$recno\", ");
            DbFieldColumns(file, t);
            for (uint16_t k = 1; k <= keys; ++k) {
                SqlPut(t, ", ");
                PutOrderColumn(t, k);
            }
            SqlPut(t, ") SELECT n.r, ");
            PutParams(t, 1, fields, "::bytea");
            for (uint16_t k = 1; k <= keys; ++k) SqlPut(t, ", n.o");
            SqlPut(t, keys > 0 ? " FROM n RETURNING \"$recno\", \"$order1\""
                               : " FROM n RETURNING \"$recno\", \"$recno\"");
            if (!HasLineField(file)) {
                for (int part = 0; part < 2; ++part) {
                    SqlPut(t, part == 0 ? ", (SELECT p.\"$recno\"" : ", (SELECT p.");
                    if (part == 1) PutOrderColumn(t, key);
                    SqlPut(t, " FROM ");
                    DbTableName(file, t);
                    SqlPut(t, " p WHERE ");
                    DbKeyExpression(file, key, t);
                    SqlPut(t, " = $");
                    SqlInt(t, fields + 1);
                    PutOrderBy(file, key, false, t);
                    SqlPut(t, " LIMIT 1)");
                }
            }
            break;
        case kStUpdate:
        case kStWrite:
            SqlPut(t, "UPDATE ");
            DbTableName(file, t);
            SqlPut(t, " SET ");
            {
                char name[kDbNameRoom];
                for (uint16_t n = 1; n <= fields; ++n) {
                    if (n > 1) SqlPut(t, ", ");
                    DbNameOf(DictField(file, n)->name, name);
                    SqlName(t, name);
                    SqlPut(t, " = $");
                    SqlInt(t, n + 1);
                    SqlPut(t, "::bytea");
                }
            }
            if (which == kStUpdate) {
                for (uint16_t k = 1; k <= keys; ++k) {
                    SqlPut(t, ", ");
                    PutOrderColumn(t, k);
                    SqlPut(t, " = CASE WHEN ($");
                    SqlInt(t, fields + 2);
                    SqlPut(t, "::bigint & ");
                    SqlInt(t, 1L << (k - 1));
                    SqlPut(t, ") <> 0 THEN ");
                    PutSequence(file, t);
                    SqlPut(t, " ELSE ");
                    PutOrderColumn(t, k);
                    SqlPut(t, " END");
                }
            }
            // The version counts the updates, going round before the
            // column's end; an update names the version it read.
            SqlPut(t,
                   ", \"$version\" = CASE WHEN \"$version\" >= 2147483647 THEN 0 ELSE "
                   "\"$version\" + 1 END WHERE \"$recno\" = $1");
            if (which == kStUpdate) {
                SqlPut(t, " AND ($");
                SqlInt(t, fields + 3);
                SqlPut(t, "::int8 < 0 OR \"$version\" = $");
                SqlInt(t, fields + 3);
                SqlPut(t, "::int8)");
            }
            SqlPut(t, " RETURNING \"$recno\"");
            for (uint16_t k = 1; k <= keys; ++k) {
                SqlPut(t, ", ");
                PutOrderColumn(t, k);
            }
            SqlPut(t, ", \"$version\"::int8");
            break;
        case kStDelete:
            SqlPut(t, "DELETE FROM ");
            DbTableName(file, t);
            SqlPut(t,
                   " WHERE \"$recno\" = $1 AND ($2::int8 < 0 OR \"$version\" = $2::int8) "
                   "RETURNING \"$recno\"");
            break;
        case kStByNumber:
            PutSelect(file, t);
            SqlPut(t, " WHERE \"$recno\" = $1");
            break;
        case kStCount:
            SqlPut(t, "SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END FROM ");
            DbSequenceName(file, "recno", t);
            break;
        case kStLock:
            PutTableLock(t, "pg_try_advisory_lock");
            break;
        case kStUnlock:
            PutTableLock(t, "pg_advisory_unlock");
            break;
        case kStShare:
            PutTableLock(t, "pg_try_advisory_lock_shared");
            break;
        case kStUnshare:
            PutTableLock(t, "pg_advisory_unlock_shared");
            break;
        case kStHolders:
            // The names the other programs gave their connections (their
            // application and terminal), of those that hold the table's
            // lock (only its exclusive holder when $3 is 1).
            SqlPut(t,
                   "SELECT coalesce(string_agg(DISTINCT coalesce(nullif(a.application_name, ''), "
                   "'process ' || l.pid), ', '), '') FROM pg_locks l LEFT JOIN pg_stat_activity a "
                   "ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> "
                   "pg_backend_pid() AND l.database = (SELECT oid FROM pg_database WHERE datname "
                   "= current_database()) AND l.classid = hashtext($1)::oid AND l.objid = "
                   "hashtext($2)::oid AND l.objsubid = 2 AND ($3::int = 0 OR l.mode = "
                   "'ExclusiveLock')");
            break;
        case kStKeyTry:
            SqlPut(t, "SELECT pg_try_advisory_xact_lock($1::int8)::int");
            break;
        case kStKeyWait:
            SqlPut(t, "SELECT pg_advisory_xact_lock($1::int8)::text");
            break;
        case kStRowsWait:
            SqlPut(t, "SELECT \"$recno\" FROM ");
            DbTableName(file, t);
            SqlPut(t, " WHERE \"$recno\" = ANY($1::int8[]) ORDER BY \"$recno\" FOR UPDATE");
            break;
        default:
            break;
    }
    if (locking) SqlPut(t, " FOR UPDATE NOWAIT");
}

int ParamCount(uint16_t file, DbStatement which) {
    uint16_t fields = FileFieldCount(file);
    switch (which) {
        case kStFirst:
        case kStLast:
        case kStByNumber:
        case kStKeyTry:
        case kStKeyWait:
        case kStRowsWait:
            return 1;
        case kStFrom:
        case kStLastEqual:
        case kStLock:
        case kStUnlock:
        case kStShare:
        case kStUnshare:
        case kStDelete:
            return 2;
        case kStAfter:
        case kStBefore:
        case kStHolders:
            return 3;
        case kStInsert:
            return HasLineField(file) ? fields : fields + 1;
        case kStUpdate:
            return fields + 3;
        case kStWrite:
            return fields + 1;
        default:
            return 0;
    }
}

// Whether the file's reads lock their rows: inside a transaction, on a
// file open for writing.
bool Locking(const DbBound& b) {
    return gDepth > 0 && !(b.slot->openFlags & kOpenReadOnly);
}

bool Held(uint16_t file, uint32_t recno) {
    for (uint16_t i = 0; i < gHeldCount; ++i) {
        if (gHeld[i].file == file && gHeld[i].recno == recno) return true;
    }
    return false;
}

// Notes a row as locked by the transaction (or to be locked first when it
// runs again); beyond kHeldRows rows are not noted, and are locked again
// as they are met.
void Hold(uint16_t file, uint32_t recno) {
    if (Held(file, recno) || gHeldCount == kHeldRows) return;
    gHeld[gHeldCount++] = HeldRow{file, recno};
}

bool KeyHeld(uint16_t file, uint64_t hash) {
    for (uint16_t i = 0; i < gHeldKeyCount; ++i) {
        if (gHeldKey[i].file == file && gHeldKey[i].hash == hash) return true;
    }
    return false;
}

void HoldKey(uint16_t file, uint64_t hash) {
    if (KeyHeld(file, hash) || gHeldKeyCount == kHeldKeys) return;
    gHeldKey[gHeldKeyCount++] = HeldKey{file, hash};
}

void HeldClear() {
    gHeldCount = 0;
    gHeldKeyCount = 0;
}

// The rows of a result whose first column is the record number, noted as
// held.
void HoldRows(uint16_t file, const PGresult* r) {
    for (int i = 0; i < PQntuples(r); ++i) Hold(file, static_cast<uint32_t>(DbInt8(r, i, 0)));
}

// The reads a rehearsal makes (without locks).
constexpr bool kRehearsed[kStatements] = {true,  true,  true,  true,  true,  true,  false,
                                          false, false, false, true,  true,  false, false,
                                          false, false, false, false, false, false};

PGresult* RunAs(const DbBound& b, DbStatement which, uint16_t key, const char* const* values,
                const int* lengths, const int* formats, bool locking);

// A statement that met a lost connection outside a transaction, once the
// connection was made again (it has none of the statements prepared): run
// again once, prepared anew. An open's lock of an open file is not taken
// or given back again: the renewal took the locks again as the file stands
// (Lock answers from that). A file whose locks could not be had again
// answers as an open does (175, naming the holder), unless they can be had
// now.
PGresult* RunAgain(const DbBound& b, DbStatement which, uint16_t key, const char* const* values,
                   const int* lengths, const int* formats) {
    static bool again = false;
    bool lock = which == kStLock || which == kStUnlock || which == kStShare || which == kStUnshare;
    if (lock && b.d->open) return nullptr;
    if (again) {
        DbFailed(nullptr, What(b.file));
        return nullptr;
    }
    ErrorCode st = b.d->relock ? Relock(b, true) : 0;
    if (st != 0) {
        gUnrun = st;
        return nullptr;
    }
    again = true;
    PGresult* r = RunAs(b, which, key, values, lengths, formats, kLockable[which] && Locking(b));
    again = false;
    return r;
}

// The transaction met another's: rolled back at once, and the save goes on
// as a rehearsal.
void Doom() {
    gDoomed = true;
    PGresult* r = PQexec(DbConnection(), "ROLLBACK");
    if (r != nullptr) PQclear(r);
    gRehearsal = true;
}

// Runs a statement of the file with its parameters (the locking form of a
// read when locking is set); the result, or null after the error was
// noted. In a doomed transaction nothing is sent; a conflict with another
// program's transaction dooms it, unnoted. The rows a locking read gives
// are noted as held.
PGresult* RunAs(const DbBound& b, DbStatement which, uint16_t key, const char* const* values,
                const int* lengths, const int* formats, bool locking) {
    gUnrun = kErrSql;
    bool rehearsed = false;
    if (gDoomed && gDepth > 0) {
        if (!gRehearsal || !kRehearsed[which]) return nullptr;
        rehearsed = locking;
        locking = false;
    }
    uint32_t bit = kPerKey[which] ? 1u << (key - 1) : 1u;
    uint32_t* mask = locking ? b.d->preparedLocking : b.d->prepared;
    bool prepared = (mask[which] & bit) != 0;
    char name[32];
    std::snprintf(name, sizeof name, "f%u.%s%u%s", b.file, kStatementNames[which],
                  kPerKey[which] ? key : 0, locking ? "l" : "");
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, prepared ? 0 : sizeof sql);
    if (!prepared) {
        StatementText(b.file, which, key, locking, &t);
        if (t.overflow) {
            ErrorNote(1, kModDataFile, kErrStringTooLong, 0);
            return nullptr;
        }
    }
    int count = ParamCount(b.file, which);
    PGresult* r = DbRun(name, sql, &prepared, count, values, lengths, formats, What(b.file));
    if (r == nullptr && DbLastRenewed()) return RunAgain(b, which, key, values, lengths, formats);
    if (prepared) mask[which] |= bit;
    if (r == nullptr && DbLastConflict()) {
        // The rehearsal starts with this read, without its lock.
        Doom();
        return kRehearsed[which] ? RunAs(b, which, key, values, lengths, formats, locking)
                                 : nullptr;
    }
    if (r != nullptr && (locking || rehearsed)) HoldRows(b.file, r);
    return r;
}

PGresult* Run(const DbBound& b, DbStatement which, uint16_t key, const char* const* values,
              const int* lengths, const int* formats) {
    return RunAs(b, which, key, values, lengths, formats, kLockable[which] && Locking(b));
}

// The parameters of a statement: up to the fields of a record and four more.
struct Params {
    const char* values[1024];
    int lengths[1024];
    int formats[1024];
    char numbers[4][24];
    int count;
};
Params gParams;

Params* ParamsBegin() {
    gParams.count = 0;
    return &gParams;
}
void ParamBytes(Params* p, const char* bytes, uint16_t len) {
    p->values[p->count] = bytes;
    p->lengths[p->count] = len;
    p->formats[p->count] = 1;
    ++p->count;
}
void ParamNumber(Params* p, int slot, long long v) {
    std::snprintf(p->numbers[slot], sizeof p->numbers[slot], "%lld", v);
    p->values[p->count] = p->numbers[slot];
    p->lengths[p->count] = 0;
    p->formats[p->count] = 0;
    ++p->count;
}
// Every field of a record image, as bytes.
void ParamRecord(Params* p, uint16_t file, const char* image) {
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        const FieldDef* d = DictField(file, n);
        ParamBytes(p, image + d->offset, d->width);
    }
}
PGresult* RunParams(const DbBound& b, DbStatement which, uint16_t key, const Params* p) {
    return Run(b, which, key, p->values, p->lengths, p->formats);
}

// Whether a result's first value is the integer 1.
bool One(const PGresult* r) {
    return PQntuples(r) > 0 && PQgetlength(r, 0, 0) == 4 &&
           static_cast<unsigned char>(PQgetvalue(r, 0, 0)[3]) == 1;
}

// Notes code under module with text as its detail; the code.
ErrorCode NoteText(ErrorCode code, uint16_t module, const char* text) {
    uint16_t mark = AreaMark();
    ErrorSetText(code, StrFromC(text), 0);
    AreaRelease(mark);
    ErrorNote(1, module, code, 0);
    return code;
}

// ---- Rows ------------------------------------------------------------------------------

// The record of a result row (columns: record number, the orders, the
// version, the fields), each field cut or padded with blanks to its width.
void RowBytes(uint16_t file, const PGresult* r, int row, char* out) {
    uint16_t keys = FileKeyCount(file);
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        const FieldDef* d = DictField(file, n);
        int column = FieldColumn(keys, n);
        int len = PQgetlength(r, row, column);
        uint16_t take = len < d->width ? static_cast<uint16_t>(len) : d->width;
        std::memcpy(out + d->offset, PQgetvalue(r, row, column), take);
        if (take < d->width) std::memset(out + d->offset + take, ' ', d->width - take);
    }
}

// The cursor on row of a result.
void CursorOnRow(const DbBound& b, const PGresult* r, int row) {
    DbCursor& c = b.d->cursor;
    c.kind = kCurOn;
    c.validKey = 0;
    c.recno = static_cast<uint32_t>(DbInt8(r, row, 0));
    for (uint16_t k = 1; k <= b.def->keyCount; ++k) c.orders[k - 1] = DbInt8(r, row, k);
    c.version = DbInt8(r, row, VersionColumn(b.def->keyCount));
    RowBytes(b.file, r, row, b.d->row);
}

// The cursor on row i of the batch.
void CursorOnBatch(const DbBound& b, uint32_t i) {
    DbFile* d = b.d;
    d->batch.at = i;
    d->cursor.kind = kCurOn;
    d->cursor.validKey = 0;
    d->cursor.recno = d->recnos[i];
    d->cursor.version = d->versions[i];
    for (uint16_t k = 1; k <= b.def->keyCount; ++k) {
        d->cursor.orders[k - 1] = d->orders[static_cast<size_t>(i) * b.def->keyCount + k - 1];
    }
    std::memcpy(d->row, d->batchBytes + static_cast<size_t>(i) * d->length, d->length);
}

// Fills the batch from a result in key's order; backward results come
// last row first and are laid ascending.
void BatchFill(const DbBound& b, const PGresult* r, uint16_t key, bool backward, uint32_t asked) {
    DbFile* d = b.d;
    uint32_t n = static_cast<uint32_t>(PQntuples(r));
    if (n > d->rows) n = d->rows;
    uint16_t keys = b.def->keyCount;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t slot = backward ? n - 1 - i : i;
        RowBytes(b.file, r, static_cast<int>(i),
                 d->batchBytes + static_cast<size_t>(slot) * d->length);
        d->recnos[slot] = static_cast<uint32_t>(DbInt8(r, static_cast<int>(i), 0));
        d->versions[slot] = DbInt8(r, static_cast<int>(i), VersionColumn(keys));
        for (uint16_t k = 1; k <= keys; ++k) {
            d->orders[static_cast<size_t>(slot) * keys + k - 1] = DbInt8(r, static_cast<int>(i), k);
        }
    }
    d->batch.count = n;
    d->batch.fetchedAt = PlatGetTickCount();
    d->batch.key = key;
    d->batch.endAfter = !backward && n < asked;
    d->batch.endBefore = backward && n < asked;
    d->batch.at = 0;
}

void BatchDrop(DbFile* d) {
    d->batch.count = 0;
    d->batch.next = kBatchFirst;
}

// The rows of the next fetch: growing while a walk goes on; one at a time
// while the reads lock, so that no row is locked before it is read.
uint32_t BatchAsk(const DbBound& b) {
    DbFile* d = b.d;
    if (Locking(b)) return 1;
    uint32_t ask = d->batch.next < d->rows ? d->batch.next : d->rows;
    if (d->batch.next < kBatchMost) d->batch.next *= 2;
    return ask;
}

// The key value of the cursor's row for key into d->key; its length.
uint16_t CursorKey(const DbBound& b, uint16_t key) {
    return KeyBuild(DictKey(b.file, key), b.d->row, b.d->key);
}

// Makes the cursor's orders hold for key (reading its row again when an
// insert left only another key's order): 0, or the error.
ErrorCode CursorFor(const DbBound& b, uint16_t key);

// Fetches the rows of one side of the cursor in key's order into the
// batch: 0 or the error; the rows fetched in *got.
ErrorCode FetchBeside(const DbBound& b, uint16_t key, bool after, uint32_t* got) {
    ErrorCode st = CursorFor(b, key);
    if (st != 0) return st;
    uint32_t ask = BatchAsk(b);
    Params* p = ParamsBegin();
    ParamBytes(p, b.d->key, CursorKey(b, key));
    ParamNumber(p, 0, b.d->cursor.orders[key - 1]);
    ParamNumber(p, 1, ask);
    PGresult* r = RunParams(b, after ? kStAfter : kStBefore, key, p);
    if (r == nullptr) return Unrun();
    BatchFill(b, r, key, !after, ask);
    *got = b.d->batch.count;
    PQclear(r);
    return 0;
}

// The first (or last) rows of key's order into the batch.
ErrorCode FetchEnd(const DbBound& b, uint16_t key, bool last, uint32_t* got) {
    uint32_t ask = BatchAsk(b);
    Params* p = ParamsBegin();
    ParamNumber(p, 0, ask);
    PGresult* r = RunParams(b, last ? kStLast : kStFirst, key, p);
    if (r == nullptr) return Unrun();
    BatchFill(b, r, key, last, ask);
    *got = b.d->batch.count;
    PQclear(r);
    return 0;
}

// Reads record number record: into the cursor (toCursor), into out (when
// given), its version into *version (when given); *found false when the
// table has no such row.
ErrorCode ReadNumberInto(const DbBound& b, uint32_t record, bool* found, bool toCursor, char* out,
                         int64_t* version = nullptr) {
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    PGresult* r = RunParams(b, kStByNumber, 0, p);
    if (r == nullptr) return Unrun();
    *found = PQntuples(r) > 0;
    if (*found && toCursor) CursorOnRow(b, r, 0);
    if (*found && out != nullptr) RowBytes(b.file, r, 0, out);
    if (*found && version != nullptr) *version = DbInt8(r, 0, VersionColumn(b.def->keyCount));
    PQclear(r);
    return 0;
}

ErrorCode CursorFor(const DbBound& b, uint16_t key) {
    DbCursor& c = b.d->cursor;
    if (c.validKey == 0 || c.validKey == key) return 0;
    bool found = false;
    uint32_t recno = c.recno;
    ErrorCode st = ReadNumberInto(b, recno, &found, true, nullptr);
    if (st == 0 && !found) {
        // The row is gone: the place stays, as after a delete.
        c.kind = kCurAfter;
    }
    return st;
}

// Whether batch row i is the cursor's row in key's order.
bool BatchHolds(const DbBound& b, uint16_t key) {
    const DbFile* d = b.d;
    return d->batch.count > 0 && d->batch.key == key && d->batch.at < d->batch.count &&
           d->cursor.kind == kCurOn && d->recnos[d->batch.at] == d->cursor.recno &&
           PlatGetTickCount() - d->batch.fetchedAt < kBatchFresh;
}

// Brings a cursor that stands on no known row onto one (kCurOn), or
// leaves it kCurEnd, or says the table is empty (*empty).
ErrorCode Resolve(const DbBound& b, uint16_t key, bool* empty) {
    *empty = false;
    DbFile* d = b.d;
    uint32_t got = 0;
    ErrorCode st = 0;
    switch (d->cursor.kind) {
        case kCurFirst:
            st = FetchEnd(b, key, false, &got);
            if (st == 0 && got > 0) CursorOnBatch(b, 0);
            *empty = st == 0 && got == 0;
            break;
        case kCurAfter:
            st = FetchBeside(b, key, true, &got);
            if (st == 0 && got > 0) {
                CursorOnBatch(b, 0);
            } else if (st == 0) {
                st = FetchBeside(b, key, false, &got);
                if (st == 0 && got > 0) CursorOnBatch(b, got - 1);
                *empty = st == 0 && got == 0;
            }
            break;
        default:
            break;
    }
    if (*empty) d->cursor.kind = kCurFirst;
    return st;
}

void FillBoth(const DbBound& b) {
    std::memset(RecordImage(b.file, kHalfCurrent), ' ', 2u * b.d->length);
    b.d->image = DbImage{kNoRecord, kVersionUnknown};
}

void CopyRowOut(const DbBound& b) {
    char* cur = RecordImage(b.file, kHalfCurrent);
    std::memcpy(cur, b.d->row, b.d->length);
    std::memcpy(cur + b.d->length, b.d->row, b.d->length);
    b.d->image = DbImage{b.d->cursor.recno, b.d->cursor.version};
}

// The key value cut to the key's length, into d->key; its length.
uint16_t ValueKey(const DbBound& b, uint16_t key, StrRef value) {
    uint16_t len = StoreKeyLength(DictKey(b.file, key));
    uint16_t n = value.ptr == nullptr ? 0 : value.len < len ? value.len : len;
    if (n > 0) std::memcpy(b.d->key, value.ptr, n);
    return n;
}

// The search of key's order for the first row whose key begins with the
// value (or the last such row): status 0, 1 on the next greater, 2 beyond
// the last; the cursor and the batch on it.
uint16_t SearchOnce(const DbBound& b, uint16_t key, StrRef value, bool lastEqual) {
    DbFile* d = b.d;
    uint16_t n = ValueKey(b, key, value);
    BatchDrop(d);
    Params* p = ParamsBegin();
    ParamBytes(p, d->key, n);
    ParamNumber(p, 0, 1);
    PGresult* r = RunParams(b, kStFrom, key, p);
    if (r == nullptr) return Unrun();
    if (PQntuples(r) == 0) {
        PQclear(r);
        d->cursor.kind = kCurEnd;
        return kReadEnd;
    }
    BatchFill(b, r, key, false, 1);
    PQclear(r);
    CursorOnBatch(b, 0);
    uint16_t len = CursorKey(b, key);
    bool prefix = n <= len && std::memcmp(d->key, value.ptr, n) == 0;
    if (!prefix) return kReadNotFound;
    if (!lastEqual) return kReadFound;
    // The bound after every key that begins with the value: the value
    // with its last byte below 0xFF raised, or past every key.
    uint16_t keyLen = StoreKeyLength(DictKey(b.file, key));
    uint16_t m = n;
    if (n > 0) std::memcpy(d->bound, value.ptr, n);
    while (m > 0 && static_cast<unsigned char>(d->bound[m - 1]) == 0xff) --m;
    if (m > 0) {
        ++d->bound[m - 1];
    } else {
        m = static_cast<uint16_t>(keyLen + 1);
        std::memset(d->bound, 0xff, m);
    }
    if (n > 0) std::memcpy(d->key, value.ptr, n);
    p = ParamsBegin();
    ParamBytes(p, d->key, n);
    ParamBytes(p, d->bound, m);
    r = RunParams(b, kStLastEqual, key, p);
    if (r == nullptr) return Unrun();
    if (PQntuples(r) > 0) {
        BatchDrop(d);
        BatchFill(b, r, key, false, 1);
        CursorOnBatch(b, 0);
    }
    PQclear(r);
    return kReadFound;
}

// The lock key of a key value of the file: a hash of the table's name, the
// key number and the value's bytes (cut to the key's length).
uint64_t KeyHash(const DbBound& b, uint16_t key, StrRef value) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    };
    mix(b.def->name.ptr, b.def->name.len);
    char k[2] = {static_cast<char>(key >> 8), static_cast<char>(key)};
    mix(k, 2);
    uint16_t len = StoreKeyLength(DictKey(b.file, key));
    if (value.ptr != nullptr) mix(value.ptr, value.len < len ? value.len : len);
    return h;
}

// Locks a key value the transaction found no record of, unless it holds it
// already (*fresh then false). Another program holding it dooms the
// transaction, which then waits for it first when it runs again.
ErrorCode KeyLock(const DbBound& b, uint16_t key, StrRef value, bool* fresh) {
    *fresh = false;
    uint64_t hash = KeyHash(b, key, value);
    if (KeyHeld(b.file, hash)) return 0;
    if (gRehearsal) {
        HoldKey(b.file, hash);
        return 0;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(hash));
    const char* values[1] = {text};
    PGresult* r = Run(b, kStKeyTry, 0, values, nullptr, nullptr);
    if (r == nullptr) return Unrun();
    bool got = One(r);
    PQclear(r);
    HoldKey(b.file, hash);
    if (!got) {
        Doom();
        return 0;  // the rehearsal goes on as if it were held
    }
    *fresh = true;
    return 0;
}

// The search; in a writing transaction a value not found is locked first,
// and searched again once locked (a program that held it may have
// inserted it meanwhile).
uint16_t Search(const DbBound& b, uint16_t key, StrRef value, bool lastEqual) {
    uint16_t status = SearchOnce(b, key, value, lastEqual);
    if ((status != kReadNotFound && status != kReadEnd) || !Locking(b)) return status;
    bool fresh = false;
    ErrorCode st = KeyLock(b, key, value, &fresh);
    if (st != 0) return st;
    return fresh ? SearchOnce(b, key, value, lastEqual) : status;
}

// ---- The operations -----------------------------------------------------------------

ErrorCode Unconnected() {
    uint16_t mark = AreaMark();
    ErrorSetText(kErrSql,
                 StrJoin(MessageText(STR("0021")), STR(": "), STR("no connection to the database")),
                 0);
    AreaRelease(mark);
    ErrorNote(1, kModSqlConnect, kErrSql, 0);
    return kErrSql;
}

void FileFree(DbFile* d) {
    if (d->block != nullptr) BlockFreePtr(kOwnerDataImage, d->block);
    uint32_t prepared[kStatements];
    uint32_t preparedLocking[kStatements];
    std::memcpy(prepared, d->prepared, sizeof prepared);
    std::memcpy(preparedLocking, d->preparedLocking, sizeof preparedLocking);
    *d = DbFile{};
    std::memcpy(d->prepared, prepared, sizeof prepared);
    std::memcpy(d->preparedLocking, preparedLocking, sizeof preparedLocking);
    d->image = DbImage{kNoRecord, kVersionUnknown};
}

// The file's buffers in one block: the cursor's row and its copy, two key
// values, the batch's bytes, record numbers and orders.
ErrorCode FileBuffers(uint16_t file, DbFile* d) {
    const FileDef* def = DictFile(file);
    d->length = def->recordLength;
    uint16_t keyRoom = 0;
    for (uint16_t k = 1; k <= def->keyCount; ++k) {
        uint16_t len = StoreKeyLength(DictKey(file, k));
        if (len > keyRoom) keyRoom = len;
    }
    d->keyRoom = keyRoom;
    uint32_t rows = d->length > 0 ? kBatchBytes / d->length : kBatchMost;
    if (rows > kBatchMost) rows = kBatchMost;
    if (rows < kBatchFirst) rows = kBatchFirst;
    d->rows = rows;
    size_t keys = def->keyCount;
    size_t bytes = 2u * d->length + 2u * (keyRoom + 8u) + static_cast<size_t>(rows) * d->length;
    bytes = (bytes + 7) & ~static_cast<size_t>(7);
    size_t numbers = bytes;
    bytes += static_cast<size_t>(rows) * 8u * (keys + 2);
    if (bytes > 0xffffffffu) return kErrOutOfMemory;
    d->block = static_cast<char*>(BlockNew(kOwnerDataImage, static_cast<uint32_t>(bytes)));
    if (d->block == nullptr) return kErrOutOfMemory;
    d->row = d->block;
    d->savedRow = d->row + d->length;
    d->key = d->savedRow + d->length;
    d->bound = d->key + keyRoom + 8;
    d->batchBytes = d->bound + keyRoom + 8;
    d->orders = reinterpret_cast<int64_t*>(d->block + numbers);
    d->versions = d->orders + static_cast<size_t>(rows) * keys;
    d->recnos = reinterpret_cast<uint32_t*>(d->versions + rows);
    return 0;
}

// Takes or gives back one of the table's open locks (kStLock, kStUnlock,
// kStShare, kStUnshare), session locks keyed by the schema's and the
// table's names, which end with the connection: *held whether it was done.
ErrorCode Lock(const DbBound& b, DbStatement which, bool* held) {
    char s[kDbNameRoom];
    char table[kDbNameRoom];
    if (!SchemaText(s)) return kErrBadInputData;
    DbNameOf(b.def->name, table);
    const char* values[2] = {s, table};
    PGresult* r = Run(b, which, 0, values, nullptr, nullptr);
    if (r == nullptr && DbLastRenewed() && b.d->open) {
        // The connection was made again meanwhile, taking the open's
        // locks again as the file stands.
        *held = which == kStShare ? b.d->shared : which == kStLock ? b.d->locked : true;
        return 0;
    }
    if (r == nullptr) return Unrun();
    *held = One(r);
    PQclear(r);
    return 0;
}

// 175 noted with the programs that keep the open out: the exclusive holder
// of the table (exclusiveOnly), or every other program that has it open,
// each by the name its connection gave (application and terminal).
ErrorCode Refused(const DbBound& b, bool exclusiveOnly) {
    char s[kDbNameRoom];
    char table[kDbNameRoom];
    char holders[200] = "";
    if (SchemaText(s) && DbNameOf(b.def->name, table)) {
        const char* values[3] = {s, table, exclusiveOnly ? "1" : "0"};
        PGresult* r = Run(b, kStHolders, 0, values, nullptr, nullptr);
        if (r != nullptr && PQntuples(r) > 0) {
            int n = PQgetlength(r, 0, 0);
            if (n >= static_cast<int>(sizeof holders)) n = sizeof holders - 1;
            std::memcpy(holders, PQgetvalue(r, 0, 0), static_cast<size_t>(n));
            holders[n] = '\0';
        }
        if (r != nullptr) PQclear(r);
    }
    if (holders[0] == '\0') std::snprintf(holders, sizeof holders, "another program");
    char text[400];
    if (exclusiveOnly) {
        std::snprintf(text, sizeof text, "%s: open exclusively by %s", What(b.file), holders);
    } else {
        std::snprintf(text, sizeof text,
                      "%s: open by %s; an exclusive open needs every other program to close it",
                      What(b.file), holders);
    }
    return NoteText(kErrPermissionDenied, kModDataFile, text);
}

uint16_t DbOpen(uint16_t file, uint8_t flags) {
    if (!DbConnected()) return Unconnected();
    if (FileKeyCount(file) > kDbMaxKeys || FileFieldCount(file) > kDbMaxFields) {
        uint16_t mark = AreaMark();
        ErrorSetText(kErrBadInputData,
                     STR("the database store takes at most 32 keys and 1000 fields a file"), 0);
        AreaRelease(mark);
        ErrorNote(1, kModDataFile, kErrBadInputData, 0);
        return kErrBadInputData;
    }
    ErrorCode st = DbTableEnsure(file);
    if (st != 0) return st;
    DbFile* d = &gFiles[file - 1];
    DataFileCtrl* slot = DataFileSlot(file);
    DbBound b{file, d, slot, DictFile(file)};
    bool exclusive = (flags & kOpenExclusive) != 0;
    // The locks are taken before anything changes, so that a refusal
    // leaves the file as it was. Every open holds the table's shared lock,
    // so that an exclusive open elsewhere is refused while it is open; an
    // exclusive open holds the exclusive lock too, kept across a reopen
    // that stays exclusive.
    bool held = false;
    bool sharedBefore = d->shared;
    if (!d->shared) {
        st = Lock(b, kStShare, &held);
        if (st != 0) return st;
        if (!held) return Refused(b, true);
        d->shared = true;
    }
    if (exclusive && !d->locked) {
        st = Lock(b, kStLock, &held);
        if (st == 0 && !held) st = Refused(b, false);
        if (st != 0) {
            if (!sharedBefore) {
                Lock(b, kStUnshare, &held);
                d->shared = false;
            }
            return st;
        }
        d->locked = true;
    } else if (!exclusive && d->locked) {
        Lock(b, kStUnlock, &held);
        d->locked = false;
    }
    bool locked = d->locked;
    bool shared = d->shared;
    if (d->block == nullptr) st = FileBuffers(file, d);
    if (st != 0) return st;
    DataFileReset(file);
    slot->dataHandle = file;
    slot->openFlags = flags;
    d->open = true;
    d->locked = locked;
    d->shared = shared;
    d->image = DbImage{kNoRecord, kVersionUnknown};
    d->cursor.kind = kCurFirst;
    BatchDrop(d);
    return RecordMove(file, kMoveFirst);
}

ErrorCode DbClose(uint16_t file) {
    DbFile* d = &gFiles[file - 1];
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr) return kErrBadFileNumber;
    if (!d->open) {
        DataFileReset(file);
        return 0;
    }
    // Closed first, so that a connection made again meanwhile does not
    // take its locks again.
    d->open = false;
    if ((d->locked || d->shared) && DbConnected()) {
        DbBound b{file, d, slot, DictFile(file)};
        bool released = false;
        if (d->locked) Lock(b, kStUnlock, &released);
        if (d->shared) Lock(b, kStUnshare, &released);
    }
    FileFree(d);
    DataFileReset(file);
    return 0;
}

ErrorCode DbFlush(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    BatchDrop(b.d);
    return 0;
}

uint16_t DbRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (key != kNotFound) {
        if (key < 1 || key > b.def->keyCount) return kErrBadInputData;
        b.slot->currentKey = key;
    }
    uint16_t k = b.slot->currentKey;
    uint16_t status = Search(b, k, value, false);
    if (ErrorIsFailure(status)) return status;
    if (status == kReadFound || (status == kReadNotFound && (flags & kReadNextGreater))) {
        CopyRowOut(b);
    } else if (flags & kReadPrepare) {
        FillBoth(b);
        st = KeyToFields(b.file, k, value);
        if (st != 0) return st;
    }
    b.slot->lastStatus = status;
    return status;
}

uint16_t DbSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (key < 1 || key > b.def->keyCount) return kErrBadInputData;
    uint16_t status = Search(b, key, value, lastEqual != 0);
    if (ErrorIsFailure(status)) return status;
    bool on = b.d->cursor.kind == kCurOn;
    out->status = status;
    out->record = on ? b.d->cursor.recno : kNoRecord;
    out->position = out->record;
    return status;
}

// Where a move lands: a status, the cursor moved (or not) and the row to
// show in d->row when the status is 0 (or 1 with the clamp).
uint16_t Step(const DbBound& b, uint16_t key, uint16_t select, ErrorCode* failed) {
    DbFile* d = b.d;
    uint32_t got = 0;
    *failed = 0;
    if (select == kMoveFirst || select == kMoveLast) {
        bool last = select == kMoveLast;
        *failed = FetchEnd(b, key, last, &got);
        if (*failed != 0) return 0;
        if (got == 0) {
            d->cursor.kind = kCurFirst;
            return kReadEnd;
        }
        CursorOnBatch(b, last ? got - 1 : 0);
        return kReadFound;
    }
    if (d->cursor.kind == kCurEnd) {
        // Beyond the last row: the next and the current are beyond it too,
        // the previous is the last; the place becomes the last row.
        *failed = FetchEnd(b, key, true, &got);
        if (*failed != 0) return 0;
        if (got == 0) {
            d->cursor.kind = kCurFirst;
            return kReadEnd;
        }
        CursorOnBatch(b, got - 1);
        return select == kMovePrevious ? kReadFound : kReadEnd;
    }
    bool empty = false;
    *failed = Resolve(b, key, &empty);
    if (*failed != 0) return 0;
    if (empty) return kReadEnd;
    *failed = CursorFor(b, key);
    if (*failed != 0) return 0;
    if (d->cursor.kind == kCurAfter) {
        *failed = Resolve(b, key, &empty);
        if (*failed != 0) return 0;
        if (empty) return kReadEnd;
    }
    if (select == kMoveNext || select == kMovePrevious) {
        bool forward = select == kMoveNext;
        if (BatchHolds(b, key)) {
            uint32_t at = d->batch.at;
            if (forward && at + 1 < d->batch.count) {
                CursorOnBatch(b, at + 1);
                return kReadFound;
            }
            if (!forward && at > 0) {
                CursorOnBatch(b, at - 1);
                return kReadFound;
            }
            if (forward ? d->batch.endAfter : d->batch.endBefore) {
                return forward ? kReadEnd : kReadNotFound;
            }
        }
        // The rows beyond the batch; the cursor stays on its row when
        // there are none.
        DbCursor keep = d->cursor;
        *failed = FetchBeside(b, key, forward, &got);
        if (*failed != 0) return 0;
        if (got == 0) {
            d->cursor = keep;
            d->batch.count = 0;
            return forward ? kReadEnd : kReadNotFound;
        }
        CursorOnBatch(b, forward ? 0 : got - 1);
        return kReadFound;
    }
    // The current position: its row as it is now.
    bool found = false;
    *failed = ReadNumberInto(b, d->cursor.recno, &found, false, d->row, &d->cursor.version);
    if (*failed != 0) return 0;
    if (!found) {
        d->cursor.kind = kCurAfter;
        *failed = Resolve(b, key, &empty);
        if (*failed != 0) return 0;
        if (empty) return kReadEnd;
    }
    return kReadFound;
}

uint16_t DbMove(uint16_t file, uint16_t flags) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (flags & kMoveBlank) {
        FillBoth(b);
        b.slot->lastStatus = kReadBlank;
        return kReadBlank;
    }
    uint16_t select = flags & kMoveSelect;
    if (select != kMoveFirst && select != kMoveLast && select != kMoveNext &&
        select != kMovePrevious) {
        select = 0;
    }
    ErrorCode failed = 0;
    uint16_t status = Step(b, b.slot->currentKey, select, &failed);
    if (failed != 0) return failed;
    if (status == kReadFound || (status == kReadNotFound && (flags & kMoveClamp))) {
        CopyRowOut(b);
    } else {
        FillBoth(b);
    }
    b.slot->lastStatus = status;
    return status;
}

// A record by number into the current image (and the stored one); the
// position does not move.
ErrorCode DbReadNumber(uint16_t file, uint32_t record, uint16_t part) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    char* cur = RecordImage(b.file, kHalfCurrent);
    bool found = false;
    int64_t version = kVersionUnknown;
    st = ReadNumberInto(b, record, &found, false, cur, &version);
    if (st != 0) return st;
    if (!found) {
        ErrorNote(1, kModDataFile, kErrDiskRead, 0);
        return kErrDiskRead;
    }
    if (part == kPartCurrentStored) std::memcpy(cur + b.d->length, cur, b.d->length);
    b.d->image = DbImage{record, version};
    return 0;
}

ErrorCode DbWriteNumber(uint16_t file, uint32_t record) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    BatchDrop(b.d);
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    ParamRecord(p, b.file, RecordImage(b.file, kHalfCurrent));
    PGresult* r = RunParams(b, kStWrite, 0, p);
    if (r == nullptr) return Unrun();
    bool written = PQntuples(r) > 0;
    int64_t version = written ? DbInt8(r, 0, VersionColumn(b.def->keyCount)) : kVersionUnknown;
    PQclear(r);
    if (!written) {
        ErrorNote(1, kModDataFile, kErrDiskWrite, 0);
        return kErrDiskWrite;
    }
    if (b.d->cursor.recno == record) b.d->cursor.version = version;
    b.d->image = DbImage{record, version};
    return 0;
}

uint32_t DbCurrent(uint16_t file) {
    DbBound b;
    if (Bind(file, &b) != 0) return kNoRecord;
    if (b.d->cursor.kind == kCurEnd) return kNoRecord;
    bool empty = false;
    if (Resolve(b, b.slot->currentKey, &empty) != 0 || empty) return kNoRecord;
    return b.d->cursor.kind == kCurOn ? b.d->cursor.recno : kNoRecord;
}

ErrorCode DbPosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (newPosition != kNoRecord) {
        bool found = false;
        DbCursor keep = b.d->cursor;
        st = ReadNumberInto(b, newPosition, &found, true, nullptr);
        if (st != 0) return st;
        if (!found) b.d->cursor = keep;
        BatchDrop(b.d);
    }
    out->record = DbCurrent(b.file);
    out->position = out->record;
    out->n = kNoRecord;
    out->f = 0;
    return 0;
}

uint32_t DbCount(uint16_t file) {
    DbBound b;
    if (Bind(file, &b) != 0) return 0;
    PGresult* r = RunParams(b, kStCount, 0, ParamsBegin());
    if (r == nullptr) return 0;
    uint32_t n = PQntuples(r) > 0 ? static_cast<uint32_t>(DbInt8(r, 0, 0)) : 0;
    PQclear(r);
    return n;
}

// A record to be written must not begin with the deleted mark, as in the
// files store, so that copies between the stores keep every record.
ErrorCode LiveRecord(const DbBound& b, const char* record) {
    if (record[0] != kDeletedMark) return 0;
    char text[300];
    std::snprintf(text, sizeof text, "%s: a record may not begin with the deleted mark (0x1B)",
                  What(b.file));
    return NoteText(kErrBadInputData, kModDataFile, text);
}

uint16_t DbInsert(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    const char* cur = RecordImage(b.file, kHalfCurrent);
    st = LiveRecord(b, cur);
    if (st != 0) return st;
    DbFile* d = b.d;
    // A rehearsal takes the insert as done, its place unmoved.
    if (gRehearsal) return kReadFound;
    uint16_t key = b.slot->currentKey;
    bool lines = HasLineField(b.file);
    BatchDrop(d);
    Params* p = ParamsBegin();
    ParamRecord(p, b.file, cur);
    uint16_t keyLen = 0;
    if (!lines) {
        keyLen = KeyBuild(DictKey(b.file, key), cur, d->bound);
        ParamBytes(p, d->bound, keyLen);
    }
    PGresult* r = RunParams(b, kStInsert, key, p);
    if (r == nullptr) return Unrun();
    uint32_t recno = static_cast<uint32_t>(DbInt8(r, 0, 0));
    int64_t order = DbInt8(r, 0, 1);
    bool repeated = !lines && !DbNull(r, 0, 2);
    d->cursor.kind = kCurOn;
    std::memcpy(d->row, cur, d->length);
    if (repeated) {
        // The place is the first record of the key, as the files store's
        // search for the first equal puts it.
        d->cursor.recno = static_cast<uint32_t>(DbInt8(r, 0, 2));
        d->cursor.orders[key - 1] = DbInt8(r, 0, 3);
        d->cursor.validKey = key;
        d->cursor.version = kVersionUnknown;
    } else {
        d->cursor.recno = recno;
        for (uint16_t k = 1; k <= b.def->keyCount; ++k) d->cursor.orders[k - 1] = order;
        d->cursor.validKey = 0;
        d->cursor.version = 0;
    }
    // The row the program made is its own until the transaction ends.
    if (gDepth > 0) Hold(b.file, recno);
    d->image = DbImage{recno, 0};
    PQclear(r);
    return repeated ? kReadRepeated : kReadFound;
}

// The version a write of record names: that of the row the buffer was
// read from when it is that record, else the cursor's.
int64_t ExpectedVersion(const DbFile* d, uint32_t record) {
    return d->image.recno == record ? d->image.version : d->cursor.version;
}

// Before a write of record in a writing transaction: the row locked,
// unless the transaction holds it already, and its version now checked
// against *expected (then the version now). 7 when another program changed
// or deleted the row since it was read.
uint16_t HoldForWrite(const DbBound& b, uint32_t record, int64_t* expected) {
    if (!Locking(b) || Held(b.file, record)) return 0;
    if (gRehearsal) {
        Hold(b.file, record);
        return 0;
    }
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    PGresult* r = RunAs(b, kStByNumber, 0, p->values, p->lengths, p->formats, true);
    if (r == nullptr) return Unrun();
    bool found = PQntuples(r) > 0;
    int64_t now = found ? DbInt8(r, 0, VersionColumn(b.def->keyCount)) : kVersionUnknown;
    PQclear(r);
    if (!found || (*expected != kVersionUnknown && now != *expected)) return kReadChanged;
    *expected = now;
    return 0;
}

ErrorCode DbUpdate(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (!RecordChanged(b.file)) return 0;
    DbFile* d = b.d;
    uint32_t record = DbCurrent(b.file);
    if (record == kNoRecord) return kErrBadInputData;
    int64_t expected = ExpectedVersion(d, record);
    const char* cur = RecordImage(b.file, kHalfCurrent);
    const char* stored = RecordImage(b.file, kHalfStored);
    st = LiveRecord(b, cur);
    if (st != 0) return st;
    long long changed = 0;
    for (uint16_t k = 1; k <= b.def->keyCount; ++k) {
        if (StoreKeyDiffers(DictKey(b.file, k), cur, stored)) changed |= 1LL << (k - 1);
    }
    BatchDrop(d);
    uint16_t held = HoldForWrite(b, record, &expected);
    if (held != 0) return held;
    if (gRehearsal) return 0;  // taken as done
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    ParamRecord(p, b.file, cur);
    ParamNumber(p, 1, changed);
    ParamNumber(p, 2, expected);
    PGresult* r = RunParams(b, kStUpdate, 0, p);
    if (r == nullptr) return Unrun();
    // No row: another program changed or deleted the record since it was
    // read; it is not overwritten.
    bool written = PQntuples(r) > 0;
    if (written) {
        d->cursor.kind = kCurOn;
        d->cursor.validKey = 0;
        d->cursor.recno = record;
        for (uint16_t k = 1; k <= b.def->keyCount; ++k) d->cursor.orders[k - 1] = DbInt8(r, 0, k);
        d->cursor.version = DbInt8(r, 0, b.def->keyCount + 1);
        d->image = DbImage{record, d->cursor.version};
        std::memcpy(d->row, cur, d->length);
    }
    PQclear(r);
    return written ? 0 : kReadChanged;
}

ErrorCode DbDelete(uint16_t file, uint16_t flags) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    DbFile* d = b.d;
    uint16_t key = b.slot->currentKey;
    uint32_t record = DbCurrent(b.file);
    if (record == kNoRecord) return kReadEnd;
    int64_t expected = ExpectedVersion(d, record);
    st = CursorFor(b, key);
    if (st != 0) return st;
    BatchDrop(d);
    uint16_t held = HoldForWrite(b, record, &expected);
    if (held != 0) return held;
    // A rehearsal stops at a delete: the record would be read again.
    if (gRehearsal) {
        Hold(b.file, record);
        gRehearsal = false;
        return kErrSql;
    }
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    ParamNumber(p, 1, expected);
    PGresult* r = RunParams(b, kStDelete, 0, p);
    if (r == nullptr) return Unrun();
    bool deleted = PQntuples(r) > 0;
    PQclear(r);
    if (!deleted) return kReadChanged;
    d->image = DbImage{kNoRecord, kVersionUnknown};
    char* cur = RecordImage(b.file, kHalfCurrent);
    if (gDepth > 0 && !d->deleted) {
        d->deleted = true;
        d->deletedFirst = cur[0];
    }
    cur[0] = kDeletedMark;
    // The place goes to the row that followed, as the files store's
    // position then holds it.
    d->cursor.kind = kCurAfter;
    if (flags & kReadNextGreater) {
        uint16_t len = KeyBuild(DictKey(b.file, key), cur + d->length, d->bound);
        uint16_t status = DbRead(b.file, key, StrMake(d->bound, len), flags);
        if (ErrorIsFailure(status)) return status;
    }
    return 0;
}

// The places of the open files at the outermost begin, for a rollback.
void SavePlaces() {
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
        DbFile* d = &gFiles[f - 1];
        d->savedOpen = d->open;
        d->deleted = false;
        if (!d->open) continue;
        d->savedCursor = d->cursor;
        d->savedImage = d->image;
        std::memcpy(d->savedRow, d->row, d->length);
    }
}

void RestorePlaces() {
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
        DbFile* d = &gFiles[f - 1];
        if (!d->open) continue;
        BatchDrop(d);
        if (d->savedOpen) {
            d->cursor = d->savedCursor;
            d->image = d->savedImage;
            std::memcpy(d->row, d->savedRow, d->length);
        }
        char* cur = RecordImage(f, kHalfCurrent);
        if (d->deleted && cur != nullptr && cur[0] == kDeletedMark) cur[0] = d->deletedFirst;
        d->deleted = false;
    }
}

// The key values and rows the attempts before this one locked or met,
// locked first, waiting for each, in the one order every program follows:
// by file, the keys before the rows, each by its value. 0, or the error of
// a statement (a wait that ran out dooms the transaction instead).
ErrorCode LockAhead() {
    std::sort(gHeldKey, gHeldKey + gHeldKeyCount, [](const HeldKey& a, const HeldKey& b) {
        return a.file != b.file ? a.file < b.file : a.hash < b.hash;
    });
    std::sort(gHeld, gHeld + gHeldCount, [](const HeldRow& a, const HeldRow& b) {
        return a.file != b.file ? a.file < b.file : a.recno < b.recno;
    });
    static char list[kHeldRows * 11 + 3];
    uint16_t k = 0;
    uint16_t r = 0;
    for (uint16_t f = 1; f <= kDictMaxFiles && !gDoomed; ++f) {
        DbBound b;
        bool open = Bind(f, &b) == 0;
        for (; k < gHeldKeyCount && gHeldKey[k].file == f && !gDoomed; ++k) {
            if (!open) continue;
            char text[24];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(gHeldKey[k].hash));
            const char* values[1] = {text};
            PGresult* res = Run(b, kStKeyWait, 0, values, nullptr, nullptr);
            if (res == nullptr && !gDoomed) return kErrSql;
            if (res != nullptr) PQclear(res);
        }
        size_t used = 0;
        list[used++] = '{';
        uint16_t rows = 0;
        for (; r < gHeldCount && gHeld[r].file == f; ++r, ++rows) {
            used += static_cast<size_t>(std::snprintf(list + used, sizeof list - used, "%s%u",
                                                      rows > 0 ? "," : "", gHeld[r].recno));
        }
        list[used++] = '}';
        list[used] = '\0';
        if (!open || rows == 0 || gDoomed) continue;
        const char* values[1] = {list};
        PGresult* res = Run(b, kStRowsWait, 0, values, nullptr, nullptr);
        if (res == nullptr && !gDoomed) return kErrSql;
        if (res != nullptr) PQclear(res);
    }
    return 0;
}

// PELLINOR_FAULT="stop:N" stops the program (as a terminal that stops
// answering) at the Nth commit of a save, its transaction still open, for
// the tests of a terminal that disappears.
void StopPoint() {
    static long left = -1;
    if (left < 0) {
        const char* v = PlatEnvironment("PELLINOR_FAULT");
        left =
            v != nullptr && std::strncmp(v, "stop:", 5) == 0 ? std::strtol(v + 5, nullptr, 10) : 0;
        if (left < 0) left = 0;
    }
    if (left > 0 && --left == 0) PlatStopSelf();
}

ErrorCode DbBegin(uint8_t) {
    if (!DbConnected()) return Unconnected();
    ErrorCode st = 0;
    if (gDepth == 0) {
        // A new save forgets what the last one held; a save run again
        // after a conflict keeps it, to lock it first.
        if (!gAgain) {
            HeldClear();
            gAttempts = 0;
            gRegisterClear = ErrorLast() == 0;
        }
        gAgain = false;
        gDoomed = false;
        gRehearsal = false;
        gLost = false;
        ++gAttempts;
        st = DbExec("BEGIN", "begin");
        if (st == 0) {
            SavePlaces();
            ++gDepth;
            if (gAttempts > 1) st = LockAhead();
            if (st != 0) {
                DbExec("ROLLBACK", "rollback");
                RestorePlaces();
                gDepth = 0;
                HeldClear();
            }
        }
        return st;
    }
    char sql[40];
    std::snprintf(sql, sizeof sql, "SAVEPOINT s%u", gDepth);
    if (!gDoomed) st = DbExec(sql, "savepoint");
    if (st == 0) ++gDepth;
    return st;
}

ErrorCode DbRollback(uint8_t);

ErrorCode DbCommit(uint8_t scope) {
    if (gDepth == 0) return kErrInternal;
    if (gDoomed) {
        // The whole is rolled back, to run again; an inner part of a
        // rehearsal goes on as if it were committed.
        if (gDepth == 1) {
            DbRollback(scope);
            return kErrSql;
        }
        --gDepth;
        return gRehearsal ? 0 : kErrSql;
    }
    --gDepth;
    if (gDepth == 0) {
        StopPoint();
        ErrorCode st = DbExec("COMMIT", "commit");
        // A commit that failed wrote nothing: the places go back to the
        // begin's, so that saving again reads the records as they are.
        if (st != 0) RestorePlaces();
        HeldClear();
        gAttempts = 0;
        return st;
    }
    char sql[40];
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT s%u", gDepth);
    return DbExec(sql, "release savepoint");
}

ErrorCode DbRollback(uint8_t) {
    if (gDepth == 0) return kErrInternal;
    --gDepth;
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) BatchDrop(&gFiles[f - 1]);
    if (gDepth == 0) {
        // A doomed transaction was rolled back when it met another's.
        ErrorCode st = gDoomed ? 0 : DbExec("ROLLBACK", "rollback");
        RestorePlaces();
        if (gDoomed) {
            gDoomed = false;
            gRehearsal = false;
            // A transaction lost with its connection is not run again
            // unseen: the save fails, and saving again runs it anew.
            gAgain = !gLost;
            gLost = false;
        } else {
            HeldClear();
            gAttempts = 0;
        }
        return st;
    }
    // A doomed transaction is rolled back whole by the outermost level.
    if (gDoomed) return 0;
    char sql[64];
    std::snprintf(sql, sizeof sql, "ROLLBACK TO SAVEPOINT s%u", gDepth);
    ErrorCode st = DbExec(sql, "rollback to savepoint");
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT s%u", gDepth);
    if (st == 0) st = DbExec(sql, "release savepoint");
    return st;
}

// After an outermost transaction ended: whether it was rolled back for a
// conflict with another program's and may run again; once kAttempts runs
// met others, the failure is noted (162) and the save gives up.
bool DbRetry() {
    if (!gAgain) return false;
    if (gAttempts < kAttempts) {
        // What the doomed run noted on its way out (an expression that
        // failed with it) is not the save's: the run again starts as the
        // save did.
        if (gRegisterClear) ErrorClear();
        return true;
    }
    gAgain = false;
    HeldClear();
    char text[200];
    std::snprintf(text, sizeof text,
                  "the save met other programs' saves of the same records %u times; try again",
                  static_cast<unsigned>(gAttempts));
    gAttempts = 0;
    NoteText(kErrSql, kModSqlExec, text);
    return false;
}

// The record the buffer was read from, read again as it now is into both
// halves, the place on it: 0, or 2 when the table no longer has it (the
// buffer and the place left as they are).
uint16_t DbRefresh(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    DbFile* d = b.d;
    uint32_t record = d->image.recno != kNoRecord ? d->image.recno : d->cursor.recno;
    if (record == kNoRecord) return kReadEnd;
    BatchDrop(d);
    DbCursor keep = d->cursor;
    bool found = false;
    st = ReadNumberInto(b, record, &found, true, nullptr);
    if (st != 0) return st;
    if (!found) {
        d->cursor = keep;
        return kReadEnd;
    }
    CopyRowOut(b);
    b.slot->lastStatus = kReadFound;
    return 0;
}

// What the buffer's record was read as: its row and version, never 0; 0
// when the buffer holds no row read.
uint64_t DbStamp(uint16_t file) {
    DbBound b;
    if (Bind(file, &b) != 0 || b.d->image.recno == kNoRecord) return 0;
    uint64_t h = (static_cast<uint64_t>(b.d->image.recno) + 1) * 0x9e3779b97f4a7c15ull;
    h ^=
        (static_cast<uint64_t>(b.d->image.version) + 0x632be59bd9b4e019ull) * 0xbf58476d1ce4e5b9ull;
    return h != 0 ? h : 1;
}

bool DbHasData(uint16_t file) {
    if (!DbConnected()) return false;
    bool exists = false;
    return DbTableCheck(file, &exists) == 0 && exists;
}

ErrorCode Reorganise(uint16_t file, ReorganizeProgressFn progress);

ErrorCode DbReorganize(uint16_t file, ReorganizeProgressFn progress) {
    if (!DbConnected()) return Unconnected();
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr) return kErrBadFileNumber;
    ErrorCode st = slot->dataHandle != kNotFound ? FileClose(file) : 0;
    if (st == 0) st = DbTableEnsure(file);
    if (st != 0) return st;
    // Renumbering moves every record under the programs that have the
    // table open: it needs the exclusive lock, refused while one does.
    DbBound lockBound{file, &gFiles[file - 1], slot, DictFile(file)};
    bool held = false;
    st = Lock(lockBound, kStLock, &held);
    if (st == 0 && !held) st = Refused(lockBound, false);
    if (st != 0) return st;
    st = Reorganise(file, progress);
    Lock(lockBound, kStUnlock, &held);
    return st;
}

ErrorCode Reorganise(uint16_t file, ReorganizeProgressFn progress) {
    ErrorCode st = 0;
    // The records numbered afresh in their old order, and each key's order
    // among equal keys become the record numbers, as a rebuilt index has
    // them; then the table's dead rows go and its statistics are renewed.
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, sizeof sql);
    SqlPut(&t, "BEGIN; LOCK TABLE ");
    DbTableName(file, &t);
    SqlPut(&t, " IN EXCLUSIVE MODE; UPDATE ");
    DbTableName(file, &t);
    SqlPut(&t, " SET \"$recno\" = -1 - \"$recno\"; UPDATE ");
    DbTableName(file, &t);
    SqlPut(&t, " t SET \"$recno\" = r.n");
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) {
        SqlPut(&t, ", ");
        PutOrderColumn(&t, k);
        SqlPut(&t, " = r.n");
    }
    SqlPut(&t,
           " FROM (SELECT \"$recno\" AS old, row_number() OVER (ORDER BY \"$recno\" DESC) - 1 "
           "AS n FROM ");
    DbTableName(file, &t);
    SqlPut(&t, ") r WHERE t.\"$recno\" = r.old; SELECT setval('");
    DbSequenceName(file, "recno", &t);
    SqlPut(&t, "', (SELECT count(*) FROM ");
    DbTableName(file, &t);
    SqlPut(&t, "), false); COMMIT");
    if (t.overflow) return kErrStringTooLong;
    const char* what = What(file);
    char table[2 * kDbNameRoom + 2];
    std::snprintf(table, sizeof table, "%s", what);
    st = DbExec(sql, table);
    if (st != 0) {
        DbExec("ROLLBACK", table);
        return st;
    }
    SqlBegin(&t, sql, sizeof sql);
    SqlPut(&t, "VACUUM ANALYZE ");
    DbTableName(file, &t);
    st = DbExec(sql, table);
    if (st != 0 || progress == nullptr) return st;
    SqlBegin(&t, sql, sizeof sql);
    SqlPut(&t, "SELECT count(*) FROM ");
    DbTableName(file, &t);
    PGresult* r = PQexec(DbConnection(), sql);
    if (r == nullptr || PQresultStatus(r) != PGRES_TUPLES_OK) return DbFailed(r, table);
    long total = std::atol(PQgetvalue(r, 0, 0));
    PQclear(r);
    for (long i = 0; i < total; ++i) progress(static_cast<uint32_t>(total), StrEmpty());
    return 0;
}

void DbRelease() {
    for (uint16_t f = 1; f <= kDictMaxFiles && gFilesUsed; ++f) {
        FileFree(&gFiles[f - 1]);
        gFiles[f - 1] = DbFile{};
    }
    gDepth = 0;
    gDoomed = false;
    gAgain = false;
    gAttempts = 0;
    HeldClear();
    DbTablesForget();
}

}  // namespace

void DbStatementsForget() {
    gFilesUsed = true;
    for (DbFile& d : gFiles) {
        std::memset(d.prepared, 0, sizeof d.prepared);
        std::memset(d.preparedLocking, 0, sizeof d.preparedLocking);
        // A new connection holds none of the old one's locks.
        d.locked = false;
        d.shared = false;
    }
    gDepth = 0;
    gDoomed = false;
    gAgain = false;
    gAttempts = 0;
    HeldClear();
    DbTablesForget();
}

uint16_t DbTransactionDepth() {
    return gDepth;
}

namespace {

// Takes again the locks of an open file whose locks went with a lost
// connection: its shared lock, and its exclusive one for an exclusive open.
// 0, or 175 (noted, naming the holder, when note is set) while another
// program holds the table in a way that keeps this open out.
ErrorCode Relock(const DbBound& b, bool note) {
    DbFile* d = b.d;
    bool held = false;
    if (!d->shared) {
        ErrorCode st = Lock(b, kStShare, &held);
        if (st != 0) return st;
        if (!held) return note ? Refused(b, true) : kErrPermissionDenied;
        d->shared = true;
    }
    if ((b.slot->openFlags & kOpenExclusive) && !d->locked) {
        ErrorCode st = Lock(b, kStLock, &held);
        if (st != 0) return st;
        if (!held) {
            Lock(b, kStUnshare, &held);
            d->shared = false;
            return note ? Refused(b, false) : kErrPermissionDenied;
        }
        d->locked = true;
    }
    d->relock = false;
    return 0;
}

}  // namespace

void DbConnectionRenewed(bool made) {
    // The server holds nothing of the old connection: no statement, no
    // lock, no transaction.
    for (DbFile& d : gFiles) {
        std::memset(d.prepared, 0, sizeof d.prepared);
        std::memset(d.preparedLocking, 0, sizeof d.preparedLocking);
        if (d.open) {
            BatchDrop(&d);
            d.relock = d.relock || d.shared || d.locked;
        }
        d.shared = false;
        d.locked = false;
    }
    DbTablesForget();
    for (uint16_t f = 1; f <= kDictMaxFiles && made; ++f) {
        DbFile* d = &gFiles[f - 1];
        if (!d->open || !d->relock) continue;
        DataFileCtrl* slot = DataFileSlot(f);
        if (slot != nullptr) Relock(DbBound{f, d, slot, DictFile(f)}, false);
    }
    // A transaction open went with the connection: none of the rest of it
    // is sent, and it is not run again unseen.
    if (gDepth > 0) {
        gDoomed = true;
        gRehearsal = false;
        gLost = true;
    }
}

void DbStoreRelease() {
    DbRelease();
}

ErrorCode DbBackup(StrRef folder, uint16_t* copied);
ErrorCode DbRestore(StrRef folder, uint16_t* copied);

const StoreOps kDbStore = {
    "database",   DbOpen,        DbClose,   DbFlush,      DbRead,          DbSearch, DbMove,
    DbReadNumber, DbWriteNumber, DbCurrent, DbPosition,   DbCount,         DbInsert, DbUpdate,
    DbDelete,     DbRefresh,     DbStamp,   DbReorganize, DbHasData,       DbBegin,  DbCommit,
    DbRollback,   DbRetry,       DbBackup,  DbRestore,    APPPATH_BACKREL,
};
