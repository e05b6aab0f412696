// File maintenance in the real program, as an operator runs it from the main
// menu: headless key scripts over the sample application with its sample
// data imported by pellinor-tool, the screen checked as the steps go and
// the data files checked afterwards with pellinor-tool records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pg_test_server.h"
#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

// On the files store, or on a database of the test server named in the
// device root's platform.cfg, which the program and the tool both read.
class MantProgram : public TempRoot, public ::testing::WithParamInterface<Store> {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        if (GetParam() == Store::kDatabase) {
            std::string why;
            database = pgtest::NewDatabase(&why);
            ASSERT_FALSE(database.empty()) << why;
            Write("platform.cfg", pgtest::ConfigFor(database));
        }
        for (const char* file : {"items", "warehouses", "stock"}) {
            int code = 0;
            std::string out = ToolImportSample(root, file, &code);
            ASSERT_EQ(code, 0) << out;
        }
    }
    // Runs the program from its main menu on a script; standard output (the
    // snapshots) in out, standard error (failed steps, unexpected boxes) in
    // errors, the exit code in code.
    void Run(const std::string& script) {
        Write("script.txt", script);
        out = CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor' --root='" + root +
                             "' --headless --script='" + Linux("script.txt") + "' 2>'" +
                             Linux("errors.txt") + "' </dev/null",
                         &code);
        errors = Read("errors.txt");
    }
    std::string Tool(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>&1", exitCode);
    }

   public:
    std::string Records(const std::string& file) {
        int c = 0;
        std::string r = Tool("records " + file, &c);
        EXPECT_EQ(c, 0) << r;
        return r;
    }

   protected:
    // The file emptied, its records gone.
    void Empty(const std::string& file) {
        if (GetParam() == Store::kDatabase) {
            ASSERT_EQ(pgtest::Exec(database, "DELETE FROM pl0001." + file), "");
            return;
        }
        for (const char* ext : {".FD", ".DIR", ".DIR.jnl"}) {
            std::filesystem::remove(Linux("My Documents/" + file + ext));
        }
    }

    std::string out, errors;
    std::string database;
    int code = -1;
};

// Buttons of the bar by their identifiers (3000 + the button's code) and
// the key caption's button.
constexpr char kNew[] = "click 3001\n";
constexpr char kSave[] = "click 3008\n";
constexpr char kNextKey[] = "click 3101\n";

const char kItemsAsImported[] =
    "A100\tBolts M6, hex\tBOX\t1.50\t3.00\t10.00\n"
    "A200\tNuts M6\tBOX\t0.90\t50.00\t20.00\n"
    "B300\tWashers M6\tBAG\t0.35\t0.00\t5.00\n"
    "C400\tWood screws 4x40\tBOX\t4.20\t12.00\t6.00\n";

TEST_P(MantProgram, ItemsAreWalkedInTheOrderOfEitherKeyAndClosingReturnsToTheMenu) {
    Run(std::string("press Enter\n"
                    "expect Index search\n"
                    "expect [ 1 ]\n"
                    "expect A100\n"
                    "expect Bolts M6, hex\n"
                    // A code past the last finds nothing: the record shown
                    // stays, with its own code, and moving on from it
                    // writes nothing.
                    "type ZZ\n"
                    "press Enter\n"
                    "expect End of file\n"
                    "answer ok\n"
                    "expect A100\n"
                    "expect-not ZZ\n"
                    "press PgDn\n"
                    "expect Editing\n"
                    "expect A200\n"
                    "expect Nuts M6\n"
                    "expect 50.00\n"
                    "press PgDn\n"
                    "expect B300\n"
                    "press PgUp\n"
                    "expect A200\n") +
        kNextKey +
        "expect [ 2 ]\n"
        // By description: Bolts, Nuts, Washers, Wood screws.
        "press PgDn\n"
        "expect Washers M6\n"
        "press PgDn\n"
        "expect Wood screws 4x40\n"
        "press PgDn\n"
        "expect End of file\n"
        "answer ok\n"
        "expect-not Wood screws\n"
        "expect Index search\n"
        // Back from the end: the last record again, not the one before it.
        "press PgUp\n"
        "expect Wood screws 4x40\n"
        "press Escape\n"
        "expect Index search\n"
        "press Escape\n"
        "expect >Items<\n"
        "expect-not Index search\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Records("items"), kItemsAsImported) << "browsing writes nothing";
}

TEST_P(MantProgram, ItemsAreFoundEditedInsertedAndDeleted) {
    Run(std::string("press Enter\n"
                    "press PgDn\n"
                    // FND with a code: the form's condition finds the item.
                    "press F6\n"
                    "expect Fields Selection\n"
                    "type B300\n"
                    "press Ctrl+End\n"
                    "expect-not Fields Selection\n"
                    "expect Washers M6\n"
                    // Tab on the key entry finds the code typed there and
                    // starts editing at the description; then the unit.
                    "press Tab\n"
                    "expect Editing\n"
                    "press Tab\n"
                    "type PCS\n") +
        kSave + "expect Data saved\n" + kNew +
        "expect Modify\n"
        "type D500\n"
        "press Tab\n"
        "type Hinges\n"
        "press Tab\n"
        "type PR\n" +
        kSave +
        // An existing code is refused and what was typed stays.
        kNew +
        "type A100\n"
        "press Tab\n"
        "type Duplicate\n" +
        kSave +
        "expect Bad Key\n"
        "answer ok\n"
        "expect Duplicate\n"
        "press Escape\n"
        "expect Posible loss of data\n"
        "answer yes\n"
        "expect Index search\n"
        // The quick find on the key entry, then DEL: asked, and Yes deletes
        // and shows the record that followed (an item without stock).
        "type B300\n"
        "press Enter\n"
        "expect Washers M6\n"
        "press F8\n"
        "expect Delete Record(s)?\n"
        "answer yes\n"
        "expect Wood screws 4x40\n"
        "expect Index search\n"
        "press Escape\n"
        "expect >Items<\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Records("items"),
              "A100\tBolts M6, hex\tBOX\t1.50\t3.00\t10.00\n"
              "A200\tNuts M6\tBOX\t0.90\t50.00\t20.00\n"
              "C400\tWood screws 4x40\tBOX\t4.20\t12.00\t6.00\n"
              "D500\tHinges\tPR\t0.00\t0.00\t0.00\n");  // zero where nothing was typed
}

TEST_P(MantProgram, EscapeAfterAnEditAsksAndNoKeepsTheWindowAndTheEdit) {
    Run("press Enter\n"
        "press PgDn\n"
        "type Nuts M8\n"
        "press Escape\n"
        "expect Posible loss of data. Please Confirm\n"
        "answer no\n"
        "expect Editing\n"
        "expect Nuts M8\n"
        "press Escape\n"
        "answer yes\n"
        "expect Index search\n"
        "expect-not Nuts M8\n"
        "press Escape\n"
        "expect >Items<\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Records("items"), kItemsAsImported);
}

// Saving a stock record runs the relational update that keeps the item's
// stock on hand: 30 more nuts in the north store are 30 more on hand.
TEST_P(MantProgram, AStockRecordSavedThroughItsWindowChangesTheItemsStock) {
    Run(std::string("press Down 2\n"
                    "press Enter\n"
                    "expect Stock\n"
                    "expect W1\n"
                    "expect Bolts M6, hex\n"
                    "press PgDn\n"
                    "expect A200\n"
                    "expect Nuts M6\n"
                    "press Tab\n"
                    "type 60\n") +
        kSave +
        "expect Data saved\n"
        "expect 60.00\n"
        "press Escape\n"
        "expect >Stock<\n"
        "press Up\n"
        "press Enter\n"
        "expect North store\n"
        "press PgDn\n"
        "expect South store\n"
        "press Escape\n"
        "expect Index search\n"
        "press Escape\n"
        "expect >Warehouses<\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_NE(Records("stock").find("W1\tA200\t60.00\n"), std::string::npos) << Records("stock");
    std::string items = Records("items");
    EXPECT_NE(items.find("A200\tNuts M6\tBOX\t0.90\t80"), std::string::npos) << items;
    EXPECT_NE(items.find("A100\tBolts M6, hex\tBOX\t1.50\t3.00\t"), std::string::npos) << items;
}

// What the clerk types into an item is stored as it is shown, or refused
// where it is typed with what was typed and the form the field expects,
// the field keeping the typed text for correction. A number untouched is
// zero once saved; accented letters are kept, also after the record is
// shown and saved again.
TEST_P(MantProgram, TypedValuesAreStoredAsShownOrRefusedWithTheFormExpected) {
    struct Case {
        const char* typed;
        const char* shown;  // after leaving the field; null: refused
    } prices[] = {
        {"1,50", nullptr},    {"12abc", nullptr}, {"12345678.9", nullptr},
        {"1.234,5", nullptr}, {"+1.505", "1.51"},
    };
    std::string script = std::string("press Enter\nexpect Index search\n") + kNew +
                         "type Z900\npress Tab\ntype \xC3\x91"
                         "and\xC3\xBA hex\npress Tab\n"
                         "type BOX\npress Tab\n";
    for (const Case& c : prices) {
        script += std::string("type ") + c.typed + "\npress Tab\n";
        if (c.shown != nullptr) {
            script += std::string("expect Price") + std::string(11 - std::strlen(c.shown), ' ') +
                      c.shown + "\n";
            continue;
        }
        script += std::string("expect Bad user data: ") + c.typed + " (#######.##)\nanswer ok\n" +
                  "expect " + c.typed + "\npress Backspace 12\n";
    }
    script += std::string("expect Min. >____\n") + kSave +
              "expect Data saved\nexpect Stock         0.00\nexpect Min.          0.00\n"
              // Shown again and saved after another edit, the letters stay.
              "press Tab\npress End\ntype !\npress PgUp\npress PgDn\n"
              "expect \xC3\x91"
              "and\xC3\xBA hex!\npress Escape\npress Escape\npress Escape\n";
    Run(script);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    int c = 0;
    std::string csv = Tool("records items --csv --no-header", &c);
    EXPECT_NE(csv.find("Z900,\xD1"
                       "and\xFA hex!,BOX,1.51,0.00,0.00\n"),
              std::string::npos)
        << csv;
}

// Stock that cannot be saved soundly is refused as it is typed, and
// nothing is written: a quantity too large for the runtime's numbers (a
// code scanned into the field), which the save could not add to the
// item's stock, and a new record for an item not on file.
TEST_P(MantProgram, StockThatCannotBeSavedSoundlyIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* typing;  // from the first record shown
        const char* refusal;
    } cases[] = {
        {"press PgDn\nexpect Nuts M6\npress Tab\ntype 999999999\n",
         "Bad user data: 999999999 (#########.##)"},
        {"click 3001\ntype W1\npress Tab\ntype X999\n", "The item is not on file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typing);
        const std::string leave =
            "answer ok\n"
            "expect Editing\n"
            "press Escape\n"
            "expect Posible loss of data\n"
            "answer yes\n"
            "press Escape\n"
            "expect >Stock<\n"
            "press Escape\n";
        Run(std::string("press Down 2\npress Enter\n") + c.typing + kSave + "expect " + c.refusal +
            "\n" + leave);
        EXPECT_EQ(code, 0) << errors;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(Records("stock"),
                  "W1\tA100\t3.00\nW1\tA200\t30.00\nW1\tC400\t12.00\nW2\tA200\t20.00\n");
    }
    EXPECT_NE(Records("items").find("A200\tNuts M6\tBOX\t0.90\t50.00\t"), std::string::npos)
        << Records("items");
}

// A save whose relational update fails when it runs writes nothing: the
// item's stock, near the largest number the runtime holds, cannot take the
// new quantity once the old one is taken off, and both the stock record and
// the item stay as they were on disk. The window keeps the record being
// edited until the clerk lets the typing go.
TEST_P(MantProgram, AStockSaveWhoseItemUpdateFailsLeavesBothFilesAsTheyWere) {
    Empty("items");
    Write("items.csv",
          "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\n"
          "A100,\"Bolts M6, hex\",BOX,1.50,3.00,10.00\n"
          "A200,Nuts M6,BOX,0.90,21474800.00,20.00\n");
    int imported = 0;
    std::string log = Tool("import items '" + Linux("items.csv") + "'", &imported);
    ASSERT_EQ(imported, 0) << log;
    std::string items = Records("items");
    std::string stock = Records("stock");
    Run(std::string("press Down 2\npress Enter\npress PgDn\nexpect Nuts M6\npress Tab\n"
                    "type 100\n") +
        kSave +
        "expect EXPCALCERROR\n"
        "answer ok\n"
        "expect Editing\n"
        "press Escape\n"
        "expect Posible loss of data\n"
        "answer yes\n"
        "expect Index search\n"
        "press Escape\n"
        "expect >Stock<\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Records("stock"), stock);
    EXPECT_EQ(Records("items"), items);
}

// The same by keyboard in a terminal: the Items window opened from the menu,
// records walked with PgDn and PgUp, a description edited and saved by the
// move that leaves it, Escape back to the menu and out. A geometry of 30
// columns or fewer (the device's 26) labels the bar with symbols; a screen
// whose SCREENSIZE$ is wider gets the labels. Either way the bar's cells are
// too narrow for [Label], so the labels show bare and whole, the disabled
// ones in ( ).
struct TerminalRun {
    int columns, rows;
    const char* menu;    // the menu file the program starts with
    const char* entry;   // its entry, as the menu shows it chosen
    const char* bar;     // what the bar shows while editing
    const char* browse;  // and while browsing (no search)
    const char* edited;  // the description typed
};

void DriveItemsInATerminal(MantProgram& t, const std::string& root, const TerminalRun& run) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
    if (tmux.Start("'" + program + "' --root='" + root + "' --terminal \\\"/RUN='Menu " + run.menu +
                       "'\\\"; echo EXITED \\$?; sleep 20",
                   run.columns, run.rows) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor(std::string(">") + run.entry + "<")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("A100")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Bolts M6, hex")) << tmux.Screen();
    tmux.Keys("NPage");
    EXPECT_TRUE(tmux.WaitFor("Nuts M6")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor(run.bar)) << tmux.Screen();
    tmux.Keys(std::string("-l '") + run.edited + "'");
    EXPECT_TRUE(tmux.WaitFor(run.edited)) << tmux.Screen();
    tmux.Keys("NPage");
    EXPECT_TRUE(tmux.WaitFor("Washers M6")) << tmux.Screen();
    tmux.Keys("PPage");
    EXPECT_TRUE(tmux.WaitFor(run.edited)) << tmux.Screen();
    // Escape leaves editing for browsing, then closes the window (a lone
    // Escape reaches the program after a pause: one at a time).
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(run.browse)) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(std::string(">") + run.entry + "<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    std::string items = t.Records("items");
    EXPECT_NE(items.find(std::string("A200\t") + run.edited + "\tBOX"), std::string::npos) << items;
}

// A price typed with a decimal comma in a terminal: the box says what was
// typed and the form expected, the field keeps the text, and the price
// typed again with the point is what the move that leaves it saves.
void RefuseACommaInATerminal(MantProgram& t, const std::string& root, int columns, int rows,
                             const char* browse) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
    if (tmux.Start("'" + program + "' --root='" + root +
                       "' --terminal \\\"/RUN='MantMain ITEMS'\\\"; echo EXITED \\$?; sleep 20",
                   columns, rows) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor("Bolts M6, hex")) << tmux.Screen();
    tmux.Keys("Tab Tab Tab");
    tmux.Keys("-l '2,5'");
    tmux.Keys("Tab");
    // The box wraps at blanks where the line does not fit (26 columns).
    EXPECT_TRUE(tmux.WaitFor("Bad user data: 2,5")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("(#######.##)")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("Bad user data:", false)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("2,5")) << tmux.Screen();
    tmux.Keys("BSpace BSpace BSpace");
    tmux.Keys("-l '2.5'");
    tmux.Keys("Tab");
    EXPECT_TRUE(tmux.WaitFor("2.50")) << tmux.Screen();
    tmux.Keys("NPage");
    EXPECT_TRUE(tmux.WaitFor("Nuts M6")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(browse)) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    std::string items = t.Records("items");
    EXPECT_NE(items.find("A100\tBolts M6, hex\tBOX\t2.50\t3.00\t10.00\n"), std::string::npos)
        << items;
}

TEST_P(MantProgram, ADecimalCommaIsRefusedInATwentySixByTenTerminal) {
    RefuseACommaInATerminal(*this, root, 26, 10, "> >>(? [x])X");
}

TEST_P(MantProgram, ADecimalCommaIsRefusedInAnEightyByTwentyFiveTerminal) {
    RefuseACommaInATerminal(*this, root, 80, 25, "Index search");
}

TEST_P(MantProgram, ItemsByKeyboardInATwentySixByTenTerminal) {
    DriveItemsInATerminal(*this, root,
                          {26, 10, "PLMENU", "Items", "/ / / << < > >> ? [x] X",
                           "/ / / << < > >>(? [x])X", "Nuts M8"});
}

TEST_P(MantProgram, ItemsByKeyboardInAnEightyByTwentyFiveTerminal) {
    Write("Pellinor/ITEMSW.PAN", Read("Pellinor/ITEMS.PAN"));
    Write("Pellinor/ITEMSW.PPN", Read("Pellinor/ITEMS.PPN") + "01 SCREENSIZE$=\"60,8\"\r\n");
    Write("Pellinor/WIDE.PMT", "Wide items,MantMain ITEMSW\r\n");
    DriveItemsInATerminal(
        *this, root,
        {80, 25, "WIDE", "Wide items", "New Top Prev. Next Bottom Search Save Delete",
         "Bottom(Search Save)Delete", "Nuts M10"});
}

INSTANTIATE_TEST_SUITE_P(Stores, MantProgram, ::testing::Values(Store::kFiles, Store::kDatabase),
                         StoreName);

// What the files store alone does: its index files and its transaction log.
class MantProgramFiles : public MantProgram {};

// The index of a saved file cannot be put in place when the program ends
// (the rename fails, as on a full disk): the run shows it, notes it in the
// log and ends with its code; the record saved is there at the next open.
TEST_P(MantProgramFiles, AnIndexThatCannotBeWrittenAtTheEndIsShownLoggedAndEndsTheRun) {
    Write("script.txt", "press PgDn\nexpect Editing\npress Tab\ntype X\nclick 3008\nwait\n");
    out = CommandRun("PELLINOR_FAULT=rename:1 '" + std::string(PELLINOR_BINARY_DIR) +
                         "/pellinor' --root='" + root + "' --headless --script='" +
                         Linux("script.txt") + "' \"/RUN='MantMain ITEMS'\" 2>'" +
                         Linux("errors.txt") + "' </dev/null",
                     &code);
    errors = Read("errors.txt");
    EXPECT_EQ(code, 130) << errors;
    EXPECT_NE(errors.find("items.DIR: no space left on the device"), std::string::npos) << errors;
    EXPECT_NE(Read("PLlog.txt")
                  .find("items.FD: not closed cleanly: \\My Documents\\items.DIR: no "
                        "space left on the device"),
              std::string::npos);
    EXPECT_NE(Records("items").find("A200\tNuts M6\tX\t"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, MantProgramFiles, ::testing::Values(Store::kFiles), StoreName);

}  // namespace
