// The database store's operations: the table of store operations filled
// with reads, keyset moves with their batches, writes and transactions
// over the tables of db_tables.cpp, each statement prepared once per run.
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
#include "services/paths.h"

namespace {

constexpr uint16_t kDbMaxKeys = 32;
constexpr uint16_t kDbMaxFields = 1000;
constexpr uint32_t kBatchFirst = 8;      // rows of the first fetch of a walk
constexpr uint32_t kBatchMost = 1024;    // rows of one fetch, at most
constexpr uint32_t kBatchBytes = 1u << 18;  // bytes of one batch, at most
constexpr size_t kStatementRoom = 32768;

// The statements of a file: per key, then per file.
enum DbStatement : uint8_t {
    kStFirst,     // key: the first rows
    kStLast,      // key: the last rows, backward
    kStFrom,      // key: rows from a value on
    kStAfter,     // key: rows after a place
    kStBefore,    // key: rows before a place, backward
    kStLastEqual, // key: the last row of a prefix
    kStInsert,    // key: an insert, with the first row of an equal key
    kStUpdate,    // file: an update, new orders for the keys that change
    kStWrite,     // file: the bytes of a record by number, orders kept
    kStDelete,
    kStByNumber,
    kStCount,
    kStLock,
    kStUnlock,
    kStatements
};
constexpr bool kPerKey[kStatements] = {true, true, true, true, true, true, true,
                                       false, false, false, false, false, false, false};
const char* const kStatementNames[kStatements] = {
    "first", "last", "from", "after", "before", "lasteq", "insert",
    "update", "write", "delete", "number", "count", "lock", "unlock"};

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
    int64_t orders[kDbMaxKeys];
};

// The rows fetched ahead of the reader, ascending in key's order.
struct DbBatch {
    uint32_t count;
    uint32_t at;    // the row the cursor stands on
    uint32_t next;  // rows of the next fetch
    uint16_t key;
    bool endAfter;   // no row follows the last one
    bool endBefore;  // no row comes before the first one
};

struct DbFile {
    bool open;
    bool locked;
    uint16_t length;
    uint16_t keyRoom;  // the longest key's length
    DbCursor cursor;
    DbBatch batch;
    uint32_t rows;     // room of the batch
    char* block;       // one block: what follows
    char* row;         // the cursor's row (length)
    char* savedRow;    // the row at the outermost begin
    char* key;         // a key value being built (keyRoom + 1)
    char* bound;       // the bound of a prefix (keyRoom + 1)
    char* batchBytes;  // rows x length
    uint32_t* recnos;  // rows
    int64_t* orders;   // rows x key count
    DbCursor savedCursor;
    bool savedOpen;
    bool deleted;     // a delete of the outermost transaction marked the buffer
    char deletedFirst;
    uint32_t prepared[kStatements];  // bit k - 1: prepared for key k (bit 0 per file)
};

DbFile gFiles[kDictMaxFiles];
uint16_t gDepth;  // transactions open, the outermost first

// ---- Binding --------------------------------------------------------------------------

struct DbBound {
    uint16_t file;
    DbFile* d;
    DataFileCtrl* slot;
    const FileDef* def;
};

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
    return 0;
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

void PutSelect(uint16_t file, SqlText* t) {
    SqlPut(t, "SELECT \"$recno\"");
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) {
        SqlPut(t, ", \"$order");
        SqlInt(t, k);
        SqlPut(t, "\"");
    }
    SqlPut(t, ", ");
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

// The SQL of a statement of the file (for key when it is per key).
void StatementText(uint16_t file, DbStatement which, uint16_t key, SqlText* t) {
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
            SqlPut(t, ", \"$version\" = \"$version\" + 1 WHERE \"$recno\" = $1 RETURNING \"$recno\"");
            for (uint16_t k = 1; k <= keys; ++k) {
                SqlPut(t, ", ");
                PutOrderColumn(t, k);
            }
            break;
        case kStDelete:
            SqlPut(t, "DELETE FROM ");
            DbTableName(file, t);
            SqlPut(t, " WHERE \"$recno\" = $1");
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
        case kStUnlock:
            SqlPut(t, which == kStLock ? "SELECT pg_try_advisory_lock" : "SELECT pg_advisory_unlock");
            SqlPut(t, "(hashtext($1), hashtext($2))::int");
            break;
        default:
            break;
    }
}

int ParamCount(uint16_t file, DbStatement which) {
    uint16_t fields = FileFieldCount(file);
    switch (which) {
        case kStFirst:
        case kStLast:
        case kStDelete:
        case kStByNumber:
            return 1;
        case kStFrom:
        case kStLastEqual:
        case kStLock:
        case kStUnlock:
            return 2;
        case kStAfter:
        case kStBefore:
            return 3;
        case kStInsert:
            return HasLineField(file) ? fields : fields + 1;
        case kStUpdate:
            return fields + 2;
        case kStWrite:
            return fields + 1;
        default:
            return 0;
    }
}

// Runs a statement of the file with its parameters; the result, or null
// after the error was noted.
PGresult* Run(const DbBound& b, DbStatement which, uint16_t key, const char* const* values,
              const int* lengths, const int* formats) {
    uint32_t bit = kPerKey[which] ? 1u << (key - 1) : 1u;
    bool prepared = (b.d->prepared[which] & bit) != 0;
    char name[32];
    std::snprintf(name, sizeof name, "f%u.%s%u", b.file, kStatementNames[which],
                  kPerKey[which] ? key : 0);
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, prepared ? 0 : sizeof sql);
    if (!prepared) {
        StatementText(b.file, which, key, &t);
        if (t.overflow) {
            ErrorNote(1, kModDataFile, kErrStringTooLong, 0);
            return nullptr;
        }
    }
    PGresult* r = DbRun(name, sql, &prepared, ParamCount(b.file, which), values, lengths, formats,
                        What(b.file));
    if (prepared) b.d->prepared[which] |= bit;
    return r;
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

// ---- Rows ------------------------------------------------------------------------------

// The record of a result row (columns: record number, the orders, the
// fields), each field cut or padded with blanks to its width.
void RowBytes(uint16_t file, const PGresult* r, int row, char* out) {
    uint16_t keys = FileKeyCount(file);
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        const FieldDef* d = DictField(file, n);
        int column = 1 + keys + (n - 1);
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
    RowBytes(b.file, r, row, b.d->row);
}

// The cursor on row i of the batch.
void CursorOnBatch(const DbBound& b, uint32_t i) {
    DbFile* d = b.d;
    d->batch.at = i;
    d->cursor.kind = kCurOn;
    d->cursor.validKey = 0;
    d->cursor.recno = d->recnos[i];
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
        RowBytes(b.file, r, static_cast<int>(i), d->batchBytes + static_cast<size_t>(slot) * d->length);
        d->recnos[slot] = static_cast<uint32_t>(DbInt8(r, static_cast<int>(i), 0));
        for (uint16_t k = 1; k <= keys; ++k) {
            d->orders[static_cast<size_t>(slot) * keys + k - 1] = DbInt8(r, static_cast<int>(i), k);
        }
    }
    d->batch.count = n;
    d->batch.key = key;
    d->batch.endAfter = !backward && n < asked;
    d->batch.endBefore = backward && n < asked;
    d->batch.at = 0;
}

void BatchDrop(DbFile* d) {
    d->batch.count = 0;
    d->batch.next = kBatchFirst;
}

// The rows of the next fetch: growing while a walk goes on.
uint32_t BatchAsk(DbFile* d) {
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
    uint32_t ask = BatchAsk(b.d);
    Params* p = ParamsBegin();
    ParamBytes(p, b.d->key, CursorKey(b, key));
    ParamNumber(p, 0, b.d->cursor.orders[key - 1]);
    ParamNumber(p, 1, ask);
    PGresult* r = RunParams(b, after ? kStAfter : kStBefore, key, p);
    if (r == nullptr) return kErrSql;
    BatchFill(b, r, key, !after, ask);
    *got = b.d->batch.count;
    PQclear(r);
    return 0;
}

// The first (or last) rows of key's order into the batch.
ErrorCode FetchEnd(const DbBound& b, uint16_t key, bool last, uint32_t* got) {
    uint32_t ask = BatchAsk(b.d);
    Params* p = ParamsBegin();
    ParamNumber(p, 0, ask);
    PGresult* r = RunParams(b, last ? kStLast : kStFirst, key, p);
    if (r == nullptr) return kErrSql;
    BatchFill(b, r, key, last, ask);
    *got = b.d->batch.count;
    PQclear(r);
    return 0;
}

ErrorCode ReadNumberInto(const DbBound& b, uint32_t record, bool* found, bool toCursor,
                         char* out) {
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    PGresult* r = RunParams(b, kStByNumber, 0, p);
    if (r == nullptr) return kErrSql;
    *found = PQntuples(r) > 0;
    if (*found && toCursor) CursorOnRow(b, r, 0);
    if (*found && out != nullptr) RowBytes(b.file, r, 0, out);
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
           d->cursor.kind == kCurOn && d->recnos[d->batch.at] == d->cursor.recno;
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
}

void CopyRowOut(const DbBound& b) {
    char* cur = RecordImage(b.file, kHalfCurrent);
    std::memcpy(cur, b.d->row, b.d->length);
    std::memcpy(cur + b.d->length, b.d->row, b.d->length);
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
uint16_t Search(const DbBound& b, uint16_t key, StrRef value, bool lastEqual) {
    DbFile* d = b.d;
    uint16_t n = ValueKey(b, key, value);
    BatchDrop(d);
    Params* p = ParamsBegin();
    ParamBytes(p, d->key, n);
    ParamNumber(p, 0, 1);
    PGresult* r = RunParams(b, kStFrom, key, p);
    if (r == nullptr) return kErrSql;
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
    if (r == nullptr) return kErrSql;
    if (PQntuples(r) > 0) {
        BatchDrop(d);
        BatchFill(b, r, key, false, 1);
        CursorOnBatch(b, 0);
    }
    PQclear(r);
    return kReadFound;
}

// ---- The operations -----------------------------------------------------------------

ErrorCode Unconnected() {
    uint16_t mark = AreaMark();
    ErrorSetText(kErrSql, StrJoin(MessageText(STR("0021")), STR(": "),
                                  STR("no connection to the database")),
                 0);
    AreaRelease(mark);
    ErrorNote(1, kModSqlConnect, kErrSql, 0);
    return kErrSql;
}

void FileFree(DbFile* d) {
    if (d->block != nullptr) BlockFreePtr(kOwnerDataImage, d->block);
    uint32_t prepared[kStatements];
    std::memcpy(prepared, d->prepared, sizeof prepared);
    *d = DbFile{};
    std::memcpy(d->prepared, prepared, sizeof prepared);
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
    bytes += static_cast<size_t>(rows) * 8u * (keys + 1);
    if (bytes > 0xffffffffu) return kErrOutOfMemory;
    d->block = static_cast<char*>(BlockNew(kOwnerDataImage, static_cast<uint32_t>(bytes)));
    if (d->block == nullptr) return kErrOutOfMemory;
    d->row = d->block;
    d->savedRow = d->row + d->length;
    d->key = d->savedRow + d->length;
    d->bound = d->key + keyRoom + 8;
    d->batchBytes = d->bound + keyRoom + 8;
    d->orders = reinterpret_cast<int64_t*>(d->block + numbers);
    d->recnos = reinterpret_cast<uint32_t*>(d->orders + static_cast<size_t>(rows) * keys);
    return 0;
}

// Takes or gives back the advisory lock of the table, keyed by the schema's
// and the table's names.
ErrorCode Lock(const DbBound& b, bool take, bool* held) {
    char s[kDbNameRoom];
    char table[kDbNameRoom];
    if (!SchemaText(s)) return kErrBadInputData;
    DbNameOf(b.def->name, table);
    const char* values[2] = {s, table};
    PGresult* r = Run(b, take ? kStLock : kStUnlock, 0, values, nullptr, nullptr);
    if (r == nullptr) return kErrSql;
    *held = PQntuples(r) > 0 && PQgetlength(r, 0, 0) == 4 &&
            static_cast<unsigned char>(PQgetvalue(r, 0, 0)[3]) == 1;
    PQclear(r);
    return 0;
}

ErrorCode Refused(uint16_t file) {
    char text[300];
    std::snprintf(text, sizeof text, "%s: another program has the table open exclusively",
                  What(file));
    uint16_t mark = AreaMark();
    ErrorSetText(kErrPermissionDenied, StrFromC(text), 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrPermissionDenied, 0);
    return kErrPermissionDenied;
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
    // A lock is taken before anything changes, so that a refusal leaves
    // the file as it was; it is kept across a reopen that stays exclusive.
    if (exclusive && !d->locked) {
        bool held = false;
        st = Lock(b, true, &held);
        if (st != 0) return st;
        if (!held) return Refused(file);
        d->locked = true;
    } else if (!exclusive && d->locked) {
        bool released = false;
        Lock(b, false, &released);
        d->locked = false;
    }
    bool locked = d->locked;
    if (d->block == nullptr) st = FileBuffers(file, d);
    if (st != 0) return st;
    DataFileReset(file);
    slot->dataHandle = file;
    slot->openFlags = flags;
    d->open = true;
    d->locked = locked;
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
    if (d->locked && DbConnected()) {
        DbBound b{file, d, slot, DictFile(file)};
        bool released = false;
        Lock(b, false, &released);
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
    *failed = ReadNumberInto(b, d->cursor.recno, &found, false, d->row);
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
    st = ReadNumberInto(b, record, &found, false, cur);
    if (st != 0) return st;
    if (!found) {
        ErrorNote(1, kModDataFile, kErrDiskRead, 0);
        return kErrDiskRead;
    }
    if (part == kPartCurrentStored) std::memcpy(cur + b.d->length, cur, b.d->length);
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
    if (r == nullptr) return kErrSql;
    bool written = PQntuples(r) > 0;
    PQclear(r);
    if (!written) {
        ErrorNote(1, kModDataFile, kErrDiskWrite, 0);
        return kErrDiskWrite;
    }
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
    uint16_t mark = AreaMark();
    ErrorSetText(kErrBadInputData, StrFromC(text), 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrBadInputData, 0);
    return kErrBadInputData;
}

uint16_t DbInsert(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    const char* cur = RecordImage(b.file, kHalfCurrent);
    st = LiveRecord(b, cur);
    if (st != 0) return st;
    DbFile* d = b.d;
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
    if (r == nullptr) return kErrSql;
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
    } else {
        d->cursor.recno = recno;
        for (uint16_t k = 1; k <= b.def->keyCount; ++k) d->cursor.orders[k - 1] = order;
        d->cursor.validKey = 0;
    }
    PQclear(r);
    return repeated ? kReadRepeated : kReadFound;
}

ErrorCode DbUpdate(uint16_t file) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    if (!RecordChanged(b.file)) return 0;
    DbFile* d = b.d;
    uint32_t record = DbCurrent(b.file);
    if (record == kNoRecord) return kErrBadInputData;
    const char* cur = RecordImage(b.file, kHalfCurrent);
    const char* stored = RecordImage(b.file, kHalfStored);
    st = LiveRecord(b, cur);
    if (st != 0) return st;
    long long changed = 0;
    for (uint16_t k = 1; k <= b.def->keyCount; ++k) {
        if (StoreKeyDiffers(DictKey(b.file, k), cur, stored)) changed |= 1LL << (k - 1);
    }
    BatchDrop(d);
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    ParamRecord(p, b.file, cur);
    ParamNumber(p, 1, changed);
    PGresult* r = RunParams(b, kStUpdate, 0, p);
    if (r == nullptr) return kErrSql;
    bool written = PQntuples(r) > 0;
    if (written) {
        d->cursor.kind = kCurOn;
        d->cursor.validKey = 0;
        d->cursor.recno = record;
        for (uint16_t k = 1; k <= b.def->keyCount; ++k) d->cursor.orders[k - 1] = DbInt8(r, 0, k);
        std::memcpy(d->row, cur, d->length);
    }
    PQclear(r);
    if (!written) {
        char text[300];
        std::snprintf(text, sizeof text, "%s: record %u is no longer in the table", What(b.file),
                      record);
        uint16_t mark = AreaMark();
        ErrorSetText(kErrDiskWrite, StrFromC(text), 0);
        AreaRelease(mark);
        ErrorNote(1, kModDataFile, kErrDiskWrite, 0);
        return kErrDiskWrite;
    }
    return 0;
}

ErrorCode DbDelete(uint16_t file, uint16_t flags) {
    DbBound b;
    ErrorCode st = Bind(file, &b);
    if (st != 0) return st;
    DbFile* d = b.d;
    uint16_t key = b.slot->currentKey;
    uint32_t record = DbCurrent(b.file);
    if (record == kNoRecord) return kReadEnd;
    st = CursorFor(b, key);
    if (st != 0) return st;
    BatchDrop(d);
    Params* p = ParamsBegin();
    ParamNumber(p, 0, record);
    PGresult* r = RunParams(b, kStDelete, 0, p);
    if (r == nullptr) return kErrSql;
    PQclear(r);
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
            std::memcpy(d->row, d->savedRow, d->length);
        }
        char* cur = RecordImage(f, kHalfCurrent);
        if (d->deleted && cur != nullptr && cur[0] == kDeletedMark) cur[0] = d->deletedFirst;
        d->deleted = false;
    }
}

ErrorCode DbBegin(uint8_t) {
    if (!DbConnected()) return Unconnected();
    ErrorCode st = 0;
    if (gDepth == 0) {
        st = DbExec("BEGIN", "begin");
        if (st == 0) SavePlaces();
    } else {
        char sql[40];
        std::snprintf(sql, sizeof sql, "SAVEPOINT s%u", gDepth);
        st = DbExec(sql, "savepoint");
    }
    if (st == 0) ++gDepth;
    return st;
}

ErrorCode DbCommit(uint8_t) {
    if (gDepth == 0) return kErrInternal;
    --gDepth;
    if (gDepth == 0) return DbExec("COMMIT", "commit");
    char sql[40];
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT s%u", gDepth);
    return DbExec(sql, "release savepoint");
}

ErrorCode DbRollback(uint8_t) {
    if (gDepth == 0) return kErrInternal;
    --gDepth;
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) BatchDrop(&gFiles[f - 1]);
    if (gDepth == 0) {
        ErrorCode st = DbExec("ROLLBACK", "rollback");
        RestorePlaces();
        return st;
    }
    char sql[64];
    std::snprintf(sql, sizeof sql, "ROLLBACK TO SAVEPOINT s%u", gDepth);
    ErrorCode st = DbExec(sql, "rollback to savepoint");
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT s%u", gDepth);
    if (st == 0) st = DbExec(sql, "release savepoint");
    return st;
}

bool DbHasData(uint16_t file) {
    if (!DbConnected()) return false;
    bool exists = false;
    return DbTableCheck(file, &exists) == 0 && exists;
}

ErrorCode DbReorganize(uint16_t file, ReorganizeProgressFn progress) {
    if (!DbConnected()) return Unconnected();
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr) return kErrBadFileNumber;
    ErrorCode st = slot->dataHandle != kNotFound ? FileClose(file) : 0;
    if (st == 0) st = DbTableEnsure(file);
    if (st != 0) return st;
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
    SqlPut(&t, " FROM (SELECT \"$recno\" AS old, row_number() OVER (ORDER BY \"$recno\" DESC) - 1 "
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
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
        FileFree(&gFiles[f - 1]);
        gFiles[f - 1] = DbFile{};
    }
    gDepth = 0;
    DbTablesForget();
}

}  // namespace

void DbStatementsForget() {
    for (DbFile& d : gFiles) std::memset(d.prepared, 0, sizeof d.prepared);
    gDepth = 0;
    DbTablesForget();
}

uint16_t DbTransactionDepth() {
    return gDepth;
}

void DbStoreRelease() {
    DbRelease();
}

ErrorCode DbBackup(StrRef folder, uint16_t* copied);
ErrorCode DbRestore(StrRef folder, uint16_t* copied);

const StoreOps kDbStore = {
    "database",   DbOpen,      DbClose,       DbFlush,      DbRead,       DbSearch,
    DbMove,       DbReadNumber, DbWriteNumber, DbCurrent,   DbPosition,   DbCount,
    DbInsert,     DbUpdate,    DbDelete,      DbReorganize, DbHasData,    DbBegin,
    DbCommit,     DbRollback,  DbBackup,      DbRestore,    APPPATH_BACKREL,
};
