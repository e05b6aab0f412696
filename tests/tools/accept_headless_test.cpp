// Accept windows in the real program, headless: an inline form run by
// /RUN='AcceptRun FILE,KEY' is typed, checked, recomputed and confirmed
// with Enter, Ctrl+End and the OK button, or cancelled with Escape; its
// confirmation writes the values to a file. The sample stock query shows
// data imported with pellinor-tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// Name, a quantity that must be positive, and its double, recomputed when
// the quantity changes (shown as a text); confirming writes the name and
// the double.
const char kForm[] =
    "01 WINNAME$=\"Order\"\n"
    "01 ACCEPT_PRC%=24\n"
    "01 ACBOUND$=\"'Name:':'A10','Qty:':'N4','Double:':'A6' "
    "/NOEDIT$=_SCRF3$:ALARM$=,'Quantity must be positive';_SCRF2#>0:ASSIGN$=,,_SCRF2#*2:"
    "_SCRF2#$=_SCRF3$:ON_CONFIRM$=WRITE('out.txt';-3;_SCRF1$);WRITE('out.txt';-1;_SCRF3$)\"\n";

// The fixture runs the real program as a separate process: SetUp fills the root with the
// dictionary, the form and the stock query, a test hands Run a request and a key script, and the
// result is judged by the exit code, the captured output and the file that Out finds. Everything a
// test shares with the program lies on disk below root, so data must be imported and further files
// copied before Run is called.
class AcceptProgram : public TempRoot {
   protected:
    // The base set-up comes first because the later steps place their files below root. copy_file
    // without options throws if its target exists, so STOCKQ.PPN must not be put there beforehand.
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
        Write("Pellinor/FORM.PPN", kForm);
        std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/STOCKQ.PPN",
                                   Linux("Pellinor/STOCKQ.PPN"));
    }
    // Runs the request under a key script; standard output and error
    // together, *code the exit code.
    std::string Run(const std::string& request, const std::string& script, int* code) {
        Write("script.txt", script);
        // The shell strips the quotes around the root, but the single quotes around the request
        // stand inside double quotes and reach the program as part of its argument:
        // "/RUN='AcceptRun FORM,1'". Standard input is empty, so the keys can come only from the
        // script.
        return CommandRun(std::string(PELLINOR_BINARY_DIR) + "/pellinor --root='" + root +
                              "' --headless --script='" + Linux("script.txt") + "' \"/RUN='" +
                              request + "'\" </dev/null 2>&1",
                          code);
    }
    // The file the confirmation wrote, wherever the data folder put it.
    std::string Out() {
        // The first out.txt met wins, so a test must not leave an older one behind. "(none)" keeps
        // a file that was never written apart from one written empty.
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            // Read takes a path relative to the root, so the root and the slash after it are cut
            // off: with the root /tmp/r, "/tmp/r/My Documents/out.txt" becomes "My
            // Documents/out.txt".
            if (e.path().filename() == "out.txt")
                return Read(e.path().string().substr(root.size() + 1));
        }
        return "(none)";
    }
};

TEST_F(AcceptProgram, TypedCheckedRecomputedAndConfirmedWithEnter) {
    int code;
    // The 0 breaks the form's rule _SCRF2#>0 and brings the message; Backspace then removes it.
    // After 7 is typed, Up leaves the quantity, which sets the double to 7*2 = 14 on the screen.
    // Down goes back to the quantity, and Enter there confirms, as the third field is not
    // editable.
    std::string out = Run("AcceptRun FORM,1",
                          "expect Order\n"
                          "type Bolt\n"
                          "press Enter\n"
                          "type 0\n"
                          "press Enter\n"
                          "expect Quantity must be positive\n"
                          "answer ok\n"
                          "press Backspace\n"
                          "type 7\n"
                          "press Up\n"
                          "expect 14\n"
                          "press Down\n"
                          "press Enter\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(Out().find("Bolt"), std::string::npos) << Out() << out;
    EXPECT_NE(Out().find("14"), std::string::npos) << Out() << out;
}

TEST_F(AcceptProgram, ConfirmedWithCtrlEndAndWithTheOkButton) {
    struct Case {
        const char* finish;
    };
    // Both ways of finishing start from the same typed values, so the file must hold the same name
    // and double whichever is used.
    for (const Case& c : {Case{"press Ctrl+End\n"}, Case{"click 3100\n"}}) {
        int code;
        // Out searches the whole root, so a file left in this folder by the first round could make
        // the second one pass without confirming anything.
        std::filesystem::remove_all(Linux("My Documents"));
        Folder("My Documents");
        // The script does not leave the quantity before it finishes. A 6 in the file therefore
        // shows that the double of 3 was worked out before the confirmation wrote it.
        std::string out =
            Run("AcceptRun FORM,1", std::string("type Nut\npress Tab\ntype 3\n") + c.finish, &code);
        EXPECT_EQ(code, 0) << c.finish << out;
        EXPECT_NE(Out().find("Nut"), std::string::npos) << c.finish << Out() << out;
        EXPECT_NE(Out().find("6"), std::string::npos) << c.finish << Out() << out;
    }
}

TEST_F(AcceptProgram, ARefusedValueIsNotConfirmedByCtrlEnd) {
    int code;
    // After the message is answered the form must still be open, which "expect Order" checks; only
    // then does Escape end the run.
    std::string out = Run("AcceptRun FORM,1",
                          "type Nut\npress Tab\ntype 0\npress Ctrl+End\n"
                          "expect Quantity must be positive\nanswer ok\nexpect Order\n"
                          "press Escape\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    // The confirmation is what writes out.txt, so its absence shows that the refused 0 stopped the
    // confirmation itself and not just the closing of the form.
    EXPECT_EQ(Out(), "(none)") << out;
}

TEST_F(AcceptProgram, EscapeCancelsAndWritesNothing) {
    int code;
    std::string out = Run("AcceptRun FORM,1", "type Nut\npress Escape\n", &code);
    // Cancelling is a normal end of the run, so the exit code is 0 here as well.
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(Out(), "(none)") << out;
}

TEST_F(AcceptProgram, TheStockQueryShowsImportedStock) {
    int code;
    ASSERT_EQ(ToolImport(root, "items", "NUT,\"Nut, M6\",pc,0.20,5\nBOLT,Bolt M6,pc,1.50,10\n"), 0);
    ASSERT_EQ(ToolImport(root, "warehouses", "MAIN,Main store\nSHOP,Shop\n"), 0);
    ASSERT_EQ(ToolImport(root, "stock", "MAIN,NUT,3\nSHOP,NUT,2\nMAIN,BOLT,10\n"), 0);
    std::string out = Run("AcceptRun STOCKQ,1",
                          "expect Stock query\n"
                          "type NOPE\npress Enter\nexpect The item is not on file\nanswer ok\n"
                          "press Backspace 4\ntype NUT\npress Enter\n"
                          "expect Nut, M6\nexpect 5.00\n"
                          "type SHOP\npress Up\nexpect 2.00\n"
                          "press Down\ntype MAIN\npress Up\nexpect 3.00\n"
                          "press Escape\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

// Confirming the stock query shows its result and keeps the form for the
// next item (ACCEPT_REPEAT%): Enter past the warehouse confirms, the form
// comes again with the values confirmed and the item selected, so that the
// next one replaces it; its stock in the same warehouse follows. Escape
// leaves.
TEST_F(AcceptProgram, TheStockQueryStaysForTheNextItemUntilEscape) {
    int code;
    ASSERT_EQ(ToolImport(root, "items", "NUT,\"Nut, M6\",pc,0.20,5\nBOLT,Bolt M6,pc,1.50,10\n"), 0);
    ASSERT_EQ(ToolImport(root, "warehouses", "MAIN,Main store\n"), 0);
    ASSERT_EQ(ToolImport(root, "stock", "MAIN,NUT,3\nMAIN,BOLT,10\n"), 0);
    std::string out = Run("AcceptRun STOCKQ,1",
                          "type NUT\npress Enter\ntype MAIN\npress Enter\n"
                          "expect Stock query\nexpect Nut, M6\nexpect 3.00\nexpect 5.00\n"
                          "type BOLT\npress Enter\nexpect Bolt M6\nexpect 10.00\n"
                          "expect-not Nut, M6\npress Enter\nexpect Stock query\n"
                          "expect Bolt M6\npress Escape\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
}

// The captions of an inline form keep their colon and one blank before
// their fields, at 80 by 25 (where the window is centred) as at the
// device's 26 by 10; the focused field's marker takes that blank, and
// gives it back when the focus moves on.
TEST_F(AcceptProgram, CaptionsKeepTheirColonAndABlankBeforeTheirFields) {
    ASSERT_EQ(ToolImport(root, "items", "A1,Anchor,pc,0.20,5\n"), 0);
    for (const char* size : {"", "headless.size=26x10\n"}) {
        Write("platform.cfg", size);
        int code;
        std::string out = Run("AcceptRun STOCKQ,1",
                              "expect Item:>____\nexpect Whs: ____\nexpect On hand: .\n"
                              "type A1\nexpect Item:>A1__\npress Tab\nexpect Item: A1__\n"
                              "expect Whs:>____\npress Escape\n",
                              &code);
        EXPECT_EQ(code, 0) << size << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << size << out;
    }
}

// A code that finds nothing must not leave the record read before on the
// form: the stock of an unknown warehouse, the description and stock of an
// unknown item are blank.
TEST_F(AcceptProgram, AnUnknownCodeShowsNothingOfTheLastRecordRead) {
    int code;
    ASSERT_EQ(ToolImport(root, "items", "NUT,\"Nut, M6\",pc,0.20,5\n"), 0);
    ASSERT_EQ(ToolImport(root, "warehouses", "SHOP,Shop\n"), 0);
    ASSERT_EQ(ToolImport(root, "stock", "SHOP,NUT,2\n"), 0);
    std::string out = Run("AcceptRun STOCKQ,1",
                          "type NUT\npress Enter\nexpect Nut, M6\nexpect 5.00\n"
                          "type SHOP\npress Up\nexpect 2.00\n"
                          "press Down\npress Backspace 4\ntype NONE\npress Up\n"
                          "snapshot warehouse\n"
                          "press Backspace 4\ntype NOPE\npress Enter\n"
                          "expect The item is not on file\nanswer ok\nsnapshot item\n"
                          "press Escape\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    struct Case {
        const char* label;
        const char* shown;
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        {"warehouse", "Nut, M6", {"2.00"}},
        {"item", "NOPE", {"Nut, M6", "5.00", "2.00"}},
    };
    for (const Case& c : cases) {
        size_t at = out.find(std::string("--- snapshot: ") + c.label);
        ASSERT_NE(at, std::string::npos) << c.label << out;
        std::string screen = out.substr(at, out.find("--- end", at) - at);
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        for (const std::string& g : c.gone) EXPECT_EQ(screen.find(g), std::string::npos) << screen;
    }
}

TEST_F(AcceptProgram, TheMainMenuRunsTheStockQueryAndComesBack) {
    std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/PLMENU.PMT",
                               Linux("Pellinor/PLMENU.PMT"));
    ASSERT_EQ(ToolImport(root, "items", "NUT,\"Nut, M6\",pc,0.20,5\n"), 0);
    // The script is written and started without Run, because Run adds a /RUN request and this test
    // must begin in the main menu. The last step looks for the entry between > and <, which tells
    // the menu with that entry selected from the form's own "Stock query" text.
    Write("script.txt",
          "press Down 4\npress Enter\nexpect Stock query\ntype NUT\npress Enter\n"
          "expect Nut, M6\npress Escape\nexpect >Stock query<\n");
    int code;
    std::string out =
        CommandRun(std::string(PELLINOR_BINARY_DIR) + "/pellinor --root='" + root +
                       "' --headless --script='" + Linux("script.txt") + "' </dev/null 2>&1",
                   &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST_F(AcceptProgram, AReportsLimitsFormLimitsWhatItPrints) {
    for (const char* name : {"PLREP.PPN", "STOCKWH.DOC", "STOCKHDR.DOC"}) {
        std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                   Linux(std::string("Pellinor/") + name));
    }
    ASSERT_EQ(ToolImport(root, "warehouses", "MAIN,Main store\nSHOP,Shop\n"), 0);
    ASSERT_EQ(ToolImport(root, "stock", "MAIN,NUT,3\nSHOP,NUT,2\nMAIN,BOLT,10\n"), 0);
    int code;
    std::string out = Run("Report PLREP,2",
                          "answer yes\nexpect Warehouse from\ntype MAIN\npress Enter\n"
                          "type MAIN\npress Enter\nexpect Printed to \\My Documents\\reports.txt\n"
                          "answer ok\nexpect Warehouse from\npress Escape\n",
                          &code);
    EXPECT_EQ(code, 0) << out;
    std::string printed = Read("My Documents/reports.txt");
    EXPECT_NE(printed.find("MAIN NUT"), std::string::npos) << printed << out;
    EXPECT_EQ(printed.find("SHOP"), std::string::npos) << printed << out;
}

}  // namespace
