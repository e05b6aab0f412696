// pellinor-tool test on small applications laid out in a temporary folder:
// tests that pass, tests that a broken screen, a broken expected file or a
// failed step make fail with what differs, bad test files named by file
// and line, runs kept apart from each other, the JUnit report, the time
// limit and the usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_root.h"
#include "tools/tool_run.h"

namespace {

// Drives the pellinor-tool test command through the shell, on an application laid out under a
// temporary root, and checks its printed text, its exit code and the files it leaves. SetUp makes
// the application, its two-item CSV and an empty tmp folder; a test then writes .keys files below
// app, calls Test and reads files back. Test points TMPDIR at tmp, which is how RunFoldersLeft
// sees what a run left behind. Order matters inside a test: expected files must be written by hand
// or by --update before a plain run can pass. The FixedDate test at the end needs no application
// and runs eval instead.
class TestRunner : public TempRoot {
   protected:
    // The base class goes first, because the application, the CSV and tmp are all made beneath the
    // root it sets up.
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication("app");
        // Later tests search for these exact bytes, such as 0.90 and the quoted description with
        // its comma, and compare the exported records with them. Keep the rows in the form the
        // export writes.
        Write("app/data/items.csv",
              "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\n"
              "A100,\"Bolts M6, hex\",BOX,1.50,3.00,10.00\n"
              "A200,Nuts M6,BOX,0.90,50.00,20.00\n");
        Folder("tmp");
    }
    // Runs pellinor-tool test with args in the application folder, the
    // runs' folders made in tmp/; standard output and error together.
    std::string Test(const std::string& args, int* code) {
        // The paths are quoted here but args is pasted in as it is, so a caller quotes any path of
        // its own. The && keeps the tool from running in the wrong folder when cd fails, and
        // relative paths in args count from the application folder.
        return CommandRun("cd '" + Linux("app") + "' && TMPDIR='" + Linux("tmp") + "' '" +
                              PELLINOR_BINARY_DIR + "/pellinor-tool' test " + args + " 2>&1",
                          code);
    }
    // is_empty throws when the folder does not exist, so this relies on the tmp folder made in
    // SetUp.
    bool RunFoldersLeft() const { return !std::filesystem::is_empty(Linux("tmp")); }
};

// The items' maintenance opened on the imported items, with a snapshot and
// the records checked afterwards.
const char kItemsTest[] =
    "# Items, browsed\n"
    "load items ../data/items.csv\n"
    "run MantMain ITEMS\n"
    "size 26x10\n"
    "expect A100\n"
    "snapshot first item\n"
    "press Escape\n"
    "expect-records items items.csv\n";

TEST_F(TestRunner, UpdateWritesTheExpectedFilesAndTheNextRunPassesOnThem) {
    Write("app/tests/items.keys", kItemsTest);
    int code = -1;
    // Both missing files are reported by one run: a snapshot that cannot be compared does not stop
    // the records from being checked.
    EXPECT_EQ(Test("", &code),
              "FAIL  tests/items.keys\n"
              "    tests/items.1.snap: no such file (--update writes it from the run)\n"
              "    tests/items.csv: no such file (--update writes it from the run)\n"
              "0 passed, 1 failed\n")
        << "without a path the tests folder";
    EXPECT_EQ(code, 1);
    // The same test now counts as passed, since its expected files come from this very run; each
    // file written is named below it.
    EXPECT_EQ(Test("--update", &code),
              "ok    tests/items.keys\n"
              "    wrote tests/items.1.snap\n"
              "    wrote tests/items.csv\n"
              "1 passed, 0 failed\n");
    EXPECT_EQ(code, 0);
    std::string snap = Read("app/tests/items.1.snap");
    // rfind with position 0 can match only at the start, so this asks whether the text begins so
    // without searching the rest.
    EXPECT_EQ(snap.rfind("--- snapshot: first item\n-  Items  |  02-01-24  |\n", 0), 0u)
        << "the label, and today's date fixed at 1 February 2024\n"
        << snap;
    EXPECT_NE(snap.find("\nCode >A100______\n"), std::string::npos) << snap;
    // The records go in from one CSV and come out to another byte for byte, which holds only while
    // the sample rows are written as the export writes them.
    EXPECT_EQ(Read("app/tests/items.csv"), Read("app/data/items.csv"));
    // Without --update the files are compared and nothing is written, so no "wrote" lines may
    // follow the ok line.
    EXPECT_EQ(Test("tests/items.keys", &code), "ok    tests/items.keys\n1 passed, 0 failed\n");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(RunFoldersLeft());
}

TEST_F(TestRunner, ABrokenScreenOrExpectedFileFailsWithTheDifference) {
    Write("app/tests/items.keys", kItemsTest);
    int code = -1;
    // A passing baseline is needed first; otherwise the failures below could come from missing
    // files and not from the changes made to them.
    Test("--update", &code);
    ASSERT_EQ(code, 0);
    std::string pan = Read("app/ITEMS.PAN");
    std::string broken = pan;
    // Old and new text are both 12 characters, so only the label changes and the rest of the panel
    // file stays where it was. Should the sample panel lose this text, find gives npos and replace
    // throws.
    broken.replace(broken.find("0100201Desc|"), 12, "0100201Name|");
    Write("app/ITEMS.PAN", broken);
    std::string out = Test("", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("FAIL  tests/items.keys\n"
                       "    snapshot 1 differs from tests/items.1.snap (- expected, + actual):\n"
                       "      @@ line 3\n"
                       "         / / / << < > >>(? [x])X\n"
                       "        Code >A100______\n"
                       "      - Desc  Bolts M6, hex_____\n"
                       "      + Name  Bolts M6, hex_____\n"),
              std::string::npos)
        << out;
    // The summary is 19 characters long with its line end, so this compares the very end of the
    // output.
    EXPECT_EQ(out.substr(out.size() - 19), "0 passed, 1 failed\n") << out;

    // The good panel goes back first, so that the next failure can come only from the records.
    Write("app/ITEMS.PAN", pan);
    std::string csv = Read("app/tests/items.csv");
    // The expected file is changed and not the data, so 0.95 shows as the expected line and 0.90
    // as the actual one.
    csv.replace(csv.find("0.90"), 4, "0.95");
    Write("app/tests/items.csv", csv);
    out = Test("", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("    tests/items.keys:8: the records of items differs from tests/items.csv "
                       "(- expected, + actual):\n"
                       "      @@ line 1\n"
                       "        CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\n"
                       "        A100,\"Bolts M6, hex\",BOX,1.50,3.00,10.00\n"
                       "      - A200,Nuts M6,BOX,0.95,50.00,20.00\n"
                       "      + A200,Nuts M6,BOX,0.90,50.00,20.00\n"),
              std::string::npos)
        << out;

    // A file outside the test's folder is compared, never written.
    Write("app/tests/data.keys",
          "load items ../data/items.csv\nrun MantMain ITEMS\nclick 3001\ntype Z1\npress Tab\n"
          "click 3008\npress Escape\nexpect-records items ../data/items.csv\n");
    // The steps save a new item Z1, so the records really do differ from the CSV that was loaded.
    // That file is reached through .. and is the input of other tests, so even --update must fail
    // here and not overwrite it.
    out = Test("--update tests/data.keys", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("    tests/data.keys:8: the records of items differs from "
                       "tests/../data/items.csv (- expected, + actual):\n"
                       "    (--update writes no file outside the test's folder)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Read("app/data/items.csv").find("Z1"), std::string::npos);
    // The runs below take the whole tests folder, where this test would go on failing.
    std::filesystem::remove(Linux("app/tests/data.keys"));

    // A snapshot the test no longer takes.
    Test("--update", &code);
    // The update just before also put 0.90 back into items.csv, so the surplus snapshot is the
    // only fault left to report.
    Write("app/tests/items.2.snap", "--- snapshot\n--- end\n");
    out = Test("", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("tests/items.2.snap: the run took 1 snapshots"), std::string::npos) << out;
    // Under --update a surplus snapshot is deleted, and the deletion is reported in the same way
    // as a written file.
    EXPECT_NE(Test("--update", &code).find("wrote tests/items.2.snap (removed)"),
              std::string::npos);
    EXPECT_FALSE(Exists("app/tests/items.2.snap"));
}

TEST_F(TestRunner, FailedStepsAndExitCodesAreNamedByTheTestFile) {
    Write("app/tests/step.keys",
          "run MantMain ITEMS\n"
          "\n"
          "expect Nothing like this\n"
          "press Escape\n");
    // This file and the next run the same program, which exits with 163. Without an exit step 0 is
    // expected and the test fails; with "exit 163" the same ending passes.
    Write("app/tests/exit.keys", "run Nonsense\nanswer ok\n");
    Write("app/tests/expected-exit.keys", "run Nonsense\nexit 163\nanswer ok\n");
    Write("app/tests/box.keys",
          "load items ../data/items.csv\nrun MantMain ITEMS\ntype ZZ\npress Enter\n");
    int code = -1;
    // Four tests run at once, and each wanted block is searched for as a whole, so lines of
    // different tests mixed together would fail the check.
    std::string out = Test("-j 4", &code);
    EXPECT_EQ(code, 1);
    for (const char* wanted : {
             "FAIL  tests/box.keys\n"
             "    tests/box.keys:4: unexpected message box \"Information Request\": End of file; "
             "answered OK\n",
             "FAIL  tests/exit.keys\n    the program ended with exit code 163, not 0\n",
             "ok    tests/expected-exit.keys\n",
             "FAIL  tests/step.keys\n"
             "    tests/step.keys:3: screen does not hold Nothing like this\n"
             "      --- snapshot: at the failed check\n",
             "1 passed, 3 failed\n",
         }) {
        EXPECT_NE(out.find(wanted), std::string::npos) << wanted << "\n" << out;
    }
    EXPECT_FALSE(RunFoldersLeft());
}

TEST_F(TestRunner, BadTestFilesAreNamedByFileAndLine) {
    // text is a std::string because one case holds a NUL byte: its second line is built with an
    // explicit length of 9, where a plain C string would end at the NUL. The sizes lie just
    // outside the limits, 19 columns against 20 and 121 rows against 120.
    struct Case {
        std::string text;
        const char* fault;
    } cases[] = {
        {"prss Enter\n", "t.keys:1: unknown step 'prss' (did you mean 'press'?)"},
        {"expect-record items x.csv\n",
         "t.keys:1: unknown step 'expect-record' (did you mean 'expect-records'?)"},
        {"# a remark\nfrobnicate\n", "t.keys:2: unknown step 'frobnicate'\n"},
        {"press\n", "t.keys:1: press needs a key"},
        {"expect   \n", "t.keys:1: expect needs a text"},
        {"run\n", "t.keys:1: run needs a process request"},
        {"run A 'b' \"c\"\n", "t.keys:1: a request cannot hold both kinds of quotes"},
        {"size 80\n", "t.keys:1: size needs COLUMNSxROWS, 20 to 320 columns and 5 to 120 rows"},
        {"size 19x10\n", "not '19x10'"},
        {"size 26x121\n", "not '26x121'"},
        {"date 20230229\n", "t.keys:1: date needs a calendar date YYYYMMDD, not '20230229'"},
        {"exit 256\n", "t.keys:1: exit needs an exit code from 0 to 255, not '256'"},
        {"exit -1\n", "not '-1'"},
        {"load items\n", "t.keys:1: load needs a data file and a CSV file"},
        {"load items 'a b.csv\n", "t.keys:1: load: a quote is not closed"},
        {"expect-file '\\My Documents\\..\\..\\x.txt' x.txt\n",
         "t.keys:1: expect-file: \\My Documents\\..\\..\\x.txt leaves the device root"},
        {"expect-file '\\My Documents\\x.txt'\n",
         "t.keys:1: expect-file needs a device path and the expected file"},
        {"run Help\r\nsize 26x10\r\nrun Help\r\n",
         "t.keys:3: run is given twice (first on line 1)"},
        {"press Enter\nsize 26x10\n", "t.keys:2: size sets up the run: it comes before the first"},
        {"type a\n" + std::string("type b\0c\n", 9), "t.keys:2: the line holds a NUL byte"},
        {"type " + std::string(2000, 'x') + "\n", "t.keys:1: the line is longer than 1023 bytes"},
        {"load items nowhere.csv\n", "t.keys:1: load: nowhere.csv: no such file"},
        {"load nofile ../../app/data/items.csv\n",
         "t.keys:1: load nofile ../../app/data/items.csv failed:\n"},
        {"expect-records nofile x.csv\n", "t.keys:1: the records of nofile cannot be listed:\n"},
        {"expect-file '\\My Documents\\none.txt' none.txt\n",
         "t.keys:1: \\My Documents\\none.txt: the run left no such file"},
    };
    // Each case overwrites the same t.keys and names it on the command line. Some faults lie in
    // the text itself, while others, such as a file the run did not leave, can show only after the
    // program has run.
    for (const Case& c : cases) {
        Write("app/tests/t.keys", c.text);
        int code = -1;
        std::string out = Test("tests/t.keys", &code);
        EXPECT_EQ(code, 1) << c.text;
        EXPECT_EQ(out.rfind("FAIL  tests/t.keys\n", 0), 0u) << out;
        // Several cases give only the part that matters, such as "not '-1'", so the fault is
        // searched for and not compared with a whole line.
        EXPECT_NE(out.find(c.fault), std::string::npos) << c.fault << "\n" << out;
        EXPECT_EQ(out.substr(out.size() - 19), "0 passed, 1 failed\n") << out;
    }
    // A file far longer than any test: every fault counted, the first shown.
    std::string many;
    // Every line is a fault: the first 20 are printed and the rest counted, 100000 - 20 = 99980.
    for (int i = 0; i < 100000; ++i) many += "prss Enter\n";
    Write("app/tests/t.keys", many);
    int code = -1;
    std::string out = Test("tests/t.keys", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("    tests/t.keys:20: unknown step"), std::string::npos);
    // Only the first 2000 characters are shown on a failure, to keep the test log readable.
    EXPECT_NE(out.find("    ... 99980 more faults\n"), std::string::npos) << out.substr(0, 2000);
    EXPECT_FALSE(RunFoldersLeft());
}

// Each test saves a warehouse of its own in the maintenance window; run at
// once, each sees only its own warehouse in the file.
TEST_F(TestRunner, TestsRunAtOnceEachInADeviceRootOfItsOwn) {
    for (const char* code : {"N1", "N2", "N3", "N4"}) {
        Write(std::string("app/tests/new-") + code + ".keys",
              std::string("run MantMain WAREHOUSES\n"
                          "click 3001\n"
                          "type ") +
                  code +
                  "\n"
                  "press Tab\n"
                  "type New store\n"
                  "click 3008\n"
                  "press Escape\n"
                  "expect-records warehouses " +
                  code + ".csv\n");
        // The expected file holds a single row, so a warehouse saved by another test in a shared
        // device root would show up as a difference.
        Write(std::string("app/tests/") + code + ".csv",
              std::string("CODE,NAME\n") + code + ",New store\n");
    }
    int code = -1;
    // The count is joined to -j here and separate in "-j 4" above; both forms must be taken.
    std::string out = Test("-j4 tests", &code);
    // The whole output is compared, so the results must come in the order of the file names,
    // whichever test ends first.
    EXPECT_EQ(out,
              "ok    tests/new-N1.keys\nok    tests/new-N2.keys\nok    tests/new-N3.keys\n"
              "ok    tests/new-N4.keys\n4 passed, 0 failed\n");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(RunFoldersLeft());
}

TEST_F(TestRunner, JunitReportNamesEveryTestAndItsFailure) {
    Write("app/tests/good.keys", "run Help About\nexpect About Box\nanswer ok\n");
    // The text holds <, & and >, which would break the XML if they reached the report unescaped.
    Write("app/tests/bad.keys", "run Help About\nexpect <No & such>\nanswer ok\n");
    int code = -1;
    Test("--junit '" + Linux("report.xml") + "'", &code);
    EXPECT_EQ(code, 1);
    std::string xml = Read("report.xml");
    // The comparison stops at the opening quote of time, because the seconds differ from run to
    // run.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<testsuites tests=\"2\" failures=\"1\" time=\"",
                        0),
              0u)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"tests\" name=\"bad\" file=\"tests/bad.keys\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<failure message=\"tests/bad.keys:2: screen does not hold &lt;No &amp; "
                       "such&gt;\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("name=\"good\" file=\"tests/good.keys\" time=\""), std::string::npos) << xml;
    // A passed test is an element closed in itself. good sorts after bad, so the report must end
    // with that element and the two closing tags.
    const std::string end = "/>\n  </testsuite>\n</testsuites>\n";
    EXPECT_EQ(xml.substr(xml.size() - end.size()), end) << xml;
    // good.keys passes by itself, so the exit code 1 comes from the report that could not be
    // written.
    EXPECT_NE(Test("--junit /nonexistent/dir/x.xml tests/good.keys", &code)
                  .find("--junit /nonexistent/dir/x.xml: cannot be written"),
              std::string::npos);
    EXPECT_EQ(code, 1);
}

TEST_F(TestRunner, ATestWhoseProgramRunsTooLongIsStopped) {
    Write("app/tests/slow.keys", "run Help About\nsleep 20000\nanswer ok\n");
    int code = -1;
    // The sleep step outlasts the limit of one second, so the program is still running when the
    // limit is reached.
    std::string out = Test("--timeout 1 --keep", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("    the program was still running after 1 seconds and was stopped\n"),
              std::string::npos)
        << out;
    // Only the start of the folder's name is checked, as its ending differs for each run.
    EXPECT_NE(out.find("    the device root is kept: " + Linux("tmp") + "/pellinor-test-"),
              std::string::npos)
        << out;
    EXPECT_TRUE(RunFoldersLeft()) << "--keep keeps the failed test's root";
}

TEST_F(TestRunner, ReportsAreComparedAsTheyWereWritten) {
    Write("app/tests/report.keys",
          "load items ../data/items.csv\n"
          "run Report PLREP,1\n"
          "answer ok\n"
          "expect-file '\\my documents\\STOCK.TXT' stock.txt\n");
    int code = -1;
    // The expected file is taken from the device path by --update, then compared by the plain run
    // at the end of this test.
    EXPECT_EQ(Test("--update", &code),
              "ok    tests/report.keys\n    wrote tests/stock.txt\n1 passed, 0 failed\n");
    std::string printed = Read("app/tests/stock.txt");
    EXPECT_NE(printed.find("A200       Nuts M6"), std::string::npos) << printed;
    // The line ends must survive the copy unconverted, or the stored file would not be the report
    // as the program wrote it.
    EXPECT_NE(printed.find("\r\n"), std::string::npos) << "the device's line ends kept";
    EXPECT_EQ(Test("", &code), "ok    tests/report.keys\n1 passed, 0 failed\n");
}

TEST_F(TestRunner, UsageAndPathsWithoutTests) {
    // The exit codes tell the faults apart: 2 for a bad option or value, 1 for a path with nothing
    // to run, 0 for help.
    struct Case {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"-j 0", 2, "pellinor-tool test: -j needs a number of tests from 1 to 64, not '0'\n"},
        {"--jobs=x", 2, "-j needs a number of tests from 1 to 64, not 'x'"},
        {"--timeout 0", 2, "--timeout needs a number of seconds, not '0'"},
        {"--bogus", 2, "pellinor-tool test: unknown option --bogus\n"},
        {"nowhere", 1, "pellinor-tool test: nowhere: no such file or folder\n"},
        {"tests", 1, "pellinor-tool test: tests: no test files (*.keys)\n"},
        {"--app nowhere x.keys", 1, "pellinor-tool test: --app nowhere: no such folder\n"},
        {"--help", 0, "usage: pellinor-tool test [--app DIR]"},
    };
    // The folder has to exist but stay empty, so that the "tests" case reports no test files and
    // not a missing folder.
    Folder("app/tests");
    for (const Case& c : cases) {
        int code = -1;
        std::string out = Test(c.args, &code);
        EXPECT_EQ(code, c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
    // A test outside any tests folder runs the application --app names.
    Write("elsewhere/about.keys", "run Help About\nexpect About Box\nanswer ok\n");
    int code = -1;
    std::string out = Test("'" + Linux("elsewhere/about.keys") + "'", &code);
    EXPECT_NE(out.find("no application: the test is not in the tests folder of an application "
                       "folder, and --app is not given"),
              std::string::npos)
        << out;
    EXPECT_EQ(code, 1);
    // Test has changed into the application folder, so "." names the application although the test
    // file lies elsewhere.
    out = Test("--app . '" + Linux("elsewhere/about.keys") + "'", &code);
    EXPECT_EQ(code, 0) << out;
}

// The date a run fixes for the program, as the runner fixes it for its
// tests; a value that is not a date is said and leaves today's date.
TEST(FixedDate, TodayIsTheDateTheVariableGives) {
    int code = -1;
    // The output is kept with its line end, since it is appended below as the exact second line of
    // the expected text.
    std::string today = ToolRun("eval 'FN$DATE()'", &code);
    // A leap day that exists, then a day that does not, one digit too few, a character too many,
    // and no digits at all.
    const char* const values[] = {"20240229", "20240230", "2024022", "20240229x", "abcdefgh"};
    for (const char* value : values) {
        std::string out =
            CommandRun(std::string("PELLINOR_DATE=") + value + " '" + PELLINOR_BINARY_DIR +
                           "/pellinor-tool' eval 'FN$DATE()' 2>&1",
                       &code);
        if (std::string(value) == "20240229") {
            EXPECT_EQ(out, "T 20240229\n");
        } else {
            // The message comes ahead of the result in the joined output, and the result is the
            // same as without the variable.
            EXPECT_EQ(out, std::string("PELLINOR_DATE=") + value +
                               " is not a date YYYYMMDD; today's date is used\n" + today);
        }
    }
}

}  // namespace
