// The tables of the database store as the dictionary gives them: names
// checked and quoted, the statements that make a table, and the check of
// a table found in the database against the dictionary.
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/db_internal.h"
#include "datafiles/dict.h"

namespace {

// Size of each static buffer used here for statements or a key comment. Its last byte is kept for
// the ending zero, so a finished text has at most 32767 characters and its length fits the 16 bits
// of a StrRef.
constexpr size_t kStatementsRoom = 32768;

// Plain ASCII ranges, so the answer does not depend on the C locale.
bool NameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool NameByte(char c) {
    return NameStart(c) || (c >= '0' && c <= '9');
}

// Notes 163 with "what 'name': why" and returns it.
ErrorCode BadName(const char* what, StrRef name, const char* why) {
    // The joined detail lives in the area and is given back by the release below. When a join
    // fails, the detail text is skipped but the error is still noted and returned.
    uint16_t mark = AreaMark();
    StrRef detail = StrJoin(StrFromC(what), STR(" '"), name);
    detail = StrJoin(detail, STR("': "), StrFromC(why));
    if (StrStatus(detail) == 0) ErrorSetText(kErrBadInputData, detail, 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrBadInputData, 0);
    return kErrBadInputData;
}

constexpr char kBadNameWhy[] =
    "a table or column name takes letters, digits and '_' (63 at most), not a digit first";

// The schema's name, lowered and checked, into out.
bool SchemaOf(char out[kDbNameRoom]) {
    StrRef id = DynGet(kListGlobals, kGlobAppId);
    // A missing application id becomes the empty text, which DbNameOf refuses, so it ends in the
    // same noted error as a badly formed one. Callers need not note the failure again.
    if (id.ptr == nullptr) id = StrEmpty();
    if (DbNameOf(id, out)) return true;
    BadName("application", id, kBadNameWhy);
    return false;
}

// The comment of a field's column: its type letter (or #code when it is not
// a letter or digit) and its width.
void FieldComment(const FieldDef* d, char out[16]) {
    unsigned char t = static_cast<unsigned char>(d->type);
    // NameByte also accepts '_', hence the extra test. Type 'A' of width 12 gives "A:12", while
    // '_' of width 3 gives "#95:3". A quote character would come out as #39, so the result can
    // stand inside an SQL literal without escaping.
    if (NameByte(static_cast<char>(t)) && t != '_') {
        std::snprintf(out, 16, "%c:%u", t, d->width);
    } else {
        std::snprintf(out, 16, "#%u:%u", t, d->width);
    }
}

// The comment of the table: each key's segments as start+length.
void KeysComment(uint16_t file, SqlText* t) {
    // With segments 0+10 and 20+5 in key 1 and 10+8 in key 2 the text is "keys 1:0+10,20+5
    // 2:10+8", starts counted from 0. DbTableCheck compares this text exactly with the one stored
    // in the database, so a change of format makes existing tables count as different.
    SqlPut(t, "keys");
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) {
        const KeyDef* kd = DictKey(file, k);
        SqlPut(t, " ");
        SqlInt(t, k);
        SqlPut(t, ":");
        for (uint16_t i = 0; kd != nullptr && i < kd->segmentCount; ++i) {
            if (i > 0) SqlPut(t, ",");
            SqlInt(t, kd->segments[i].start);
            SqlPut(t, "+");
            SqlInt(t, kd->segments[i].length);
        }
    }
}

// Checks every name of the file: 0, or 163 naming the first bad one.
ErrorCode NamesOf(uint16_t file) {
    // This has to pass before PutStatements runs, because that function ignores the results of the
    // name conversions and would otherwise write out unset names.
    char name[kDbNameRoom];
    const FileDef* def = DictFile(file);
    if (def == nullptr) return kErrBadFileNumber;
    if (!SchemaOf(name)) return kErrBadInputData;
    if (!DbNameOf(def->name, name)) return BadName("file", def->name, kBadNameWhy);
    for (uint16_t n = 1; n <= def->fieldCount; ++n) {
        const FieldDef* d = DictField(file, n);
        if (!DbNameOf(d->name, name)) return BadName("field", d->name, kBadNameWhy);
        char other[kDbNameRoom];
        // Names are compared after lowering, since that is how they become columns: "Total" and
        // "TOTAL" would both be "total". The fields before n have already passed DbNameOf.
        for (uint16_t m = 1; m < n; ++m) {
            if (DbNameOf(DictField(file, m)->name, other) && std::strcmp(name, other) == 0) {
                return BadName("field", d->name, "another field has the same name in lower case");
            }
        }
    }
    return 0;
}

void PutIndexName(SqlText* t, uint16_t file, uint16_t key) {
    char table[kDbNameRoom];
    DbNameOf(DictFile(file)->name, table);
    char name[kDbNameRoom + 16];
    // The name carries no schema, because PostgreSQL always puts an index in the schema of its
    // table.
    std::snprintf(name, sizeof name, "%s$key%u", table, key);
    SqlName(t, name);
}

// Whether a table's detail names it as schema.table.
void DetailTable(uint16_t file, char out[2 * kDbNameRoom + 2]) {
    char schema[kDbNameRoom], table[kDbNameRoom];
    if (!SchemaOf(schema) || !DbNameOf(DictFile(file)->name, table)) {
        // An empty text stands for a table that cannot be named, so callers can still build their
        // message.
        out[0] = '\0';
        return;
    }
    std::snprintf(out, 2 * kDbNameRoom + 2, "%s.%s", schema, table);
}

// The 130 of a table that differs from the dictionary.
ErrorCode Mismatch(uint16_t file, const char* what, const char* why) {
    // Returns the error code, so the caller can assign it to its status in the same step that
    // reports the difference.
    char table[2 * kDbNameRoom + 2];
    DetailTable(file, table);
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s: %s (the dictionary and the table differ)", table,
                  what, why);
    uint16_t mark = AreaMark();
    ErrorSetText(kErrDiskIO, StrFromC(text), 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrDiskIO, 0);
    return kErrDiskIO;
}

// The statements that make the table, into t.
void PutStatements(uint16_t file, SqlText* t) {
    // Expects a file that NamesOf has accepted. The schema comes first because the other objects
    // are made inside it, and the table precedes its indexes and comments. Overflow is not tested
    // here, so the caller must look at t->overflow before using the text.
    const FileDef* def = DictFile(file);
    char schema[kDbNameRoom];
    SchemaOf(schema);
    SqlPut(t, "CREATE SCHEMA IF NOT EXISTS ");
    SqlName(t, schema);
    SqlPut(t, ";\nCREATE SEQUENCE IF NOT EXISTS ");
    DbSequenceName(file, "order", t);
    SqlPut(t, ";\nCREATE SEQUENCE IF NOT EXISTS ");
    DbSequenceName(file, "recno", t);
    // An ascending PostgreSQL sequence has a minimum of 1 by default, so starting at 0 needs the
    // lower minimum as well.
    SqlPut(t, " MINVALUE 0 START 0");
    // Unlike the schema and the sequences, the table has no IF NOT EXISTS: a table that is already
    // there makes the statement fail instead of being taken over unchecked.
    SqlPut(t, ";\nCREATE TABLE ");
    DbTableName(file, t);
    // The columns the store adds start with '$', which DbNameOf refuses, so no field can have the
    // same name. The column order written here is the one DbTableCheck expects, and the two must
    // change together.
    SqlPut(t, " (\n  \"$recno\" bigint PRIMARY KEY");
    char name[kDbNameRoom];
    for (uint16_t n = 1; n <= def->fieldCount; ++n) {
        DbNameOf(DictField(file, n)->name, name);
        SqlPut(t, ",\n  ");
        SqlName(t, name);
        SqlPut(t, " bytea NOT NULL");
    }
    for (uint16_t k = 1; k <= def->keyCount; ++k) {
        SqlPut(t, ",\n  \"$order");
        SqlInt(t, k);
        SqlPut(t, "\" bigint NOT NULL");
    }
    SqlPut(t, ",\n  \"$version\" integer NOT NULL DEFAULT 0\n)");
    for (uint16_t k = 1; k <= def->keyCount; ++k) {
        SqlPut(t, ";\nCREATE INDEX IF NOT EXISTS ");
        PutIndexName(t, file, k);
        SqlPut(t, " ON ");
        DbTableName(file, t);
        // PostgreSQL wants an index expression in parentheses of its own, hence the double one.
        // The order column follows it, so entries with equal key bytes are sorted by that number.
        SqlPut(t, " ((");
        DbKeyExpression(file, k, t);
        SqlPut(t, "), \"$order");
        SqlInt(t, k);
        SqlPut(t, "\")");
    }
    SqlPut(t, ";\nCOMMENT ON TABLE ");
    DbTableName(file, t);
    SqlPut(t, " IS '");
    KeysComment(file, t);
    SqlPut(t, "'");
    // A bytea column records neither the dictionary type nor the width, so both are kept in the
    // column's comment, where DbTableCheck reads them back.
    for (uint16_t n = 1; n <= def->fieldCount; ++n) {
        const FieldDef* d = DictField(file, n);
        DbNameOf(d->name, name);
        char comment[16];
        FieldComment(d, comment);
        SqlPut(t, ";\nCOMMENT ON COLUMN ");
        DbTableName(file, t);
        SqlPut(t, ".");
        SqlName(t, name);
        SqlPut(t, " IS '");
        SqlPut(t, comment);
        SqlPut(t, "'");
    }
}

// The statement's bytes as a C text of the area, or null.
bool TableNameText(uint16_t file, char* out, size_t room) {
    SqlText t;
    SqlBegin(&t, out, room);
    return DbTableName(file, &t) && !t.overflow;
}

struct CheckedFiles {
    // The shift by file - 1 is only defined while kDictMaxFiles is at most 32.
    uint32_t bits;  // bit f - 1: the table of file f was made or checked this run
};
CheckedFiles gChecked;

}  // namespace

bool DbNameOf(StrRef name, char out[kDbNameRoom]) {
    // The length must stay below the room to leave a byte for the ending zero. On a false result,
    // out may hold part of a name and must not be used.
    if (name.ptr == nullptr || name.len == 0 || name.len >= kDbNameRoom) return false;
    if (!NameStart(name.ptr[0])) return false;
    for (uint16_t i = 0; i < name.len; ++i) {
        char c = name.ptr[i];
        if (!NameByte(c)) return false;
        // In ASCII a small letter lies 32 above its capital, so "Orders_1" becomes "orders_1".
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    out[name.len] = '\0';
    return true;
}

void SqlBegin(SqlText* t, char* buffer, size_t room) {
    t->text = buffer;
    t->length = 0;
    t->room = room;
    // With no room at all the text starts as overflowed, so later puts return before touching the
    // buffer.
    t->overflow = room == 0;
    if (room > 0) buffer[0] = '\0';
}

void SqlPutN(SqlText* t, const char* s, size_t n) {
    if (t->overflow) return;
    // The 1 is for the ending zero: with room 8 and length 5, two more bytes fit and three do not.
    // A piece that does not fit is left out whole, and the flag then blocks later pieces too, so
    // the text never has a gap in the middle. Callers can therefore test overflow once, at the
    // end.
    if (t->length + n + 1 > t->room) {
        t->overflow = true;
        return;
    }
    std::memcpy(t->text + t->length, s, n);
    t->length += n;
    t->text[t->length] = '\0';
}

void SqlPut(SqlText* t, const char* s) {
    SqlPutN(t, s, std::strlen(s));
}

void SqlInt(SqlText* t, long v) {
    char b[24];
    std::snprintf(b, sizeof b, "%ld", v);
    SqlPut(t, b);
}

// Checked names hold no quote; quoting them still keeps reserved words and
// case as they are.
void SqlName(SqlText* t, const char* name) {
    SqlPut(t, "\"");
    SqlPut(t, name);
    SqlPut(t, "\"");
}

bool DbTableName(uint16_t file, SqlText* t) {
    char schema[kDbNameRoom], table[kDbNameRoom];
    // Everything is checked before the first put, so a false result leaves t unchanged. A bad name
    // is noted here; an unknown file number only gives false.
    const FileDef* def = DictFile(file);
    if (def == nullptr || !SchemaOf(schema)) return false;
    if (!DbNameOf(def->name, table)) {
        BadName("file", def->name, kBadNameWhy);
        return false;
    }
    SqlName(t, schema);
    SqlPut(t, ".");
    SqlName(t, table);
    return true;
}

bool DbSequenceName(uint16_t file, const char* which, SqlText* t) {
    char schema[kDbNameRoom], table[kDbNameRoom];
    const FileDef* def = DictFile(file);
    if (def == nullptr || !SchemaOf(schema) || !DbNameOf(def->name, table)) return false;
    // Table name, '$' and suffix go inside one pair of quotes, as in "app"."orders$recno", which
    // is why SqlName is not used for the second part.
    SqlName(t, schema);
    SqlPut(t, ".\"");
    SqlPut(t, table);
    SqlPut(t, "$");
    SqlPut(t, which);
    SqlPut(t, "\"");
    return true;
}

void DbFieldColumns(uint16_t file, SqlText* t) {
    char name[kDbNameRoom];
    // Dictionary order, without the columns the store adds; a file with no fields appends nothing.
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        if (n > 1) SqlPut(t, ", ");
        DbNameOf(DictField(file, n)->name, name);
        SqlName(t, name);
    }
}

// Each segment is the bytes of the fields it covers: a whole field's
// column, or a substring of it.
void DbKeyExpression(uint16_t file, uint16_t key, SqlText* t) {
    const KeyDef* kd = DictKey(file, key);
    char name[kDbNameRoom];
    bool first = true;
    for (uint16_t i = 0; kd != nullptr && i < kd->segmentCount; ++i) {
        // Segments and fields are both treated as half-open byte ranges of the record, and their
        // overlap is what goes into the key. Take fields at 0 to 10 and 10 to 15 and a segment
        // with start 8 and length 4, so 8 to 12: the first field gives "substring(... from 9 for
        // 2)", the second "substring(... from 1 for 2)".
        uint32_t from = kd->segments[i].start;
        uint32_t to = from + kd->segments[i].length;
        for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
            const FieldDef* d = DictField(file, n);
            uint32_t a = d->offset, b = d->offset + d->width;
            if (b <= from || a >= to) continue;
            uint32_t s = from > a ? from : a;
            uint32_t e = to < b ? to : b;
            if (!first) SqlPut(t, " || ");
            first = false;
            DbNameOf(d->name, name);
            if (s == a && e == b) {
                SqlName(t, name);
            } else {
                SqlPut(t, "substring(");
                SqlName(t, name);
                SqlPut(t, " from ");
                // SQL counts positions from 1, the dictionary offsets from 0.
                SqlInt(t, static_cast<long>(s - a + 1));
                SqlPut(t, " for ");
                SqlInt(t, static_cast<long>(e - s));
                SqlPut(t, ")");
            }
        }
    }
    // A key that covers no field, such as the default key of a file without fields, still needs a
    // valid expression, so it becomes an empty bytea.
    if (first) SqlPut(t, "''::bytea");
}

StrRef DbSchemaName() {
    char schema[kDbNameRoom];
    if (!SchemaOf(schema)) return StrError(kErrBadInputData);
    // The copy is needed because schema is a local array that ends with this call.
    return StrCopy(StrFromC(schema));
}

StrRef DbTableStatements(uint16_t file) {
    ErrorCode st = NamesOf(file);
    if (st != 0) return StrError(st);
    // Static keeps the large buffer off the stack, but calls share it, so two must not run at
    // once. The result is copied out, so the next call does not change it.
    static char buffer[kStatementsRoom];
    SqlText t;
    SqlBegin(&t, buffer, sizeof buffer);
    PutStatements(file, &t);
    if (t.overflow || t.length > 0xfffe) return StrError(kErrStringTooLong);
    return StrCopy(StrMake(t.text, static_cast<uint16_t>(t.length)));
}

ErrorCode DbTableCheck(uint16_t file, bool* exists) {
    *exists = false;
    ErrorCode st = NamesOf(file);
    if (st != 0) return st;
    char table[2 * kDbNameRoom + 8];
    if (!TableNameText(file, table, sizeof table)) return kErrBadInputData;
    const char* values[1] = {table};
    bool once = false;
    // to_regclass gives null for a table that does not exist and the WHERE drops that row. No rows
    // therefore means absent, which is a success with *exists left false, while a table without a
    // comment gives one row holding null.
    PGresult* r = DbRun("", "SELECT obj_description(c, 'pg_class') FROM to_regclass($1) c "
                            "WHERE c IS NOT NULL",
                        &once, 1, values, nullptr, nullptr, table);
    if (r == nullptr) return kErrSql;
    if (PQntuples(r) == 0) {
        PQclear(r);
        return 0;
    }
    *exists = true;
    static char comment[kStatementsRoom];
    SqlText want;
    SqlBegin(&want, comment, sizeof comment);
    KeysComment(file, &want);
    // Worked out before PQclear, which frees the text PQgetvalue points to. The outcome is only
    // reported at the end, so a differing column is named in preference to the keys.
    bool keysSame = !DbNull(r, 0, 0) && std::strcmp(PQgetvalue(r, 0, 0), comment) == 0;
    PQclear(r);
    once = false;
    // Positive attnum leaves out PostgreSQL's system columns, and dropped columns stay in the
    // catalogue and must be skipped. Sorting by attnum gives creation order, which lets the loop
    // compare row i with expected column i.
    r = DbRun("",
              "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), "
              "coalesce(col_description(a.attrelid, a.attnum), '') "
              "FROM pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 "
              "AND NOT a.attisdropped ORDER BY a.attnum",
              &once, 1, values, nullptr, nullptr, table);
    if (r == nullptr) return kErrSql;
    const FileDef* def = DictFile(file);
    int rows = PQntuples(r);
    // Expected: "$recno", the fields, the key orders, "$version".
    int expected = 1 + def->fieldCount + def->keyCount + 1;
    st = 0;
    char name[kDbNameRoom + 16];
    char what[kDbNameRoom + 32];
    for (int i = 0; i < expected && st == 0; ++i) {
        const char* type = "bigint";
        const char* note = nullptr;
        const FieldDef* d = nullptr;
        char fieldNote[16];
        if (i == 0) {
            std::snprintf(name, sizeof name, "$recno");
        } else if (i <= def->fieldCount) {
            d = DictField(file, static_cast<uint16_t>(i));
            DbNameOf(d->name, name);
            type = "bytea";
            FieldComment(d, fieldNote);
            note = fieldNote;
        } else if (i <= def->fieldCount + def->keyCount) {
            std::snprintf(name, sizeof name, "$order%d", i - def->fieldCount);
        } else {
            std::snprintf(name, sizeof name, "$version");
            type = "integer";
        }
        if (d != nullptr) {
            // The message shows the name as the dictionary spells it, not lowered. A StrRef
            // carries its length, so the print is bounded by it.
            std::snprintf(what, sizeof what, "field %.*s", d->name.len, d->name.ptr);
        } else {
            std::snprintf(what, sizeof what, "column %s", name);
        }
        // This test comes first because the others read row i. The loop stops at the first
        // difference, so one mismatch is reported per check.
        if (i >= rows) {
            st = Mismatch(file, what, "the table has no such column");
        } else if (std::strcmp(PQgetvalue(r, i, 0), name) != 0) {
            char why[160];
            std::snprintf(why, sizeof why, "the table has column \"%.63s\" in its place",
                          PQgetvalue(r, i, 0));
            st = Mismatch(file, what, why);
        } else if (std::strcmp(PQgetvalue(r, i, 1), type) != 0) {
            char why[160];
            std::snprintf(why, sizeof why, "its type is %.40s, not %s", PQgetvalue(r, i, 1), type);
            st = Mismatch(file, what, why);
        } else if (note != nullptr && std::strcmp(PQgetvalue(r, i, 2), note) != 0) {
            char why[160];
            std::snprintf(why, sizeof why, "the table holds it as %.20s, the dictionary as %s",
                          PQgetvalue(r, i, 2), note);
            st = Mismatch(file, what, why);
        }
    }
    // All expected columns matched, so the row at index expected is the first surplus one.
    if (st == 0 && rows > expected) {
        std::snprintf(what, sizeof what, "column %.63s", PQgetvalue(r, expected, 0));
        st = Mismatch(file, what, "not in the dictionary");
    }
    PQclear(r);
    if (st == 0 && !keysSame) {
        st = Mismatch(file, "keys", "the table's key segments are not the dictionary's");
    }
    return st;
}

ErrorCode DbTableEnsure(uint16_t file) {
    // The range is tested before the number is used as a shift count.
    if (file < 1 || file > kDictMaxFiles) return kErrBadFileNumber;
    if (gChecked.bits & (1u << (file - 1))) return 0;
    bool exists = false;
    ErrorCode st = DbTableCheck(file, &exists);
    if (st != 0) return st;
    // DbTableCheck has already run NamesOf, so the statements can be built without checking the
    // names again.
    if (!exists) {
        static char buffer[kStatementsRoom];
        SqlText t;
        SqlBegin(&t, buffer, sizeof buffer);
        PutStatements(file, &t);
        if (t.overflow) return kErrStringTooLong;
        char table[2 * kDbNameRoom + 2];
        DetailTable(file, table);
        st = DbExec(t.text, table);
        if (st != 0) return st;
    }
    // Reached only when the table matched or was just made, so after a failure the next call tries
    // again.
    gChecked.bits |= 1u << (file - 1);
    return 0;
}

void DbTablesForget() {
    // File numbers are positions in the loaded dictionary, so the bits hold only for that
    // dictionary and the database they were checked against. After this call DbTableEnsure asks
    // the database again for each file.
    gChecked.bits = 0;
}
