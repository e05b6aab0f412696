// Records moved out of and into the database store: the backup of every
// table as CSV (a header line of the field names, then one line a record
// in record-number order, each field's stored text whole, in the CSV form
// of datafiles/csv.h), the restore of such a backup in one transaction, and the
// copies between the tables and the files store.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/csv.h"
#include "datafiles/db_internal.h"
#include "datafiles/dict.h"
#include "datafiles/store_internal.h"
#include "datafiles/store_ops.h"
#include "platform/platform.h"
#include "services/paths.h"

namespace {

constexpr uint32_t kCopyRows = 1000;  // rows of one fetch of a copy or a backup
constexpr size_t kStatementRoom = 32768;
constexpr char kBackupExt[] = "csv";

const char* TableText(uint16_t file) {
    static char text[2 * kDbNameRoom + 8];
    SqlText t;
    SqlBegin(&t, text, sizeof text);
    if (!DbTableName(file, &t)) text[0] = '\0';
    return text;
}

// A row of a backup keeps at most kFieldMost bytes of a field and
// kColumnsMost fields and one more (the rest is read and dropped): no
// field is wider and no file has more, so a longer line is refused by its
// count, not by memory.
constexpr size_t kFieldMost = 65535;
constexpr size_t kColumnsMost = 1024;

// The backup file of a table: folder\name.csv.
StrRef BackupPath(StrRef folder, uint16_t file) {
    return PathJoin(folder, PathWithExt(FileName(file), STR(kBackupExt)));
}

ErrorCode FileFailed(ErrorCode code, StrRef path, const char* why) {
    uint16_t mark = AreaMark();
    StrRef detail = StrJoin(path, STR(": "), StrFromC(why));
    if (StrStatus(detail) == 0) ErrorSetText(code, detail, 0);
    AreaRelease(mark);
    ErrorNote(1, kModStreams, code, 0);
    return code;
}

// Walks the table's rows in record-number order, a fetch at a time; each
// row's record (the fields' bytes, padded) goes to fn with its number.
template <typename Fn>
ErrorCode EachRow(uint16_t file, Fn fn) {
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, sizeof sql);
    SqlPut(&t, "SELECT \"$recno\", ");
    DbFieldColumns(file, &t);
    SqlPut(&t, " FROM ");
    DbTableName(file, &t);
    SqlPut(&t, " WHERE \"$recno\" > $1 ORDER BY \"$recno\" LIMIT ");
    SqlInt(&t, kCopyRows);
    if (t.overflow) return kErrStringTooLong;
    uint16_t length = FileRecordLength(file);
    std::vector<char> record(length);
    long long after = -1;
    for (;;) {
        char number[24];
        std::snprintf(number, sizeof number, "%lld", after);
        const char* values[1] = {number};
        bool once = false;
        PGresult* r = DbRun("", sql, &once, 1, values, nullptr, nullptr, TableText(file));
        if (r == nullptr) return kErrSql;
        int rows = PQntuples(r);
        ErrorCode st = 0;
        for (int i = 0; i < rows && st == 0; ++i) {
            for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
                const FieldDef* d = DictField(file, n);
                int len = PQgetlength(r, i, n);
                uint16_t take = len < d->width ? static_cast<uint16_t>(len) : d->width;
                std::memcpy(record.data() + d->offset, PQgetvalue(r, i, n), take);
                if (take < d->width) std::memset(record.data() + d->offset + take, ' ', d->width - take);
            }
            after = DbInt8(r, i, 0);
            st = fn(static_cast<uint32_t>(after), record.data());
        }
        PQclear(r);
        if (st != 0) return st;
        if (rows < static_cast<int>(kCopyRows)) return 0;
    }
}

// The statements that empty a table and take a record with its number
// (its orders the number too, as a reorganised table has them).
void EmptyText(uint16_t file, SqlText* t) {
    SqlPut(t, "DELETE FROM ");
    DbTableName(file, t);
}

void InsertText(uint16_t file, SqlText* t) {
    SqlPut(t, "INSERT INTO ");
    DbTableName(file, t);
    SqlPut(t, " (\"$recno\", ");
    DbFieldColumns(file, t);
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) {
        SqlPut(t, ", \"$order");
        SqlInt(t, k);
        SqlPut(t, "\"");
    }
    SqlPut(t, ") VALUES ($1::bigint");
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        SqlPut(t, ", $");
        SqlInt(t, n + 1);
        SqlPut(t, "::bytea");
    }
    for (uint16_t k = 1; k <= FileKeyCount(file); ++k) SqlPut(t, ", $1::bigint");
    SqlPut(t, ")");
}

// Puts the order sequence past the highest order now in the table, and
// the record numbers' after the highest number.
ErrorCode SequencePast(uint16_t file, uint32_t records) {
    static char sql[2048];
    SqlText t;
    SqlBegin(&t, sql, sizeof sql);
    SqlPut(&t, "SELECT setval('");
    DbSequenceName(file, "order", &t);
    SqlPut(&t, "', greatest((SELECT last_value FROM ");
    DbSequenceName(file, "order", &t);
    SqlPut(&t, "), ");
    SqlInt(&t, static_cast<long>(records));
    SqlPut(&t, ")); SELECT setval('");
    DbSequenceName(file, "recno", &t);
    SqlPut(&t, "', ");
    SqlInt(&t, static_cast<long>(records));
    SqlPut(&t, ", false)");
    return DbExec(sql, TableText(file));
}

// Takes one table's records from a writer: empties the table, then fn
// gives each record in turn through put. Runs inside the caller's
// transaction.
struct TableWriter {
    uint16_t file;
    char name[40];
    bool prepared;
    uint32_t written;
    uint32_t highest;
};

ErrorCode WriterBegin(TableWriter* w, uint16_t file) {
    *w = TableWriter{};
    w->file = file;
    std::snprintf(w->name, sizeof w->name, "copy%u", file);
    ErrorCode st = DbTableEnsure(file);
    if (st != 0) return st;
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, sizeof sql);
    EmptyText(file, &t);
    return DbExec(sql, TableText(file));
}

ErrorCode WriterPut(TableWriter* w, uint32_t recno, const char* record) {
    static char sql[kStatementRoom];
    SqlText t;
    SqlBegin(&t, sql, w->prepared ? 0 : sizeof sql);
    if (!w->prepared) InsertText(w->file, &t);
    const char* values[1024];
    int lengths[1024];
    int formats[1024];
    char number[24];
    std::snprintf(number, sizeof number, "%u", recno);
    values[0] = number;
    lengths[0] = 0;
    formats[0] = 0;
    uint16_t fields = FileFieldCount(w->file);
    if (fields + 1u > 1024u) return kErrBadInputData;
    for (uint16_t n = 1; n <= fields; ++n) {
        const FieldDef* d = DictField(w->file, n);
        values[n] = record + d->offset;
        lengths[n] = d->width;
        formats[n] = 1;
    }
    PGresult* r = DbRun(w->name, sql, &w->prepared, fields + 1, values, lengths, formats,
                        TableText(w->file));
    if (r == nullptr) return kErrSql;
    PQclear(r);
    ++w->written;
    if (recno + 1 > w->highest) w->highest = recno + 1;
    return 0;
}

ErrorCode WriterEnd(TableWriter* w) {
    ErrorCode st = SequencePast(w->file, w->highest);
    // The statement named after the file is dropped, so that the next copy
    // may prepare it again.
    char sql[64];
    std::snprintf(sql, sizeof sql, "DEALLOCATE \"%s\"", w->name);
    if (w->prepared) DbExec(sql, "deallocate");
    return st;
}

// Writes one table as CSV into path.
ErrorCode BackupTable(uint16_t file, StrRef path) {
    uint16_t mark = AreaMark();
    const char* c = StrToC(path);
    std::FILE* out = c != nullptr ? PlatFileOpen(c, "wb") : nullptr;
    if (out == nullptr) {
        ErrorCode st = FileFailed(kErrFileIO, path, PlatErrorText(PlatGetLastError()));
        AreaRelease(mark);
        return st;
    }
    std::string line;
    for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
        StrRef name = DictField(file, n)->name;
        if (n > 1) line.push_back(',');
        CsvPut(&line, name.ptr, name.len);
    }
    line.push_back('\n');
    bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    ErrorCode st = EachRow(file, [&](uint32_t, const char* record) -> ErrorCode {
        line.clear();
        for (uint16_t n = 1; n <= FileFieldCount(file); ++n) {
            const FieldDef* d = DictField(file, n);
            if (n > 1) line.push_back(',');
            CsvPut(&line, record + d->offset, d->width);
        }
        line.push_back('\n');
        ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size();
        return 0;
    });
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (st == 0 && !ok) st = FileFailed(kErrFileIO, path, "the backup could not be written whole");
    AreaRelease(mark);
    return st;
}

ErrorCode PutRow(void* context, uint32_t number, const char* record) {
    return WriterPut(static_cast<TableWriter*>(context), number, record);
}

// Reads one backup file back into its table.
ErrorCode RestoreTable(uint16_t file, StrRef path) {
    uint16_t mark = AreaMark();
    const char* c = StrToC(path);
    std::FILE* in = c != nullptr ? PlatFileOpen(c, "rb") : nullptr;
    if (in == nullptr) {
        ErrorCode st = FileFailed(kErrFileIO, path, PlatErrorText(PlatGetLastError()));
        AreaRelease(mark);
        return st;
    }
    TableWriter w;
    ErrorCode st = WriterBegin(&w, file);
    if (st == 0) st = DbBackupRead(file, in, path, PutRow, &w);
    std::fclose(in);
    if (st == 0) st = WriterEnd(&w);
    AreaRelease(mark);
    return st;
}

bool Exists(StrRef path) {
    uint16_t mark = AreaMark();
    const char* c = StrToC(path);
    bool found = c != nullptr && PlatFileExists(c);
    AreaRelease(mark);
    return found;
}

}  // namespace

ErrorCode DbBackupRead(uint16_t file, std::FILE* in, StrRef path, DbRecordFn put, void* context) {
    ErrorCode st = 0;
    std::vector<std::string> row;
    CsvReader csv;
    CsvReaderInit(&csv, CsvFileByte, in);
    csv.fieldMost = kFieldMost;
    csv.columnsMost = kColumnsMost + 1;
    uint16_t fields = FileFieldCount(file);
    std::vector<char> record(FileRecordLength(file));
    uint32_t number = 0;
    bool header = true;
    while (st == 0 && CsvRead(&csv, &row)) {
        if (csv.unclosed) {
            st = FileFailed(kErrBadInputData, path, "a quoted field is not closed");
            break;
        }
        if (header) {
            // The header names the fields in the dictionary's order.
            header = false;
            bool same = row.size() == fields;
            for (uint16_t n = 1; same && n <= fields; ++n) {
                StrRef name = DictField(file, n)->name;
                same = row[n - 1] == std::string(name.ptr, name.len);
            }
            if (!same) st = FileFailed(kErrBadInputData, path, "its fields are not the file's");
            continue;
        }
        if (row.size() != fields) {
            st = FileFailed(kErrBadInputData, path, "a line does not hold every field");
            break;
        }
        for (uint16_t n = 1; n <= fields; ++n) {
            const FieldDef* d = DictField(file, n);
            const std::string& v = row[n - 1];
            size_t take = v.size() < d->width ? v.size() : d->width;
            std::memcpy(record.data() + d->offset, v.data(), take);
            if (take < d->width) std::memset(record.data() + d->offset + take, ' ', d->width - take);
        }
        if (record[0] == kDeletedMark) {
            st = FileFailed(kErrBadInputData, path, "a record begins with the deleted mark");
            break;
        }
        st = put(context, number++, record.data());
    }
    if (st == 0 && header) st = FileFailed(kErrBadInputData, path, "it has no header line");
    return st;
}

ErrorCode DbBackup(StrRef folder, uint16_t* copied) {
    *copied = 0;
    if (!DbConnected()) return DbFailed(nullptr, "backup");
    ErrorCode st = FileCloseAll();
    for (uint16_t f = 1; f <= FileCount() && st == 0; ++f) {
        bool exists = false;
        st = DbTableCheck(f, &exists);
        if (st != 0 || !exists) continue;
        uint16_t mark = AreaMark();
        st = BackupTable(f, BackupPath(folder, f));
        AreaRelease(mark);
        if (st == 0) ++*copied;
    }
    return st;
}

ErrorCode DbRestore(StrRef folder, uint16_t* copied) {
    *copied = 0;
    if (!DbConnected()) return DbFailed(nullptr, "restore");
    ErrorCode st = FileCloseAll();
    if (st == 0) st = DbExec("BEGIN", "restore");
    if (st != 0) return st;
    for (uint16_t f = 1; f <= FileCount() && st == 0; ++f) {
        uint16_t mark = AreaMark();
        StrRef path = BackupPath(folder, f);
        if (Exists(path)) {
            st = RestoreTable(f, path);
            if (st == 0) ++*copied;
        }
        AreaRelease(mark);
    }
    if (st == 0) return DbExec("COMMIT", "restore");
    DbExec("ROLLBACK", "restore");
    *copied = 0;
    return st;
}

ErrorCode DbCopyToFiles(uint16_t file, uint32_t* copied) {
    *copied = 0;
    if (!DbConnected()) return DbFailed(nullptr, "copy");
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr) return kErrBadFileNumber;
    ErrorCode st = DbTableEnsure(file);
    if (st != 0) return st;
    const StoreOps* was = StoreChosen();
    StoreChoose(&kFilesStore);
    // The files store's transaction log is taken first and kept to the end:
    // what a program that ended left in it goes into the old files, not the
    // new one (175 while another program writes the data files).
    st = LogHold();
    if (st != 0) {
        StoreChoose(was);
        return st;
    }
    // The file starts empty: its data file, index and journal go.
    uint16_t mark = AreaMark();
    for (uint16_t kind : {kPathData, kPathIndex}) {
        const char* path = StrToC(FilePathOf(file, kind));
        if (path != nullptr) PlatDeleteFile(path);
    }
    const char* journal = StrToC(JournalPath(file));
    if (journal != nullptr) PlatDeleteFile(journal);
    AreaRelease(mark);
    uint16_t opened = FileOpen(file, kOpenExclusive);
    if (opened > kReadEnd) st = opened == kNotFound ? kErrFileOpening : opened;
    if (st == 0) {
        st = EachRow(file, [&](uint32_t, const char* record) -> ErrorCode {
            std::memcpy(RecordImage(file, kHalfCurrent), record, FileRecordLength(file));
            uint16_t r = RecordInsert(file);
            if (r != 0 && r != kReadRepeated) return r;
            ++*copied;
            return 0;
        });
    }
    ErrorCode closed = FileClose(file);
    if (st == 0) st = closed;
    LogUnhold();
    StoreChoose(was);
    return st;
}

ErrorCode DbCopyFromFiles(uint16_t file, uint32_t* copied) {
    *copied = 0;
    if (!DbConnected()) return DbFailed(nullptr, "copy");
    const StoreOps* was = StoreChosen();
    StoreChoose(&kFilesStore);
    uint16_t opened = FileOpen(file, kOpenReadOnly | kOpenExclusive);
    ErrorCode st = opened > kReadEnd ? (opened == kNotFound ? kErrFileOpening : opened) : 0;
    bool began = false;
    if (st == 0) {
        st = DbExec("BEGIN", "copy");
        began = st == 0;
    }
    TableWriter w;
    if (st == 0) st = WriterBegin(&w, file);
    // Records by number, deleted ones left out: each keeps its number.
    uint32_t count = st == 0 ? StoreRecordCount(file) : 0;
    for (uint32_t r = 0; r < count && st == 0; ++r) {
        st = RecordReadNumber(file, r, kPartCurrent);
        const char* record = RecordImage(file, kHalfCurrent);
        if (st == 0 && record[0] != kDeletedMark) {
            st = WriterPut(&w, r, record);
            if (st == 0) ++*copied;
        }
    }
    if (st == 0) st = WriterEnd(&w);
    if (began) {
        if (st == 0) {
            st = DbExec("COMMIT", "copy");
        } else {
            DbExec("ROLLBACK", "copy");
        }
    }
    if (st != 0) *copied = 0;
    ErrorCode closed = FileClose(file);
    if (st == 0) st = closed;
    StoreChoose(was);
    return st;
}
