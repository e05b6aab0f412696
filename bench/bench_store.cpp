// The record store against SQLite on the same records, in one process: a
// file of 100000 records of 100 bytes with two keys (a code, inserted in
// ascending order as documents and item codes are numbered, and a
// description in random order). Phases: insert all; exact reads by key 1
// in random order; a full walk in key 2 order; updates that change key 2;
// deletes; reorganisation (SQLite: REINDEX and VACUUM). SQLite runs on a
// file database with journal_mode=WAL, synchronous=OFF, prepared statements,
// one transaction per phase and one index per key. Prints operations per
// second for both and their ratio per phase.
//
// Run: make bench && build-bench/bench_store
#include <benchmark/benchmark.h>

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

constexpr int kRecords = 100000;
constexpr int kChanges = 10000;
constexpr int kCodeWidth = 10;
constexpr int kNameWidth = 30;
constexpr int kPadWidth = 60;
constexpr int kRecordLength = kCodeWidth + kNameWidth + kPadWidth;

struct Data {
    std::vector<std::string> codes;  // ascending
    std::vector<std::string> names;  // random
    std::vector<int> readOrder;      // random permutation
    std::vector<int> changed;        // distinct records updated, then deleted
    std::string pad;
};

Data MakeData() {
    Data d;
    std::mt19937 rng(12345);
    char buf[64];
    for (int i = 0; i < kRecords; ++i) {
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
    d.changed.assign(d.readOrder.begin(), d.readOrder.begin() + kChanges);
    d.pad.assign(kPadWidth, 'x');
    return d;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Phase {
    const char* name;
    int operations;
    double store;
    double sqlite;
};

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

bool StoreSetUp(const std::string& root) {
    std::filesystem::create_directories(root + "/app");
    std::filesystem::create_directories(root + "/My Documents");
    std::ofstream(root + "/app/BSDICC.DAT") << "01*  *01BENCH\r\n"
                                               "01       010 ACODE\r\n"
                                               "01       030 ANAME\r\n"
                                               "01       060 APAD\r\n"
                                               "31<0001010>\r\n"
                                               "31<0011030>\r\n";
    PlatSetRoot(root.c_str());
    if (DynInit() != 0 || VarInitSystem() != 0) return false;
    if (DictRead(STR("\\app"), STR("BS"), STR("\\My Documents")) != 0) return false;
    if (DataFilesPrepare() != 0) return false;
    return FileOpen(1, 0) == kReadEnd;
}

void StoreRun(const Data& d, std::vector<Phase>* phases) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) {
        Fill(d, i, d.names[i]);
        if (RecordInsert(1) > kReadRepeated) std::abort();
    }
    FileFlush(1, 0);
    (*phases)[0].store = Seconds(t);

    t = std::chrono::steady_clock::now();
    for (int i : d.readOrder) {
        if (RecordRead(1, 1, CodeRef(d, i), 0) != 0) std::abort();
        benchmark::DoNotOptimize(RecordImage(1, kHalfCurrent)[0]);
    }
    (*phases)[1].store = Seconds(t);

    t = std::chrono::steady_clock::now();
    FileKeySet(1, 2);
    int walked = 0;
    for (uint16_t st = RecordMove(1, kMoveFirst); st == 0; st = RecordMove(1, kMoveNext)) {
        benchmark::DoNotOptimize(RecordImage(1, kHalfCurrent)[kCodeWidth]);
        ++walked;
    }
    if (walked != kRecords) std::abort();
    (*phases)[2].store = Seconds(t);

    t = std::chrono::steady_clock::now();
    for (int i : d.changed) {
        if (RecordRead(1, 1, CodeRef(d, i), 0) != 0) std::abort();
        std::string name = d.names[(i + 1) % kRecords];
        name[0] = 'Z';
        std::memcpy(RecordImage(1, kHalfCurrent) + kCodeWidth, name.data(), kNameWidth);
        if (RecordUpdate(1) != 0) std::abort();
    }
    FileFlush(1, 0);
    (*phases)[3].store = Seconds(t);

    t = std::chrono::steady_clock::now();
    for (int i : d.changed) {
        if (RecordRead(1, 1, CodeRef(d, i), 0) != 0) std::abort();
        if (RecordDelete(1, 0) != 0) std::abort();
    }
    FileFlush(1, 0);
    (*phases)[4].store = Seconds(t);

    t = std::chrono::steady_clock::now();
    if (Reorganize(1, nullptr) != 0) std::abort();
    (*phases)[5].store = Seconds(t);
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

void SqliteRun(const Data& d, const std::string& path, std::vector<Phase>* phases) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    Exec(db,
         "CREATE TABLE bench(code TEXT, name TEXT, pad TEXT);"
         "CREATE INDEX bench_k1 ON bench(code); CREATE INDEX bench_k2 ON bench(name);");

    auto t = std::chrono::steady_clock::now();
    sqlite3_stmt* ins = Prepare(db, "INSERT INTO bench VALUES(?, ?, ?)");
    Exec(db, "BEGIN");
    for (int i = 0; i < kRecords; ++i) {
        Text(ins, 1, d.codes[i]);
        Text(ins, 2, d.names[i]);
        Text(ins, 3, d.pad);
        Step(ins, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    (*phases)[0].sqlite = Seconds(t);

    t = std::chrono::steady_clock::now();
    sqlite3_stmt* get = Prepare(db, "SELECT code, name, pad FROM bench WHERE code = ?");
    Exec(db, "BEGIN");
    for (int i : d.readOrder) {
        Text(get, 1, d.codes[i]);
        if (sqlite3_step(get) != SQLITE_ROW) std::abort();
        benchmark::DoNotOptimize(sqlite3_column_text(get, 2));
        sqlite3_reset(get);
    }
    Exec(db, "COMMIT");
    (*phases)[1].sqlite = Seconds(t);

    t = std::chrono::steady_clock::now();
    sqlite3_stmt* walk = Prepare(db, "SELECT code, name, pad FROM bench ORDER BY name");
    Exec(db, "BEGIN");
    int walked = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(walk, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(walk, 2));
        ++walked;
    }
    sqlite3_reset(walk);
    Exec(db, "COMMIT");
    if (walked != kRecords) std::abort();
    (*phases)[2].sqlite = Seconds(t);

    t = std::chrono::steady_clock::now();
    sqlite3_stmt* upd = Prepare(db, "UPDATE bench SET name = ? WHERE code = ?");
    Exec(db, "BEGIN");
    std::vector<std::string> names;
    for (int i : d.changed) {
        std::string name = d.names[(i + 1) % kRecords];
        name[0] = 'Z';
        Text(upd, 1, name);
        Text(upd, 2, d.codes[i]);
        Step(upd, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    (*phases)[3].sqlite = Seconds(t);

    t = std::chrono::steady_clock::now();
    sqlite3_stmt* del = Prepare(db, "DELETE FROM bench WHERE code = ?");
    Exec(db, "BEGIN");
    for (int i : d.changed) {
        Text(del, 1, d.codes[i]);
        Step(del, SQLITE_DONE);
    }
    Exec(db, "COMMIT");
    (*phases)[4].sqlite = Seconds(t);

    t = std::chrono::steady_clock::now();
    Exec(db, "REINDEX; VACUUM;");
    (*phases)[5].sqlite = Seconds(t);

    for (sqlite3_stmt* s : {ins, get, walk, upd, del}) sqlite3_finalize(s);
    sqlite3_close(db);
}
#endif

}  // namespace

int main() {
    std::string root = (std::filesystem::temp_directory_path() / "pellinor-bench-store").string();
    std::filesystem::remove_all(root);
    Data d = MakeData();
    std::vector<Phase> phases = {
        {"insert", kRecords, 0, 0},        {"read by key 1", kRecords, 0, 0},
        {"walk by key 2", kRecords, 0, 0}, {"update key 2", kChanges, 0, 0},
        {"delete", kChanges, 0, 0},        {"reorganise", kRecords - kChanges, 0, 0},
    };
    if (!StoreSetUp(root)) {
        std::fprintf(stderr, "bench_store: the store did not start\n");
        return 1;
    }
    StoreRun(d, &phases);
#ifdef PELLINOR_HAVE_SQLITE
    SqliteRun(d, root + "/bench.sqlite", &phases);
#endif
    std::printf("%-16s %14s %14s %8s\n", "phase", "store ops/s", "sqlite ops/s", "ratio");
    for (const Phase& p : phases) {
        double store = p.operations / p.store;
        double sqlite = p.sqlite > 0 ? p.operations / p.sqlite : 0;
        std::printf("%-16s %14.0f %14.0f %8.2f\n", p.name, store, sqlite,
                    sqlite > 0 ? store / sqlite : 0.0);
    }
    std::filesystem::remove_all(root);
    return 0;
}
