// Document capture in the real program: stock movements typed through the
// header, lines and summary stages under the headless front end, with the
// data files checked afterwards with pellinor-tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pg_test_server.h"
#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

// The sample application and its sample data at a fresh device root, in
// its data files or in a database of the test server (named in the root's
// platform.cfg, which the program and the tool read).
class Capture : public TempRoot, public ::testing::WithParamInterface<Store> {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        if (GetParam() == Store::kDatabase) {
            std::string why;
            std::string database = pgtest::NewDatabase(&why);
            ASSERT_FALSE(database.empty()) << why;
            Write("platform.cfg", pgtest::ConfigFor(database));
        }
        for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
            int code;
            std::string out = ToolImportSample(root, file, &code);
            ASSERT_EQ(code, 0) << out;
        }
    }
    // Runs the capture on a script; its output and exit code.
    // With an empty request the program starts at its main menu.
    std::string Run(const std::string& script, int* code,
                    const std::string& request = " \"/RUN='MantMovs MOVEMENTS'\"") {
        Write("script.txt", script);
        std::string cmd = std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                          " --headless --script=" + Linux("script.txt") + request +
                          " </dev/null 2>&1";
        return CommandRun(cmd, code);
    }
    // Runs a script that must pass every step.
    std::string Passes(const std::string& script,
                       const std::string& request = " \"/RUN='MantMovs MOVEMENTS'\"") {
        int code;
        std::string out = Run(script, &code, request);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
        return out;
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + root + "' 2>&1", code);
    }
    std::string Records(const std::string& file) {
        int code;
        return Tool("records " + file, &code);
    }
    // The lines of a file's records that begin with prefix.
    std::string Lines(const std::string& file, const std::string& prefix) {
        std::istringstream in(Records(file));
        std::string line, kept;
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) kept += line + "\n";
        }
        return kept;
    }

    // The command of a tmux session running the program in its terminal on
    // the request (none: the main menu), then saying how it ended.
    std::string Terminal(const std::string& request) const {
        return "'" + std::string(PELLINOR_BINARY_DIR) + "/pellinor' --root='" + root +
               "' --terminal" + request + "; echo EXITED \\$?; sleep 20";
    }

    // The header of movement doc into warehouse W1 of type, confirmed.
    static std::string Header(const std::string& doc, const std::string& type) {
        return "type " + doc + "\npress Tab\ntype 050124\npress Tab\ntype W1\npress Tab\ntype " +
               type + "\npress Tab\ntype Delivery\npress Ctrl+End\n";
    }
    // A line typed on the current line, Enter on its last field moving on.
    static std::string Line(const std::string& item, const std::string& qty) {
        return "type " + item + "\npress Tab\ntype " + qty + "\npress Enter\n";
    }
    // From a blank line past the last: on to the summary, saved, and the
    // capture left from the new document's header.
    static constexpr const char* kSave = "press Ctrl+End\nexpect Summary\nclick 3005\n";
    static constexpr const char* kEnd = "expect Header\npress Escape\n";
};

const char kStockBefore[] = "W1\tA100\t3.00\nW1\tA200\t30.00\n";

// What the clerk types in the header is what is stored: a document number
// shorter than its field is filled with zeros on the left, so that 1 opens
// movement 000001; a date is typed in the language's order (month first in
// English), one that does not exist is refused with the form expected and
// kept for correction, and six digits are day, month and year.
TEST_P(Capture, AShortNumberOpensItsDocumentAndADateIsStoredAsTyped) {
    Passes(
        "type 1\npress PgDn\nexpect 1 / 2\nexpect A100\npress Escape\n"
        "expect 000001\nexpect 01-05-24\nexpect First delivery\npress Escape\n");
    Passes(
        "type 7\npress Tab\nexpect 000007\n"
        "type 31-12-26\npress Tab\nexpect Bad user data: 31-12-26 (MM-DD-YY)\nanswer ok\n"
        "expect 31-12-26\npress Backspace 8\n"
        "type 2/30/26\npress Tab\nexpect Bad user data: 2/30/26 (MM-DD-YY)\nanswer ok\n"
        "press Backspace 8\ntype 010226\npress Tab\nexpect 02-01-26\n"
        "type W1\npress Tab\ntype I\npress Tab\ntype Typed\npress Ctrl+End\n" +
        Line("A100", "+2") + kSave + kEnd);
    EXPECT_EQ(Lines("movements", "000007"), "000007\t20260201\tW1\tI\tTyped\n");
    EXPECT_EQ(Lines("movlines", "000007"), "000007\t1\tA100\t2.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA100"), "W1\tA100\t5.00\n");
}

TEST_P(Capture, AMovementSavedReopenedChangedAndDeletedKeepsStockRight) {
    ASSERT_EQ(Lines("stock", "W1\tA"), kStockBefore);
    Passes(Header("000010", "I") + "expect Line\nexpect 1 / 1\n" + Line("A100", "5") +
           "expect 2 / 2\n" + Line("A200", "7") + kSave + kEnd);
    EXPECT_EQ(Lines("movements", "000010"), "000010\t20240105\tW1\tI\tDelivery\n");
    EXPECT_EQ(Lines("movlines", "000010"), "000010\t1\tA100\t5.00\n000010\t2\tA200\t7.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA"), "W1\tA100\t8.00\nW1\tA200\t37.00\n");
    EXPECT_EQ(Lines("items", "A"),
              "A100\tBolts M6, hex\tBOX\t1.50\t8.00\t10.00\n"
              "A200\tNuts M6\tBOX\t0.90\t57.00\t20.00\n");
    // The printed movement.
    std::ifstream expected(std::string(PELLINOR_SOURCE_DIR) +
                           "/tests/maintenance/expected/movement.txt");
    std::stringstream want;
    want << expected.rdbuf();
    EXPECT_EQ(Read("My Documents/movement.txt"), want.str());

    // Reopened by its number: the lines come back; line 1 changed to 2.
    Passes(
        "type 000010\npress Ctrl+End\nexpect 1 / 2\nexpect A100\npress Tab\n"
        "press Backspace 12\ntype 2\npress Enter\nexpect 2 / 2\nexpect A200\n"
        "press Ctrl+End\nexpect 3 / 3\n" +
        std::string(kSave) + kEnd);
    EXPECT_EQ(Lines("movements", "000010"), "000010\t20240105\tW1\tI\tDelivery\n");
    EXPECT_EQ(Lines("movlines", "000010"), "000010\t1\tA100\t2.00\n000010\t2\tA200\t7.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA"), "W1\tA100\t5.00\nW1\tA200\t37.00\n");

    // Deleted from the header: lines and header gone, stock as before.
    Passes("type 000010\nclick 3010\nanswer yes\n" + std::string(kEnd));
    EXPECT_EQ(Lines("movements", "000010"), "");
    EXPECT_EQ(Lines("movlines", "000010"), "");
    EXPECT_EQ(Lines("stock", "W1\tA"), "W1\tA100\t3.00\nW1\tA200\t30.00\n");
    EXPECT_EQ(Lines("items", "A"),
              "A100\tBolts M6, hex\tBOX\t1.50\t3.00\t10.00\n"
              "A200\tNuts M6\tBOX\t0.90\t50.00\t20.00\n");
}

// Each line of a reopened movement shows the description of its own item,
// as a line typed does: the description follows the item, not the item
// last read.
TEST_P(Capture, EachLineOfAReopenedMovementShowsItsOwnItemsDescription) {
    Passes(
        "type 000001\npress PageDown\nexpect A100\nexpect Bolts M6, hex\npress PageDown\n"
        "expect A200\nexpect Nuts M6\nexpect-not Bolts\npress PageUp\nexpect Bolts M6, hex\n"
        "press PageDown\npress PageDown\ntype C400\npress Tab\nexpect Wood screws\n"
        "press Escape\nanswer yes\n" +
        std::string(kEnd));
}

// The bottom line holds the counter and the stage's text side by side,
// the text whole; the counter never passes the lines. Shift+Tab in the
// header goes back one field (here from the type to the warehouse).
TEST_P(Capture, TheCounterKeepsToItsPlaceAndShiftTabGoesBackOneField) {
    Passes(
        "type 000021\npress Tab\npress Tab\ntype W1\npress Tab\nexpect Header Capture\n"
        "press Shift+Tab\npress Backspace 4\ntype W2\npress Tab\ntype O\npress Ctrl+End\n"
        "expect Line editing\nexpect 1 / 1\n" +
        Line("A200", "4") + "expect 2 / 2\npress Ctrl+End\nexpect Summary editing\n" +
        "expect 1 / 1\nexpect-not 2 / 1\nclick 3005\n" + kEnd);
    EXPECT_NE(Lines("movements", "000021").find("\tW2\tO\t"), std::string::npos)
        << Lines("movements", "000021");
    EXPECT_EQ(Lines("stock", "W2\tA200"), "W2\tA200\t16.00\n");
}

TEST_P(Capture, AnOutgoingMovementChangedToAnotherWarehouseMovesItsStockBack) {
    Passes(Header("000011", "O") + Line("A200", "4") + kSave + kEnd);
    EXPECT_EQ(Lines("stock", "W1\tA200"), "W1\tA200\t26.00\n");
    // The warehouse changed on the reopened movement (back from its lines,
    // the header as read): W1 gets its 4 back, W2 gives them.
    Passes(
        "type 000011\npress Ctrl+End\nexpect 1 / 1\nclick 3003\nexpect Header\n"
        "expect Delivery\npress Tab\npress Tab\npress Backspace 4\ntype W2\npress Ctrl+End\n"
        "expect 1 / 1\npress Ctrl+End\n" +
        std::string(kSave) + kEnd);
    EXPECT_EQ(Lines("movements", "000011"), "000011\t20240105\tW2\tO\tDelivery\n");
    EXPECT_EQ(Lines("stock", "W1\tA200"), "W1\tA200\t30.00\n");
    EXPECT_EQ(Lines("stock", "W2\tA200"), "W2\tA200\t16.00\n");
}

// A save that fails part way through its lines (a relational update that
// cannot be computed for the second line) keeps the header as typed over the
// header on file, so that the save once mended takes the old lines off the
// warehouse they were saved in, on either store.
TEST_P(Capture, ASaveThatFailsAfterItsHeaderTakesTheOldLinesOffTheirOwnWarehouse) {
    Write("Pellinor/PLRELUP.DAT", Read("Pellinor/PLRELUP.DAT") + "0501 _CHK#=QTY{5}*100000\n");
    Passes(Header("000022", "I") + Line("A100", "5") + kSave + kEnd);
    EXPECT_EQ(Lines("stock", "W1\tA100"), "W1\tA100\t8.00\n");
    // Moved to W2 with a second line that fails, then mended.
    Passes(
        "type 000022\npress Ctrl+End\nexpect 1 / 1\nclick 3003\nexpect Header\n"
        "press Tab\npress Tab\npress Backspace 4\ntype W2\npress Ctrl+End\nexpect 1 / 1\n"
        "press PageDown\nexpect 2 / 2\n" +
        Line("A200", "500") +
        "press Ctrl+End\nexpect Summary\nclick 3005\nexpect EXPCALCERROR\nanswer cancel\n"
        "expect Summary\nclick 3003\nexpect 3 / 3\nclick 3003\nexpect 2 / 2\nclick 3010\n"
        "expect 2 / 2\n" +
        Line("A200", "7") + kSave + kEnd);
    EXPECT_EQ(Lines("movements", "000022"), "000022\t20240105\tW2\tI\tDelivery\n");
    EXPECT_EQ(Lines("movlines", "000022"), "000022\t1\tA100\t5.00\n000022\t2\tA200\t7.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA100"), "W1\tA100\t3.00\n");
    EXPECT_EQ(Lines("stock", "W2\tA"), "W2\tA100\t5.00\nW2\tA200\t27.00\n");
}

TEST_P(Capture, ASaveFailingOnTheSecondLineLeavesTheDiskAsItWasAndSucceedsOnceFixed) {
    // The check of every line fails for a quantity of 500.
    std::string params = Read("Pellinor/MOVEMENTS.PPN");
    Write("Pellinor/MOVEMENTS.PPN", params + "02 WRITELINS$=\"_CHK#=QTY{5}*100000\"\n");
    std::string before = Records("movlines") + Records("stock") + Records("movements");
    Passes(Header("000012", "I") + Line("A100", "5") + Line("A200", "500") +
           "press Ctrl+End\nexpect Summary\nclick 3005\nexpect EXPCALCERROR\nanswer retry\n"
           "expect EXPCALCERROR\nanswer cancel\nexpect Summary\nclick 3003\npress Escape\n"
           "answer yes\n" +
           kEnd);
    EXPECT_EQ(Records("movlines") + Records("stock") + Records("movements"), before);
    // Fixed: the second line deleted and typed again with 7.
    Passes(Header("000012", "I") + Line("A100", "5") + Line("A200", "500") +
           "press Ctrl+End\nclick 3005\nanswer cancel\nclick 3003\nexpect 3 / 3\nclick 3003\n"
           "expect 2 / 2\nclick 3010\nexpect 2 / 2\n" +
           Line("A200", "7") + kSave + kEnd);
    EXPECT_EQ(Lines("movlines", "000012"), "000012\t1\tA100\t5.00\n000012\t2\tA200\t7.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA"), "W1\tA100\t8.00\nW1\tA200\t37.00\n");
}

TEST_P(Capture, LeavingChangedLinesAsksFirstAndABlankKeyIsRefused) {
    // Escape in the lines with a typed line asks, over the lines window
    // (from the main menu too); No keeps them.
    Passes("press Down 3\npress Enter\n" + Header("000013", "I") + Line("A100", "5") +
               // Centred on the lines window, which stays behind it.
               "press Escape\nexpect Posible loss\nexpect +-  Movement lines\n"
               "expect |  +- Information Request ---\nanswer no\nexpect 2 / 2\n"
               "press Escape\nanswer yes\nexpect Header\npress Escape\nexpect >Movements<\n"
               "press Escape\n",
           "");
    Passes(Header("000013", "I") + Line("A100", "5") +
           "press Escape\nexpect Posible loss\nanswer no\nexpect 2 / 2\n"
           "press Escape\nanswer yes\nexpect Header\npress Escape\n");
    // A line typed and not yet moved from counts as well.
    Passes(Header("000013", "I") + "type A200\npress Tab\ntype 4\npress Escape\n" +
           "expect Posible loss\nanswer no\nexpect A200\nexpect 1 / 1\n"
           "press Escape\nanswer yes\nexpect Header\npress Escape\n");
    EXPECT_EQ(Lines("movlines", "000013"), "");
    // A blank document number goes nowhere.
    Passes(
        "press Tab\npress Tab\ntype W1\npress Tab\ntype I\npress Ctrl+End\n"
        "expect Bad Key\nanswer ok\nexpect Header\nclick 3010\nexpect Bad Key\nanswer ok\n"
        "press Escape\n");
    EXPECT_EQ(Records("movlines"),
              "000001\t1\tA100\t3.00\n000001\t2\tA200\t30.00\n"
              "000002\t1\tA200\t5.00\n");
}

TEST_P(Capture, TheLinesKeepTheirNumberAndTheNextMovementStartsWithNone) {
    // Back at the header with the lines held, another number is refused,
    // for next and for delete (which would delete the other movement).
    std::string other = Lines("movlines", "000001");
    Passes(Header("000014", "I") + Line("A100", "5") +
           "click 3003\nexpect 1 / 1\nclick 3003\nexpect Header\npress Backspace 6\n"
           "type 000099\npress Ctrl+End\nexpect Key Updated Canceled\nanswer ok\n"
           "expect 000014\npress End\npress Backspace 6\ntype 000001\nclick 3010\n"
           "expect Key Updated Canceled\nanswer ok\nexpect 000014\n"
           "press Ctrl+End\nexpect 1 / 1\npress Ctrl+End\n" +
           std::string(kSave) + Header("000015", "I") + "expect 1 / 1\nexpect-not A100\n" +
           "press Escape\n" + kEnd);
    EXPECT_EQ(Lines("movements", "00001"), "000014\t20240105\tW1\tI\tDelivery\n");
    EXPECT_EQ(Lines("movlines", "00001"), "000014\t1\tA100\t5.00\n");
    EXPECT_EQ(Lines("movlines", "000001"), other);
}

// Reached from the main menu; the summary's final calculations run over
// every line (here gathering the items into the note, which is saved) and
// WRITE$ after the save (here failing: reported, the movement still saved
// and printed).
TEST_P(Capture, FromTheMainMenuTheSummaryCalculatesAndWriteRunsAfterTheSave) {
    std::string params = Read("Pellinor/MOVEMENTS.PPN");
    Write("Pellinor/MOVEMENTS.PPN",
          params +
              "03 FITCLC$=\"NOTE{4}=FN$TRIM(NOTE{4})+' '+FN$TRIM(ITEM{5})\"\n"
              "03 WRITE$=\"_CHK#=TYPE{4}*1\"\n");
    Passes("expect [Movements]\npress Down 3\npress Enter\nexpect Stock movement\n" +
               Header("000018", "I") + Line("A100", "2") + Line("A200", "3") +
               "press Ctrl+End\nexpect Delivery A100 A200\nclick 3005\n"
               "expect _CHK#=TYPE{4}*1\nanswer ok\n" +
               kEnd + "expect >Movements<\npress Escape\n",
           "");
    EXPECT_EQ(Lines("movements", "000018"), "000018\t20240105\tW1\tI\tDelivery A100 A200\n");
    EXPECT_EQ(Lines("movlines", "000018"), "000018\t1\tA100\t2.00\n000018\t2\tA200\t3.00\n");
    EXPECT_NE(Read("My Documents/movement.txt").find("Movement  000018"), std::string::npos);
}

TEST_P(Capture, APrintThatFailsOffersARetryAndTheMovementStaysSaved) {
    std::string params = Read("Pellinor/MOVEMENTS.PPN");
    params.replace(params.find("MOVDOC.DOC"), 10, "NOSUCH.DOC");
    Write("Pellinor/MOVEMENTS.PPN", params);
    Passes(Header("000017", "I") + Line("A100", "1") +
           "press Ctrl+End\nclick 3005\nexpect NOSUCH.DOC\nanswer retry\nexpect NOSUCH.DOC\n"
           "answer cancel\n" +
           kEnd);
    EXPECT_EQ(Lines("movlines", "000017"), "000017\t1\tA100\t1.00\n");
}

// A script that ends while the print's Retry box is up: the box is
// cancelled, since nothing more can be typed, and the run ends (Retry
// answered for ever would never end it).
TEST_P(Capture, AScriptEndingAtTheRetryBoxEndsTheRun) {
    std::string params = Read("Pellinor/MOVEMENTS.PPN");
    params.replace(params.find("MOVDOC.DOC"), 10, "NOSUCH.DOC");
    Write("Pellinor/MOVEMENTS.PPN", params);
    Write("script.txt", Header("000018", "I") + Line("A100", "1") +
                            "press Ctrl+End\nclick 3005\nexpect NOSUCH.DOC\n");
    int code;
    std::string out =
        CommandRun("timeout 30 " + std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                       " --headless --script=" + Linux("script.txt") +
                       " \"/RUN='MantMovs MOVEMENTS'\" </dev/null 2>&1",
                   &code);
    EXPECT_NE(code, 124) << "the run did not end\n" << out;
    EXPECT_NE(out.find("answered Cancel"), std::string::npos) << out;
    EXPECT_EQ(Lines("movlines", "000018"), "000018\t1\tA100\t1.00\n");
}

TEST_P(Capture, DeletingOrLeavingIsConfirmedFirst) {
    std::string before = Records("movements") + Records("movlines") + Records("stock");
    // DEL answered No deletes nothing.
    Passes("type 000001\nclick 3010\nexpect Delete Record\nanswer no\n" + std::string(kEnd));
    // PRV from the header with a changed line asks; No stays, Yes leaves
    // without saving.
    int code;
    std::string out =
        Run("type 000001\npress Ctrl+End\nexpect A100\npress Tab\npress Backspace 12\ntype 9\n"
            "press Enter\nclick 3003\nclick 3003\nexpect Header\npress PageUp\n"
            "expect Posible loss\nanswer no\nexpect Header\npress PageUp\nanswer yes\n",
            &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_EQ(Records("movements") + Records("movlines") + Records("stock"), before);
}

// A movement typed at the keyboard of a terminal of the device's size: the
// stages follow each other and the movement reaches the disk.
// F1 in the header asks for the field's text of MOVES; in the lines, whose
// HELP$ has the base number 1, for the base followed by the field's two digits.
TEST_P(Capture, F1ShowsTheHelpOfTheHeaderAndLinesFields) {
    Passes(
        "press Tab\npress Tab\npress F1\nexpect Warehouse\nexpect goods come into\nanswer ok\n"
        "press Escape\n");
    Passes(Header("000020", "I") + "expect Line\npress F1\nexpect The item moved\nanswer ok\n" +
           "press Tab\npress F1\nexpect always positive\nanswer ok\npress Escape\n"
           "answer yes\n" +
           kEnd);
}

TEST_P(Capture, AMovementIsCapturedByKeyboardInASmallTerminal) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start(Terminal(" \\\"/RUN='MantMovs MOVEMENTS'\\\""), 26, 10) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("Stock movement")) << tmux.Screen();
    tmux.Keys("000016 Tab Tab W1 Tab I C-e");
    ASSERT_TRUE(tmux.WaitFor("Movement lines")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Line     1")) << tmux.Screen();
    tmux.Keys("A200 Tab 3 Enter");
    EXPECT_TRUE(tmux.WaitFor("Line     2")) << tmux.Screen();
    tmux.Keys("C-e");
    ASSERT_TRUE(tmux.WaitFor("Movement summary")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("000016")) << tmux.Screen();
    tmux.Keys("PgDn");  // NXT: saved, and a new movement
    ASSERT_TRUE(tmux.WaitFor("Stock movement")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    EXPECT_EQ(Lines("movlines", "000016"), "000016\t1\tA200\t3.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA200"), "W1\tA200\t33.00\n");
}

// Keys typed ahead through the stages, as a scanner sends them: none is lost
// while one stage's window closes and the next one opens.
TEST_P(Capture, AMovementTypedAheadThroughTheStagesFromTheMenuLosesNoKey) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start(Terminal(""), 26, 10) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor("[Movements]")) << tmux.Screen();
    tmux.Keys("Down Down Down Enter");
    ASSERT_TRUE(tmux.WaitFor("Stock movement")) << tmux.Screen();
    tmux.Keys("000019 Tab Tab W1 Tab I C-e A200 Tab 3 Enter A100 Tab 4 Enter C-e PgDn Escape");
    ASSERT_TRUE(tmux.WaitFor(">Movements<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    EXPECT_EQ(Lines("movlines", "000019"), "000019\t1\tA200\t3.00\n000019\t2\tA100\t4.00\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, Capture, ::testing::Values(Store::kFiles, Store::kDatabase),
                         StoreName);

// What the files store alone does: its index files and its transaction log.
class CaptureFiles : public Capture {};

// The disk fails the save's sync (as when it is full): the capture says so
// with the file and the cause, and after Cancel nothing of the movement is
// on disk, neither its header nor its lines nor the stock they would move.
TEST_P(CaptureFiles, ASaveWhoseSyncFailsIsCancelledWithNothingOfItOnDisk) {
    std::string before =
        Records("movlines") + Records("stock") + Records("movements") + Records("items");
    Write("script.txt", Header("000013", "I") + Line("A100", "5") + Line("A200", "7") +
                            "press Ctrl+End\nexpect Summary\nclick 3005\n"
                            "expect PLSAVES.LOG: no space left\nanswer cancel\n"
                            "expect Summary\nclick 3003\npress Escape\nanswer yes\n" +
                            kEnd);
    int code = 0;
    std::string out =
        CommandRun("PELLINOR_FAULT=sync:1 '" + std::string(PELLINOR_BINARY_DIR) +
                       "/pellinor' --root='" + root + "' --headless --script='" +
                       Linux("script.txt") + "' \"/RUN='MantMovs MOVEMENTS'\" </dev/null 2>&1",
                   &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_EQ(Records("movlines") + Records("stock") + Records("movements") + Records("items"),
              before);
}

INSTANTIATE_TEST_SUITE_P(Stores, CaptureFiles, ::testing::Values(Store::kFiles), StoreName);

}  // namespace
