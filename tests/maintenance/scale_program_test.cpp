// Many terminals on one stock: N runs of the real program at once, each
// with a device root of its own on the same database, each capturing
// stock movements (a header and two or three lines) as fast as the
// headless front end types them, against the sample's four items in its
// two warehouses, so that many saves touch the same items and stock rows
// at the same moment, some making a stock row that was not there. At the
// end every movement reported saved is there whole, the stock of each
// item in each warehouse (one row each) and each item's stock on hand
// equal what the sample held plus the saved lines, and no save was refused.
// Prints the saves per second and the median and 99th-percentile wait of
// a save (from the click on save to the new document's header on the
// screen). PELLINOR_SCALE_RUNS (default 10) and PELLINOR_SCALE_MOVEMENTS
// (default 8) set the size; PELLINOR_SCALE_PAUSE (milliseconds, default 0:
// flat out) makes each run pause 0 to twice that before each movement, as
// a clerk does. `make scale` runs 50, paused and flat out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "maintenance/program_pipe.h"
#include "pg_temp_root.h"
#include "tools/tool_run.h"

namespace {

int Setting(const char* name, int fallback, int least = 1) {
    const char* v = std::getenv(name);
    int n = v != nullptr && v[0] != '\0' ? std::atoi(v) : fallback;
    return n >= least ? n : fallback;
}

const char* const kItems[] = {"A100", "A200", "B300", "C400"};
const char* const kWarehouses[] = {"W1", "W2"};

// One movement as typed: its document number, warehouse and lines.
struct Movement {
    std::string doc;
    std::string warehouse;
    std::vector<std::pair<std::string, int>> lines;  // item, quantity
};

// What one run did.
struct RunResult {
    std::vector<Movement> saved;
    std::vector<double> waits;  // milliseconds
    std::string failure;        // empty when every step went as expected
};

std::string Steps(const Movement& m) {
    std::string s = "type " + m.doc + "\npress Tab\ntype 050124\npress Tab\ntype " + m.warehouse +
                    "\npress Tab\ntype I\npress Tab\ntype Scale\npress Ctrl+End\n";
    for (const auto& [item, qty] : m.lines) {
        s += "type " + item + "\npress Tab\ntype " + std::to_string(qty) + "\npress Enter\n";
    }
    return s + "press Ctrl+End\nexpect Summary\n";
}

// The records of a file as rows of tab-separated values.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// Hundredths of a quantity as the records show it ("12.00").
long Hundredths(const std::string& s) {
    return std::lround(std::atof(s.c_str()) * 100);
}

class Scale : public DatabaseRoot {
   protected:
    void SetUp() override {
        DatabaseRoot::SetUp();
        if (HasFatalFailure()) return;
    }
    std::string RunRoot(int r) const {
        char name[16];
        std::snprintf(name, sizeof name, "run%02d", r);
        return name;
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + Linux(RunRoot(0)) + "' 2>&1", code);
    }
};

TEST_F(Scale, ManyTerminalsSavingMovementsAtOnceLoseNothingAndAreRefusedNothing) {
    const int runs = Setting("PELLINOR_SCALE_RUNS", 10);
    const int movements = Setting("PELLINOR_SCALE_MOVEMENTS", 8);
    const int pause = Setting("PELLINOR_SCALE_PAUSE", 0, 0);
    for (int r = 0; r < runs; ++r) {
        SampleApplication(RunRoot(r) + "/Pellinor");
        Folder(RunRoot(r) + "/My Documents");
        Write(RunRoot(r) + "/platform.cfg",
              pgtest::ConfigFor(database) + "terminal.name=" + RunRoot(r) + "\n");
    }
    for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
        int code = 0;
        std::string out = ToolImportSample(Linux(RunRoot(0)), file, &code);
        ASSERT_EQ(code, 0) << out;
    }
    int code = 0;
    auto before = Rows(Tool("records stock", &code));
    auto itemsBefore = Rows(Tool("records items", &code));

    std::vector<RunResult> results(runs);
    std::latch ready(runs + 1);
    std::latch go(1);
    std::vector<std::thread> threads;
    for (int r = 0; r < runs; ++r) {
        threads.emplace_back([&, r] {
            RunResult& result = results[r];
            ProgramPipe p;
            if (!p.Start(Linux(RunRoot(r)), {"/RUN='MantMovs MOVEMENTS'"},
                         Linux(RunRoot(r) + "/errors.txt"))) {
                result.failure = "did not start";
            } else if (p.Reach("ready").empty()) {
                result.failure = "did not come up";
            }
            ready.count_down();
            go.wait();
            std::mt19937 random(static_cast<unsigned>(r) * 7919u + 17u);
            for (int j = 0; j < movements && result.failure.empty(); ++j) {
                if (pause > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (2 * pause)));
                }
                Movement m;
                char doc[24];
                std::snprintf(doc, sizeof doc, "%03d%03d", r + 100, j);
                m.doc = doc;
                m.warehouse = kWarehouses[random() % 2];
                int lines = 2 + static_cast<int>(random() % 2);
                std::vector<int> order = {0, 1, 2, 3};
                std::shuffle(order.begin(), order.end(), random);
                for (int l = 0; l < lines; ++l) {
                    m.lines.emplace_back(kItems[order[l]], 1 + static_cast<int>(random() % 9));
                }
                if (!p.Send(Steps(m)) || p.Reach("summary" + std::to_string(j)).empty()) {
                    result.failure = "movement " + m.doc + ": the summary was not reached";
                    break;
                }
                auto start = std::chrono::steady_clock::now();
                p.Send("click 3005\n");
                std::string screen = p.Reach("saved" + std::to_string(j));
                auto waited = std::chrono::steady_clock::now() - start;
                if (screen.find("Header Capture") == std::string::npos ||
                    screen.find("Error") != std::string::npos) {
                    result.failure = "movement " + m.doc + ": not saved:\n" + screen;
                    break;
                }
                result.waits.push_back(std::chrono::duration<double, std::milli>(waited).count());
                result.saved.push_back(m);
            }
            p.Send("press Escape\n");
            int exit = p.Finish();
            if (result.failure.empty() && exit != 0) {
                result.failure = "exit code " + std::to_string(exit);
            }
        });
    }
    ready.count_down();
    ready.wait();
    auto start = std::chrono::steady_clock::now();
    go.count_down();
    for (std::thread& t : threads) t.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every run went through, and nothing it was told went wrong.
    std::vector<double> waits;
    std::map<std::string, long> stock;  // warehouse + item: hundredths
    std::map<std::string, long> onHand;
    for (const auto& row : before) {
        if (row.size() == 3) stock[row[0] + "\t" + row[1]] = Hundredths(row[2]);
    }
    for (const auto& row : itemsBefore) {
        if (row.size() >= 5) onHand[row[0]] = Hundredths(row[4]);
    }
    size_t saved = 0;
    for (int r = 0; r < runs; ++r) {
        EXPECT_EQ(results[r].failure, "") << RunRoot(r);
        std::string errors = Read(RunRoot(r) + "/errors.txt");
        EXPECT_EQ(errors.find("headless: script line"), std::string::npos)
            << RunRoot(r) << ": " << errors;
        waits.insert(waits.end(), results[r].waits.begin(), results[r].waits.end());
        for (const Movement& m : results[r].saved) {
            ++saved;
            for (const auto& [item, qty] : m.lines) {
                stock[m.warehouse + "\t" + item] += qty * 100L;
                onHand[item] += qty * 100L;
            }
        }
    }
    EXPECT_EQ(saved, static_cast<size_t>(runs) * movements);

    // Every movement saved is there whole: its header and each line.
    std::map<std::string, std::string> headers;
    for (const auto& row : Rows(Tool("records movements", &code))) {
        if (!row.empty()) headers[row[0]] = row.size() > 2 ? row[2] : "";
    }
    std::map<std::string, std::vector<std::string>> lines;
    for (const auto& row : Rows(Tool("records movlines", &code))) {
        if (row.size() == 4)
            lines[row[0]].push_back(row[2] + "=" + std::to_string(Hundredths(row[3])));
    }
    for (int r = 0; r < runs; ++r) {
        for (const Movement& m : results[r].saved) {
            EXPECT_EQ(headers[m.doc], m.warehouse) << m.doc;
            std::vector<std::string> want;
            for (const auto& [item, qty] : m.lines)
                want.push_back(item + "=" + std::to_string(qty * 100));
            EXPECT_EQ(lines[m.doc], want) << m.doc;
        }
    }
    // One stock row per item and warehouse, each the sum of what was saved.
    std::map<std::string, long> after;
    for (const auto& row : Rows(Tool("records stock", &code))) {
        if (row.size() != 3) continue;
        std::string pair = row[0] + "\t" + row[1];
        EXPECT_EQ(after.count(pair), 0u) << "two stock rows for " << pair;
        after[pair] = Hundredths(row[2]);
    }
    for (const auto& [pair, hundredths] : stock) EXPECT_EQ(after[pair], hundredths) << pair;
    EXPECT_EQ(after.size(), stock.size());
    for (const auto& row : Rows(Tool("records items", &code))) {
        if (row.size() >= 5) {
            EXPECT_EQ(Hundredths(row[4]), onHand[row[0]]) << row[0];
        }
    }

    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) {
        if (waits.empty()) return 0.0;
        size_t i = static_cast<size_t>(q * static_cast<double>(waits.size() - 1) + 0.5);
        return waits[std::min(i, waits.size() - 1)];
    };
    char paced[64] = "flat out";
    if (pause > 0) std::snprintf(paced, sizeof paced, "pausing 0 to %d ms", 2 * pause);
    std::printf(
        "scale: %d runs at once (%s), %zu movements saved in %.1f s: %.1f saves per second; "
        "wait of a save: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; refused "
        "%zu\n",
        runs, paced, saved, seconds, seconds > 0 ? static_cast<double>(saved) / seconds : 0.0,
        at(0.5), at(0.99), waits.empty() ? 0.0 : waits.back(),
        static_cast<size_t>(runs) * movements - saved);
}

}  // namespace
