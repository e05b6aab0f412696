// pellinor-tool screen and the screens of pellinor-tool check, run as built
// programs against a device root of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// Runs the tool's screen and check commands on a copy of the sample application and compares their
// output and exit codes. Run sends a command to the test's root, and Line picks one line from the
// output, so a test can look at a single caption or field without fixing the rest. Exit code 1
// goes with an error in a screen, 2 with wrong arguments.
class ScreenToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("My Documents");
        // The sample application as it is shipped.
        std::filesystem::copy(std::string(PELLINOR_SOURCE_DIR) + "/app", Linux("Pellinor"),
                              std::filesystem::copy_options::recursive);
    }
    // Standard error is thrown away, so the error texts the tests expect here are those the tool
    // prints on standard output.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>/dev/null", exitCode);
    }
    // The line of the output that begins with prefix (empty when none).
    static std::string Line(const std::string& out, const std::string& prefix) {
        // The newline in front ties the match to the start of a line. The first line has none, so
        // it is tested apart and wins; otherwise the last match is taken. Prefixes such as "field
        // 1 " need their closing space, or field 10 would match too.
        size_t at = out.rfind("\n" + prefix, std::string::npos);
        if (out.compare(0, prefix.size(), prefix) == 0)
            at = 0;
        else if (at != std::string::npos)
            ++at;
        if (at == std::string::npos) return "";
        return out.substr(at, out.find('\n', at) - at);
    }
};

TEST_F(ScreenToolTest, PrintsTheSampleScreens) {
    int code;
    std::string items = Run("screen ITEMS 1", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Line(items, "screen "),
              "screen ITEMS fields=6 image=78 bounds=0,0 start=0 main=1 keymap=0");
    EXPECT_EQ(Line(items, "title "), "title Items");
    EXPECT_EQ(Line(items, "caption 4 "), "caption 4 1 Price");
    // Stock on hand is shown, not edited; the price has its check.
    EXPECT_NE(Line(items, "field 5 ").find("var=_ISTOCK# type=2 row=5 col=7 width=12 display=12"),
              std::string::npos);
    EXPECT_NE(Line(items, "field 5 ").find("order=0 file=1:5 flags=0x0013 offset=54"),
              std::string::npos);
    EXPECT_NE(Line(items, "field 4 ").find("check='The price cannot be negative';_IPRICE#>=0"),
              std::string::npos);

    std::string lines = Run("screen MOVEMENTS 2", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Line(lines, "screen "),
              "screen MOVEMENTS fields=4 image=56 bounds=2,4 start=0 main=5 keymap=0");
    // The item's description comes from the items file, read by the item
    // before the description is taken, and follows the item.
    EXPECT_NE(Line(lines, "field 2 ").find("dependents=_LDESC$"), std::string::npos);
    EXPECT_NE(Line(lines, "field 3 ").find("order=0"), std::string::npos);
    // The length is 30 times the comparison's result, so a find that does not return 0 sets
    // _LFOUND# to 0 and takes no characters.
    EXPECT_NE(Line(lines, "field 3 ")
                  .find("assign=_LFOUND#=(FILEFIND(_LITEM$;1;1)==0);"
                        "FN$MIDS(DESC{ITEMS};1;30*_LFOUND#)"),
              std::string::npos);

    for (const char* screen : {"WAREHOUSES 1", "STOCK 1", "MOVEMENTS 1", "MOVEMENTS 3"}) {
        std::string out = Run(std::string("screen ") + screen, &code);
        EXPECT_EQ(code, 0) << screen << "\n" << out;
        EXPECT_NE(Line(out, "field 1 "), "") << screen;
    }
}

TEST_F(ScreenToolTest, PrintsInlineLists) {
    int code;
    // After C++ and the shell remove their escapes, the tool gets /ASSIGN$="0,_SCRF1#+_SCRF2#",
    // one expression per field: 0 for the first, the sum for the second. The image of 12 is two
    // fields of 6, at offsets 0 and 6.
    std::string out = Run(
        "screen --inline \"'Kgs:':'26':,'Tot:':'26' /ASSIGN\\$=\\\"0,_SCRF1#+_SCRF2#\\\"\"", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "screen KgTo fields=2 image=12 bounds=0,0 start=0 main=0 keymap=0\n"
              "caption 1 0 Kgs:\n"
              "caption 2 0 Tot:\n"
              "field 1 var=_SCRF1# type=2 row=1 col=5 width=6 display=6 entry=6 order=1 file=0:0 "
              "flags=0x0205 offset=0 assign=0 check=- perform=- dependents=- window=-\n"
              "field 2 var=_SCRF2# type=2 row=2 col=5 width=6 display=6 entry=6 order=2 file=0:0 "
              "flags=0x0205 offset=6 assign=_SCRF1#+_SCRF2# check=- perform=- dependents=- "
              "window=-\n");
    // The caption starts at column 10 and is four characters long, which puts the field at column
    // 14.
    out = Run("screen --inline \"'{2,10}Qty:':'N4'\"", &code);
    EXPECT_EQ(Line(out, "caption "), "caption 2 10 Qty:");
    EXPECT_NE(Line(out, "field 1 ").find("row=2 col=14"), std::string::npos);
}

TEST_F(ScreenToolTest, ErrorsAndUsage) {
    int code;
    EXPECT_EQ(Run("screen ITEMS 9", &code), "E 164 File Not Found: ITEMS.PAN\n");
    EXPECT_EQ(code, 1);
    std::string many;
    // The comma goes before every pair but the first, as an empty entry would change what is
    // tested: 81 fields are too many for one screen.
    for (int i = 0; i < 81; ++i) many += (i ? "," : "") + std::string("'Q':'A1'");
    EXPECT_EQ(Run("screen --inline \"" + many + "\"", &code), "E 168 DATAOUTBOUND: QQQQQQQQ\n");
    EXPECT_EQ(code, 1);
    for (const char* args : {"screen", "screen ITEMS", "screen ITEMS x", "screen ITEMS 1 2",
                             "screen --bogus ITEMS 1", "screen --inline x ITEMS"}) {
        Run(args, &code);
        EXPECT_EQ(code, 2) << args;
    }
}

TEST_F(ScreenToolTest, CheckBuildsEveryScreenAndNamesTheBrokenOnes) {
    int code;
    EXPECT_EQ(Run("check", &code), "");
    EXPECT_EQ(code, 0);
    std::string layout;
    // The leading two digits are the screen number, and check reports that number, not the line:
    // the 81 rows of 04 give BROKEN.PAN:4, and the row after them gives BROKEN.PAN:5.
    for (int i = 0; i < 81; ++i)
        layout +=
            " 041010100000"
            "1A|\r\n";
    layout += " 0510101000007V|\r\n";
    Write("Pellinor/BROKEN.PAN", layout);
    // Entry 03 is well formed and must stay unreported; entry 07 ends on an operator with nothing
    // after it and must be named.
    Write("Pellinor/BROKEN.PPN",
          "03 ACBOUND$=\"'A':'A999','B':'A999'\":MAX_IDS_ATTR%=2\r\n"
          "07 ACBOUND$=\"'A':1+\"\r\n");
    std::string out = Run("check", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("BROKEN.PAN:4: E 168 DATAOUTBOUND: BROKEN,4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BROKEN.PAN:5: field 1: E 181"), std::string::npos) << out;
    EXPECT_NE(out.find("BROKEN.PPN:7: E "), std::string::npos) << out;
    EXPECT_EQ(out.find("BROKEN.PPN:3"), std::string::npos) << out;
}

}  // namespace
