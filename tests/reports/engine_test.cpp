// The report engine: line layout and columns, conditional and relative
// lines, accumulators, decimals, includes and dynamic lines, detail walks
// with paging, page footers and copies, and the run's own rules.
#include "reports/engine.h"

#include <gtest/gtest.h>

#include "reports/report_fixture.h"

namespace {

const std::string D = "\x19";  // detail line
const std::string R = "\x18";  // relative row
const std::string F = "\x17";  // footer line

using EngineTest = ReportTest;

TEST_F(EngineTest, ColumnsLaidOutByTheirLayouts) {
    VarSysSet(kSysDx, 0);
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"0101 Plain text", "Plain text"},
        {"0105 Indented", "    Indented"},
        {"0101 Code|Name", "Code Name"},  // literal layouts, one blank
        {"0101 \\  \\|\\  \\"
         "\x18"
         "'AB','XYZW'",
         "AB   XYZW"},  // text positions
        {"0101 ####.##"
         "\x18"
         "3.5",
         "   3.50"},
        {"0101 |"
         "\x18"
         "'raw',7",
         "raw 7"},  // no layout: the value
        {"0101 ##0,.#"
         "\x18"
         "1.256",
         "  1.26"},  // _PRECIS decimals
        {"0101 ####0,.3"
         "\x18"
         "2",
         "   2.000"},
        {"0101 ###.##|##,###.##"
         "\x18"
         "0,-1234.5",
         "  0.00 -1,234.50"},  // zero keeps its point, a sign comes first
        {"0101 Total [1+2]", "Total 3"},  // expanded first
        {"0101 [NAME]"
         "\x18"
         " /NAME=Shown",
         "SHOWN"},  // section values
    };
    for (const auto& c : cases) {
        Doc("T.DOC", {c.line});
        EXPECT_EQ(RunOk("T.DOC"), c.printed) << c.line;
    }
}

TEST_F(EngineTest, DetailLinesWithoutADataFilePrintOnce) {
    OpenSetRestoreTo(0);
    Doc("T.DOC", {"0101 H", "0201 " + D + "'once'"});
    EXPECT_EQ(RunOk("T.DOC"), Lines({"H", "once"}));
}

TEST_F(EngineTest, DecimalsFollowDx) {
    Doc("T.DOC", {"0101 ####0,.#" + R + "1.5"});
    VarSysSet(kSysDx, 1);
    EXPECT_EQ(RunOk("T.DOC"), "     1.5");
    VarSysSet(kSysDx, 0);
    EXPECT_EQ(RunOk("T.DOC"), "    1.50");
}

TEST_F(EngineTest, ConditionalAndRelativeLines) {
    Doc("T.DOC", {
                     "0101 first",
                     "0001 1==0\tnever",
                     "0001 1==1\tbelow",
                     "0301 a conditional line takes row 2: one below" + R,
                     "0301 relative never on the same row" + R,
                     "0001 no tab: always",
                 });
    EXPECT_EQ(RunOk("T.DOC"), Lines({"first", "below", "a conditional line takes row 2: one below",
                                     "relative never on the same row", "no tab: always"}));
}

TEST_F(EngineTest, DetailWalkWithTotals) {
    Items(3);
    Doc("T.DOC", {
                     "0101 List",
                     "0201 \\  \\|####0,.#|####0,.#|####0,.#" + D +
                         "CODE{1},STOCK{1},STOCK{1}*2,1 /TOTALBASE%=5",
                     "0301 |####0,.#|####0,.#|####0,.#" + R + ",_#(6),_#(7),_#(8)",
                 });
    EXPECT_EQ(RunOk("T.DOC"),
              Lines({"List", "I101     1.00     2.00     1.00", "I102     2.00     4.00     1.00",
                     "I103     3.00     6.00     1.00", "     6.00    12.00     3.00"}));
}

// Totals are kept whole up to the runtime's number range and print with
// their groups where the layout holds them (else without separators, never
// with a group of four); a total past the range ends the run with 155
// instead of printing a wrapped number.
TEST_F(EngineTest, TotalsPrintRightUpToTheRangeAndStopPastIt) {
    for (const char* code : {"I101", "I102"}) {
        Fill(kItemsFile, {{code, "Bulk", "kg", "1", "9999980"}});
        OpenSetRestoreTo(0);
    }
    Fill(kItemsFile, {{"I103", "Bulk", "kg", "1", "50267.04"}});
    OpenSetRestoreTo(0);
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    Doc("T.DOC", {
                     "0101 #######0,.#" + D + "STOCK{1} /TOTALBASE%=1",
                     "0201 #######0,.#|###,###,##0.00" + R + "_#(1),_#(1)",
                 });
    EXPECT_EQ(RunOk("T.DOC"),
              Lines({" 9999980.00", " 9999980.00", "  50,267.04", "20050227.04  20,050,227.04"}));
    Fill(kItemsFile, {{"I104", "Bulk", "kg", "1", "9999980"}});
    OpenSetRestoreTo(0);
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    ErrorCode st = 0;
    Run("T.DOC", &st);
    EXPECT_EQ(st, kErrExpCalc) << "30,049,187.04 is past the range";
}

TEST_F(EngineTest, EmptyDetailExpressionsAreTheFields) {
    Items(2);
    Doc("T.DOC", {"0101 \\  \\|\\    \\" + D});
    EXPECT_EQ(RunOk("T.DOC"), Lines({"I101 Item 1", "I102 Item 2"}));
}

TEST_F(EngineTest, AccumulatorsClearedUnlessKept) {
    Items(2);
    Doc("T.DOC", {"0101 |" + D + "'',_#(1)=_#(1)+1"});
    EXPECT_EQ(RunOk("T.DOC"), Lines({" 1", " 2"}));
    VarSysSetBits(kSysAuxStat, kAuxStatKeepTotals);
    EXPECT_EQ(RunOk("T.DOC"), Lines({" 3", " 4"}));
    EXPECT_FALSE(VarSysTest(kSysAuxStat, kAuxStatKeepTotals));  // cleared by the run
}

TEST_F(EngineTest, PagesBreakWithHeadersAndFooter) {
    Items(5);
    // Ten lines a page: header at 1, details from 3, the footer line at 8
    // ends the area at row 6; the page footer carries the page number.
    Doc("T.DOC", {
                     "0101 Head",
                     "0301 \\  \\" + D + "CODE{1}",
                     "0801 Page [_DEVPAG]" + F + F,
                     "0901 End" + R,
                 });
    EXPECT_EQ(RunOk("T.DOC", "/LP=10"),
              Lines({"Head", "", "I101", "I102", "I103", "I104", "", "Page 1", "", "", "Head", "",
                     "I105", "", "", "", "", "Page 2", "End"}));
}

TEST_F(EngineTest, MaxLineAndBreakCondition) {
    Items(4);
    Doc("T.DOC", {"0101 H", "0201 \\  \\" + D + "CODE{1} /MAXLINE%=-7"});
    // 10 lines a page, MAXLINE% -7: two detail rows a page.
    EXPECT_EQ(RunOk("T.DOC", "/LP=10"),
              Lines({"H", "I101", "I102", "", "", "", "", "", "", "", "H", "I103", "I104"}));
    Doc("T.DOC", {"0101 H", "0201 \\  \\" + D + "CODE{1} /BREAK$=\"CODE{1}=='I102'\""});
    EXPECT_EQ(RunOk("T.DOC", "/LP=4"),
              Lines({"H", "I101", "", "", "H", "I102", "", "", "H", "I103", "", "", "H", "I104"}));
}

TEST_F(EngineTest, ContinuedPagesFollowContinue) {
    Items(4);
    // On the pages the walk continues on, one record each.
    Doc("T.DOC", {"0101 H" + R + " /CONTINUE%=2:1", "0201 \\  \\" + D + "CODE{1}"});
    EXPECT_EQ(RunOk("T.DOC", "/LP=6"),
              Lines({"H", "I101", "I102", "", "", "", "H", "I103", "", "", "", "", "H", "I104"}));
}

TEST_F(EngineTest, PageTooShortStillPrintsEachRecord) {
    Items(2);
    Doc("T.DOC", {"0101 H", "0201 H2", "0301 H3", "0401 \\  \\" + D + "CODE{1}"});
    // Four lines a page leave no detail area at all.
    EXPECT_EQ(RunOk("T.DOC", "/LP=4"), Lines({"H", "H2", "H3", "I101", "H", "H2", "H3", "I102"}));
}

TEST_F(EngineTest, NoPagingHasNoDetailEnd) {
    Items(30);
    Doc("T.DOC", {"0101 H", "0201 \\  \\" + D + "CODE{1}"});
    std::string out = RunOk("T.DOC", "/LP=0");
    EXPECT_EQ(out.substr(0, 10), "H\r\nI101\r\nI");
    EXPECT_EQ(out.size(), 1 + 30 * 6u);
}

TEST_F(EngineTest, CopiesReprintTheDocument) {
    Items(2);
    Doc("T.DOC", {"0101 Copy", "0201 \\  \\" + D + "CODE{1}"});
    ErrorCode st = 0;
    EXPECT_EQ(Run("T.DOC", &st, "/LP=0", "", "", "", 1),
              Lines({"Copy", "I101", "I102", "Copy", "I101", "I102"}));
    EXPECT_EQ(st, 0);
}

TEST_F(EngineTest, ConditionsAndBoundsOfTheRecords) {
    Items(4);
    Doc("T.DOC", {"0101 \\  \\" + D + "CODE{1} /COND$=\"STOCK{1}<>2\""});
    ErrorCode st = 0;
    EXPECT_EQ(Run("T.DOC", &st, "/LP=0", ",,,STOCK{1}<>4", "STOCK{1}>0"), Lines({"I101", "I103"}));
    // The key prefix bounds the walk; a search made elsewhere never filters.
    ASSERT_EQ(FileSearchConditionSet(STR("CODE{1}=='I104'")), 0);
    EXPECT_EQ(Run("T.DOC", &st, "/LP=0", "", "", "I103"), Lines({"I101", "I103"}));
    // A prefix with an apostrophe in the default group end.
    EXPECT_EQ(Run("T.DOC", &st, "/LP=0", "", "", "I1~'"), Lines({"I101", "I103", "I104"}));
    EXPECT_EQ(st, 0) << Str(ErrorDetail());
}

TEST_F(EngineTest, ServerModeUsesTheBuiltInMove) {
    Items(2);
    VarSysSetBits(kSysUpStat, kUpStatServer);
    Doc("T.DOC", {"0101 \\  \\" + D + "CODE{1}"});
    EXPECT_EQ(RunOk("T.DOC"), Lines({"I101", "I102"}));
}

TEST_F(EngineTest, FurtherDocumentsAndTheirEnd) {
    Items(3);
    // One document per record: item 3 asks for another while records last.
    Doc("T.DOC", {"0101 \\  \\" + R + "CODE{1}"});
    EXPECT_EQ(RunOk("T.DOC", "/LP=0", ",,IER()<2"), Lines({"I101", "I102", "I103"}));
    // A document that never moves the file and always asks for another
    // ends when the next one would start on the same record.
    EXPECT_EQ(RunOk("T.DOC", "/LP=0", ",1,1"), "I101");
}

TEST_F(EngineTest, DocumentsOfLinesFollowTheirHeaders) {
    Fill(kLinesFile,
         {{"000001", "1", "A", "1"}, {"000001", "2", "B", "2"}, {"000002", "1", "C", "3"}});
    Doc("T.DOC", {
                     "0101 Doc|\\    \\" + R + ",D$=DOC{5}",
                     "0201 \\\\|#0,.#" + D + "ITEM{5},QTY{5} /BRKEND$=\"DOC{5}<>D$\":TOTALBASE%=1",
                     "0301 Sum|#0,.#" + R + ",_#(2)",
                 });
    EXPECT_EQ(RunOk("T.DOC"), Lines({"Doc 000001", "A   1.00", "B   2.00", "Sum  3.00",
                                     "Doc 000002", "C   3.00", "Sum  3.00"}));
}

TEST_F(EngineTest, IncludesAndDynamicLines) {
    Doc("HEAD.DOC", {"0101 Included"});
    Write("Pellinor/EXTRA.TXT", "1==1\tshown\r\n1==0\thidden\r\n");
    // An empty line is a conditional line without a condition.
    Doc("T.DOC", {"     :INCLUDE 'HEAD.DOC'", "0201 Own", "", "     :DYNAMIC_LINE 'EXTRA.TXT'"});
    EXPECT_EQ(RunOk("T.DOC"), Lines({"Included", "Own", "", "shown"}));
}

TEST_F(EngineTest, LoadFailuresPrintNothing) {
    Write("My Documents/out.txt", "previous report");
    Doc("SELF.DOC", {"     :INCLUDE 'SELF.DOC'"});
    Doc("MISS.DOC", {"0101 x", "     :INCLUDE 'NONE.DOC'"});
    // D0 includes D1, ..., D9: nine files deep.
    for (int i = 0; i < 9; ++i) {
        Doc("D" + std::to_string(i) + ".DOC",
            {"     :INCLUDE 'D" + std::to_string(i + 1) + ".DOC'"});
    }
    Doc("D9.DOC", {"0101 deep"});
    Doc("D1.DOC", {"     :INCLUDE 'D2.DOC'"});
    const struct {
        const char* document;
        ErrorCode status;
        const char* detail;
    } cases[] = {
        {"SELF.DOC", kErrLoopFailure, "SELF.DOC"},
        {"MISS.DOC", kErrFileNotFound, "NONE.DOC"},
        {"NOWHERE.DOC", kErrFileNotFound, "NOWHERE.DOC"},
        {"D0.DOC", kErrLoopFailure, "D9.DOC"},
        {"", kErrFileNotFound, "Not defined"},
    };
    for (const auto& c : cases) {
        ErrorCode st = 0;
        EXPECT_EQ(Run(c.document, &st), "previous report") << c.document;
        EXPECT_EQ(st, c.status) << c.document;
        EXPECT_EQ(Str(ErrorDetail()), c.detail) << c.document;
    }
    // Eight deep is allowed.
    EXPECT_EQ(RunOk("D1.DOC"), "deep");
}

TEST_F(EngineTest, RunStateIsPutBack) {
    Doc("T.DOC", {"0101 [_AUX+1]"});
    VarSysSet(kSysAux, 2);
    VarSysSetBits(kSysAuxStat, 0x06);
    EXPECT_EQ(RunOk("T.DOC"), "1");
    EXPECT_EQ(VarSys(kSysAux), 2);
    EXPECT_FALSE(VarSysTest(kSysAuxStat, 0x06));
    // The first settings item is the run's condition.
    ErrorCode st = 0;
    Run("T.DOC", &st, "/LP=0", "1==0");
    EXPECT_EQ(st, kErrOutOfData);
    // An expression error ends the run with it.
    Doc("T.DOC", {"0101 x", "0201 |" + R + "NOSUCH$(1"});
    Run("T.DOC", &st);
    EXPECT_TRUE(ErrorIsNoted(st)) << st;
}

TEST_F(EngineTest, OpenDeviceKeepsItsPosition) {
    Doc("T.DOC", {"0101 one"});
    DeviceRecord dev{};
    ASSERT_EQ(DeviceOpen(&dev, STR("\\My Documents\\kept.txt /LP=0")), 0);
    ASSERT_EQ(
        ReportDocumentRun(StrEmpty(), &dev, STR("T.DOC"), StrEmpty(), StrEmpty(), StrEmpty(), 0),
        0);
    ASSERT_EQ(
        ReportDocumentRun(StrEmpty(), &dev, STR("T.DOC"), StrEmpty(), StrEmpty(), StrEmpty(), 0),
        0);
    EXPECT_EQ(dev.line, 2);
    DeviceClose(&dev);
    EXPECT_EQ(Read("My Documents/kept.txt"), "one\r\none");
}

}  // namespace
