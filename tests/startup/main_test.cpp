// The pellinor program, run as a user runs it: options on its command line,
// a device root, the error box on standard error and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/temp_root.h"
#include "tools/tool_run.h"

namespace {

struct Outcome {
    int code;
    std::string output;  // standard output and error together
};

// Runs the program with its input from /dev/null, so the headless front end
// is chosen and every message box goes to standard error.
Outcome RunProgram(const std::string& args) {
    std::string cmd = std::string(PELLINOR_BINARY_DIR) + "/pellinor " + args + " </dev/null 2>&1";
    Outcome r{-1, ""};
    r.output = CommandRun(cmd, &r.code);
    return r;
}

class Program : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
    }
};

TEST_F(Program, WithoutADictionaryStartUpFailsWith164) {
    std::filesystem::remove(Linux("Pellinor/PLDICC.DAT"));
    Outcome r = RunProgram("--root=" + root + " /RUN=Nothing");
    EXPECT_EQ(r.code, 164) << r.output;
    EXPECT_NE(r.output.find("Error File Not Found"), std::string::npos) << r.output;
}

TEST_F(Program, RunNothingShowsProcessNotDefinedAndExitsWith163) {
    Outcome r = RunProgram("--root=" + root + " /RUN=Nothing");
    EXPECT_EQ(r.code, 163) << r.output;
    EXPECT_NE(r.output.find("Error BADINPUTDATA: Process not defined"), std::string::npos)
        << r.output;
}

// Requests the dispatcher runs and that do nothing end with 0 and say
// nothing; a program that ignored the request would go on to the main menu
// and say that it cannot show it.
TEST_F(Program, RequestsThatDoNothingExitWith0) {
    // Process types are case-sensitive and unquoted values are upper-cased,
    // so requests are written quoted (and the shell is asked to keep them).
    for (const char* run : {"\"/RUN='PrcExec'\"", "-x \"-RUN='FontSet'\"", "\"/RUN='Copy a b'\""}) {
        Outcome r = RunProgram("--headless --root=" + root + " " + run);
        EXPECT_EQ(r.code, 0) << run << ": " << r.output;
        EXPECT_EQ(r.output, "") << run;
    }
}

// Left to choose its front end with no terminal to draw on, the program
// says first that it runs headless and reads its keys from standard input,
// and how to have the terminal; asked for the headless front end (or given
// a script) it says nothing.
TEST_F(Program, AHeadlessRunNobodyAskedForIsAnnouncedFirst) {
    const std::string notice =
        "standard output is not a terminal: running headless, reading a key script from "
        "standard input (see docs/key-scripts.md); --terminal uses the terminal all the same\n";
    Outcome r = RunProgram("--root=" + root + " \"/RUN='PrcExec'\"");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, notice);
    r = RunProgram("--root=" + root + " /RUN=Nothing");
    EXPECT_EQ(r.output.rfind(notice, 0), 0u) << r.output;
    Write("empty.txt", "");
    for (const std::string& chosen :
         {std::string("--headless"), "--script=" + Linux("empty.txt")}) {
        r = RunProgram("--root=" + root + " " + chosen + " \"/RUN='PrcExec'\"");
        EXPECT_EQ(r.output, "") << chosen;
    }
}

// The application's own Spanish module, at the device root where start-up
// looks for "KV_LANG_*.MSJ" before any folder is set.
TEST_F(Program, TheLanguageModuleReplacesTheBuiltInTexts) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/tests/startup/KV_LANG_ES.MSJ",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write("KV_LANG_ES.MSJ", module);
    Outcome r = RunProgram("--root=" + root + " /RUN=Nothing");
    EXPECT_EQ(r.code, 163) << r.output;
    EXPECT_NE(r.output.find("Error BADINPUTDATA: Proceso no definido"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Process not defined"), std::string::npos) << r.output;
}

TEST_F(Program, WithoutOptionsTheBuildTreeApplicationStartsAndEndsCleanly) {
    Outcome r = RunProgram("");
    EXPECT_EQ(r.code, 0) << r.output;
}

}  // namespace

// The program under the headless front end with a key script: the error box
// of a failed run is on the screen for the script to check and answer.
TEST_F(Program, AKeyScriptChecksAndAnswersTheErrorBox) {
    Write("box.txt", "expect Process not defined\nsnapshot box\nanswer ok\n");
    Outcome r = RunProgram("--root=" + root + " --headless --script=" + Linux("box.txt") +
                           " /RUN=Nothing");
    EXPECT_EQ(r.code, 163) << r.output;
    EXPECT_NE(r.output.find("--- snapshot: box"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("headless: script line"), std::string::npos) << r.output;

    Write("wrong.txt", "expect Something else\nanswer ok\n");
    r = RunProgram("--root=" + root + " --headless --script=" + Linux("wrong.txt") +
                   " /RUN=Nothing");
    EXPECT_EQ(r.code, 163) << r.output;
    EXPECT_NE(r.output.find("script line 1: screen does not hold Something else"),
              std::string::npos)
        << r.output;
}

// A run that succeeds ends with 1 when a step of its script failed, here a
// step the program never reached.
TEST_F(Program, AFailedScriptMakesASucceedingRunExitWith1) {
    Write("late.txt", "# waits for a window\n\nexpect Pellinor\n");
    Outcome r = RunProgram("--root=" + root + " --headless --script=" + Linux("late.txt") +
                           " \"/RUN='PrcExec'\"");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("script line 3: the program ended before this step: expect Pellinor"),
              std::string::npos)
        << r.output;
    Write("empty.txt", "# nothing to do\n");
    r = RunProgram("--root=" + root + " --headless --script=" + Linux("empty.txt") +
                   " \"/RUN='PrcExec'\"");
    EXPECT_EQ(r.code, 0) << r.output;
}
