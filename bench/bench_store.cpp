// The record store against SQLite on the same records: a file of N records
// of 100 bytes (100000 by default; the first argument gives another size)
// with two keys, a code (inserted in ascending order, as documents and item
// codes are numbered) and a description in random order. Phases: insert
// all; exact reads by key 1 in random order; a full walk in key 2 order;
// updates that change key 2; deletes; reorganisation; save one record and
// flush, 1000 times; the flush alone after each of 1000 more changes;
// reopen; and 1000 documents saved, each a header, three lines and the
// three item totals the lines move, as one transaction, each flushed as
// the document capture does (SQLite: one transaction, committed).
//
// SQLite is set up as a competent user would, with the durability the
// store gives (a flush forces the change to disk): key 1 the PRIMARY KEY of
// a WITHOUT ROWID table, key 2 an index, WAL with synchronous=FULL,
// secure_delete off, a page cache as large as the store's memory (data
// file plus index), prepared statements, one transaction per bulk phase and
// one per saved record, VACUUM alone for reorganisation. Its flush is the
// COMMIT of a transaction holding one change.
//
// Each engine runs every phase in a child process of its own, on a fresh
// folder below a unique temporary folder, five times, the two engines
// taking turns; the median of the five runs and their range are printed
// with each engine's peak memory and file sizes.
//
// The database store runs the same phases on a private PostgreSQL server
// (started here in a temporary folder, a Unix socket only, with its
// durability on: every commit is forced to disk), beside the same work
// written directly with libpq prepared statements on the same socket and a
// table of the same layout (the floor of the protocol). The two run in one
// process, a step of one and then the same step of the other, each step
// timed alone, so that the load of the machine falls on both alike. The
// database store's bulk phases are one transaction each, as the floor's
// are; a save is a read and an update, each committed, on both.
// With --scale [records] (10000000 by default) the store, then SQLite, fill
// one file up to that size and print, at 10000 records and at the full
// size, the cost of one insert (the last 10000 inserts), of one read by key
// 1 (10000 in random order) and of one save and flush (100), with their
// ratio, peak memory and file sizes; between the two, the memory's own
// floor: one load from a random place of memory as large as the data.
//
// --no-database leaves the database store out (its runs take minutes at a
// million records).
//
// Run: make bench && build-bench/bench_store [records] [--no-database]
//      build-bench/bench_store --scale [records]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/dynstrings.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/db.h"
#include "datafiles/store.h"
#include "datafiles/store_ops.h"
#include "expr/variables.h"
#include "platform/platform.h"

#include <libpq-fe.h>

#ifdef PELLINOR_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kCodeWidth = 10;
constexpr int kNameWidth = 30;
constexpr int kPadWidth = 60;
constexpr int kRecordLength = kCodeWidth + kNameWidth + kPadWidth;
constexpr int kSaves = 1000;      // save-and-flush operations
constexpr int kDocuments = 1000;  // documents of the document-save phase
constexpr int kDocumentLines = 3;
constexpr int kTotalItems = 100;  // items whose totals the lines move
constexpr int kRuns = 5;

enum PhaseId {
    kInsert,
    kRead,
    kWalk,
    kUpdate,
    kDelete,
    kReorganise,
    kSave,
    kFlush,
    kReopen,
    kDocumentSave,
    kPhases
};

// "save + flush": a record saved and forced to disk, against SQLite
// committing each row with synchronous=FULL; "flush only": the flush (the
// COMMIT) after one change, timed alone; "document + flush": a document's
// transaction and its flush.
const char* const kPhaseNames[kPhases] = {
    "insert",     "read by key 1", "walk by key 2", "update key 2", "delete",
    "reorganise", "save + flush",  "flush only",    "reopen",       "document + flush"};

// What one run of one engine reports to the parent.
struct RunResult {
    double seconds[kPhases];
    long peakKb;      // peak resident memory of the run's process
    long baselineKb;  // of it, what the benchmark's own data held before the run
    uint64_t fileBytes;
};

// Resident memory of this process now, in KB.
long ResidentKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Data {
    int records;
    int changes;
    std::vector<std::string> codes;  // ascending
    std::vector<std::string> names;  // random
    std::vector<int> readOrder;      // random permutation
    std::vector<int> changed;        // distinct records updated, then deleted
    std::string pad;
};

Data MakeData(int records) {
    Data d;
    d.records = records;
    d.changes = records / 10;
    std::mt19937 rng(12345);
    char buf[64];
    for (int i = 0; i < records; ++i) {
        std::snprintf(buf, sizeof buf, "%010d", i * 7);
        d.codes.push_back(buf);
        std::snprintf(buf, sizeof buf, "ITEM %08u %016u", static_cast<unsigned>(rng() % 100000000),
                      static_cast<unsigned>(i));
        std::string name = buf;
        name.resize(kNameWidth, ' ');
        d.names.push_back(name);
        d.readOrder.push_back(i);
    }
    std::shuffle(d.readOrder.begin(), d.readOrder.end(), rng);
    d.changed.assign(d.readOrder.begin(), d.readOrder.begin() + d.changes);
    d.pad.assign(kPadWidth, 'x');
    return d;
}

int Operations(const Data& d, int phase) {
    switch (phase) {
        case kUpdate:
        case kDelete:
            return d.changes;
        case kReorganise:
            return d.records - d.changes;
        case kSave:
        case kFlush:
            return kSaves;
        case kReopen:
            return 1;
        case kDocumentSave:
            return kDocuments;
        default:
            return d.records;
    }
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The bytes of the files below folder; 0 when there is no such folder.
uint64_t FolderBytes(const std::string& folder) {
    uint64_t total = 0;
    std::error_code missing;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, missing)) {
        if (e.is_regular_file()) total += e.file_size();
    }
    return total;
}

// The records kept for the save-and-flush phase: live ones, past the
// deleted ones.
int SaveRecord(const Data& d, int i) {
    return d.readOrder[d.changes + i % (d.records - d.changes)];
}

// ---- The record store ---------------------------------------------------------------------

void Check(bool ok, const char* what);

// The current image of the bench's file, which is open.
char* Image() {
    char* image = RecordImage(1, kHalfCurrent);
    Check(image != nullptr, "image");
    return image;
}

void Fill(const Data& d, int i, const std::string& name) {
    char* cur = Image();
    std::memcpy(cur, d.codes[i].data(), kCodeWidth);
    std::memcpy(cur + kCodeWidth, name.data(), kNameWidth);
    std::memcpy(cur + kCodeWidth + kNameWidth, d.pad.data(), kPadWidth);
}

StrRef CodeRef(const Data& d, int i) {
    return StrMake(const_cast<char*>(d.codes[i].data()), kCodeWidth);
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bench_store: %s failed\n", what);
    std::abort();
}

void UpdateName(const Data& d, int i, char mark) {
    Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read");
    std::string name = d.names[(i + 1) % d.records];
    name[0] = mark;
    std::memcpy(Image() + kCodeWidth, name.data(), kNameWidth);
    Check(RecordUpdate(1) == 0, "update");
}

// The server of the database runs and the database of the run now going.
std::string gPgFolder;
std::string gPgDatabase;

DbSettings PgSettings() {
    DbSettings s{};
    std::snprintf(s.host, sizeof s.host, "%s", gPgFolder.c_str());
    std::snprintf(s.database, sizeof s.database, "%s", gPgDatabase.c_str());
    std::snprintf(s.user, sizeof s.user, "postgres");
    return s;
}

// Each bulk phase of the database store is one transaction, as SQLite's
// and the floor's are; the files store's need none.
bool gOnDatabase;
void BulkBegin() {
    if (gOnDatabase) Check(StoreBegin(kTxDocument) == 0, "begin");
}
void BulkEnd() {
    if (gOnDatabase) Check(StoreEnd(kTxDocument, 0) == 0, "commit");
}

// Lays out the dictionary of the bench's file below root, starts the
// runtime there and opens the file, empty.
void StoreStart(const std::string& root) {
    std::filesystem::create_directories(root + "/app");
    std::filesystem::create_directories(root + "/My Documents");
    std::ofstream(root + "/app/BSDICC.DAT") << "01*  *01BENCH\r\n"
                                               "01       010 ACODE\r\n"
                                               "01       030 ANAME\r\n"
                                               "01       060 APAD\r\n"
                                               "31<0001010>\r\n"
                                               "31<0011030>\r\n"
                                               "02*  *02DOCS\r\n"
                                               "01       006 ADOC\r\n"
                                               "01       008 ADATE\r\n"
                                               "01       030 ANOTE\r\n"
                                               "32<0001006>\r\n"
                                               "03*  *03DOCLINES\r\n"
                                               "01       006 ADOC\r\n"
                                               "01       004 NN_LINE\r\n"
                                               "01       010 AITEM\r\n"
                                               "01       012 AQTY\r\n"
                                               "33<00010060007004>\r\n"
                                               "04*  *04TOTALS\r\n"
                                               "01       010 AITEM\r\n"
                                               "01       012 AQTY\r\n"
                                               "34<0001010>\r\n";
    PlatSetRoot(root.c_str());
    Check(DynInit() == 0 && VarInitSystem() == 0, "start");
    Check(DictRead(STR("\\app"), STR("BS"), STR("\\My Documents")) == 0, "dictionary");
    if (gOnDatabase) {
        Check(DynSet(kListGlobals, kGlobAppId, STR("BS0001")) == 0, "application");
        DbSettings s = PgSettings();
        Check(DbConnect(&s) == 0, "connect");
        StoreChoose(&kDbStore);
    }
    Check(DataFilesPrepare() == 0 && FileOpen(1, 0) == kReadEnd, "open");
}

// The item totals the documents' lines move, all zero (files 2 to 4 open).
void DocumentsStart() {
    for (uint16_t f : {2, 3, 4}) Check(FileOpen(f, 0) == kReadEnd, "open");
    BulkBegin();
    for (int i = 0; i < kTotalItems; ++i) {
        char total[24];
        std::snprintf(total, sizeof total, "ITEM%06d%12d", i, 0);
        std::memcpy(RecordImage(4, kHalfCurrent), total, 22);
        Check(RecordInsert(4) == 0, "insert total");
    }
    BulkEnd();
    Check(FileFlush(4, 0) == 0, "flush");
}

// The item of a document's line.
int DocumentItem(int doc, int line) {
    return (doc * 7 + line * 13) % kTotalItems;
}

// A document: the header, each line, and each line's item total read by
// key and updated, all one transaction, then flushed as the document
// capture does: the one sync that puts the document on disk.
void DocumentSave(int doc) {
    Check(StoreBegin(kTxDocument) == 0, "begin");
    char header[48];
    std::snprintf(header, sizeof header, "%06d20240301%-30s", doc, "a document");
    std::memcpy(RecordImage(2, kHalfCurrent), header, 44);
    Check(RecordInsert(2) == 0, "insert header");
    for (int l = 1; l <= kDocumentLines; ++l) {
        int item = DocumentItem(doc, l);
        char line[40], key[16];
        std::snprintf(line, sizeof line, "%06d%04dITEM%06d%12d", doc, l, item, l);
        std::memcpy(RecordImage(3, kHalfCurrent), line, 32);
        Check(RecordInsert(3) == 0, "insert line");
        std::snprintf(key, sizeof key, "ITEM%06d", item);
        Check(RecordRead(4, 1, StrMake(key, 10), 0) == 0, "read total");
        char* cur = RecordImage(4, kHalfCurrent);
        char qty[16];
        std::snprintf(qty, sizeof qty, "%12d", std::atoi(std::string(cur + 10, 12).c_str()) + l);
        std::memcpy(cur + 10, qty, 12);
        Check(RecordUpdate(4) == 0, "update total");
    }
    Check(StoreEnd(kTxDocument, 0) == 0, "commit");
    Check(FileFlush(2, 0) == 0, "flush");
}

void DocumentsEnd() {
    for (uint16_t f : {2, 3, 4}) Check(FileClose(f) == 0, "close");
}

void StoreRun(const Data& d, const std::string& root, RunResult* out) {
    StoreStart(root);

    auto t = Clock::now();
    BulkBegin();
    for (int i = 0; i < d.records; ++i) {
        Fill(d, i, d.names[i]);
        Check(RecordInsert(1) <= kReadRepeated, "insert");
    }
    BulkEnd();
    Check(FileFlush(1, 0) == 0, "flush");
    out->seconds[kInsert] = Seconds(t);

    t = Clock::now();
    for (int i : d.readOrder) {
        Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read");
        benchmark::DoNotOptimize(RecordImage(1, kHalfCurrent)[kRecordLength - 1]);
    }
    out->seconds[kRead] = Seconds(t);

    t = Clock::now();
    FileKeySet(1, 2);
    int walked = 0;
    for (uint16_t st = RecordMove(1, kMoveFirst); st == 0; st = RecordMove(1, kMoveNext)) {
        benchmark::DoNotOptimize(RecordImage(1, kHalfCurrent)[kRecordLength - 1]);
        ++walked;
    }
    Check(walked == d.records, "walk");
    out->seconds[kWalk] = Seconds(t);

    t = Clock::now();
    BulkBegin();
    for (int i : d.changed) UpdateName(d, i, 'Z');
    BulkEnd();
    Check(FileFlush(1, 0) == 0, "flush");
    out->seconds[kUpdate] = Seconds(t);

    t = Clock::now();
    BulkBegin();
    for (int i : d.changed) {
        Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read");
        Check(RecordDelete(1, 0) == 0, "delete");
    }
    BulkEnd();
    Check(FileFlush(1, 0) == 0, "flush");
    out->seconds[kDelete] = Seconds(t);

    t = Clock::now();
    Check(Reorganize(1, nullptr) == 0, "reorganise");
    out->seconds[kReorganise] = Seconds(t);

    Check(FileOpen(1, 0) == 0, "open");
    t = Clock::now();
    for (int i = 0; i < kSaves; ++i) {
        UpdateName(d, SaveRecord(d, i), 'Y');
        Check(FileFlush(1, 0) == 0, "flush");
    }
    out->seconds[kSave] = Seconds(t);
    out->seconds[kFlush] = 0;
    // On the database the flush of a change is its transaction's commit.
    for (int i = 0; i < kSaves; ++i) {
        BulkBegin();
        UpdateName(d, SaveRecord(d, kSaves + i), 'X');
        t = Clock::now();
        BulkEnd();
        Check(FileFlush(1, 0) == 0, "flush");
        out->seconds[kFlush] += Seconds(t);
    }
    Check(FileClose(1) == 0, "close");

    t = Clock::now();
    if (gOnDatabase) {
        DbSettings s = PgSettings();
        Check(DbConnect(&s) == 0, "connect");
    }
    Check(FileOpen(1, 0) == 0, "reopen");
    out->seconds[kReopen] = Seconds(t);
    Check(FileClose(1) == 0, "close");

    DocumentsStart();
    t = Clock::now();
    for (int doc = 0; doc < kDocuments; ++doc) DocumentSave(doc);
    out->seconds[kDocumentSave] = Seconds(t);
    DocumentsEnd();
    if (gOnDatabase) DbDisconnect();
}

// ---- libpq, directly: the floor of the protocol ------------------------------------------

PGconn* PgConnect() {
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {gPgFolder.c_str(), gPgDatabase.c_str(), "postgres", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_store: %s", PQerrorMessage(c));
        std::abort();
    }
    return c;
}

void PgExec(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench_store: %s", PQresultErrorMessage(r));
        std::abort();
    }
    PQclear(r);
}

void PgPrepare(PGconn* c, const char* name, const char* sql) {
    PGresult* r = PQprepare(c, name, sql, 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "bench_store: %s", PQresultErrorMessage(r));
        std::abort();
    }
    PQclear(r);
}

// Runs a prepared statement with text numbers and binary byte strings, the
// result in binary, as the store sends and reads them.
struct PgCall {
    const char* values[8];
    int lengths[8];
    int formats[8];
    char numbers[4][24];
    int count = 0;
    int numberCount = 0;
    void Bytes(const char* p, int n) {
        values[count] = p;
        lengths[count] = n;
        formats[count++] = 1;
    }
    void Number(long long v) {
        std::snprintf(numbers[numberCount], sizeof numbers[0], "%lld", v);
        values[count] = numbers[numberCount++];
        lengths[count] = 0;
        formats[count++] = 0;
    }
};
PGresult* PgRun(PGconn* c, const char* name, const PgCall& call) {
    PGresult* r = PQexecPrepared(c, name, call.count, call.values, call.lengths, call.formats, 1);
    ExecStatusType t = PQresultStatus(r);
    if (t != PGRES_COMMAND_OK && t != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench_store: %s", PQresultErrorMessage(r));
        std::abort();
    }
    return r;
}

int64_t PgInt8(const PGresult* r, int row, int column) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column));
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

// A row into a record buffer, as the store copies its fields.
void PgRow(const PGresult* r, int row, char* record) {
    std::memcpy(record, PQgetvalue(r, row, 3), kCodeWidth);
    std::memcpy(record + kCodeWidth, PQgetvalue(r, row, 4), kNameWidth);
    std::memcpy(record + kCodeWidth + kNameWidth, PQgetvalue(r, row, 5), kPadWidth);
}

// The floor: the same work on a table of the same layout, each step one
// prepared statement of libpq, with the store's statements' texts.
struct Floor {
    PGconn* c = nullptr;
    std::vector<char> record = std::vector<char>(kRecordLength);
    long long order = 0;
    // The walk: the batch fetched, its next row, the size of the next fetch.
    PGresult* batch = nullptr;
    int at = 0;
    long long ask = 8;
    std::string lastName;
    int64_t lastOrder = 0;

    void Open(const Data& d) {
        c = PgConnect();
        order = d.records;
        PgExec(c, "SET client_min_messages = warning");
        PgExec(c,
               "CREATE TABLE floor (recno bigint PRIMARY KEY, code bytea NOT NULL, name bytea NOT "
               "NULL, pad bytea NOT NULL, o1 bigint NOT NULL, o2 bigint NOT NULL, version integer "
               "NOT NULL DEFAULT 0); CREATE INDEX floor_k1 ON floor (code, o1); "
               "CREATE INDEX floor_k2 ON floor (name, o2)");
        const char* cols = "recno, o1, o2, code, name, pad";
        char sql[512];
        PgPrepare(c, "ins",
                  "INSERT INTO floor (recno, code, name, pad, o1, o2) "
                  "VALUES ($1, $2, $3, $4, $1, $1)");
        std::snprintf(sql, sizeof sql,
                      "SELECT %s FROM floor WHERE code >= $1 ORDER BY code, o1 LIMIT 1", cols);
        PgPrepare(c, "get", sql);
        std::snprintf(sql, sizeof sql, "SELECT %s FROM floor ORDER BY name, o2 LIMIT $1", cols);
        PgPrepare(c, "first", sql);
        std::snprintf(sql, sizeof sql,
                      "SELECT %s FROM floor WHERE (name, o2) > ($1, $2::bigint) ORDER BY name, o2 "
                      "LIMIT $3",
                      cols);
        PgPrepare(c, "after", sql);
        PgPrepare(c, "upd",
                  "UPDATE floor SET code = $2, name = $3, pad = $4, o2 = $5, version = version + 1 "
                  "WHERE recno = $1 RETURNING recno, o1, o2");
        PgPrepare(c, "del", "DELETE FROM floor WHERE recno = $1");
    }
    void Insert(const Data& d, int i) {
        PgCall call;
        call.Number(i);
        call.Bytes(d.codes[i].data(), kCodeWidth);
        call.Bytes(d.names[i].data(), kNameWidth);
        call.Bytes(d.pad.data(), kPadWidth);
        PQclear(PgRun(c, "ins", call));
    }
    int64_t Read(const Data& d, int i) {
        PgCall call;
        call.Bytes(d.codes[i].data(), kCodeWidth);
        PGresult* r = PgRun(c, "get", call);
        if (PQntuples(r) != 1) std::abort();
        PgRow(r, 0, record.data());
        int64_t recno = PgInt8(r, 0, 0);
        PQclear(r);
        return recno;
    }
    // The next row of a walk by key 2, in batches growing to 1024 rows as
    // the store fetches ahead; false at the end.
    bool WalkNext() {
        for (;;) {
            if (batch != nullptr && at < PQntuples(batch)) {
                PgRow(batch, at++, record.data());
                return true;
            }
            bool first = batch == nullptr;
            if (!first) {
                int n = PQntuples(batch);
                bool more = n == ask;
                if (n > 0) {
                    lastName.assign(PQgetvalue(batch, n - 1, 4), kNameWidth);
                    lastOrder = PgInt8(batch, n - 1, 2);
                }
                PQclear(batch);
                batch = nullptr;
                if (!more) return false;
                if (ask < 1024) ask *= 2;
            }
            PgCall call;
            if (first) {
                call.Number(ask);
                batch = PgRun(c, "first", call);
            } else {
                call.Bytes(lastName.data(), kNameWidth);
                call.Number(lastOrder);
                call.Number(ask);
                batch = PgRun(c, "after", call);
            }
            at = 0;
        }
    }
    void Update(const Data& d, int i, char mark) {
        int64_t recno = Read(d, i);
        std::string name = d.names[(i + 1) % d.records];
        name[0] = mark;
        PgCall call;
        call.Number(recno);
        call.Bytes(d.codes[i].data(), kCodeWidth);
        call.Bytes(name.data(), kNameWidth);
        call.Bytes(d.pad.data(), kPadWidth);
        call.Number(++order);
        PQclear(PgRun(c, "upd", call));
    }
    void Delete(const Data& d, int i) {
        PgCall call;
        call.Number(Read(d, i));
        PQclear(PgRun(c, "del", call));
    }

    // The documents' tables, as the store lays out its files 2 to 4, and
    // the item totals, all zero.
    long long docRecno = 0, lineRecno = 0;
    void DocumentsOpen() {
        PgExec(c,
               "CREATE TABLE fdocs (recno bigint PRIMARY KEY, doc bytea NOT NULL, date bytea NOT "
               "NULL, note bytea NOT NULL, o1 bigint NOT NULL, version integer NOT NULL DEFAULT "
               "0); CREATE INDEX fdocs_k1 ON fdocs (doc, o1); "
               "CREATE TABLE flines (recno bigint PRIMARY KEY, doc bytea NOT NULL, line bytea NOT "
               "NULL, item bytea NOT NULL, qty bytea NOT NULL, o1 bigint NOT NULL, version "
               "integer NOT NULL DEFAULT 0); CREATE INDEX flines_k1 ON flines ((doc || line), o1); "
               "CREATE TABLE ftotals (recno bigint PRIMARY KEY, item bytea NOT NULL, qty bytea NOT "
               "NULL, o1 bigint NOT NULL, version integer NOT NULL DEFAULT 0); "
               "CREATE INDEX ftotals_k1 ON ftotals (item, o1)");
        PgPrepare(c, "dins",
                  "INSERT INTO fdocs (recno, doc, date, note, o1) VALUES ($1, $2, $3, $4, $1)");
        PgPrepare(c, "lins",
                  "INSERT INTO flines (recno, doc, line, item, qty, o1) "
                  "VALUES ($1, $2, $3, $4, $5, $1)");
        PgPrepare(c, "tins", "INSERT INTO ftotals (recno, item, qty, o1) VALUES ($1, $2, $3, $1)");
        PgPrepare(c, "tget",
                  "SELECT recno, o1, item, qty FROM ftotals WHERE item >= $1 ORDER BY item, o1 "
                  "LIMIT 1");
        PgPrepare(c, "tupd",
                  "UPDATE ftotals SET item = $2, qty = $3, version = version + 1 WHERE recno = $1 "
                  "RETURNING recno, o1");
        PgExec(c, "BEGIN");
        for (int i = 0; i < kTotalItems; ++i) {
            char item[16], qty[16];
            std::snprintf(item, sizeof item, "ITEM%06d", i);
            std::snprintf(qty, sizeof qty, "%12d", 0);
            PgCall call;
            call.Number(i);
            call.Bytes(item, 10);
            call.Bytes(qty, 12);
            PQclear(PgRun(c, "tins", call));
        }
        PgExec(c, "COMMIT");
    }
    // A document as DocumentSave writes it, in one transaction.
    void Document(int doc) {
        PgExec(c, "BEGIN");
        char number[16];
        std::snprintf(number, sizeof number, "%06d", doc);
        char note[32];
        std::snprintf(note, sizeof note, "%-30s", "a document");
        PgCall head;
        head.Number(docRecno++);
        head.Bytes(number, 6);
        head.Bytes("20240301", 8);
        head.Bytes(note, 30);
        PQclear(PgRun(c, "dins", head));
        for (int l = 1; l <= kDocumentLines; ++l) {
            int item = DocumentItem(doc, l);
            char key[16], line[8], qty[16];
            std::snprintf(key, sizeof key, "ITEM%06d", item);
            std::snprintf(line, sizeof line, "%04d", l);
            std::snprintf(qty, sizeof qty, "%12d", l);
            PgCall put;
            put.Number(lineRecno++);
            put.Bytes(number, 6);
            put.Bytes(line, 4);
            put.Bytes(key, 10);
            put.Bytes(qty, 12);
            PQclear(PgRun(c, "lins", put));
            PgCall get;
            get.Bytes(key, 10);
            PGresult* r = PgRun(c, "tget", get);
            if (PQntuples(r) != 1) std::abort();
            int64_t recno = PgInt8(r, 0, 0);
            std::snprintf(qty, sizeof qty, "%12d",
                          std::atoi(std::string(PQgetvalue(r, 0, 3), 12).c_str()) + l);
            PQclear(r);
            PgCall move;
            move.Number(recno);
            move.Bytes(key, 10);
            move.Bytes(qty, 12);
            PQclear(PgRun(c, "tupd", move));
        }
        PgExec(c, "COMMIT");
    }
};

// The database store and the floor in one process, step by step in turn
// (one record of one, then the same record of the other), each step timed
// on its own: a machine whose load changes while the benchmark runs slows
// both alike, and the ratio is the two's.
void PairRun(const Data& d, const std::string& root, RunResult* store, RunResult* floorOut) {
    gOnDatabase = true;
    StoreStart(root);
    Floor f;
    f.Open(d);
    double* a = store->seconds;
    double* b = floorOut->seconds;
    auto timed = [](double* into, auto step) {
        auto t = Clock::now();
        step();
        *into += Seconds(t);
    };

    timed(&a[kInsert], [] { BulkBegin(); });
    timed(&b[kInsert], [&] { PgExec(f.c, "BEGIN"); });
    for (int i = 0; i < d.records; ++i) {
        timed(&a[kInsert], [&] {
            Fill(d, i, d.names[i]);
            Check(RecordInsert(1) <= kReadRepeated, "insert");
        });
        timed(&b[kInsert], [&] { f.Insert(d, i); });
    }
    timed(&a[kInsert], [] { BulkEnd(); });
    timed(&b[kInsert], [&] { PgExec(f.c, "COMMIT"); });

    for (int i : d.readOrder) {
        timed(&a[kRead], [&] { Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read"); });
        timed(&b[kRead], [&] { f.Read(d, i); });
    }

    FileKeySet(1, 2);
    bool storeOn = true, floorOn = true;
    int walkedStore = 0, walkedFloor = 0;
    for (bool first = true; storeOn || floorOn; first = false) {
        if (storeOn) {
            timed(&a[kWalk], [&] {
                storeOn = RecordMove(1, first ? kMoveFirst : kMoveNext) == 0;
            });
            if (storeOn) ++walkedStore;
        }
        if (floorOn) {
            timed(&b[kWalk], [&] { floorOn = f.WalkNext(); });
            if (floorOn) ++walkedFloor;
        }
    }
    Check(walkedStore == d.records && walkedFloor == d.records, "walk");

    for (PhaseId phase : {kUpdate, kDelete}) {
        timed(&a[phase], [] { BulkBegin(); });
        timed(&b[phase], [&] { PgExec(f.c, "BEGIN"); });
        for (int i : d.changed) {
            if (phase == kUpdate) {
                timed(&a[phase], [&] { UpdateName(d, i, 'Z'); });
                timed(&b[phase], [&] { f.Update(d, i, 'Z'); });
            } else {
                timed(&a[phase], [&] {
                    Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read");
                    Check(RecordDelete(1, 0) == 0, "delete");
                });
                timed(&b[phase], [&] { f.Delete(d, i); });
            }
        }
        timed(&a[phase], [] { BulkEnd(); });
        timed(&b[phase], [&] { PgExec(f.c, "COMMIT"); });
    }

    timed(&a[kReorganise], [] { Check(Reorganize(1, nullptr) == 0, "reorganise"); });
    timed(&b[kReorganise], [&] { PgExec(f.c, "VACUUM ANALYZE floor"); });
    Check(FileOpen(1, 0) == 0, "open");

    for (int i = 0; i < kSaves; ++i) {
        timed(&a[kSave], [&] {
            UpdateName(d, SaveRecord(d, i), 'Y');
            Check(FileFlush(1, 0) == 0, "flush");
        });
        timed(&b[kSave], [&] { f.Update(d, SaveRecord(d, i), 'Y'); });
    }
    for (int i = 0; i < kSaves; ++i) {
        BulkBegin();
        UpdateName(d, SaveRecord(d, kSaves + i), 'X');
        timed(&a[kFlush], [] { BulkEnd(); });
        PgExec(f.c, "BEGIN");
        f.Update(d, SaveRecord(d, kSaves + i), 'X');
        timed(&b[kFlush], [&] { PgExec(f.c, "COMMIT"); });
    }
    Check(FileClose(1) == 0, "close");
    PQfinish(f.c);

    timed(&a[kReopen], [&] {
        DbSettings s = PgSettings();
        Check(DbConnect(&s) == 0, "connect");
        Check(FileOpen(1, 0) == 0, "reopen");
    });
    timed(&b[kReopen], [&] {
        f.c = PgConnect();
        PQclear(PQexec(f.c, "SELECT recno FROM floor ORDER BY code, o1 LIMIT 1"));
    });
    Check(FileClose(1) == 0, "close");

    DocumentsStart();
    f.DocumentsOpen();
    for (int doc = 0; doc < kDocuments; ++doc) {
        timed(&a[kDocumentSave], [&] { DocumentSave(doc); });
        timed(&b[kDocumentSave], [&] { f.Document(doc); });
    }
    DocumentsEnd();
    DbDisconnect();
    PQfinish(f.c);
}

// A fresh database for each run of the database store or the floor.
bool PgNewDatabase(int run, const char* engine) {
    gPgDatabase = std::string("bench_") + engine + std::to_string(run);
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {gPgFolder.c_str(), "postgres", "postgres", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        std::string sql = "CREATE DATABASE " + gPgDatabase + " TEMPLATE template0";
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "bench_store: %s", PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

// ---- SQLite ---------------------------------------------------------------------------------

#ifdef PELLINOR_HAVE_SQLITE
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error != nullptr ? error : "?");
        std::abort();
    }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
}

void Text(sqlite3_stmt* s, int column, const std::string& v) {
    sqlite3_bind_text(s, column, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

void Step(sqlite3_stmt* s, int want) {
    if (sqlite3_step(s) != want) std::abort();
    sqlite3_reset(s);
}

sqlite3* SqliteOpen(const Data& d, const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // A page cache as large as the store's memory: the data file and the
    // index (two keys of 4 bytes per record), in KB.
    long cacheKb = static_cast<long>(d.records) * (kRecordLength + 8) / 1024 + 1024;
    std::string pragmas =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=OFF; "
        "PRAGMA cache_size=-" +
        std::to_string(cacheKb) + ";";
    Exec(db, pragmas.c_str());
    return db;
}

void SqliteRun(const Data& d, const std::string& folder, RunResult* out) {
    std::filesystem::create_directories(folder);
    std::string path = folder + "/bench.sqlite";
    sqlite3* db = SqliteOpen(d, path);
    Exec(db,
         "CREATE TABLE bench(code TEXT PRIMARY KEY, name TEXT, pad TEXT) WITHOUT ROWID;"
         "CREATE INDEX bench_k2 ON bench(name);");

    auto t = Clock::now();
    sqlite3_stmt* ins = Prepare(db, "INSERT INTO bench VALUES(?, ?, ?)");
    Exec(db, "BEGIN");
    for (int i = 0; i < d.records; ++i) {
        Text(ins, 1, d.codes[i]);
        Text(ins, 2, d.names[i]);
        Text(ins, 3, d.pad);
        Step(ins, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    out->seconds[kInsert] = Seconds(t);

    t = Clock::now();
    sqlite3_stmt* get = Prepare(db, "SELECT code, name, pad FROM bench WHERE code = ?");
    Exec(db, "BEGIN");
    for (int i : d.readOrder) {
        Text(get, 1, d.codes[i]);
        if (sqlite3_step(get) != SQLITE_ROW) std::abort();
        benchmark::DoNotOptimize(sqlite3_column_text(get, 2));
        sqlite3_reset(get);
    }
    Exec(db, "COMMIT");
    out->seconds[kRead] = Seconds(t);

    t = Clock::now();
    sqlite3_stmt* walk = Prepare(db, "SELECT code, name, pad FROM bench ORDER BY name");
    Exec(db, "BEGIN");
    int walked = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(walk, 2));
        ++walked;
    }
    sqlite3_reset(walk);
    Exec(db, "COMMIT");
    if (walked != d.records) std::abort();
    out->seconds[kWalk] = Seconds(t);

    sqlite3_stmt* upd = Prepare(db, "UPDATE bench SET name = ? WHERE code = ?");
    auto update = [&](int i, char mark) {
        std::string name = d.names[(i + 1) % d.records];
        name[0] = mark;
        Text(upd, 1, name);
        Text(upd, 2, d.codes[i]);
        Step(upd, SQLITE_DONE);
    };
    t = Clock::now();
    Exec(db, "BEGIN");
    for (int i : d.changed) update(i, 'Z');
    Exec(db, "COMMIT");
    out->seconds[kUpdate] = Seconds(t);

    t = Clock::now();
    sqlite3_stmt* del = Prepare(db, "DELETE FROM bench WHERE code = ?");
    Exec(db, "BEGIN");
    for (int i : d.changed) {
        Text(del, 1, d.codes[i]);
        Step(del, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    out->seconds[kDelete] = Seconds(t);

    t = Clock::now();
    Exec(db, "VACUUM;");
    out->seconds[kReorganise] = Seconds(t);

    t = Clock::now();
    for (int i = 0; i < kSaves; ++i) update(SaveRecord(d, i), 'Y');
    out->seconds[kSave] = Seconds(t);
    out->seconds[kFlush] = 0;
    for (int i = 0; i < kSaves; ++i) {
        Exec(db, "BEGIN");
        update(SaveRecord(d, kSaves + i), 'X');
        t = Clock::now();
        Exec(db, "COMMIT");
        out->seconds[kFlush] += Seconds(t);
    }

    for (sqlite3_stmt* s : {ins, get, walk, upd, del}) sqlite3_finalize(s);
    sqlite3_close(db);

    t = Clock::now();
    db = SqliteOpen(d, path);
    sqlite3_stmt* first = Prepare(db, "SELECT code FROM bench ORDER BY code LIMIT 1");
    if (sqlite3_step(first) != SQLITE_ROW) std::abort();
    sqlite3_finalize(first);
    out->seconds[kReopen] = Seconds(t);

    // Documents: one transaction each, forced to disk at its commit.
    Exec(db,
         "CREATE TABLE docs(doc TEXT PRIMARY KEY, date TEXT, note TEXT) WITHOUT ROWID;"
         "CREATE TABLE doclines(doc TEXT, line INTEGER, item TEXT, qty INTEGER,"
         " PRIMARY KEY(doc, line)) WITHOUT ROWID;"
         "CREATE TABLE totals(item TEXT PRIMARY KEY, qty INTEGER) WITHOUT ROWID;");
    sqlite3_stmt* total = Prepare(db, "INSERT INTO totals VALUES(?, 0)");
    Exec(db, "BEGIN");
    char buf[16];
    for (int i = 0; i < kTotalItems; ++i) {
        std::snprintf(buf, sizeof buf, "ITEM%06d", i);
        std::string item = buf;
        Text(total, 1, item);
        Step(total, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    sqlite3_stmt* head = Prepare(db, "INSERT INTO docs VALUES(?, '20240301', 'a document')");
    sqlite3_stmt* line = Prepare(db, "INSERT INTO doclines VALUES(?, ?, ?, ?)");
    sqlite3_stmt* move = Prepare(db, "UPDATE totals SET qty = qty + ? WHERE item = ?");
    t = Clock::now();
    for (int doc = 0; doc < kDocuments; ++doc) {
        std::snprintf(buf, sizeof buf, "%06d", doc);
        std::string number = buf;
        Exec(db, "BEGIN");
        Text(head, 1, number);
        Step(head, SQLITE_DONE);
        for (int l = 1; l <= kDocumentLines; ++l) {
            std::snprintf(buf, sizeof buf, "ITEM%06d", DocumentItem(doc, l));
            std::string item = buf;
            Text(line, 1, number);
            sqlite3_bind_int(line, 2, l);
            Text(line, 3, item);
            sqlite3_bind_int(line, 4, l);
            Step(line, SQLITE_DONE);
            sqlite3_bind_int(move, 1, l);
            Text(move, 2, item);
            Step(move, SQLITE_DONE);
        }
        Exec(db, "COMMIT");
    }
    out->seconds[kDocumentSave] = Seconds(t);
    for (sqlite3_stmt* s : {total, head, line, move}) sqlite3_finalize(s);
    sqlite3_close(db);
}
#endif

// Runs work in a child process of its own, which fills a result; the
// parent gets it with the child's peak memory and the size of the files it
// left in folder, which is removed afterwards.
template <typename Result, typename Work>
bool InChild(const std::string& folder, Result* out, Work work) {
    int pipes[2];
    if (pipe(pipes) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipes[0]);
        Result r{};
        work(&r);
        r.fileBytes = FolderBytes(folder);
        if (write(pipes[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(pipes[1]);
    bool ok = read(pipes[0], out, sizeof *out) == sizeof *out;
    close(pipes[0]);
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return false;
    }
    out->peakKb = usage.ru_maxrss;
    std::filesystem::remove_all(folder);
    return ok;
}

// Runs one engine in a child process and collects its timings, its peak
// memory and the size of its files.
using EngineFn = void (*)(const Data&, const std::string&, RunResult*);

bool RunChild(EngineFn engine, const Data& d, const std::string& folder, RunResult* out) {
    return InChild(folder, out, [&](RunResult* r) {
        // The data are inherited from the parent; touched once, they are
        // the child's baseline.
        size_t sum = 0;
        for (const std::string& c : d.codes) sum += static_cast<unsigned char>(c[0]);
        for (const std::string& n : d.names) sum += static_cast<unsigned char>(n[0]);
        for (int i : d.readOrder) sum += static_cast<size_t>(i);
        benchmark::DoNotOptimize(sum);
        r->baselineKb = ResidentKb();
        engine(d, folder, r);
    });
}

// Runs the database store and the floor together in a child process; the
// peak memory is the two's together.
struct PairResult {
    RunResult r[2];
    long peakKb;
    uint64_t fileBytes;
};

bool RunPair(const Data& d, const std::string& folder, RunResult* store, RunResult* floorOut) {
    PairResult p{};
    if (!InChild(folder, &p, [&](PairResult* out) {
            out->r[0].baselineKb = out->r[1].baselineKb = ResidentKb();
            PairRun(d, folder, &out->r[0], &out->r[1]);
        })) {
        return false;
    }
    p.r[0].peakKb = p.r[1].peakKb = p.peakKb;
    *store = p.r[0];
    *floorOut = p.r[1];
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- The store at scale ---------------------------------------------------------------------

// Record i of the scale run: code i x 7 (ascending), a name from its own
// hash (random order), the padding.
void ScaleRecord(int i, char* out) {
    uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%010d", i * 7);
    std::memcpy(out, buf, kCodeWidth);
    std::snprintf(buf, sizeof buf, "ITEM %08u %016u", static_cast<unsigned>(h % 100000000),
                  static_cast<unsigned>(i));
    std::memset(out + kCodeWidth, ' ', kNameWidth);
    std::memcpy(out + kCodeWidth, buf, std::strlen(buf));
    std::memset(out + kCodeWidth + kNameWidth, 'x', kPadWidth);
}

// Microseconds per operation at one size.
struct ScalePoint {
    int records;
    double insert, read, flush;
};

// At the size reached: 10000 reads by key 1 of records picked at random,
// then 100 saves (a name changed) each flushed.
void ScaleMeasure(int records, std::mt19937* rng, ScalePoint* p) {
    constexpr int kReads = 10000;
    constexpr int kFlushes = 100;
    char record[kRecordLength];
    auto t = Clock::now();
    for (int k = 0; k < kReads; ++k) {
        ScaleRecord(static_cast<int>((*rng)() % static_cast<uint32_t>(records)), record);
        Check(RecordRead(1, 1, StrMake(record, kCodeWidth), 0) == 0, "read");
        benchmark::DoNotOptimize(RecordImage(1, kHalfCurrent)[kRecordLength - 1]);
    }
    p->read = Seconds(t) * 1e6 / kReads;
    t = Clock::now();
    for (int k = 0; k < kFlushes; ++k) {
        ScaleRecord(static_cast<int>((*rng)() % static_cast<uint32_t>(records)), record);
        Check(RecordRead(1, 1, StrMake(record, kCodeWidth), 0) == 0, "read");
        Image()[kCodeWidth] = static_cast<char>('A' + k % 26);
        Check(RecordUpdate(1) == 0 && FileFlush(1, 0) == 0, "save");
    }
    p->flush = Seconds(t) * 1e6 / kFlushes;
}

constexpr int kScaleSmall = 10000;
constexpr int kScaleBatch = 10000;  // inserts timed before each point

// What a scale run reports to the parent: the two points, its peak memory
// and the size of its files.
struct ScaleResult {
    ScalePoint points[2];
    long peakKb;
    uint64_t fileBytes;
};

void ScaleStore(int records, const std::string& root, ScaleResult* out) {
    StoreStart(root);
    std::mt19937 rng(99);
    int next = 0;
    for (ScalePoint& p : out->points) {
        auto t = Clock::now();
        for (; next < p.records; ++next) {
            if (next == p.records - kScaleBatch) t = Clock::now();
            ScaleRecord(next, Image());
            Check(RecordInsert(1) <= kReadRepeated, "insert");
        }
        p.insert = Seconds(t) * 1e6 / kScaleBatch;
        Check(FileFlush(1, 0) == 0, "flush");
        ScaleMeasure(p.records, &rng, &p);
    }
    (void)records;
    Check(FileClose(1) == 0, "close");
}

#ifdef PELLINOR_HAVE_SQLITE
// The same work on SQLite as the main phases set it up: the inserts in one
// transaction up to each point, the reads in one, each save committed.
void ScaleSqlite(int records, const std::string& root, ScaleResult* out) {
    std::filesystem::create_directories(root);
    sqlite3* db = nullptr;
    if (sqlite3_open((root + "/bench.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
    long cacheKb = static_cast<long>(records) * (kRecordLength + 8) / 1024 + 1024;
    std::string pragmas =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=OFF; "
        "PRAGMA cache_size=-" +
        std::to_string(cacheKb) + ";";
    Exec(db, pragmas.c_str());
    Exec(db,
         "CREATE TABLE bench(code TEXT PRIMARY KEY, name TEXT, pad TEXT) WITHOUT ROWID;"
         "CREATE INDEX bench_k2 ON bench(name);");
    sqlite3_stmt* ins = Prepare(db, "INSERT INTO bench VALUES(?, ?, ?)");
    sqlite3_stmt* get = Prepare(db, "SELECT code, name, pad FROM bench WHERE code = ?");
    sqlite3_stmt* upd = Prepare(db, "UPDATE bench SET name = ? WHERE code = ?");
    std::mt19937 rng(99);
    char record[kRecordLength];
    auto bind = [](sqlite3_stmt* st, int column, const char* p, int n) {
        sqlite3_bind_text(st, column, p, n, SQLITE_TRANSIENT);
    };
    int next = 0;
    for (ScalePoint& p : out->points) {
        Exec(db, "BEGIN");
        auto t = Clock::now();
        for (; next < p.records; ++next) {
            if (next == p.records - kScaleBatch) t = Clock::now();
            ScaleRecord(next, record);
            bind(ins, 1, record, kCodeWidth);
            bind(ins, 2, record + kCodeWidth, kNameWidth);
            bind(ins, 3, record + kCodeWidth + kNameWidth, kPadWidth);
            Step(ins, SQLITE_DONE);
        }
        p.insert = Seconds(t) * 1e6 / kScaleBatch;
        Exec(db, "COMMIT");
        constexpr int kReads = 10000;
        constexpr int kFlushes = 100;
        Exec(db, "BEGIN");
        t = Clock::now();
        for (int k = 0; k < kReads; ++k) {
            ScaleRecord(static_cast<int>(rng() % static_cast<uint32_t>(p.records)), record);
            bind(get, 1, record, kCodeWidth);
            if (sqlite3_step(get) != SQLITE_ROW) std::abort();
            benchmark::DoNotOptimize(sqlite3_column_text(get, 2));
            sqlite3_reset(get);
        }
        p.read = Seconds(t) * 1e6 / kReads;
        Exec(db, "COMMIT");
        t = Clock::now();
        for (int k = 0; k < kFlushes; ++k) {
            ScaleRecord(static_cast<int>(rng() % static_cast<uint32_t>(p.records)), record);
            record[kCodeWidth] = static_cast<char>('A' + k % 26);
            bind(upd, 1, record + kCodeWidth, kNameWidth);
            bind(upd, 2, record, kCodeWidth);
            Step(upd, SQLITE_DONE);
        }
        p.flush = Seconds(t) * 1e6 / kFlushes;
    }
    for (sqlite3_stmt* st : {ins, get, upd}) sqlite3_finalize(st);
    sqlite3_close(db);
}
#endif

// The floor under every probe of a search: one load from a random place
// of memory as large as the data, each load waiting for the one before (a
// chain through the record slots in a random cycle), as the steps of a
// binary search do. Its growth from the small size to the large one is the
// memory's, whatever the structure.
void ScaleFloor(int records, const std::string& root, ScaleResult* out) {
    std::filesystem::create_directories(root);
    constexpr int kLoads = 200000;
    for (ScalePoint& p : out->points) {
        uint32_t slots = static_cast<uint32_t>(p.records);
        std::vector<char> data(static_cast<size_t>(slots) * kRecordLength);
        std::vector<uint32_t> order(slots);
        for (uint32_t i = 0; i < slots; ++i) order[i] = i;
        std::mt19937 rng(7);
        for (uint32_t i = slots - 1; i > 0; --i) {  // one cycle through every slot
            uint32_t j = static_cast<uint32_t>(rng() % i);
            std::swap(order[i], order[j]);
        }
        for (uint32_t i = 0; i < slots; ++i) {
            uint32_t next = order[(i + 1) % slots];
            std::memcpy(&data[static_cast<size_t>(order[i]) * kRecordLength], &next, sizeof next);
        }
        uint32_t at = order[0];
        auto t = Clock::now();
        for (int k = 0; k < kLoads; ++k) {
            std::memcpy(&at, &data[static_cast<size_t>(at) * kRecordLength], sizeof at);
        }
        p.read = Seconds(t) * 1e6 / kLoads;
        benchmark::DoNotOptimize(at);
    }
    (void)records;
}

using ScaleFn = void (*)(int, const std::string&, ScaleResult*);

// Runs one engine's scale run in a child process of its own.
bool ScaleChild(ScaleFn engine, int records, const std::string& root, ScaleResult* out) {
    return InChild(root, out, [&](ScaleResult* r) {
        r->points[0].records = kScaleSmall;
        r->points[1].records = records;
        engine(records, root, r);
    });
}

void ScalePrint(const char* engine, const ScaleResult& r, int records) {
    std::printf("%s at scale: microseconds per operation\n", engine);
    std::printf("%-16s %12s %12s %8s\n", "operation", "10000", std::to_string(records).c_str(),
                "ratio");
    const char* names[3] = {"insert", "read by key 1", "save + flush"};
    for (int k = 0; k < 3; ++k) {
        const ScalePoint& a = r.points[0];
        const ScalePoint& b = r.points[1];
        double x = k == 0 ? a.insert : k == 1 ? a.read : a.flush;
        double y = k == 0 ? b.insert : k == 1 ? b.read : b.flush;
        std::printf("%-16s %12.2f %12.2f %8.2f\n", names[k], x, y, y / x);
    }
    std::printf("peak memory %ld KB, files %.1f MB (data %.1f MB)\n", r.peakKb, r.fileBytes / 1e6,
                static_cast<double>(records) * kRecordLength / 1e6);
}

int ScaleMain(int records) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellinor-scale-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("bench_store: mkdtemp");
        return 1;
    }
    std::string root = pattern;
    ScaleResult r{};
    if (!ScaleChild(ScaleStore, records, root + "/store", &r)) {
        std::fprintf(stderr, "bench_store: the store's scale run failed\n");
        return 1;
    }
    ScalePrint("the store", r, records);
    ScaleResult f{};
    if (!ScaleChild(ScaleFloor, records, root + "/floor", &f)) {
        std::fprintf(stderr, "bench_store: the memory floor's run failed\n");
        return 1;
    }
    std::printf("memory floor: one dependent load from memory the size of the data %.3f us at "
                "%d records, %.3f us at %d (%.2fx)\n",
                f.points[0].read, kScaleSmall, f.points[1].read, records,
                f.points[1].read / f.points[0].read);

#ifdef PELLINOR_HAVE_SQLITE
    ScaleResult q{};
    if (!ScaleChild(ScaleSqlite, records, root + "/sqlite", &q)) {
        std::fprintf(stderr, "bench_store: SQLite's scale run failed\n");
        return 1;
    }
    ScalePrint("SQLite", q, records);
#endif
    std::filesystem::remove_all(root);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--scale") == 0) {
        int records = argc > 2 ? std::atoi(argv[2]) : 10000000;
        if (records < 20000) {
            std::fprintf(stderr, "usage: bench_store --scale [records, at least 20000]\n");
            return 2;
        }
        return ScaleMain(records);
    }
    bool noDatabase = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-database") == 0) {
            noDatabase = true;
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            break;
        }
    }
    int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (records < 1000) {
        std::fprintf(stderr,
                     "usage: bench_store [records, at least 1000] [--no-database] | --scale [records]\n");
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "pellinor-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("bench_store: mkdtemp");
        return 1;
    }
    std::string root = pattern;
    Data d = MakeData(records);
    std::vector<RunResult> store, sqlite, database, floor;
    // The server's folder is its own, outside the benchmark's (which only
    // this user may enter): the server runs as its own user when we are root.
    std::string pgPattern =
        (std::filesystem::temp_directory_path() / "pellinor-bench-pg-XXXXXX").string();
    if (mkdtemp(pgPattern.data()) == nullptr) {
        std::perror("bench_store: mkdtemp");
        return 1;
    }
    gPgFolder = pgPattern;
    std::string server = std::string("PELLINOR_PG_DURABLE=1 '") + PELLINOR_SOURCE_DIR +
                         "/tests/pg_server.sh' start '" + gPgFolder + "' " +
                         std::to_string(getpid());
    bool pg = !noDatabase && std::system(server.c_str()) == 0;
    if (!pg && !noDatabase) {
        std::fprintf(stderr, "bench_store: no PostgreSQL server, no database column\n");
    }
    for (int run = 0; run < kRuns; ++run) {
        RunResult r;
        if (!RunChild(StoreRun, d, root + "/store" + std::to_string(run), &r)) {
            std::fprintf(stderr, "bench_store: a run of the store failed\n");
            return 1;
        }
        store.push_back(r);
#ifdef PELLINOR_HAVE_SQLITE
        if (!RunChild(SqliteRun, d, root + "/sqlite" + std::to_string(run), &r)) {
            std::fprintf(stderr, "bench_store: a run of SQLite failed\n");
            return 1;
        }
        sqlite.push_back(r);
#endif
        if (pg) {
            RunResult f;
            if (!PgNewDatabase(run, "pair") ||
                !RunPair(d, root + "/db" + std::to_string(run), &r, &f)) {
                std::fprintf(stderr, "bench_store: a run of the database store and libpq failed\n");
                return 1;
            }
            database.push_back(r);
            floor.push_back(f);
        }
    }
    if (pg) {
        std::string stop = std::string("'") + PELLINOR_SOURCE_DIR + "/tests/pg_server.sh' stop '" +
                           gPgFolder + "'";
        if (std::system(stop.c_str()) != 0) std::fprintf(stderr, "bench_store: server not stopped\n");
    }
    std::filesystem::remove_all(root);
    std::printf("%d records of %d bytes, median of %d runs (range)\n", records, kRecordLength,
                kRuns);
    std::printf("%-16s %28s %28s %7s\n", "phase", "store ops/s", "sqlite ops/s", "ratio");
    auto rates = [&](const std::vector<RunResult>& runs, int phase) {
        std::vector<double> v;
        for (const RunResult& r : runs) v.push_back(Operations(d, phase) / r.seconds[phase]);
        return v;
    };
    for (int p = 0; p < kPhases; ++p) {
        std::vector<double> a = rates(store, p);
        double ma = Median(a);
        std::printf("%-16s %10.0f (%7.0f-%7.0f)", kPhaseNames[p], ma,
                    *std::min_element(a.begin(), a.end()), *std::max_element(a.begin(), a.end()));
        if (!sqlite.empty()) {
            std::vector<double> b = rates(sqlite, p);
            double mb = Median(b);
            std::printf(" %10.0f (%7.0f-%7.0f) %7.2f", mb, *std::min_element(b.begin(), b.end()),
                        *std::max_element(b.begin(), b.end()), ma / mb);
        }
        std::printf("\n");
    }
    auto peak = [](const std::vector<RunResult>& runs) {
        long m = 0;
        for (const RunResult& r : runs) m = std::max(m, r.peakKb - r.baselineKb);
        return m;
    };
    std::printf("peak memory above the benchmark's data: store %ld KB", peak(store));
    if (!sqlite.empty()) std::printf(", sqlite %ld KB", peak(sqlite));
    std::printf("\nfiles: store %.1f MB", store.back().fileBytes / 1e6);
    if (!sqlite.empty()) std::printf(", sqlite %.1f MB", sqlite.back().fileBytes / 1e6);
    std::printf(" (data %.1f MB)\n", static_cast<double>(records) * kRecordLength / 1e6);
    if (database.empty()) return 0;
    std::printf("\nthe database store against libpq alone, same socket, tables of the same\n"
                "layout, step by step in turn in one process\n");
    std::printf("%-16s %28s %28s %7s\n", "phase", "database ops/s", "libpq ops/s", "ratio");
    for (int p = 0; p < kPhases; ++p) {
        std::vector<double> a = rates(database, p);
        std::vector<double> b = rates(floor, p);
        double ma = Median(a), mb = Median(b);
        std::printf("%-16s %10.0f (%7.0f-%7.0f) %10.0f (%7.0f-%7.0f) %7.2f\n", kPhaseNames[p], ma,
                    *std::min_element(a.begin(), a.end()), *std::max_element(a.begin(), a.end()),
                    mb, *std::min_element(b.begin(), b.end()), *std::max_element(b.begin(), b.end()),
                    ma / mb);
    }
    std::printf("peak memory above the benchmark's data: database store and libpq together %ld KB\n",
                peak(database));
    return 0;
}
