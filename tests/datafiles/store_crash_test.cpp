// Crashes: a child process inserts, updates (changing either key), deletes,
// flushes, closes and reopens (saving the index) and reorganises the items
// file, reporting each operation before it starts and after it returned; it
// is killed right after a report, so the kill lands anywhere in the next
// operation. The next open must then present exactly the records of every
// operation that returned (the one in flight either way), each once and in
// order by both keys, with no user action; a later reorganisation keeps
// them all, once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "datafiles/store_fixture.h"

namespace {

// One report of the child: phase 'B' before an operation, 'A' after it
// returned. Operations: 'I' insert code with name, 'U' update oldCode to
// code with name, 'D' delete code, 'F' flush, 'R' close and reopen, 'Z'
// reorganise.
struct Report {
    char phase;
    char op;
    char code[6];
    char name[10];
    char oldCode[6];
};

using Model = std::map<std::string, std::string>;  // code -> name

void Apply(Model* m, const Report& r) {
    std::string code(r.code, 6), name(r.name, 10), old(r.oldCode, 6);
    if (r.op == 'I') (*m)[code] = name;
    if (r.op == 'D') m->erase(code);
    if (r.op == 'U') {
        m->erase(old);
        (*m)[code] = name;
    }
}

struct Mix {
    int insert, updateName, updateCode, remove, flush, reopen, reorganise;
};

class StoreCrashTest : public RecordStoreTest {
   protected:
    // A killed process leaves its writes in the page cache whatever the
    // file system, so the files may as well live in memory when the machine
    // has such a folder: its syncs cost nothing, and hundreds of trials run
    // in seconds.
    void SetUp() override {
        const char* was = getenv("TMPDIR");
        if (was != nullptr) tmpdir_ = was;
        hadTmpdir_ = was != nullptr;
        if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        RecordStoreTest::SetUp();
    }
    void TearDown() override {
        RecordStoreTest::TearDown();
        if (hadTmpdir_) {
            setenv("TMPDIR", tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    std::string tmpdir_;
    bool hadTmpdir_ = false;

    // The child's loop: endless, or ops operations and then a report with
    // op 'E' and the sync points passed; never returns. A crash armed
    // counts from the first operation.
    [[noreturn]] void Child(int out, uint8_t flags, unsigned seed, const Mix& mix, int ops = 0,
                            const int* crash = nullptr) {
        std::mt19937 rng(seed);
        if (FileOpen(kItems, flags) > kReadEnd) _exit(3);
        if (crash != nullptr) {
            PlatCrashInject(crash[0], crash[1], crash[2], crash[3]);
        } else {
            PlatCrashInject(0, 0, 0, 0);  // the points counted from here
        }
        std::set<std::string> codes;
        for (const std::string& c : Walk(kItems, 1)) codes.insert(c);
        int total = mix.insert + mix.updateName + mix.updateCode + mix.remove + mix.flush +
                    mix.reopen + mix.reorganise;
        auto fresh = [&]() {
            char c[8];
            std::string code;
            do {
                std::snprintf(c, sizeof c, "%06u", static_cast<unsigned>(rng() % 1000000));
                code = c;
            } while (codes.count(code) != 0);
            return code;
        };
        for (int done = 0;; ++done) {
            Report r;
            std::memset(&r, ' ', sizeof r);
            if (ops > 0 && done == ops) {
                r.op = 'E';
                std::snprintf(r.code, sizeof r.code, "%05u",
                              static_cast<unsigned>(PlatIoPoints(kPlatPointSync)));
                std::snprintf(r.name, sizeof r.name, "%09u",
                              static_cast<unsigned>(PlatIoPoints(kPlatPointAll)));
                if (write(out, &r, sizeof r) != sizeof r) _exit(7);
                _exit(0);
            }
            int pick = static_cast<int>(rng() % total);
            char name[16];
            std::snprintf(name, sizeof name, "N%03u", static_cast<unsigned>(rng() % 200));
            if (codes.size() < 20 || (pick -= mix.insert) < 0) {
                r.op = 'I';
                std::memcpy(r.code, fresh().data(), 6);
                std::memcpy(r.name, name, std::strlen(name));
            } else if ((pick -= mix.updateName + mix.updateCode + mix.remove) < 0) {
                StorePositionInfo info;
                FileKeySet(kItems, 1);
                if (StorePosition(kItems, rng() % codes.size(), &info) != 0) _exit(5);
                if (RecordMove(kItems, 0) != 0) _exit(6);
                std::string now = Current(kItems);
                std::memcpy(r.oldCode, now.data(), 6);
                std::memcpy(r.code, now.data(), 6);
                std::memcpy(r.name, now.data() + 6, 10);
                pick += mix.remove;
                if (pick >= 0) {
                    r.op = 'D';
                } else {
                    r.op = 'U';
                    if (pick + mix.updateCode >= 0) {
                        std::memcpy(r.code, fresh().data(), 6);
                    } else {
                        std::memset(r.name, ' ', 10);
                        std::memcpy(r.name, name, std::strlen(name));
                    }
                }
            } else {
                pick += mix.flush + mix.reopen + mix.reorganise;
                r.op = pick < mix.flush ? 'F' : pick < mix.flush + mix.reopen ? 'R' : 'Z';
            }
            r.phase = 'B';
            if (write(out, &r, sizeof r) != sizeof r) _exit(7);
            uint16_t st = 0;
            switch (r.op) {
                case 'I':
                    Put(kItems, std::string(r.code, 6) + std::string(r.name, 10));
                    st = RecordInsert(kItems);
                    codes.insert(std::string(r.code, 6));
                    break;
                case 'D':
                    st = RecordDelete(kItems, 0);
                    codes.erase(std::string(r.code, 6));
                    break;
                case 'U':
                    std::memcpy(RecordImage(kItems, kHalfCurrent), r.code, 6);
                    std::memcpy(RecordImage(kItems, kHalfCurrent) + 6, r.name, 10);
                    st = RecordUpdate(kItems);
                    codes.erase(std::string(r.oldCode, 6));
                    codes.insert(std::string(r.code, 6));
                    break;
                case 'F':
                    st = FileFlush(kItems, 0);
                    break;
                case 'R':
                    st = FileClose(kItems);
                    if (st == 0) st = FileOpen(kItems, flags) <= kReadEnd ? 0 : 9;
                    break;
                default:
                    st = Reorganize(kItems, nullptr);
                    if (st == 0) st = FileOpen(kItems, flags) <= kReadEnd ? 0 : 9;
                    break;
            }
            if (st != 0 && st != kReadRepeated) _exit(8);
            r.phase = 'A';
            if (write(out, &r, sizeof r) != sizeof r) _exit(7);
        }
    }

    // The records in the order of a key: code and name of each.
    static std::vector<std::pair<std::string, std::string>> Records(uint16_t key) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& r : Walk(kItems, key, 16)) {
            out.emplace_back(r.substr(0, 6), r.substr(6, 10));
        }
        return out;
    }

    // The file must hold one of the models, in order by both keys; the
    // model it holds is returned through held.
    void Expect(const std::vector<Model>& models, uint8_t flags, Model* held, int trial) {
        ErrorClear();
        uint16_t opened = FileOpen(kItems, flags);
        ASSERT_LE(opened, kReadEnd) << "trial " << trial << ": " << opened << " " << Detail();
        auto byCode = Records(1);
        auto byName = Records(2);
        ASSERT_EQ(FileClose(kItems), 0) << Detail();
        const Model* match = nullptr;
        for (const Model& m : models) {
            if (byCode == std::vector<std::pair<std::string, std::string>>(m.begin(), m.end())) {
                match = &m;
            }
        }
        ASSERT_NE(match, nullptr) << "trial " << trial << ": " << byCode.size() << " records, "
                                  << models[0].size() << " expected";
        ASSERT_TRUE(std::is_sorted(byName.begin(), byName.end(),
                                   [](auto& a, auto& b) { return a.second < b.second; }))
            << "trial " << trial;
        auto names = byName;
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, byCode) << "trial " << trial;
        *held = *match;
    }

    void Run(int trials, const Mix& mix, unsigned seed) {
        Model model;
        std::mt19937 rng(seed);
        for (int trial = 0; trial < trials; ++trial) {
            uint8_t flags = trial % 2 == 0 ? 0 : kOpenExclusive;
            int pipes[2];
            ASSERT_EQ(pipe(pipes), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(pipes[0]);
                Child(pipes[1], flags, seed * 1000 + trial, mix);
            }
            close(pipes[1]);
            // Killed right after a report, before or after an operation.
            uint32_t killAt = 1 + rng() % 160;
            uint32_t reports = 0;
            Report r, inFlight;
            bool pending = false;
            while (read(pipes[0], &r, sizeof r) == sizeof r) {
                if (++reports == killAt) kill(child, SIGKILL);
                if (r.phase == 'B') {
                    inFlight = r;
                    pending = true;
                } else {
                    Apply(&model, r);
                    pending = false;
                }
            }
            close(pipes[0]);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
            std::vector<Model> models = {model};
            if (pending) {
                models.push_back(model);
                Apply(&models[1], inFlight);
            }
            Expect(models, flags, &model, trial);
            if (HasFatalFailure()) return;
            if (trial % 25 == 24 || trial == trials - 1) {
                ASSERT_EQ(Reorganize(kItems, nullptr), 0) << Detail();
                Expect({model}, 0, &model, trial);
                if (HasFatalFailure()) return;
            }
        }
    }

    // The same operations, run once to count their points, then with a crash
    // of the mode at each one in turn (syncs only, or every point): what a
    // flush, a close or a reorganisation that returned made durable is
    // there; of the operations after it, a prefix, each whole. After a kill
    // every operation that returned is there.
    void RunCrashes(const Mix& mix, unsigned seed, int ops, int mode, uint32_t points) {
        Model start;
        std::filesystem::remove_all(Linux("My Documents"));
        std::filesystem::remove_all(Linux("start"));
        Folder("My Documents");
        ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
        ASSERT_EQ(FileClose(kItems), 0);
        std::filesystem::copy(Linux("My Documents"), Linux("start"));
        auto trial = [&](const int* crash, std::vector<Model>* models, size_t* durable,
                         uint32_t counts[2]) {
            std::filesystem::remove_all(Linux("My Documents"));
            std::filesystem::copy(Linux("start"), Linux("My Documents"));
            int pipes[2];
            ASSERT_EQ(pipe(pipes), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(pipes[0]);
                Child(pipes[1], 0, seed, mix, ops, crash);
            }
            close(pipes[1]);
            Model model = start;
            models->assign(1, model);
            *durable = 0;
            Report r, inFlight;
            bool pending = false;
            while (read(pipes[0], &r, sizeof r) == sizeof r) {
                if (r.op == 'E') {
                    counts[0] = static_cast<uint32_t>(std::atoi(std::string(r.code, 5).c_str()));
                    counts[1] = static_cast<uint32_t>(std::atoi(std::string(r.name, 9).c_str()));
                } else if (r.phase == 'B') {
                    inFlight = r;
                    pending = true;
                } else {
                    Apply(&model, r);
                    models->push_back(model);
                    pending = false;
                    if (mode == kPlatCrashKill || r.op == 'F' || r.op == 'R' || r.op == 'Z') {
                        *durable = models->size() - 1;
                    }
                }
            }
            close(pipes[0]);
            waitpid(child, nullptr, 0);
            if (pending) {
                models->push_back(model);
                Apply(&models->back(), inFlight);
            }
            models->erase(models->begin(), models->begin() + static_cast<long>(*durable));
        };
        std::vector<Model> models;
        size_t durable = 0;
        uint32_t counts[2] = {0, 0};
        trial(nullptr, &models, &durable, counts);
        uint32_t last = points == kPlatPointSync ? counts[0] : counts[1];
        ASSERT_GT(last, 0u);
        for (uint32_t n = 1; n <= last; ++n) {
            for (int after : {0, 1}) {
                int crash[4] = {mode, static_cast<int>(points), static_cast<int>(n), after};
                uint32_t ignored[2];
                trial(crash, &models, &durable, ignored);
                Model held;
                Expect(models, 0, &held, static_cast<int>(n));
                if (HasFatalFailure()) return;
            }
        }
    }
};

TEST_F(StoreCrashTest, KilledWhileWritingLosesNothingThatReturned) {
    Run(150, Mix{40, 15, 15, 20, 8, 1, 0}, 1);
}

TEST_F(StoreCrashTest, KilledWhileSavingOrReorganisingLosesNothingThatReturned) {
    Run(150, Mix{40, 10, 10, 15, 4, 10, 4}, 2);
}

bool Long() {
    const char* v = getenv("PELLINOR_CRASH_LONG");
    return v != nullptr && *v != '\0' && *v != '0';
}

// Imports (runs of inserts), changes, flushes, closes and reorganisations:
// a power cut at every sync keeps what was flushed; in the long form at
// every point, torn too, and a kill at every point.
TEST_F(StoreCrashTest, PowerCutKeepsWhatWasFlushedAndNothingHalf) {
    Mix mix{40, 10, 10, 10, 6, 3, 2};
    RunCrashes(mix, 3, 120, kPlatCrashPower, kPlatPointSync);
    if (!Long()) return;
    RunCrashes(mix, 4, 120, kPlatCrashPower, kPlatPointAll);
    RunCrashes(mix, 5, 120, kPlatCrashTear, kPlatPointAll);
    RunCrashes(mix, 6, 120, kPlatCrashKill, kPlatPointAll);
}

}  // namespace
