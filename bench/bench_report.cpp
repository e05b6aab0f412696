// The report engine against SQLite with formatted output, on the same
// stock list: 20000 items (code, description, stock on hand) printed in
// code order, one line per item with its columns laid out, and the total at
// the end, into a text file. The engine runs a report document over the
// items file of the record store; SQLite runs a prepared SELECT ... ORDER BY
// code on a file database with an index on the code and writes each row
// with fprintf, summing the stock, as a competent user would script the same
// list. Each side runs 7 times; the medians, their ratio and the peak memory
// of the process are printed.
//
// Run: make bench && build-bench/bench_report
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "reports/engine.h"
#include "startup/startup.h"

#ifdef PELLINOR_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kItems = 20000;
constexpr int kRounds = 7;
constexpr int kStockRange = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%07d", i);
    return buf;
}

bool EngineSetUp(const std::string& root) {
    std::filesystem::create_directories(root + "/Pellinor");
    std::filesystem::create_directories(root + "/My Documents");
    std::ofstream(root + "/Pellinor/PLDICC.DAT") << "01*  *01ITEMS\r\n"
                                                    "01       010 ACODE\r\n"
                                                    "01       030 ADESC\r\n"
                                                    "01       012 2STOCK\r\n"
                                                    "31<0001010>\r\n";
    std::ofstream(root + "/Pellinor/BENCH.DOC", std::ios::binary)
        << "0101 Stock list\r\n"
           "0301 \\        \\|\\                            \\|#######0,.#\x19"
           "CODE{1},DESC{1},STOCK{1} /TOTALBASE%=1\r\n"
           "0401 Total                                    |#######0,.#\x18,_#(3)\r\n";
    if (RuntimeStartForTool(root.c_str(), "\\Pellinor", nullptr) != 0) return false;
    if (OpenSetApply(STR("items")) != 0) return false;
    char line[64];
    for (int i = 0; i < kItems; ++i) {
        uint16_t mark = AreaMark();
        RecordBufferReset(1);
        std::string code = Code(i);
        std::snprintf(line, sizeof line, "Item number %d", i);
        FieldSet(1, 1, StrFromC(code.c_str()));
        FieldSet(1, 2, StrFromC(line));
        // Stocks below 1000, so that the total of 20000 of them fits the
        // report's accumulator (totals past the number range are an error).
        std::snprintf(line, sizeof line, "%d.%02d", i % kStockRange, i % 100);
        FieldSet(1, 3, StrFromC(line));
        if (RecordInsert(1) > kReadRepeated) return false;
        AreaRelease(mark);
    }
    return FileFlush(1, 0) == 0;
}

double EngineRound() {
    auto t = std::chrono::steady_clock::now();
    RecordMove(1, kMoveFirst);
    ErrorCode st = ReportDocumentRun(STR("\\My Documents\\engine.txt /LP=0"), nullptr,
                                     STR("BENCH.DOC"), StrEmpty(), StrEmpty(), StrEmpty(), 0);
    if (st != 0) {
        std::fprintf(stderr, "bench_report: the report failed with %u\n", st);
        std::abort();
    }
    return Seconds(t);
}

#ifdef PELLINOR_HAVE_SQLITE
sqlite3* SqliteSetUp(const std::string& root) {
    sqlite3* db = nullptr;
    if (sqlite3_open((root + "/stock.db").c_str(), &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                 "CREATE TABLE items(code TEXT, desc TEXT, stock INTEGER);"
                 "CREATE INDEX items_code ON items(code); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?)", -1, &ins, nullptr);
    char desc[64];
    for (int i = 0; i < kItems; ++i) {
        std::string code = Code(i);
        std::snprintf(desc, sizeof desc, "Item number %d", i);
        sqlite3_bind_text(ins, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, desc, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 3, (i % kStockRange) * 100 + i % 100);  // hundredths
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    return db;
}

// The same lines: code and description padded, the stock with groups of
// three and two decimals right-aligned in 13 places, the total at the end.
void Grouped(char* out, size_t size, long long hundredths) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", hundredths / 100);
    std::string g;
    int n = static_cast<int>(std::strlen(digits));
    for (int k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0) g += ',';
        g += digits[k];
    }
    std::snprintf(out, size, "%13s",
                  (g + "." + std::to_string(100 + hundredths % 100).substr(1)).c_str());
}

double SqliteRound(sqlite3* db, const std::string& root) {
    auto t = std::chrono::steady_clock::now();
    FILE* out = std::fopen((root + "/My Documents/sqlite.txt").c_str(), "wb");
    std::fputs("Stock list\r\n\r\n", out);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT code, desc, stock FROM items ORDER BY code", -1, &q, nullptr);
    long long total = 0;
    char stock[32];
    bool first = true;
    while (sqlite3_step(q) == SQLITE_ROW) {
        long long s = sqlite3_column_int64(q, 2);
        total += s;
        Grouped(stock, sizeof stock, s);
        std::fprintf(out, "%s%-10s %-30s%s", first ? "" : "\r\n",
                     reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), stock);
        first = false;
    }
    sqlite3_finalize(q);
    Grouped(stock, sizeof stock, total);
    std::fprintf(out, "\r\nTotal%36s%s", "", stock);
    std::fclose(out);
    return Seconds(t);
}
#endif

long PeakKilobytes() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main() {
    std::string root = (std::filesystem::temp_directory_path() / "pellinor-bench-report").string();
    std::filesystem::remove_all(root);
    if (!EngineSetUp(root)) {
        std::fprintf(stderr, "bench_report: the engine's set-up failed\n");
        return 1;
    }
    std::vector<double> engine;
    for (int r = 0; r < kRounds; ++r) engine.push_back(EngineRound());
    long engineKb = PeakKilobytes();
    double e = Median(engine);
    std::printf("stock list of %d items, median of %d runs\n", kItems, kRounds);
    std::printf("  report engine: %8.2f ms  %10.0f lines/s  peak memory %ld KiB\n", e * 1000,
                kItems / e, engineKb);
#ifdef PELLINOR_HAVE_SQLITE
    sqlite3* db = SqliteSetUp(root);
    if (db == nullptr) return 1;
    std::vector<double> sqlite;
    for (int r = 0; r < kRounds; ++r) sqlite.push_back(SqliteRound(db, root));
    sqlite3_close(db);
    double s = Median(sqlite);
    std::printf("  SQLite+printf: %8.2f ms  %10.0f lines/s  peak memory %ld KiB (both)\n", s * 1000,
                kItems / s, PeakKilobytes());
    std::printf("  ratio (SQLite time / engine time): %.2fx\n", s / e);
#else
    std::printf("  SQLite not found: no comparison\n");
#endif
    RuntimeStopForTool();
    std::filesystem::remove_all(root);
    return 0;
}
