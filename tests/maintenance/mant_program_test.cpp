// File maintenance in the real program, as an operator runs it from the main
// menu: headless key scripts over the sample application with its sample
// data imported by pellinor-tool, the screen checked as the steps go and
// the data files checked afterwards with pellinor-tool records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

class MantProgram : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        for (const char* file : {"items", "warehouses", "stock"}) {
            int code = 0;
            std::string out = Tool(std::string("import ") + file + " '" + PELLINOR_SOURCE_DIR +
                                       "/app/data/" + file + ".csv'",
                                   &code);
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
    std::string out, errors;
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

TEST_F(MantProgram, ItemsAreWalkedInTheOrderOfEitherKeyAndClosingReturnsToTheMenu) {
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

TEST_F(MantProgram, ItemsAreFoundEditedInsertedAndDeleted) {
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
        kSave + "expect Index search\n" + kNew +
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
        // and shows the record that followed.
        "type C400\n"
        "press Enter\n"
        "expect Wood screws 4x40\n"
        "press F8\n"
        "expect Delete Record(s)?\n"
        "answer yes\n"
        "expect Hinges\n"
        "expect Index search\n"
        "press Escape\n"
        "expect >Items<\n"
        "press Escape\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Records("items"),
              "A100\tBolts M6, hex\tBOX\t1.50\t3.00\t10.00\n"
              "A200\tNuts M6\tBOX\t0.90\t50.00\t20.00\n"
              "B300\tWashers M6\tPCS\t0.35\t0.00\t5.00\n"
              "D500\tHinges\tPR\t\t\t\n");
}

TEST_F(MantProgram, EscapeAfterAnEditAsksAndNoKeepsTheWindowAndTheEdit) {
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
TEST_F(MantProgram, AStockRecordSavedThroughItsWindowChangesTheItemsStock) {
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
        "expect Index search\n"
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

// Stock that cannot be saved soundly is refused as it is typed, and
// nothing is written: a quantity too large for the runtime's numbers (a
// code scanned into the field), which the save could not add to the
// item's stock, and a new record for an item not on file.
TEST_F(MantProgram, StockThatCannotBeSavedSoundlyIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* typing;  // from the first record shown
        const char* refusal;
    } cases[] = {
        {"press PgDn\nexpect Nuts M6\npress Tab\ntype 999999999\n", "999999999.00"},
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
// the item stay as they were on disk.
TEST_F(MantProgram, AStockSaveWhoseItemUpdateFailsLeavesBothFilesAsTheyWere) {
    for (const char* ext : {".FD", ".DIR", ".DIR.jnl"}) {
        std::filesystem::remove(Linux(std::string("My Documents/items") + ext));
    }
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
// whose SCREENSIZE$ is wider gets the labels.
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

TEST_F(MantProgram, ItemsByKeyboardInATwentySixByTenTerminal) {
    DriveItemsInATerminal(*this, root,
                          {26, 10, "PLMENU", "Items", "[<][>][>][?]", "[>](?)", "Nuts M8"});
}

TEST_F(MantProgram, ItemsByKeyboardInAnEightyByTwentyFiveTerminal) {
    Write("Pellinor/ITEMSW.PAN", Read("Pellinor/ITEMS.PAN"));
    Write("Pellinor/ITEMSW.PPN", Read("Pellinor/ITEMS.PPN") + "01 SCREENSIZE$=\"40,8\"\r\n");
    Write("Pellinor/WIDE.PMT", "Wide items,MantMain ITEMSW\r\n");
    DriveItemsInATerminal(*this, root,
                          {80, 25, "WIDE", "Wide items", "[New][Top][Pre][Nex][Bot][Sea][Sav]",
                           "[Bot](Sea)(Sav)", "Nuts M10"});
}

}  // namespace

namespace {

// The index of a saved file cannot be put in place when the program ends
// (the rename fails, as on a full disk): the run shows it, notes it in the
// log and ends with its code; the record saved is there at the next open.
TEST_F(MantProgram, AnIndexThatCannotBeWrittenAtTheEndIsShownLoggedAndEndsTheRun) {
    Write("script.txt", "press PgDn\nexpect Editing\npress Tab\ntype X\nclick 3008\nwait\n");
    out = CommandRun("PELLINOR_FAULT=rename:1 '" + std::string(PELLINOR_BINARY_DIR) +
                         "/pellinor' --root='" + root + "' --headless --script='" +
                         Linux("script.txt") + "' \"/RUN='MantMain ITEMS'\" 2>'" +
                         Linux("errors.txt") + "' </dev/null",
                     &code);
    errors = Read("errors.txt");
    EXPECT_EQ(code, 130) << errors;
    EXPECT_NE(errors.find("items.DIR: no space left on the device"), std::string::npos) << errors;
    EXPECT_NE(Read("PLlog.txt").find("items.FD: not closed cleanly: \\My Documents\\items.DIR: no "
                                     "space left on the device"),
              std::string::npos);
    EXPECT_NE(Records("items").find("A200\tNuts M6\tX\t"), std::string::npos);
}

}  // namespace
