// The record store against SQLite on the same records: a file of N records
// of 100 bytes (100000 by default; the first argument gives another size)
// with two keys, a code (inserted in ascending order, as documents and item
// codes are numbered) and a description in random order. Phases: insert
// all; exact reads by key 1 in random order; a full walk in key 2 order;
// updates that change key 2; deletes; reorganisation; save one record and
// flush, 1000 times (twice: against SQLite's synchronous=NORMAL, then
// FULL); reopen; and 1000 documents saved, each a header, three lines and
// the three item totals the lines move, as one transaction (SQLite: one
// transaction with synchronous=FULL).
//
// SQLite is set up as a competent user would: key 1 the PRIMARY KEY of a
// WITHOUT ROWID table, key 2 an index, WAL with synchronous=NORMAL, a page
// cache as large as the store's memory (data file plus index), prepared
// statements, one transaction per bulk phase and one per saved record,
// VACUUM alone for reorganisation.
//
// Each engine runs every phase in a child process of its own, on a fresh
// folder below a unique temporary folder, five times, the two engines
// taking turns; the median of the five runs and their range are printed
// with each engine's peak memory and file sizes.
//
// Run: make bench && build-bench/bench_store [records]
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
#include "datafiles/store.h"
#include "expr/variables.h"
#include "platform/platform.h"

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
    kSaveSynced,
    kReopen,
    kDocumentSave,
    kPhases
};

// "save + flush, FULL": the store's save and flush again, against SQLite
// committing each row with synchronous=FULL, which forces it to disk as
// the store's flush does.
const char* const kPhaseNames[kPhases] = {
    "insert",     "read by key 1", "walk by key 2",      "update key 2", "delete",
    "reorganise", "save + flush",  "save + flush, FULL", "reopen",       "document, FULL"};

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
        case kSaveSynced:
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

uint64_t FolderBytes(const std::string& folder) {
    uint64_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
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

void Fill(const Data& d, int i, const std::string& name) {
    char* cur = RecordImage(1, kHalfCurrent);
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
    std::memcpy(RecordImage(1, kHalfCurrent) + kCodeWidth, name.data(), kNameWidth);
    Check(RecordUpdate(1) == 0, "update");
}

void StoreRun(const Data& d, const std::string& root, RunResult* out) {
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
    Check(DataFilesPrepare() == 0 && FileOpen(1, 0) == kReadEnd, "open");

    auto t = Clock::now();
    for (int i = 0; i < d.records; ++i) {
        Fill(d, i, d.names[i]);
        Check(RecordInsert(1) <= kReadRepeated, "insert");
    }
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
    for (int i : d.changed) UpdateName(d, i, 'Z');
    Check(FileFlush(1, 0) == 0, "flush");
    out->seconds[kUpdate] = Seconds(t);

    t = Clock::now();
    for (int i : d.changed) {
        Check(RecordRead(1, 1, CodeRef(d, i), 0) == 0, "read");
        Check(RecordDelete(1, 0) == 0, "delete");
    }
    Check(FileFlush(1, 0) == 0, "flush");
    out->seconds[kDelete] = Seconds(t);

    t = Clock::now();
    Check(Reorganize(1, nullptr) == 0, "reorganise");
    out->seconds[kReorganise] = Seconds(t);

    Check(FileOpen(1, 0) == 0, "open");
    for (int phase : {kSave, kSaveSynced}) {
        t = Clock::now();
        for (int i = 0; i < kSaves; ++i) {
            UpdateName(d, SaveRecord(d, i), phase == kSave ? 'Y' : 'X');
            Check(FileFlush(1, 0) == 0, "flush");
        }
        out->seconds[phase] = Seconds(t);
    }
    Check(FileClose(1) == 0, "close");

    t = Clock::now();
    Check(FileOpen(1, 0) == 0, "reopen");
    out->seconds[kReopen] = Seconds(t);
    Check(FileClose(1) == 0, "close");

    // Documents: the header, each line, and each line's item total read by
    // key and updated, all one transaction, committed and forced to disk by
    // the flush's one sync.
    for (uint16_t f : {2, 3, 4}) Check(FileOpen(f, 0) == kReadEnd, "open");
    for (int i = 0; i < kTotalItems; ++i) {
        char total[24];
        std::snprintf(total, sizeof total, "ITEM%06d%12d", i, 0);
        std::memcpy(RecordImage(4, kHalfCurrent), total, 22);
        Check(RecordInsert(4) == 0, "insert total");
    }
    Check(FileFlush(4, 0) == 0, "flush");
    t = Clock::now();
    for (int doc = 0; doc < kDocuments; ++doc) {
        Check(StoreBegin() == 0, "begin");
        char header[48];
        std::snprintf(header, sizeof header, "%06d20240301%-30s", doc, "a document");
        std::memcpy(RecordImage(2, kHalfCurrent), header, 44);
        Check(RecordInsert(2) == 0, "insert header");
        for (int l = 1; l <= kDocumentLines; ++l) {
            int item = (doc * 7 + l * 13) % kTotalItems;
            char line[40], key[16];
            std::snprintf(line, sizeof line, "%06d%04dITEM%06d%12d", doc, l, item, l);
            std::memcpy(RecordImage(3, kHalfCurrent), line, 32);
            Check(RecordInsert(3) == 0, "insert line");
            std::snprintf(key, sizeof key, "ITEM%06d", item);
            Check(RecordRead(4, 1, StrMake(key, 10), 0) == 0, "read total");
            char* cur = RecordImage(4, kHalfCurrent);
            char qty[16];
            std::snprintf(qty, sizeof qty, "%12d",
                          std::atoi(std::string(cur + 10, 12).c_str()) + l);
            std::memcpy(cur + 10, qty, 12);
            Check(RecordUpdate(4) == 0, "update total");
        }
        // Committed, then flushed as the document capture does: the one
        // sync that puts the document on disk.
        Check(StoreCommit() == 0, "commit");
        Check(FileFlush(2, 0) == 0, "flush");
    }
    out->seconds[kDocumentSave] = Seconds(t);
    for (uint16_t f : {2, 3, 4}) Check(FileClose(f) == 0, "close");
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
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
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
    Exec(db, "PRAGMA synchronous=FULL;");
    t = Clock::now();
    for (int i = 0; i < kSaves; ++i) update(SaveRecord(d, i), 'X');
    out->seconds[kSaveSynced] = Seconds(t);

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
         "PRAGMA synchronous=FULL;"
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
            std::snprintf(buf, sizeof buf, "ITEM%06d", (doc * 7 + l * 13) % kTotalItems);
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

// Runs one engine in a child process and collects its timings, its peak
// memory and the size of its files.
using EngineFn = void (*)(const Data&, const std::string&, RunResult*);

bool RunChild(EngineFn engine, const Data& d, const std::string& folder, RunResult* out) {
    int pipes[2];
    if (pipe(pipes) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipes[0]);
        RunResult r{};
        // The data are inherited from the parent; touched once, they are
        // the child's baseline.
        size_t sum = 0;
        for (const std::string& c : d.codes) sum += static_cast<unsigned char>(c[0]);
        for (const std::string& n : d.names) sum += static_cast<unsigned char>(n[0]);
        for (int i : d.readOrder) sum += static_cast<size_t>(i);
        benchmark::DoNotOptimize(sum);
        r.baselineKb = ResidentKb();
        engine(d, folder, &r);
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (records < 1000) {
        std::fprintf(stderr, "usage: bench_store [records, at least 1000]\n");
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "pellinor-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("bench_store: mkdtemp");
        return 1;
    }
    std::string root = pattern;
    Data d = MakeData(records);
    std::vector<RunResult> store, sqlite;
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
    }
    std::filesystem::remove_all(root);
    std::printf("%d records of %d bytes, median of %d runs (range)\n", records, kRecordLength,
                kRuns);
    std::printf("%-14s %28s %28s %7s\n", "phase", "store ops/s", "sqlite ops/s", "ratio");
    auto rates = [&](const std::vector<RunResult>& runs, int phase) {
        std::vector<double> v;
        for (const RunResult& r : runs) v.push_back(Operations(d, phase) / r.seconds[phase]);
        return v;
    };
    for (int p = 0; p < kPhases; ++p) {
        std::vector<double> a = rates(store, p);
        double ma = Median(a);
        std::printf("%-14s %10.0f (%7.0f-%7.0f)", kPhaseNames[p], ma,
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
    return 0;
}
