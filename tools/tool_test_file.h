// The test files of pellinor-tool test: a key script (docs/key-scripts.md)
// with a few lines of the runner's own, which set up the run before the
// program starts and check the data files after it ended:
//
//   run REQUEST               the process request run instead of the main menu
//   size COLUMNSxROWS         the headless screen (default 80x25)
//   date YYYYMMDD             today's date during the run (default 20240201)
//   exit CODE                 the exit code the program must end with (default 0)
//   load FILE CSV             rows imported into data file FILE before the start
//   expect-records FILE CSV   the records of FILE afterwards, as records --csv
//   expect-file PATH FILE     the file at device path PATH afterwards, byte for byte
//                             (a path of the device root: no "..")
//
// run, size, date, exit and load come before the first step; the two
// expectations may stand anywhere and are checked once the program ended.
// A word holding blanks is quoted with ' or " ('\My Documents\stock.txt').
// Every other line that is neither blank nor a "#" remark is a step of the
// key script. The script handed to the program keeps the test file's line
// numbers (the runner's own lines become blank lines), so that a step the
// program reports as failed is named by its line in the test file.
#pragma once

#include <string>
#include <vector>

// The longest line a key script may hold: the headless front end reads no
// more of a line.
constexpr size_t kTestLineMax = 1023;
constexpr char kTestDefaultDate[] = "20240201";

// A data file named with a Linux file beside the test (load,
// expect-records), or a device path with the expected file (expect-file).
struct TestFileRef {
    std::string name;  // the data file, or the device path
    std::string path;  // the Linux file, relative to the test's folder unless absolute
    int line;
};

struct TestFile {
    std::string request;  // empty: the main menu
    int columns = 80;
    int rows = 25;
    std::string date = kTestDefaultDate;
    int exitCode = 0;
    std::vector<TestFileRef> loads;
    std::vector<TestFileRef> records;
    std::vector<TestFileRef> files;
    std::string script;  // the key script, a line for every line of the file
    int steps = 0;
};

struct TestFault {
    int line;
    std::string message;
};

// Reads the text of a test file. Every fault goes to faults, in line order:
// an unknown step or line of the runner (with the closest known name), a
// missing or bad value, a line given twice, a setting after the first step,
// a NUL byte, a line longer than kTestLineMax. true when there is none.
bool TestFileRead(const std::string& text, TestFile* test, std::vector<TestFault>* faults);
