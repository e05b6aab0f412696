// File maintenance in the real program, as an operator runs it from the main
// menu: headless key scripts over the sample application with its sample
// data imported by pellinor-tool, the screen checked as the steps go and
// the data files checked afterwards with pellinor-tool records.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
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
    std::string Records(const std::string& file) {
        int c = 0;
        std::string r = Tool("records " + file, &c);
        EXPECT_EQ(c, 0) << r;
        return r;
    }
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
        kSave +
        "expect Index search\n" + kNew +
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

}  // namespace
