// Reading a test file of pellinor-tool test (see tool_test_file.h): one pass
// over its lines, each either blank, a remark, a line of the runner or a
// step of the key script.
#include "tool_test_file.h"

#include <cstdlib>
#include <cstring>

#include "tool_names.h"

namespace {

// The steps of a key script, and whether each needs an argument.
struct StepWord {
    const char* name;
    const char* needs;  // what the argument is, or null when it may be left out
};
const StepWord kSteps[] = {
    {"type", nullptr},      {"press", "a key"},       {"answer", "an answer"},
    {"click", "a control"}, {"wait", nullptr},        {"sleep", "a time in milliseconds"},
    {"expect", "a text"},   {"expect-not", "a text"}, {"snapshot", nullptr},
    {"inspect", nullptr},   {"quit", nullptr},
};

// The runner's own lines.
enum OwnWord { kRun, kSize, kDate, kExit, kLoad, kExpectRecords, kExpectFile, kOwnWords };
const char* const kOwnNames[kOwnWords] = {"run",  "size",           "date",       "exit",
                                          "load", "expect-records", "expect-file"};
// The settings of the run: before the first step, each at most once
// (load as often as needed).
bool IsSetting(int w) {
    return w <= kLoad;
}

constexpr int kMinColumns = 20, kMaxColumns = 320;  // the headless screen's bounds
constexpr int kMinRows = 5, kMaxRows = 120;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Splits the arguments into words: blanks separate them, and a word in '
// or " quotes keeps its blanks. false for a quote that is not closed.
bool Words(const std::string& s, std::vector<std::string>* words) {
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string w;
        if (s[i] == '\'' || s[i] == '"') {
            size_t close = s.find(s[i], i + 1);
            if (close == std::string::npos) return false;
            w = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < s.size() && !IsBlank(s[i])) w += s[i++];
        }
        words->push_back(w);
    }
    return true;
}

// A whole number from least to most, written with digits only.
bool Number(const std::string& s, long least, long most, long* value) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtol(s.c_str(), nullptr, 10);
    return *value >= least && *value <= most;
}

bool LeapYear(long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// YYYYMMDD, a day of the calendar from 1900 on.
bool CalendarDate(const std::string& s) {
    long y, m, d;
    if (s.size() != 8 || !Number(s.substr(0, 4), 1900, 9999, &y) ||
        !Number(s.substr(4, 2), 1, 12, &m) || !Number(s.substr(6, 2), 1, 31, &d))
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
    return d <= days;
}

// A device path with a ".." component names no file of the device root.
bool LeavesRoot(const std::string& devicePath) {
    size_t at = 0;
    while (at <= devicePath.size()) {
        size_t end = devicePath.find_first_of("\\/", at);
        if (end == std::string::npos) end = devicePath.size();
        if (devicePath.compare(at, end - at, "..") == 0 && end - at == 2) return true;
        at = end + 1;
    }
    return false;
}

std::vector<std::string> KnownWords() {
    std::vector<std::string> known;
    for (const StepWord& s : kSteps) known.push_back(s.name);
    for (const char* n : kOwnNames) known.push_back(n);
    return known;
}

class Reader {
   public:
    Reader(TestFile* test, std::vector<TestFault>* faults) : test_(test), faults_(faults) {}

    // One line of the file (without its line end), numbered from 1.
    void Line(int number, const std::string& text) {
        line_ = number;
        std::string own;  // what the script gets for the line
        if (text.find('\0') != std::string::npos) {
            Fault("the line holds a NUL byte");
        } else if (text.size() > kTestLineMax) {
            Fault("the line is longer than " + std::to_string(kTestLineMax) + " bytes");
        } else {
            own = Classify(text);
        }
        test_->script += own;
        test_->script += '\n';
    }

   private:
    void Fault(const std::string& message) { faults_->push_back(TestFault{line_, message}); }

    // The line as the script keeps it: a step or a remark as it is, a line
    // of the runner blank.
    std::string Classify(const std::string& text) {
        std::string t = Trimmed(text);
        if (t.empty() || t[0] == '#') return text;
        size_t blank = t.find_first_of(" \t");
        std::string word = t.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : Trimmed(t.substr(blank));
        for (const StepWord& s : kSteps) {
            if (word != s.name) continue;
            if (s.needs != nullptr && rest.empty()) Fault(word + " needs " + s.needs);
            ++test_->steps;
            return text;
        }
        for (int w = 0; w < kOwnWords; ++w) {
            if (word == kOwnNames[w]) {
                Own(w, rest);
                return std::string();
            }
        }
        std::string near = ClosestName(word, KnownWords());
        Fault("unknown step '" + word + "'" +
              (near.empty() ? std::string() : " (did you mean '" + near + "'?)"));
        return std::string();
    }

    void Own(int w, const std::string& rest) {
        std::string name = kOwnNames[w];
        if (IsSetting(w) && test_->steps > 0) {
            Fault(name + " sets up the run: it comes before the first step");
            return;
        }
        if (IsSetting(w) && w != kLoad) {
            if (seen_[w] != 0) {
                Fault(name + " is given twice (first on line " + std::to_string(seen_[w]) + ")");
                return;
            }
            seen_[w] = line_;
        }
        switch (w) {
            case kRun:
                Request(rest);
                break;
            case kSize:
                Size(rest);
                break;
            case kDate:
                if (!CalendarDate(rest)) {
                    Fault("date needs a calendar date YYYYMMDD, not '" + rest + "'");
                } else {
                    test_->date = rest;
                }
                break;
            case kExit: {
                long code = 0;
                if (!Number(rest, 0, 255, &code)) {
                    Fault("exit needs an exit code from 0 to 255, not '" + rest + "'");
                } else {
                    test_->exitCode = static_cast<int>(code);
                }
                break;
            }
            case kLoad:
                Pair(name, "a data file and a CSV file", rest, &test_->loads);
                break;
            case kExpectRecords:
                Pair(name, "a data file and a CSV file", rest, &test_->records);
                break;
            case kExpectFile:
                Pair(name, "a device path and the expected file", rest, &test_->files);
                if (!test_->files.empty() && test_->files.back().line == line_ &&
                    LeavesRoot(test_->files.back().name)) {
                    Fault("expect-file: " + test_->files.back().name + " leaves the device root");
                    test_->files.pop_back();
                }
                break;
        }
    }

    void Request(const std::string& rest) {
        if (rest.empty()) {
            Fault("run needs a process request");
        } else if (rest.find('\'') != std::string::npos && rest.find('"') != std::string::npos) {
            // The request reaches the program quoted in one kind of quote.
            Fault("a request cannot hold both kinds of quotes");
        } else {
            test_->request = rest;
        }
    }

    void Size(const std::string& rest) {
        size_t x = rest.find('x');
        long columns = 0, rows = 0;
        if (x == std::string::npos ||
            !Number(rest.substr(0, x), kMinColumns, kMaxColumns, &columns) ||
            !Number(rest.substr(x + 1), kMinRows, kMaxRows, &rows)) {
            Fault("size needs COLUMNSxROWS, " + std::to_string(kMinColumns) + " to " +
                  std::to_string(kMaxColumns) + " columns and " + std::to_string(kMinRows) +
                  " to " + std::to_string(kMaxRows) + " rows, not '" + rest + "'");
            return;
        }
        test_->columns = static_cast<int>(columns);
        test_->rows = static_cast<int>(rows);
    }

    void Pair(const std::string& name, const char* what, const std::string& rest,
              std::vector<TestFileRef>* into) {
        std::vector<std::string> words;
        if (!Words(rest, &words)) {
            Fault(name + ": a quote is not closed");
        } else if (words.size() != 2 || words[0].empty() || words[1].empty()) {
            Fault(name + " needs " + what);
        } else {
            into->push_back(TestFileRef{words[0], words[1], line_});
        }
    }

    TestFile* test_;
    std::vector<TestFault>* faults_;
    int line_ = 0;
    int seen_[kOwnWords] = {};
};

}  // namespace

bool TestFileRead(const std::string& text, TestFile* test, std::vector<TestFault>* faults) {
    *test = TestFile();
    faults->clear();
    Reader reader(test, faults);
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reader.Line(++number, line);
        at = end + 1;
    }
    return faults->empty();
}
