// Crashes and faults in the middle of a document's save, delete or re-save:
// a child process runs the document capture's operations over the sample
// movements and is killed, or loses power, at one I/O point of them (every
// point in turn, before and after it), or meets a failing write or sync and
// gives up (Cancel) or tries again (Retry). The next open must then present
// each document whole, as it was or as the operation made it, never half;
// one that an operation reported saved (or deleted) as saved; and every
// stock quantity and item total as the lines on disk add up to.
//
// The short form walks every point of each scenario with kills and power
// cuts; PELLINOR_CRASH_LONG=1 (make crash-long) adds torn power cuts, kills
// at random moments and every fault of every write and sync.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "maintenance/lines_fixture.h"

namespace {

enum Op { kOpNew, kOpResave, kOpDelete };

const char* const kDocuments[] = {"000001", "000050"};

// A crash for the child: a PlatCrashMode at the nth point of the kinds.
struct Crash {
    int mode;
    uint32_t points;
    uint32_t nth;
    int after;
};

// A failing write or sync for one operation of the child, then Cancel (the
// capture ends) or Retry (the save is run again).
struct Fault {
    int kind;
    uint32_t nth;
    bool retry;
};

// What a child told: the status of each operation that returned, in order,
// whether it got to the end, and (a run without a crash) the I/O points it
// passed and the documents after each operation.
struct Told {
    std::vector<int> statuses;
    bool finished = false;
    uint32_t points = 0;
    uint32_t syncs = 0;
    std::vector<std::map<std::string, std::string>> after;
};

bool Long() {
    const char* v = getenv("PELLINOR_CRASH_LONG");
    return v != nullptr && *v != '\0' && *v != '0';
}

class DocumentCrashTest : public LinesTest {
   protected:
    // A killed process leaves its writes in the page cache whatever the
    // file system; a power cut is made by the platform's fault mode. The
    // files may as well live in memory, where syncs cost nothing.
    void SetUp() override {
        const char* was = getenv("TMPDIR");
        hadTmpdir_ = was != nullptr;
        if (hadTmpdir_) tmpdir_ = was;
        if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        LinesTest::SetUp();
        std::filesystem::copy(Linux("My Documents"), Linux("pristine"));
        before_ = Documents();
    }
    void TearDown() override {
        LinesTest::TearDown();
        if (hadTmpdir_) {
            setenv("TMPDIR", tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    // The files as they were before the first trial.
    void Restore() {
        std::filesystem::remove_all(Linux("My Documents"));
        std::filesystem::copy(Linux("pristine"), Linux("My Documents"));
        for (const auto& e : std::filesystem::directory_iterator(root)) {
            if (e.path().extension() == ".lock") std::filesystem::remove(e.path());
        }
    }

    // Fields of the "f|f|f;" records of All.
    static std::vector<std::vector<std::string>> Records(const std::string& all) {
        std::vector<std::vector<std::string>> out;
        std::stringstream records(all);
        std::string record;
        while (std::getline(records, record, ';')) {
            std::vector<std::string> fields;
            std::stringstream f(record);
            std::string field;
            while (std::getline(f, field, '|')) fields.push_back(field);
            if (record.back() == '|') fields.push_back("");
            out.push_back(fields);
        }
        return out;
    }

    // Every document on disk (its header, then its lines), opened afresh as
    // the next program would; the stock and item totals must be those its
    // lines add up to. A failure is recorded in problem.
    std::map<std::string, std::string> Documents(std::string* problem = nullptr) {
        std::map<std::string, std::string> docs;
        auto fail = [&](const std::string& what) {
            if (problem != nullptr && problem->empty()) *problem = what;
        };
        for (uint16_t f : {kItems, uint16_t{2}, kStock, kHeader, kLines}) {
            ErrorClear();
            uint16_t opened = FileOpen(f, 0);
            if (opened > kReadEnd) {
                fail("file " + std::to_string(f) + " does not open: " + std::to_string(opened) +
                     " " + Str(ErrorDetail()));
            }
        }
        std::map<std::string, std::string> whs, type;
        std::map<std::pair<std::string, std::string>, double> stock;
        std::map<std::string, double> items;
        for (const auto& h : Records(All(kHeader))) {
            if (h.size() < 5) continue;
            if (docs.count(h[0]) != 0) fail("two headers of " + h[0]);
            docs[h[0]] = h[1] + "|" + h[2] + "|" + h[3] + "|" + h[4] + "/";
            whs[h[0]] = h[2];
            type[h[0]] = h[3];
        }
        for (const auto& l : Records(All(kLines))) {
            if (l.size() < 4) continue;
            if (docs.count(l[0]) == 0) fail("lines without their header: " + l[0]);
            docs[l[0]] += l[1] + "|" + l[2] + "|" + l[3] + ";";
            double qty = std::atof(l[3].c_str()) * (type[l[0]] == "O" ? -1 : 1);
            stock[{whs[l[0]], l[2]}] += qty;
            items[l[2]] += qty;
        }
        for (const auto& s : Records(All(kStock))) {
            if (s.size() < 3) continue;
            double held = std::atof(s[2].c_str());
            double want = stock[{s[0], s[1]}];
            if (std::fabs(held - want) > 1e-6) {
                fail("stock " + s[0] + " " + s[1] + " holds " + s[2] + ", the lines " +
                     std::to_string(want));
            }
            stock.erase({s[0], s[1]});
        }
        for (const auto& [key, want] : stock) {
            if (std::fabs(want) > 1e-6) fail("no stock record of " + key.first + " " + key.second);
        }
        for (const auto& i : Records(All(kItems))) {
            if (i.size() < 5) continue;
            double held = std::atof(i[4].c_str());
            if (std::fabs(held - items[i[0]]) > 1e-6) {
                fail("item " + i[0] + " holds " + i[4] + ", the lines " +
                     std::to_string(items[i[0]]));
            }
        }
        EXPECT_EQ(FileCloseAll(), 0) << Str(ErrorDetail());
        return docs;
    }

    // The list emptied for the next operation.
    void FreshList() {
        LinesDocListRelease(&doc);
        ScreenDef def = ScreenCurrent();
        if (LinesDocListReady(&doc, &def) != 0) _exit(20);
    }

    uint16_t Run(Op op) {
        FreshList();
        switch (op) {
            case kOpNew:
                Header("000050", "W1", "I");
                Typed(1, "A100", "5");
                Typed(2, "A200", "7");
                Typed(3, "A100", "2");
                return LinesDocSave(&doc);
            case kOpResave:
                // Moved to W2, its first line gone, the second changed, one
                // added: stock leaves W1 and W2 gets records of its own.
                Header("000001", "", "");
                if (LinesDocRead(&doc, Ref("000001")) != kReadFound) _exit(21);
                if (LinesDocLoad(&doc, Ref("000001")) != 0) _exit(22);
                Edit(kHeader, 3, "W2");
                if (LinesRemove(&doc.list, 1) != 0) _exit(23);
                if (LinesCellSet(&doc.list, 1, 3, Ref("25")) != 0) _exit(24);
                Typed(2, "A100", "4");
                return LinesDocSave(&doc);
            default:
                Header("000001", "W1", "I");
                return LinesDocDelete(&doc);
        }
    }

    // The child: the capture begun, the crash armed, the operations run and
    // each status told, the capture ended and the files closed. Never
    // returns.
    [[noreturn]] void Child(int out, const std::vector<Op>& ops, const Crash& crash,
                            const Fault* fault, bool clean) {
        auto tell = [&](const std::string& line) {
            std::string l = line + "\n";
            if (write(out, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(10);
        };
        Begin();
        if (!begun || HasFailure()) _exit(11);
        PlatCrashInject(crash.mode, crash.points, crash.nth, crash.after);
        // The points and syncs of the operations and the end, without what
        // a run without a crash does besides to tell the documents.
        uint32_t points = 0, syncs = 0;
        auto count = [&](auto work) {
            uint32_t p = PlatIoPoints(kPlatPointAll), q = PlatIoPoints(kPlatPointSync);
            work();
            points += PlatIoPoints(kPlatPointAll) - p;
            syncs += PlatIoPoints(kPlatPointSync) - q;
        };
        for (size_t i = 0; i < ops.size(); ++i) {
            uint16_t st = 0;
            count([&] {
                if (fault != nullptr && i == 0) {
                    PlatFaultInject(fault->kind, fault->nth, kPlatErrDiskFull);
                }
                st = Run(ops[i]);
                if (fault != nullptr && i == 0) {
                    PlatFaultInject(fault->kind, 0, 0);
                    if (fault->retry && ErrorIsFailure(st)) st = LinesDocSave(&doc);
                }
            });
            tell("R " + std::to_string(st));
            if (clean) {
                // The documents as they now are, for the expectations.
                LinesDocEnd(&doc);
                begun = false;
                ScreensFree();
                std::string all = "V";
                for (const auto& [key, version] : Documents()) all += " " + key + "=" + version;
                tell(all);
                Begin();
                if (!begun) _exit(12);
            }
        }
        count([&] {
            LinesDocEnd(&doc);
            begun = false;
            ScreensFree();
            FileCloseAll();
        });
        tell("E " + std::to_string(points) + " " + std::to_string(syncs));
        _exit(0);
    }

    Told Trial(const std::vector<Op>& ops, const Crash& crash, const Fault* fault = nullptr,
               bool clean = false) {
        Restore();
        int pipes[2];
        EXPECT_EQ(pipe(pipes), 0);
        pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            Child(pipes[1], ops, crash, fault, clean);
        }
        close(pipes[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        close(pipes[0]);
        int status = 0;
        waitpid(child, &status, 0);
        Told told;
        std::stringstream lines(said);
        std::string line;
        while (std::getline(lines, line)) {
            std::stringstream words(line);
            std::string word;
            words >> word;
            if (word == "R") {
                int st = 0;
                words >> st;
                told.statuses.push_back(st);
            } else if (word == "V") {
                std::map<std::string, std::string> docs;
                while (words >> word) {
                    size_t eq = word.find('=');
                    docs[word.substr(0, eq)] = word.substr(eq + 1);
                }
                told.after.push_back(docs);
            } else if (word == "E") {
                words >> told.points >> told.syncs;
                told.finished = true;
            }
        }
        bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the child ended with " << status;
        return told;
    }

    // The expected documents after each operation of the scenario, from a
    // run without a crash, and the points and syncs it passes.
    Told Clean(const std::vector<Op>& ops) {
        Told told = Trial(ops, Crash{0, 0, 0, 0}, nullptr, true);
        EXPECT_TRUE(told.finished);
        EXPECT_EQ(told.after.size(), ops.size());
        for (int st : told.statuses) EXPECT_EQ(st, 0);
        // The points of a run as the trials make it, without telling.
        Told plain = Trial(ops, Crash{0, 0, 0, 0});
        told.points = plain.points;
        told.syncs = plain.syncs;
        return told;
    }

    // The documents on disk after a trial: each as before the operation in
    // flight or after it, those of the operations that returned as they
    // left them, and the totals as the lines add up to.
    void Check(const Told& clean, const Told& told, const std::string& what) {
        std::string problem;
        std::map<std::string, std::string> now = Documents(&problem);
        ASSERT_EQ(problem, "") << what;
        size_t done = told.statuses.size();
        for (const char* key : kDocuments) {
            std::string at = now.count(key) ? now[key] : "(none)";
            auto version = [&](size_t step) {
                const auto& docs = step == 0 ? before_ : clean.after[step - 1];
                return docs.count(key) ? docs.at(key) : std::string("(none)");
            };
            // A failed operation changed nothing.
            size_t reached = 0;
            for (size_t i = 0; i < done; ++i) {
                if (told.statuses[i] == 0) reached = i + 1;
            }
            bool inFlight = done < clean.after.size();
            bool fits = at == version(reached) || (inFlight && at == version(done + 1));
            ASSERT_TRUE(fits) << what << ": document " << key << " is " << at << "; saved "
                              << version(reached) << (inFlight ? ", or " + version(done + 1) : "");
        }
    }

    // Every point of the scenario with a kill before and after it, every
    // sync with a power cut before and after it (and every point with one in
    // the long form, torn too).
    void Crashes(const std::vector<Op>& ops) {
        Told clean = Clean(ops);
        ASSERT_GT(clean.points, 0u);
        std::vector<Crash> crashes;
        for (uint32_t n = 1; n <= clean.points; ++n) {
            for (int after : {0, 1})
                crashes.push_back(Crash{kPlatCrashKill, kPlatPointAll, n, after});
        }
        for (uint32_t n = 1; n <= clean.syncs; ++n) {
            for (int after : {0, 1}) {
                crashes.push_back(Crash{kPlatCrashPower, kPlatPointSync, n, after});
            }
        }
        if (Long()) {
            for (uint32_t n = 1; n <= clean.points; ++n) {
                for (int mode : {kPlatCrashPower, kPlatCrashTear}) {
                    crashes.push_back(Crash{mode, kPlatPointAll, n, 0});
                }
            }
        }
        for (const Crash& c : crashes) {
            Told told = Trial(ops, c);
            Check(clean, told,
                  std::string(c.mode == kPlatCrashKill    ? "kill"
                              : c.mode == kPlatCrashPower ? "power cut"
                                                          : "torn power cut") +
                      (c.after ? " after " : " before ") +
                      (c.points == kPlatPointSync ? "sync " : "point ") + std::to_string(c.nth));
            if (HasFatalFailure()) return;
        }
    }

    std::map<std::string, std::string> before_;
    std::string tmpdir_;
    bool hadTmpdir_ = false;
};

TEST_F(DocumentCrashTest, ANewDocumentIsSavedWholeOrNotAtAll) {
    Crashes({kOpNew});
}

TEST_F(DocumentCrashTest, AResavedDocumentIsTheOldOneOrTheNewOne) {
    Crashes({kOpResave});
}

TEST_F(DocumentCrashTest, ADeletedDocumentGoesWithItsStock) {
    Crashes({kOpDelete});
}

// What the first save reported saved survives a crash in the second.
TEST_F(DocumentCrashTest, ASavedDocumentSurvivesACrashInTheNextSave) {
    Crashes({kOpNew, kOpResave});
}

// A write or sync of the re-save fails: the save reports it and leaves the
// old document whole; Cancel ends the capture so, Retry saves it whole.
TEST_F(DocumentCrashTest, ASaveThatFailsLeavesTheOldDocumentForCancelAndRetry) {
    Told clean = Clean({kOpResave});
    for (int kind : {kPlatFaultWrite, kPlatFaultSync}) {
        uint32_t last = kind == kPlatFaultSync ? clean.syncs : clean.points;
        for (uint32_t n = 1; n <= last; ++n) {
            for (bool retry : {false, true}) {
                if (!Long() && n % 3 != 1 && n != last) continue;
                Fault fault{kind, n, retry};
                Told told = Trial({kOpResave}, Crash{0, 0, 0, 0}, &fault);
                ASSERT_TRUE(told.finished);
                Check(clean, told,
                      std::string(kind == kPlatFaultWrite ? "write " : "sync ") +
                          std::to_string(n) +
                          (retry ? " failed, then Retry" : " failed, then Cancel"));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Kills at random moments of a run of saves, in the long form.
TEST_F(DocumentCrashTest, KillsAtRandomMomentsLoseNothingSaved) {
    if (!Long()) GTEST_SKIP() << "PELLINOR_CRASH_LONG=1 runs it";
    std::vector<Op> ops = {kOpNew, kOpResave, kOpDelete};
    Told clean = Clean(ops);
    std::mt19937 rng(31);
    for (int trial = 0; trial < 200; ++trial) {
        uint32_t n = 1 + rng() % clean.points;
        Told told =
            Trial(ops, Crash{kPlatCrashKill, kPlatPointAll, n, static_cast<int>(rng() % 2)});
        Check(clean, told, "random kill at point " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
