// The sample application keeps the stock true: in the real program, each
// entry that would make the stock wrong is refused where it is typed (an
// item or warehouse not on file, a quantity that is not positive), a
// movement that would take stock below zero asks before it is saved, and
// an item or a warehouse that stock or movements still use cannot be
// deleted. The data files are checked afterwards with pellinor-tool.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tools/tool_run.h"

namespace {

class SampleChecks : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
            int code;
            std::string out = ToolImportSample(root, file, &code);
            ASSERT_EQ(code, 0) << out;
        }
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + root + "' 2>&1", code);
    }
    std::string Records() {
        std::string all;
        for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
            int code;
            all += Tool(std::string("records ") + file, &code);
        }
        return all;
    }
    // Runs the request on a script whose every step must pass.
    void Passes(const std::string& request, const std::string& script) {
        Write("script.txt", script);
        int code;
        std::string out = CommandRun(std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                                         " --headless --script=" + Linux("script.txt") +
                                         " \"/RUN='" + request + "'\" </dev/null 2>&1",
                                     &code);
        EXPECT_EQ(code, 0) << request << "\n" << script << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << request << "\n"
                                                                        << script << out;
    }
};

// A movement header: number, date untouched, warehouse and type, then on to
// its lines.
std::string Header(const std::string& doc, const std::string& whs, const std::string& type) {
    return "type " + doc + "\npress Tab 2\ntype " + whs + "\npress Tab\ntype " + type +
           "\npress Ctrl+End\nexpect Line editing\n";
}

TEST_F(SampleChecks, EntriesThatWouldMakeTheStockWrongAreRefusedWhereTheyAreTyped) {
    std::string before = Records();
    struct Case {
        const char* request;
        const char* script;
    } cases[] = {
        // A movement for a warehouse not on file.
        {"MantMovs MOVEMENTS",
         "type 000040\npress Tab 2\ntype W9\npress Tab\nexpect The warehouse is not on file\n"
         "answer ok\ntype I\npress Ctrl+End\nexpect The warehouse is not on file\nanswer ok\n"
         "expect Header Capture\npress Escape\n"},
        // A line of an item not on file, and a quantity below zero.
        {"MantMovs MOVEMENTS",
         "HEADER"
         "type ZZZZ\npress Tab\nexpect The item is not on file\nanswer ok\n"
         "press Backspace 4\ntype A100\npress Tab\npress Backspace 12\ntype -3\npress Enter\n"
         "expect The quantity must be above zero\nanswer ok\nexpect 1 / 1\n"
         "press Escape\nanswer yes\npress Escape\n"},
        // Lines passed by with PgDn are checked before the movement is
        // saved: the save is refused, the movement stays to be mended.
        {"MantMovs MOVEMENTS",
         "HEADER"
         "type A100\npress PageDown\npress PageDown\nexpect Summary\nclick 3005\n"
         "expect Line 1: the quantity must be above zero\nanswer ok\nexpect Summary\n"
         "click 3003\nclick 3003\nexpect A100\npress Shift+Tab\npress Backspace 10\ntype ZZZZ\n"
         "press PageDown\npress PageDown\n"
         "click 3005\nexpect Line 1: the item is not on file\nanswer ok\nexpect Summary\n"
         "press Escape\npress Escape\nanswer yes\npress Escape\n"},
        // Stock of a warehouse or an item not on file, or below zero.
        {"MantMain STOCK",
         "click 3001\ntype W9\npress Tab\nexpect The warehouse is not on file\nanswer ok\n"
         "press Backspace 2\ntype W2\npress Tab\ntype ZZZZ\npress Tab\n"
         "expect The item is not on file\nanswer ok\npress Backspace 4\ntype C400\npress Tab\n"
         "type -5\npress Tab\nexpect The quantity cannot be negative\nanswer ok\n"
         "press Escape\nanswer yes\npress Escape\n"},
        // The stock query of an item or a warehouse not on file.
        {"AcceptRun STOCKQ,1",
         "type ZZZZ\npress Enter\nexpect The item is not on file\nanswer ok\n"
         "press Backspace 4\ntype A100\npress Enter\ntype W9\npress Enter\n"
         "expect The warehouse is not on file\nanswer ok\npress Escape\n"},
    };
    for (const Case& c : cases) {
        std::string script = c.script;
        if (script.compare(0, 6, "HEADER") == 0)
            script = Header("000041", "W1", "O") + script.substr(6);
        Passes(c.request, script);
    }
    EXPECT_EQ(Records(), before);
}

// W2 holds 20 of A200. An outgoing movement of 15 and 6 asks before it is
// saved (the lines count together); No keeps it unsaved on the summary, Yes
// saves it. Reopened and saved again as it is, it asks nothing: its own
// lines are taken back first.
TEST_F(SampleChecks, AMovementTakingStockBelowZeroAsksBeforeItIsSaved) {
    const std::string lines = Header("000042", "W2", "O") +
                              "type A200\npress Tab\ntype 15\npress Enter\n"
                              "type A200\npress Tab\ntype 6\npress Enter\npress Ctrl+End\n";
    std::string before = Records();
    Passes("MantMovs MOVEMENTS",
           lines +
               "click 3005\nexpect Stock of A200 in W2 would go below zero. Save anyway?\n"
               "expect >No<\npress Enter\nexpect Summary\npress Escape\npress Escape\n"
               "answer yes\npress Escape\n");
    EXPECT_EQ(Records(), before);
    // 15 alone leaves 5: saved with no question.
    Passes("MantMovs MOVEMENTS", Header("000042", "W2", "O") +
                                     "type A200\npress Tab\ntype 15\npress Enter\npress Ctrl+End\n"
                                     "click 3005\nexpect Header\npress Escape\n");
    int code;
    EXPECT_NE(Tool("records stock", &code).find("W2\tA200\t5"), std::string::npos);
    // Reopened and saved as it is: nothing asked. 21 in all: asked, Yes.
    Passes("MantMovs MOVEMENTS",
           "type 000042\npress Ctrl+End\nexpect 1 / 1\npress Ctrl+End\npress Ctrl+End\n"
           "expect Summary\nclick 3005\nexpect Header\n"
           "type 000042\npress Ctrl+End\npress PageDown\ntype A200\npress Tab\ntype 6\n"
           "press Enter\npress Ctrl+End\nclick 3005\nexpect would go below zero\nanswer yes\n"
           "expect Header\npress Escape\n");
    EXPECT_NE(Tool("records stock", &code).find("W2\tA200\t-1"), std::string::npos)
        << Tool("records stock", &code);
    EXPECT_NE(Tool("records movlines", &code).find("000042\t2\tA200\t6.00"), std::string::npos);
}

// An item or a warehouse that stock or movements use is not deleted, and
// the box says why; one that nothing uses is deleted after the question.
TEST_F(SampleChecks, ItemsAndWarehousesInUseCannotBeDeleted) {
    // D500 is on a movement line but has no stock; W3 has a movement only.
    int code;
    ASSERT_EQ(ToolImport(root, "items", "D500,Rivets,BOX,2.00,0,0\nE600,Pins,BOX,1.00,0,0\n"), 0);
    ASSERT_EQ(ToolImport(root, "warehouses", "W3,East store\nW4,West store\n"), 0);
    ASSERT_EQ(ToolImport(root, "movements", "000003,20240201,W3,I,Nothing yet\n"), 0);
    ASSERT_EQ(ToolImport(root, "movlines", "000003,1,D500,0\n"), 0);
    std::string before = Records();
    Passes("MantMain ITEMS",
           "expect A100\nclick 3010\nexpect The item has stock: it cannot be deleted\n"
           "answer ok\nexpect A100\ntype D500\npress Enter\nexpect Rivets\nclick 3010\n"
           "expect The item is on movement lines: it cannot be deleted\nanswer ok\n"
           "expect Rivets\npress Escape\npress Escape\n");
    Passes("MantMain WAREHOUSES",
           "expect W1\nclick 3010\nexpect The warehouse has stock: it cannot be deleted\n"
           "answer ok\ntype W3\npress Enter\nexpect East store\nclick 3010\n"
           "expect The warehouse has movements: it cannot be deleted\nanswer ok\n"
           "press Escape\npress Escape\n");
    EXPECT_EQ(Records(), before);
    // Nothing uses E600 and W4: deleted after the question.
    Passes("MantMain ITEMS",
           "type E600\npress Enter\nexpect Pins\nclick 3010\nexpect Delete Record(s)?\n"
           "answer yes\npress Escape\n");
    Passes("MantMain WAREHOUSES",
           "type W4\npress Enter\nexpect West store\nclick 3010\nexpect Delete Record(s)?\n"
           "answer yes\npress Escape\n");
    EXPECT_EQ(Tool("records items", &code).find("E600"), std::string::npos);
    EXPECT_EQ(Tool("records warehouses", &code).find("W4"), std::string::npos);
    EXPECT_NE(Tool("records items", &code).find("D500"), std::string::npos);
}

}  // namespace
