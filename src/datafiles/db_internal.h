// What the database store's files share: the connection and its statements
// (db_conn.cpp), the SQL texts made from the dictionary (db_tables.cpp),
// the store's operations (db_store.cpp) and the copies between the stores
// (db_backup.cpp).
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "datafiles/db.h"

// ---- The client library (db_libpq.cpp) ----------------------------------------------
// Whether libpq could be loaded (at the first call), and the loader's
// reason when it could not.
bool DbLibraryReady();
const char* DbLibraryFailure();

// ---- The connection ---------------------------------------------------------------
PGconn* DbConnection();  // null when not connected
// Notes 162 under SQLEXEC with the detail "what: the server's message" and
// frees the result (which may be null); returns 162.
ErrorCode DbFailed(PGresult* result, const char* what);
// Runs a statement without parameters; 0, or DbFailed. what names it in
// the detail.
ErrorCode DbExec(const char* sql, const char* what);
// Whether the last DbRun that failed inside a transaction was refused for a
// conflict with another program's transaction (a row locked that the
// statement does not wait for, a deadlock, a serialisation failure): such a
// failure is not noted, since the transaction is run again.
bool DbLastConflict();
// A connection found lost is made again (DbConnectionRenewed). Outside a
// transaction DbRun then runs the unnamed statement (name "") again
// itself; DbLastRenewed says that a named one failed so, with nothing
// noted, and is to be prepared and run again by the caller. Inside a transaction the statement
// fails (162 noted), as the transaction went with the connection.
bool DbLastRenewed();
// A connection lost and not made again since made again now: 0, or 162
// noted with the server's reason.
ErrorCode DbConnectionUp();
// Called once a lost connection was made again (made) or could not be
// (db_store.cpp): the store forgets the old connection's statements and
// batches, gives up a transaction that was open, and, when made, takes the
// open tables' locks again.
void DbConnectionRenewed(bool made);
// Runs a prepared statement, preparing it first when prepared is false
// (and then setting it). Parameters are text (formats null) or as formats
// says; the result comes in binary. The result when it is a success
// (PGRES_TUPLES_OK or PGRES_COMMAND_OK), else null after DbFailed.
PGresult* DbRun(const char* name, const char* sql, bool* prepared, int count,
                const char* const* values, const int* lengths, const int* formats,
                const char* what);
// A big-endian 64-bit integer of a binary result.
int64_t DbInt8(const PGresult* r, int row, int column);
bool DbNull(const PGresult* r, int row, int column);

// ---- SQL texts -----------------------------------------------------------------------
// A text being built in a fixed buffer; once it overflows it stays so.
struct SqlText {
    char* text;
    size_t length;
    size_t room;
    bool overflow;
};
void SqlBegin(SqlText* t, char* buffer, size_t room);
void SqlPut(SqlText* t, const char* s);
void SqlPutN(SqlText* t, const char* s, size_t n);
void SqlInt(SqlText* t, long v);
// A quoted identifier of a checked name (lower case).
void SqlName(SqlText* t, const char* name);

constexpr size_t kDbNameRoom = 64;  // a name, its NUL included
// A name of the dictionary as the database takes it: checked against the
// pattern and lowered into out. False when it does not match.
bool DbNameOf(StrRef name, char out[kDbNameRoom]);

// The file's table as statements name it, "schema"."table", and the name
// of one of its sequences, "schema"."table$order" or "schema"."table$recno"
// (which is "order" or "recno"); false with 163 noted when a name does not
// match.
bool DbTableName(uint16_t file, SqlText* t);
bool DbSequenceName(uint16_t file, const char* which, SqlText* t);
// The list of the field columns, in order, separated by commas; and the
// expression of key k over them (its segments' substrings joined).
void DbFieldColumns(uint16_t file, SqlText* t);
void DbKeyExpression(uint16_t file, uint16_t key, SqlText* t);
// Makes the file's table when missing (and its sequence, indexes and
// comments), or checks the one there: 0, 130, 162 or 163.
ErrorCode DbTableEnsure(uint16_t file);

// Forgets which tables were checked this run (db_tables.cpp) and which
// statements were prepared (db_store.cpp): a new connection has none.
void DbTablesForget();
void DbStatementsForget();

// ---- Transactions ---------------------------------------------------------------------
// Depth of the transaction open (0: none).
uint16_t DbTransactionDepth();
