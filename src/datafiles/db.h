// The database store: the data files of the dictionary as tables of a
// PostgreSQL database, reached through libpq, behind the same table of
// store operations as the files store (datafiles/store_ops.h).
//
// Tables. Each data file is one table in a schema named after the
// application (its identifier in lower case, "pl0001"), named after the
// file ("items"). Its columns: "$recno", the record number (bigint, the
// primary key); one bytea column per dictionary field, named after the
// field in lower case, holding the field's stored text byte for byte
// (blanks kept); "$order1" ... "$orderK", one per key, the place among
// equal keys (insertion order, taken from the sequence "<table>$order"
// when the record is inserted or that key's value changes); "$version",
// counting the updates of the row. Key k is the concatenation of its
// segments' bytes (substrings of the field columns), indexed with its
// order column as "<table>$key<k>": byte order, whatever the database's
// locale, so that a key order is the files store's order. The column
// comments give each field's type and width, the table comment the keys'
// segments; an existing table whose columns, widths or keys differ from
// the dictionary is refused (130) naming the table and the field or key.
// Tables are made on first use. Names from the dictionary must match
// [A-Za-z_][A-Za-z0-9_]* (at most 63 bytes) and are quoted; every value
// travels as a parameter of a prepared statement, never in SQL text.
//
// Record numbers. An insert takes the next number of the sequence
// "<table>$recno" (0, 1, 2, ...); a deleted record's row goes, and its
// number is not given again until a reorganisation numbers the records
// afresh (0 to N-1 in their old order). StoreRecordCount is the next
// number, so it counts deleted records too, as the files store's does.
//
// Positions. A file's position is its place in the current key's order:
// the key, order and record number of the row it stands on, so that moves
// are keyset reads; a walk fetches the rows ahead in batches (growing from
// 8 to 1024 rows, at most 256 KB), dropped by the file's own writes and by
// a flush. StorePosition gives the record number as the position, which a
// later StorePosition takes back; N and F are not kept (kNoRecord, 0).
//
// Transactions. A save (kTxSave) or a document (kTxDocument) is one
// transaction; one inside another is a savepoint, so that an inner failure
// undoes the inner part only. A rollback puts the files' positions back as
// they were at the outermost begin. Outside a transaction every write is
// committed by itself.
//
// Sharing. Many programs (terminals) use the tables at once. Every open
// holds a shared session advisory lock of the table, an exclusive open the
// exclusive one as well: an exclusive open is refused while another
// program has the table open, and any open while another holds it
// exclusively (175 naming the programs in the way, by the application
// name their connections give: "Pellinor", the application, the
// terminal); the locks end with the close or the connection. Each row's
// "$version" counts its updates: an update or a delete names the version
// the buffer was read with and answers 7 (kReadChanged), writing nothing,
// when another program changed or deleted the row since. Inside a
// transaction the reads of a file open for writing lock their rows
// (FOR UPDATE NOWAIT), and a key value they find no record of is locked
// too (a transaction advisory lock on its hash), so that concurrent saves
// never lose each other's changes of a total; a row or key another program
// holds dooms the transaction, which is rolled back and run again by its
// caller (StoreRetry), first waiting for everything the attempts before it
// locked or met, in one order every program follows, so that no two
// programs ever wait for each other. Reads outside a transaction see what
// others committed; a batch ahead of a walk serves its moves for half a
// second at most.
//
// Errors: a statement that fails is 162 (SQLERROR) noted under SQLEXEC with
// the table and the server's message; a connection that fails is 162 under
// SQLCONNECT with "SQL Connection Fail" and the server's reason.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/types.h"
#include "datafiles/store_ops.h"

constexpr uint16_t kDbTextRoom = 256;

// What the connection is made with; an empty text is libpq's default (its
// PG* environment variables, then its built-in defaults).
struct DbSettings {
    char host[kDbTextRoom];  // a host name, or the folder of a Unix socket
    char database[kDbTextRoom];
    char user[kDbTextRoom];
    char password[kDbTextRoom];
};

// ---- The connection (db_conn.cpp) ---------------------------------------------------
// The settings of the run: the options HOST, DATABASE, USER and PASSW (as
// tokens), else platform.cfg's database.host, database.name, database.user.
// The password is taken out of the stored command line once read.
void DbSettingsOfRun(DbSettings* out);
// True when a database is named (the DATABASE option or database.name).
bool DbNamed(const DbSettings* s);
// Clears the password of the settings.
void DbSettingsWipe(DbSettings* s);
// Connects with the settings, after closing any connection. 0, or 162
// noted under SQLCONNECT with the detail "SQL Connection Fail: reason".
ErrorCode DbConnect(const DbSettings* s);
void DbDisconnect();
bool DbConnected();
// The server's reason for the last failed connection (empty when none).
const char* DbFailure();
// True when the last failed connection wanted a password it was not given.
bool DbNeededPassword();
// What the connection uses, as libpq reports it (empty when not connected).
const char* DbHost();
const char* DbName();
const char* DbUser();
// List 0 entry 11: host, database and user of the connection, each quoted;
// the password is not there.
ErrorCode DbPublishConnection();
// Writes the settings' password into libpq's password file ($PGPASSFILE,
// else ~/.pgpass, mode 0600) for their host, database and user, replacing
// an entry for the same ones. 0, or 131 with a detail naming the file.
ErrorCode DbRememberPassword(const DbSettings* s);

// ---- The store (db_store.cpp) -----------------------------------------------------------
extern const StoreOps kDbStore;
// Forgets what the store keeps of the dictionary (the tables checked, the
// statements prepared), at a dictionary's release.
void DbStoreRelease();

// ---- Tables (db_tables.cpp) ---------------------------------------------------------------
// The schema's name: the application identifier in lower case, checked.
StrRef DbSchemaName();  // new, or an error text (163 with the reason)
// The statements that make the file's table, its sequence, indexes and
// comments, separated by ";\n". New, or an error text (163 naming the
// field or file whose name cannot be a table's or a column's).
StrRef DbTableStatements(uint16_t file);
// Whether the table exists, and whether it matches the dictionary: 0 when
// it does (or is missing: *exists false), 130 with a detail naming the
// table and the field or key that differs. Needs the connection.
ErrorCode DbTableCheck(uint16_t file, bool* exists);

// ---- Moving data between the stores (db_backup.cpp) ----------------------------------------
// Reads a backup of the file (CSV: a header line naming the file's fields
// in order, then one line a record, each field's stored text; quoted as
// RFC 4180 says) from in, handing each record to put (record length
// bytes, fields cut or padded to their widths) with its number from 0.
// 0, put's first failure, or 163 with path and the reason noted: a header
// that is not the file's fields, a line without every field, a quoted
// field not closed, a record beginning with the deleted mark.
using DbRecordFn = ErrorCode (*)(void* context, uint32_t number, const char* record);
ErrorCode DbBackupRead(uint16_t file, std::FILE* in, StrRef path, DbRecordFn put, void* context);
// Copies every record of the file's table, in record-number order, into
// the file as the files store keeps it (emptied first), or the other way
// round (the table emptied first, in one transaction). The files store's
// file must be closed. *copied: the records copied.
ErrorCode DbCopyToFiles(uint16_t file, uint32_t* copied);
ErrorCode DbCopyFromFiles(uint16_t file, uint32_t* copied);
