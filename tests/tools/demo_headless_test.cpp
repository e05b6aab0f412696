// pellinor-demo driven through the headless front end by key scripts: the
// snapshots, the control states and the events it reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// Feeds key scripts to pellinor-demo and checks what it reports. RunDemo writes the script to a
// temporary file, runs the program on it and returns this record: snapshots, inspections and
// events come on standard output, failed steps and unanswered boxes on standard error. The table
// of cases looks for fragments in order; the tests after it compare exact lines, cursor cells and
// exit codes.
struct DemoRun {
    std::string out, err;
    int exitCode;
};

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    char buffer[4096];
    size_t n;
    while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    if (f) fclose(f);
    return text;
}

DemoRun RunDemo(const std::string& script, const std::string& options = "") {
    // mkdtemp writes the folder's name over the X's, so this must be a writable array. A new
    // folder for each run keeps parallel runs apart.
    char dir[] = "/tmp/pellinor-demo-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string scriptPath = std::string(dir) + "/script.txt";
    std::string errPath = std::string(dir) + "/err.txt";
    FILE* f = fopen(scriptPath.c_str(), "wb");
    fputs(script.c_str(), f);
    // Closing flushes the script to disk before the program opens it.
    fclose(f);
    // options stays unquoted so that it can hold several words or none. Standard error goes to a
    // file because CommandRun hands back a single text.
    std::string cmd = std::string("'") + PELLINOR_BINARY_DIR + "/pellinor-demo' --headless " +
                      "--script='" + scriptPath + "' " + options + " 2>'" + errPath + "'";
    DemoRun r;
    r.out = CommandRun(cmd, &r.exitCode);
    r.err = ReadFile(errPath);
    // Both files must go before rmdir, which removes only an empty folder, and err.txt has to be
    // read before that.
    unlink(scriptPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir);
    return r;
}

// The line of the output that holds what, or "".
std::string LineWith(const std::string& text, const std::string& what) {
    size_t at = text.find(what);
    if (at == std::string::npos) return "";
    size_t start = text.rfind('\n', at);
    // Without a newline before the match the line starts at 0. In "ab\ncd\n" the text "d" is at 4,
    // the newline before it at 2, so the line is the two characters from 3: "cd".
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = text.find('\n', at);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Case {
    const char* name;
    const char* options;
    const char* script;
    std::vector<const char*> expected;    // each somewhere in the output, in this order
    std::vector<const char*> unexpected;  // none of these anywhere
};

// In the first case the field takes six of the seven digits, 123456. Left twice puts the caret
// after the 4, Backspace leaves 12356, and Home with Delete leaves 2356 with the caret at 0. In
// the second, three Tabs lead from Quantity over Password and Remember to Save; two more pass
// Close and wrap to Quantity. In the Save case "answer yes" stands before the click that opens the
// second box.
const Case kCases[] = {
    {"typing stops at the limit and edits at the caret",
     "",
     "type 1234567\n"
     "press Left 2\n"
     "press Backspace\n"
     "press Home\n"
     "press Delete\n"
     "inspect 2001\n"
     "snapshot\n",
     {"control 2001 EDIT text=\"2356\"", "caret=0", "|  Quantity >___2356_"},
     {"1234567"}},
    {"Tab and Shift+Tab follow the controls in order and wrap",
     "",
     "press Tab 3\n"
     "snapshot on Save\n"
     "press Tab 2\n"
     "inspect 2001\n"
     "press Shift+Tab\n"
     "snapshot on Close\n"
     "press Up\n"
     "snapshot back on Save\n",
     {"--- snapshot: on Save", ">Save<   [Close]", "focus=1", "--- snapshot: on Close",
      "[Save]   >Close<", "--- snapshot: back on Save", ">Save<   [Close]"},
     {}},
    {"a read-only field refuses typing",
     "--read-only",
     "type 99\n"
     "press Backspace\n"
     "inspect 2001\n"
     "snapshot\n",
     {"text=\"42\"", "readonly=1", "|  Quantity >.....42."},
     {"9942"}},
    {"a password shows stars, in the snapshot and in the inspection",
     "",
     "press Tab\n"
     "type secret\n"
     "inspect 2002\n"
     "snapshot\n",
     {"control 2002 EDIT text=\"******\"", "password=1", "|  Password >******______"},
     {"secret"}},
    {"Space toggles the check box and the parent hears of it",
     "",
     "press Tab 2\n"
     "press Space\n"
     "snapshot ticked\n"
     "press Space\n"
     "inspect 2003\n",
     {"event: command 2003 0", "event: remember 1", ">X< Remember", "event: remember 0", "check=0"},
     {}},
    {"Save sends its command and asks; the script answers",
     "",
     "type 12\n"
     "press Tab 3\n"
     "press Enter\n"
     "snapshot asked\n"
     "answer no\n"
     "answer yes\n"
     "click 3100\n"
     "expect-not Save quantity\n",
     {"event: command 3100 0", "| (?) Save quantity 12? |", ">Yes<  [No]", "event: answer 7",
      "event: command 3100 0", "event: answer 6"},
     {}},
    {"Escape closes: close, destroy with the children gone first, quit",
     "",
     "type 5\n"
     "press Escape\n",
     {"event: close", "event: destroy (controls left: 0, quantity length 0)", "event: quit"},
     {}},
};

TEST(DemoHeadless, ScriptsDriveTheControls) {
    for (const Case& c : kCases) {
        DemoRun r = RunDemo(c.script, c.options);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
        size_t at = 0;
        for (const char* e : c.expected) {
            size_t found = r.out.find(e, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << e << "\n" << r.out;
            // The next search starts at this hit, not behind it, so two equal fragments in a row
            // would match the same place; the table keeps another one between them. After a miss
            // the position stays, and the remaining fragments are still checked.
            if (found != std::string::npos) at = found;
        }
        for (const char* u : c.unexpected)
            EXPECT_EQ(r.out.find(u), std::string::npos) << c.name << ": " << u << "\n" << r.out;
    }
}

TEST(DemoHeadless, SnapshotShowsTheFramedWindowAndTheCursorInTheFirstField) {
    DemoRun r = RunDemo("snapshot\nquit\n");
    EXPECT_EQ(LineWith(r.out, "+- Pellinor demo"),
              "                   +- Pellinor demo ------------------------+");
    EXPECT_EQ(LineWith(r.out, "Quantity"),
              "                   |  Quantity >________                    |");
    EXPECT_EQ(LineWith(r.out, "Remember"),
              "                   |            [ ] Remember                |");
    // Columns count from 0: the field's eight cells are 32 to 39, and in the empty right-aligned
    // field the caret stands on the last.
    EXPECT_NE(r.out.find("--- end (cursor 10,39)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("event: quit"), std::string::npos);
}

TEST(DemoHeadless, UnexpectedBoxIsAnsweredWithItsFirstButtonAndReported) {
    DemoRun r = RunDemo("click 3100\ntype 7\n");
    EXPECT_NE(r.out.find("event: answer 6"), std::string::npos) << r.out;
    // The quantity is still empty when the box opens, so nothing stands before the question mark.
    // The report alone does not fail the run.
    EXPECT_NE(r.err.find("unexpected message box \"Pellinor demo\": Save quantity ?; answered Yes"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.exitCode, 0);
}

TEST(DemoHeadless, FailedCheckMakesTheRunFail) {
    DemoRun r = RunDemo("expect Quantity\nexpect Nothing here\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("script line 2: screen does not hold Nothing here"), std::string::npos)
        << r.err;
}

// A bad count, a bad time and a dropped key are failed steps: the run
// fails.
TEST(DemoHeadless, BadStepsMakeTheRunFail) {
    for (const char* script : {"press Tab x\n", "press Tab 0\n", "press Tab -1\n", "sleep abc\n",
                               "sleep -5\n", "press Tab 2000000000\n"}) {
        DemoRun r = RunDemo(script);
        EXPECT_EQ(r.exitCode, 1) << script << r.err;
        // Only the line number is fixed; the wording of the message is left open.
        EXPECT_NE(r.err.find("script line 1: "), std::string::npos) << script << r.err;
    }
}

TEST(DemoHeadless, HelpAndUnknownOptions) {
    int code = -1;
    std::string out =
        CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor-demo' --help", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.rfind("usage: pellinor-demo", 0), 0u) << out;
    // With /dev/null as input, a program that went on to read keys would meet the end of input
    // instead of waiting.
    out = CommandRun(
        std::string("'") + PELLINOR_BINARY_DIR + "/pellinor-demo' --bogus </dev/null 2>&1", &code);
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("unknown option '--bogus'"), std::string::npos) << out;
    EXPECT_NE(out.find("usage: pellinor-demo"), std::string::npos) << out;
}

// The cursor of the snapshot's end line, "row,column".
std::string CursorOf(const std::string& out, const std::string& label) {
    size_t at = out.find("--- snapshot: " + label);
    if (at == std::string::npos) return "";
    size_t end = out.find("--- end (cursor ", at);
    if (end == std::string::npos) return "";
    // 16 is the length of "--- end (cursor ", so end now points at the row's first digit; "10,39)"
    // is cut at the bracket to "10,39".
    end += 16;
    return out.substr(end, out.find(')', end) - end);
}

// In the right-aligned quantity field the caret at the end and the caret
// before the last digit stand on different cells; a full password shows a
// star for every character.
TEST(DemoHeadless, TheCursorAndTheStarsShowWhatWasTyped) {
    DemoRun r = RunDemo(
        "type 2356\nsnapshot end\npress Left\nsnapshot left\n"
        "press Tab\ntype abcdefghijkl\nsnapshot password\nquit\n");
    // The field shows ___2356_ in columns 32 to 39: the caret after the 6 is on 39, before it on
    // 38.
    EXPECT_EQ(CursorOf(r.out, "end"), "10,39") << r.out;
    EXPECT_EQ(CursorOf(r.out, "left"), "10,38") << r.out;
    // The blank where ">" stood shows that the focus has left the field, so only the third
    // snapshot can match.
    EXPECT_NE(r.out.find("|  Quantity  ___2356_"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("|  Password >************"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A key script that names a folder is refused as one that cannot be read
// is, not run as an empty script that succeeds.
TEST(DemoHeadless, AScriptThatNamesAFolderIsRefused) {
    char dir[] = "/tmp/pellinor-demo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    auto run = [&](const std::string& script, int* code) {
        return CommandRun(std::string("'") + PELLINOR_BINARY_DIR +
                              "/pellinor-demo' --headless --script='" + script + "' 2>&1",
                          code);
    };
    int missing = 0, folder = 0;
    // The new folder is empty, so this script cannot exist; its exit code is the measure for the
    // folder's, and no number is fixed here.
    run(std::string(dir) + "/none.txt", &missing);
    std::string out = run(dir, &folder);
    rmdir(dir);
    EXPECT_NE(folder, 0) << out;
    EXPECT_EQ(folder, missing) << out;
    EXPECT_NE(out.find("is a folder, not a file"), std::string::npos) << out;
}

}  // namespace
