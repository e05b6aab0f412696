// pellinor-tool test: runs an application's tests. Each test file (a key
// script with lines of the runner's own, tool_test_file.h) runs the real
// program headless in a device root of its own: a fresh copy of the
// application folder, the data it loads imported by pellinor-tool import,
// and nothing else, so that no test sees another's data. A test passes when
// every step of its script held, the program ended with the exit code it
// expects, its snapshots equal the files NAME.N.snap beside it, and the
// data files and output files it names hold afterwards what their expected
// files hold. --update writes those files from the run instead.
//
// The runner needs no runtime of its own: the program, the import and the
// records are separate runs of pellinor and pellinor-tool, which is also
// what lets -j run several tests at once.
#include "tool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/programs.h"
#include "tool_diff.h"
#include "tool_test_file.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTestExtension[] = ".keys";
constexpr char kSnapshotExtension[] = ".snap";
constexpr char kTestsFolder[] = "tests";
constexpr char kDefaultPath[] = "tests";
constexpr long kDefaultTimeout = 60;  // seconds a test may run
constexpr long kMaxJobs = 64;
constexpr size_t kMaxFaultsShown = 20;

struct Options {
    const char* app = nullptr;
    bool update = false;
    bool keep = false;
    const char* junit = nullptr;
    long jobs = 1;
    long timeout = kDefaultTimeout;
    std::string pellinor;  // the programs run
    std::string tool;
};

// One test: its file as named for the person, and the application it runs.
struct TestCase {
    std::string path;
    fs::path app;  // empty: none could be found
};

struct Outcome {
    bool passed = false;
    std::vector<std::string> written;  // files written by --update
    std::string details;               // what failed, lines indented
    double seconds = 0;
};

std::string ReadWhole(const fs::path& p, bool* ok) {
    std::ifstream in(p, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::stringstream s;
    if (*ok) s << in.rdbuf();
    return s.str();
}

bool WriteWhole(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// Every line of text indented, for the details of a failure.
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out;
    for (const std::string& line : TextLines(text)) {
        out += (line.empty() ? std::string() : indent + line) + "\n";
    }
    return out;
}

// The application folder of a test: the folder above the nearest folder
// named "tests" that holds it; empty when there is none.
fs::path AppOfTest(const fs::path& test) {
    std::error_code ec;
    fs::path p = fs::absolute(test, ec).lexically_normal().parent_path();
    for (; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (p.filename() == kTestsFolder) return p.parent_path();
    }
    return fs::path();
}

// The path of a file a test names: relative to the test's folder unless
// absolute.
fs::path BesideTest(const fs::path& test, const std::string& name) {
    fs::path p(name);
    return p.is_absolute() ? p : test.parent_path() / p;
}

// A Linux file below root for a device path, its components matched
// without regard to case where the exact name does not exist, as the
// runtime matches them.
fs::path DeviceFile(const fs::path& root, const std::string& devicePath) {
    std::string path = devicePath;
    if (path.size() >= 2 && path[1] == ':') path = path.substr(2);  // a drive part
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::path out = root;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        fs::path exact = out / part;
        std::error_code ec;
        if (!fs::exists(exact, ec) && fs::is_directory(out, ec)) {
            for (const fs::directory_entry& e : fs::directory_iterator(out, ec)) {
                std::string n = e.path().filename().string();
                if (n.size() == part.size() &&
                    std::equal(n.begin(), n.end(), part.begin(), [](char x, char y) {
                        return std::tolower(static_cast<unsigned char>(x)) ==
                               std::tolower(static_cast<unsigned char>(y));
                    })) {
                    exact = e.path();
                    break;
                }
            }
        }
        out = exact;
    }
    return out;
}

// A folder of its own for a test's run, in the system's temporary folder.
fs::path MakeRunFolder() {
    static std::mutex lock;
    static std::mt19937_64 numbers{std::random_device{}()};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t n;
        {
            std::lock_guard<std::mutex> g(lock);
            n = numbers();
        }
        char name[32];
        std::snprintf(name, sizeof name, "pellinor-test-%012llx",
                      static_cast<unsigned long long>(n & 0xffffffffffffULL));
        // create_directory answers false for a folder that already exists.
        if (fs::create_directory(base / name, ec)) return base / name;
    }
    return fs::path();
}

// Copies the application folder, but not its tests folder, which is no
// part of what the program runs.
bool CopyApplication(const fs::path& app, const fs::path& to, std::string* why) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(app, ec)) {
        if (e.path().filename() == kTestsFolder && e.is_directory()) continue;
        fs::copy(e.path(), to / e.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) break;
    }
    if (ec) *why = ec.message();
    return !ec;
}

// Runs one program with its output in two files of the run folder; the
// outcome of PlatRunProgram, *code the exit code, *output what it wrote on
// standard output and *errors on standard error.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const fs::path& folder, const std::string& tag, long timeoutSeconds, int* code,
               std::string* output, std::string* errors) {
    std::vector<const char*> argv, envp;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    std::string out = (folder / (tag + ".out")).string();
    std::string err = (folder / (tag + ".err")).string();
    PlatProgramRun run{argv.data(), envp.data(), nullptr,
                       out.c_str(), err.c_str(), static_cast<uint32_t>(timeoutSeconds * 1000)};
    int outcome = PlatRunProgram(run, code);
    bool ok;
    *output = ReadWhole(out, &ok);
    *errors = ReadWhole(err, &ok);
    return outcome;
}

// The snapshots a run printed, each from its "--- snapshot" line to its
// "--- end" line.
std::vector<std::string> Snapshots(const std::string& output) {
    std::vector<std::string> shots;
    std::string current;
    bool inside = false;
    for (const std::string& line : TextLines(output)) {
        if (!inside && line.rfind("--- snapshot", 0) == 0) {
            inside = true;
            current.clear();
        }
        if (!inside) continue;
        current += line + "\n";
        if (line.rfind("--- end", 0) == 0) {
            shots.push_back(current);
            inside = false;
        }
    }
    return shots;
}

// The program's report of a failed step, "headless: script line N: what",
// named by the test file and its line instead.
std::string StepReports(const std::string& errors, const std::string& test) {
    const char prefix[] = "headless: script line ";
    std::string out;
    for (const std::string& line : TextLines(errors)) {
        if (line.rfind(prefix, 0) == 0) {
            out += "    " + test + ":" + line.substr(sizeof prefix - 1) + "\n";
        } else if (line.empty()) {
            out += "\n";
        } else {
            out += "      " + line + "\n";
        }
    }
    return out;
}

class TestRun {
   public:
    TestRun(const TestCase& c, const Options& o) : case_(c), options_(o) {}

    Outcome Run() {
        auto start = std::chrono::steady_clock::now();
        Go();
        if (!folder_.empty()) {
            if (options_.keep && !outcome_.passed) {
                Detail("the device root is kept: " + (folder_ / "root").string());
            } else {
                std::error_code ec;
                fs::remove_all(folder_, ec);
            }
        }
        outcome_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return outcome_;
    }

   private:
    void Detail(const std::string& line) { outcome_.details += "    " + line + "\n"; }
    void Fail(const std::string& line) {
        failed_ = true;
        Detail(line);
    }
    std::string At(int line) const { return case_.path + ":" + std::to_string(line) + ": "; }

    void Go() {
        bool ok;
        std::string text = ReadWhole(case_.path, &ok);
        if (!ok) return Fail(case_.path + ": cannot be read");
        std::vector<TestFault> faults;
        if (!TestFileRead(text, &test_, &faults)) {
            for (size_t i = 0; i < faults.size() && i < kMaxFaultsShown; ++i)
                Fail(At(faults[i].line) + faults[i].message);
            if (faults.size() > kMaxFaultsShown)
                Detail("... " + std::to_string(faults.size() - kMaxFaultsShown) + " more faults");
            return;
        }
        fs::path app = options_.app != nullptr ? fs::path(options_.app) : case_.app;
        if (app.empty()) {
            return Fail(case_.path +
                        ": no application: the test is not in the tests folder of an "
                        "application folder, and --app is not given");
        }
        folder_ = MakeRunFolder();
        if (folder_.empty()) return Fail("cannot make a folder for the run");
        root_ = folder_ / "root";
        std::string why;
        if (!CopyApplication(app, root_ / "Pellinor", &why))
            return Fail("cannot copy the application folder " + app.string() + ": " + why);
        std::error_code ec;
        fs::create_directories(root_ / "My Documents", ec);
        if (!WriteWhole(root_ / "platform.cfg", "headless.size=" + std::to_string(test_.columns) +
                                                    "x" + std::to_string(test_.rows) + "\n"))
            return Fail("cannot write the platform settings of the run");
        for (const TestFileRef& load : test_.loads) {
            if (!Load(load)) return;
        }
        if (!Program()) return;
        CheckSnapshots();
        for (const TestFileRef& r : test_.records) CheckRecords(r);
        for (const TestFileRef& f : test_.files) CheckFile(f);
        outcome_.passed = !failed_;
    }

    bool Load(const TestFileRef& load) {
        fs::path csv = BesideTest(case_.path, load.path);
        std::error_code ec;
        if (!fs::is_regular_file(csv, ec)) {
            Fail(At(load.line) + "load: " + load.path + ": no such file");
            return false;
        }
        int code = -1;
        std::string out, err;
        int outcome = RunProgram(
            {options_.tool, "import", "--root", root_.string(), "--", load.name, csv.string()}, {},
            folder_, "load", options_.timeout, &code, &out, &err);
        if (outcome != kPlatRunEnded || code != 0) {
            Fail(At(load.line) + "load " + load.name + " " + load.path + " failed:");
            outcome_.details += Indented(out + err, "      ");
            return false;
        }
        return true;
    }

    // The program's run: false when it could not run at all.
    bool Program() {
        fs::path script = folder_ / "script.keys";
        if (!WriteWhole(script, test_.script)) {
            Fail("cannot write the key script of the run");
            return false;
        }
        std::vector<std::string> args = {options_.pellinor, "--root=" + root_.string(),
                                         "--headless", "--script=" + script.string()};
        if (!test_.request.empty()) {
            char quote = test_.request.find('\'') == std::string::npos ? '\'' : '"';
            args.push_back(std::string("/RUN=") + quote + test_.request + quote);
        }
        int code = -1;
        std::string errors;
        int outcome = RunProgram(args, {"PELLINOR_DATE=" + test_.date}, folder_, "program",
                                 options_.timeout, &code, &output_, &errors);
        if (outcome == kPlatRunNotStarted) {
            Fail("cannot run " + options_.pellinor);
            return false;
        }
        bool stepFailed = errors.find("headless: ") != std::string::npos;
        if (outcome == kPlatRunTimedOut) {
            Fail("the program was still running after " + std::to_string(options_.timeout) +
                 " seconds and was stopped");
        } else if (code != test_.exitCode && !stepFailed) {
            Fail("the program ended with exit code " + std::to_string(code) + ", not " +
                 std::to_string(test_.exitCode));
        }
        if (stepFailed) failed_ = true;
        if (failed_) {
            outcome_.details += StepReports(errors, case_.path);
            return false;
        }
        return true;
    }

    fs::path SnapshotFile(size_t n) const {
        fs::path p(case_.path);
        std::string stem = p.filename().string();
        if (stem.size() > sizeof kTestExtension - 1 &&
            stem.compare(stem.size() - (sizeof kTestExtension - 1), std::string::npos,
                         kTestExtension) == 0)
            stem.erase(stem.size() - (sizeof kTestExtension - 1));
        return p.parent_path() / (stem + "." + std::to_string(n) + kSnapshotExtension);
    }

    // Whether --update may write the file: only below the test's own
    // folder, so that a test comparing with the data it loaded (or any
    // file of the application) never rewrites it.
    bool Writable(const fs::path& file) const {
        std::error_code ec;
        fs::path folder = fs::absolute(fs::path(case_.path).parent_path(), ec).lexically_normal();
        fs::path target = fs::absolute(file, ec).lexically_normal();
        fs::path rel = target.lexically_relative(folder);
        return !rel.empty() && *rel.begin() != "..";
    }

    // Compares actual with the expected file, or writes it under --update.
    void Expect(const fs::path& expectedFile, const std::string& actual, const std::string& what) {
        bool ok;
        std::string expected = ReadWhole(expectedFile, &ok);
        if (ok && expected == actual) return;
        if (options_.update && Writable(expectedFile)) {
            if (WriteWhole(expectedFile, actual)) {
                outcome_.written.push_back(expectedFile.string());
            } else {
                Fail(expectedFile.string() + ": cannot be written");
            }
            return;
        }
        const char* why = options_.update ? "(--update writes no file outside the test's folder)"
                                          : "(--update writes it from the run)";
        if (!ok) {
            Fail(expectedFile.string() + ": no such file " + why);
            return;
        }
        Fail(what + " differs from " + expectedFile.string() + " (- expected, + actual):");
        if (options_.update) Detail(why);
        outcome_.details += TextDiff(expected, actual, "      ");
    }

    void CheckSnapshots() {
        std::vector<std::string> shots = Snapshots(output_);
        for (size_t i = 0; i < shots.size(); ++i) {
            Expect(SnapshotFile(i + 1), shots[i], "snapshot " + std::to_string(i + 1));
        }
        // An expected snapshot the run no longer takes.
        std::error_code ec;
        for (size_t n = shots.size() + 1; fs::exists(SnapshotFile(n), ec); ++n) {
            if (options_.update) {
                fs::remove(SnapshotFile(n), ec);
                outcome_.written.push_back(SnapshotFile(n).string() + " (removed)");
            } else {
                Fail(SnapshotFile(n).string() + ": the run took " + std::to_string(shots.size()) +
                     " snapshots (--update removes the file)");
            }
        }
    }

    void CheckRecords(const TestFileRef& r) {
        int code = -1;
        std::string out, err;
        int outcome =
            RunProgram({options_.tool, "records", "--csv", "--root", root_.string(), "--", r.name},
                       {}, folder_, "records", options_.timeout, &code, &out, &err);
        if (outcome != kPlatRunEnded || code != 0) {
            Fail(At(r.line) + "the records of " + r.name + " cannot be listed:");
            outcome_.details += Indented(out + err, "      ");
            return;
        }
        Expect(BesideTest(case_.path, r.path), out, At(r.line) + "the records of " + r.name);
    }

    void CheckFile(const TestFileRef& f) {
        bool ok;
        std::string actual = ReadWhole(DeviceFile(root_, f.name), &ok);
        std::error_code ec;
        if (!ok || fs::is_directory(DeviceFile(root_, f.name), ec)) {
            Fail(At(f.line) + f.name + ": the run left no such file");
            return;
        }
        Expect(BesideTest(case_.path, f.path), actual, At(f.line) + f.name);
    }

    const TestCase& case_;
    const Options& options_;
    Outcome outcome_;
    TestFile test_;
    fs::path folder_, root_;
    std::string output_;
    bool failed_ = false;
};

// The test files a path names: the file itself, or every *.keys file
// below a folder, in name order. false after saying why there are none.
bool Collect(const char* path, std::vector<TestCase>* cases) {
    std::error_code ec;
    fs::path p(path);
    if (fs::is_regular_file(p, ec)) {
        cases->push_back(TestCase{path, AppOfTest(p)});
        return true;
    }
    if (!fs::is_directory(p, ec)) {
        std::fprintf(stderr, "pellinor-tool test: %s: no such file or folder\n", path);
        return false;
    }
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == kTestExtension)
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    if (found.empty()) {
        std::fprintf(stderr, "pellinor-tool test: %s: no test files (*%s)\n", path, kTestExtension);
        return false;
    }
    for (const std::string& f : found) cases->push_back(TestCase{f, AppOfTest(f)});
    return true;
}

// ---- JUnit XML --------------------------------------------------------------------

// Text for XML: the five special characters escaped, control bytes and
// bytes that are not UTF-8 replaced by '?', as an XML file may hold neither.
std::string Xml(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c < 0x20 && c != '\n' && c != '\t') {
            out += '?';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            bool whole = n != 0 && i + n <= s.size();
            for (size_t k = 1; whole && k < n; ++k)
                whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (whole) {
                out += s.substr(i, n);
                i += n - 1;
            } else {
                out += '?';
            }
        }
    }
    return out;
}

bool WriteJunit(const char* file, const std::vector<TestCase>& cases,
                const std::vector<Outcome>& outcomes) {
    size_t failures = 0;
    double total = 0;
    for (const Outcome& o : outcomes) {
        failures += o.passed ? 0 : 1;
        total += o.seconds;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", total);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                         std::to_string(failures) + "\" time=\"" + seconds + "\"";
    xml += "<testsuites" + counts + ">\n";
    xml += "  <testsuite name=\"pellinor-tool test\"" + counts + ">\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        fs::path p(cases[i].path);
        std::string classname = p.parent_path().lexically_normal().string();
        std::replace(classname.begin(), classname.end(), '/', '.');
        std::string name = p.stem().string();
        std::snprintf(seconds, sizeof seconds, "%.3f", outcomes[i].seconds);
        xml += "    <testcase classname=\"" + Xml(classname) + "\" name=\"" + Xml(name) +
               "\" file=\"" + Xml(cases[i].path) + "\" time=\"" + seconds + "\"";
        if (outcomes[i].passed) {
            xml += "/>\n";
            continue;
        }
        std::string first = outcomes[i].details.substr(0, outcomes[i].details.find('\n'));
        size_t lead = first.find_first_not_of(' ');
        first = lead == std::string::npos ? std::string() : first.substr(lead);
        xml += ">\n      <failure message=\"" + Xml(first) + "\">" + Xml(outcomes[i].details) +
               "</failure>\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return WriteWhole(file, xml);
}

// ---- The command ------------------------------------------------------------------

// "-j N" and "-jN" are the short form of --jobs N, as make takes them.
std::vector<char*> ShortJobs(int argc, char** argv, std::vector<std::string>* keep) {
    keep->reserve(static_cast<size_t>(argc) * 2);
    std::vector<char*> args;
    bool ended = false;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) ended = true;
        if (!ended && i > 0 && std::strncmp(a, "-j", 2) == 0) {
            keep->push_back("--jobs");
            args.push_back(keep->back().data());
            if (a[2] != '\0') {
                keep->push_back(a + 2);
                args.push_back(keep->back().data());
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    return args;
}

bool WholeNumber(const char* s, long least, long most, long* value) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (s[0] == '\0' || *end != '\0' || v < least || v > most) return false;
    *value = v;
    return true;
}

}  // namespace

int ToolTest(int argc, char** argv) {
    std::vector<std::string> keep;
    std::vector<char*> args = ShortJobs(argc, argv, &keep);
    Options o;
    bool update = false, keepRoots = false;
    const char* jobs = nullptr;
    const char* timeout = nullptr;
    const ToolOption options[] = {
        {"--app", &o.app, nullptr, nullptr},       {"--update", nullptr, nullptr, &update},
        {"--junit", &o.junit, nullptr, nullptr},   {"--jobs", &jobs, nullptr, nullptr},
        {"--timeout", &timeout, nullptr, nullptr}, {"--keep", nullptr, nullptr, &keepRoots},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(static_cast<int>(args.size()), args.data(), options, &words);
    if (parsed != kToolRun) return parsed;
    o.update = update;
    o.keep = keepRoots;
    if (jobs != nullptr && !WholeNumber(jobs, 1, kMaxJobs, &o.jobs))
        return ToolUsageError("test", "-j needs a number of tests from 1 to %ld, not '%s'",
                              kMaxJobs, jobs);
    if (timeout != nullptr && !WholeNumber(timeout, 1, 86400, &o.timeout))
        return ToolUsageError("test", "--timeout needs a number of seconds, not '%s'", timeout);
    std::error_code ec;
    if (o.app != nullptr && !fs::is_directory(o.app, ec)) {
        std::fprintf(stderr, "pellinor-tool test: --app %s: no such folder\n", o.app);
        return kToolFailed;
    }
    char folder[4096];
    if (PlatProgramFolder(folder, sizeof folder) == nullptr) {
        std::fprintf(stderr, "pellinor-tool test: cannot find the folder of the tool\n");
        return kToolFailed;
    }
    o.pellinor = std::string(folder) + "/pellinor";
    o.tool = std::string(folder) + "/pellinor-tool";
    if (!fs::is_regular_file(o.pellinor, ec)) {
        std::fprintf(stderr, "pellinor-tool test: the program %s is missing\n", o.pellinor.c_str());
        return kToolFailed;
    }

    std::vector<TestCase> cases;
    if (words.empty()) words.push_back(kDefaultPath);
    for (const char* w : words) {
        if (!Collect(w, &cases)) return kToolFailed;
    }

    // Workers take the tests in turn; the results are printed in the
    // tests' order as soon as each is known.
    std::vector<Outcome> outcomes(cases.size());
    std::vector<bool> done(cases.size(), false);
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i = next++; i < cases.size(); i = next++) {
            Outcome r = TestRun(cases[i], o).Run();
            std::lock_guard<std::mutex> g(lock);
            outcomes[i] = r;
            done[i] = true;
            ready.notify_all();
        }
    };
    std::vector<std::thread> workers;
    size_t count = std::min(static_cast<size_t>(o.jobs), cases.size());
    for (size_t k = 0; k < count; ++k) workers.emplace_back(work);
    size_t passed = 0, failedCount = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::unique_lock<std::mutex> g(lock);
        ready.wait(g, [&] { return done[i]; });
        const Outcome& r = outcomes[i];
        if (r.passed) {
            ++passed;
            std::printf("ok    %s\n", cases[i].path.c_str());
        } else {
            ++failedCount;
            std::printf("FAIL  %s\n", cases[i].path.c_str());
        }
        for (const std::string& w : r.written) std::printf("    wrote %s\n", w.c_str());
        std::fputs(r.details.c_str(), stdout);
        std::fflush(stdout);
    }
    for (std::thread& t : workers) t.join();
    std::printf("%zu passed, %zu failed\n", passed, failedCount);
    if (o.junit != nullptr && !WriteJunit(o.junit, cases, outcomes)) {
        std::fprintf(stderr, "pellinor-tool test: --junit %s: cannot be written\n", o.junit);
        return kToolFailed;
    }
    return failedCount == 0 ? kToolOk : kToolFailed;
}
