// Report selection: the argument forms of the Report process, the device
// text and the device chooser, the range run with its limits, the
// repetition with the limits form, the open sets and procedures of a run,
// the auxiliary load, and a report to a serial port.
#include "reports/report.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/pty_port.h"
#include "procedures/proc.h"
#include "reports/report_fixture.h"
#include "screens/params.h"

namespace {

const std::string D = "\x19";

class SelectionTest : public ReportTest {
   protected:
    void SetUp() override {
        ReportTest::SetUp();
        Items(4);
        OpenSetRestoreTo(0);
        Doc("LIST.DOC", {"0101 \\  \\" + D + "CODE{1}"});
    }
    // Runs the report with the parameter text params on list 31.
    ErrorCode RunWith(const std::string& params, const std::string& form = "", uint16_t flags = 0,
                      ReportFormRunner runner = nullptr, const std::string& document = "LIST.DOC") {
        ErrorClear();
        EXPECT_EQ(DynPush(kListProcessParams, Ref(params)), 0);
        ErrorCode st = ReportRun(STR("\\My Documents\\out.txt /LP=0"), Ref(document), StrEmpty(),
                                 STR("items;1"), Ref(form), flags, nullptr, runner);
        DynPop(kListProcessParams);
        return st;
    }
    std::string Out() { return Read("My Documents/out.txt"); }
};

TEST_F(SelectionTest, DeviceTextOptions) {
    const struct {
        const char* given;
        const char* device;
    } cases[] = {
        {"COM1:9600,8,N,1,WD=40", "COM1:9600,8,N,1 /WD=40"},
        {"LPT1,LP=66,WD=132", "LPT1 /LP=66 /WD=132"},
        {"\\My Documents\\a.txt", "\\My Documents\\a.txt"},
        {"COM2:4800,7,E,2", "COM2:4800,7,E,2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(ReportDeviceText(StrFromC(c.given))), c.device) << c.given;
    }
}

TEST_F(SelectionTest, LimitsBoundTheRange) {
    EXPECT_EQ(RunWith("LIMITS$=\"'I102','I103'\""), 0) << Str(ErrorDetail());
    EXPECT_EQ(Out(), Lines({"I102", "I103"}));
    // Key 2 (description and code) from "Item 3".
    EXPECT_EQ(RunWith("INDEX%=2:LIMITS$=\"'Item 3',''\""), 0);
    EXPECT_EQ(Out(), Lines({"I103", "I104"}));
    // Nothing at or after "from": Out of Data.
    EXPECT_EQ(RunWith("LIMITS$=\"'Z',''\""), kErrOutOfData);
    // The report's own condition.
    EXPECT_EQ(RunWith("COND$=\"STOCK{1}>2\""), 0);
    EXPECT_EQ(Out(), Lines({"I103", "I104"}));
}

TEST_F(SelectionTest, NoFormTakesEmptyLimits) {
    // What an earlier accept left behind is not this report's limits.
    ASSERT_EQ(DynSet(kListSettings, kSetAcceptValues, STR("'I103','I103'")), 0);
    EXPECT_EQ(RunWith(""), 0);
    EXPECT_EQ(Out(), Lines({"I101", "I102", "I103", "I104"}));
}

// A limits form confirmed twice with the values I102 and I104, then
// cancelled.
int gFormRuns = 0;
ErrorCode TwoForms(StrRef title, StrRef form, StrRef* condition) {
    EXPECT_EQ(std::string(title.ptr, title.len), "Report Limits Capture");
    EXPECT_EQ(std::string(form.ptr, form.len), "'From:':'A10'");
    *condition = StrCopy(StrEmpty());
    if (++gFormRuns > 2) return kErrUserCanceled;
    const char* values = gFormRuns == 1 ? "'I102','I102'" : "'I104','I104'";
    return DynSet(kListSettings, kSetAcceptValues, StrFromC(values));
}

TEST_F(SelectionTest, FormRepeatsUntilCancelled) {
    gFormRuns = 0;
    Doc("LIST.DOC", {"0101 \\  \\" + D + "CODE{1} /BRKEND$=\"0\""});
    Write("My Documents/out.txt", "");
    // Each run replaces the file; the last confirmed values printed last.
    EXPECT_EQ(RunWith("", "'From:':'A10'", 0, TwoForms), 0);
    EXPECT_EQ(gFormRuns, 3);
    EXPECT_EQ(Out(), "I104");
    // Run once: no form even when there is one.
    gFormRuns = 0;
    EXPECT_EQ(RunWith("", "'From:':'A10'", kReportOnce, TwoForms), 0);
    EXPECT_EQ(gFormRuns, 0);
    // A form with no runner runs once.
    EXPECT_EQ(RunWith("", "'From:':'A10'", 0, nullptr), 0);
    EXPECT_EQ(Out(), Lines({"I101", "I102", "I103", "I104"}));
}

TEST_F(SelectionTest, OpenSetDepthIsKept) {
    // From a menu with no open set: nothing is left pushed, no 141.
    EXPECT_EQ(RunWith(""), 0);
    EXPECT_EQ(OpenSetDepth(), 0);
    // From a window with its own set: its files stay open.
    ASSERT_EQ(OpenSetApply(STR("warehouses;1,items")), 0);
    ErrorClear();
    EXPECT_EQ(DynPush(kListProcessParams, StrEmpty()), 0);
    EXPECT_EQ(ReportRun(STR("\\My Documents\\out.txt /LP=0"), STR("LIST.DOC"), StrEmpty(),
                        StrEmpty(), StrEmpty(), 0, nullptr, nullptr),
              0);
    DynPop(kListProcessParams);
    EXPECT_EQ(OpenSetDepth(), 1);
    EXPECT_NE(DataFileSlot(2)->openFlags, 0);
}

TEST_F(SelectionTest, ProcedureLoadedForTheRun) {
    Write("Pellinor/HELP.PRC", "DEF_FN TWICE\r\n_X#*2\r\n");
    Doc("P.DOC", {"0101 ##0|\x18"
                  "EXEC$('TWICE')"});
    uint16_t before = ProcLoadedCount();
    EXPECT_EQ(RunWith("", "", 0, nullptr, "P.DOC;HELP.PRC"), 0) << Str(ErrorDetail());
    EXPECT_EQ(ProcLoadedCount(), before);
    EXPECT_EQ(RunWith("", "", 0, nullptr, "P.DOC;NONE.PRC"), kErrFileNotFound);
    EXPECT_EQ(OpenSetDepth(), 0);
}

TEST_F(SelectionTest, AuxiliaryTextsJoinTheParameters) {
    Write("Pellinor/AUX.TXT", "01 TITLE$=\"Aux title\"\r\n02 other\r\n");
    Doc("A.DOC", {"0101 [FN$TRIM(FN$PARM(_$(31;-1);1);'FIT')]"});
    uint16_t count = 0;
    EXPECT_EQ(Str(ReportAuxLoad(STR("AUX.TXT;1,AUX.TXT;7"), &count)), "TITLE$=\"Aux title\"");
    EXPECT_EQ(count, 1);
    ReportAuxLoad(STR("MISSING.TXT;1"), &count);
    EXPECT_EQ(count, kNotFound);
    EXPECT_EQ(RunWith("AUXLOAD$=\"AUX.TXT;1\"", "", 0, nullptr, "A.DOC"), 0) << Str(ErrorDetail());
    EXPECT_EQ(DynCount(kListProcessParams), 0);
}

TEST_F(SelectionTest, ProcessForms) {
    Write("Pellinor/R.PPN",
          "01 DEVICE$=\"\\My Documents\\r.txt,LP=0\":DOCNAME$=\"LIST.DOC\":OPEN$=\"items;1\"\r\n"
          "01 SET$=\"SEEN#=1\"\r\n");
    const struct {
        const char* args;
        ErrorCode status;
    } cases[] = {
        {"R.PPN,1", 0},
        {"R,1", 0},
        {"'\\My Documents\\p.txt /LP=0':LIST.DOC /FILE=items", 0},
        {"a,b", kErrSyntax},
        // Five items or more run as an accept window: its screen form opens
        // a maintenance window on the screen "a", which does not exist.
        {"a,,,,e", kErrFileNotFound},
        {"'\\My Documents\\n.txt':", kErrFileNotFound},
    };
    for (const auto& c : cases) {
        ErrorClear();
        EXPECT_EQ(ReportProcess(0, StrFromC(c.args)), c.status) << c.args;
        EXPECT_EQ(OpenSetDepth(), 0) << c.args;
        EXPECT_EQ(DynCount(kListProcessParams), 0) << c.args;
    }
    EXPECT_EQ(Read("My Documents/r.txt"), Lines({"I101", "I102", "I103", "I104"}));
    EXPECT_EQ(Read("My Documents/p.txt"), Lines({"I101", "I102", "I103", "I104"}));
    // Without the accept windows that form is not there.
    ReportWindows installed = gReportWindows;
    gReportWindows.accept = nullptr;
    EXPECT_EQ(ReportProcess(0, StrFromC("a,,,,e")), kErrFeatureRemoved);
    gReportWindows = installed;
    EXPECT_EQ(ExprInt(STR("SEEN#")), 1);
}

TEST_F(SelectionTest, DeviceChooser) {
    ASSERT_EQ(VarAssign(STR("PRN$"), StrCopy(STR("LPT2"))), 0);
    EXPECT_EQ(Str(ReportChooseDevice(StrEmpty())), "LPT2");
    ASSERT_EQ(VarAssign(STR("PRN$"), StrCopy(StrEmpty())), 0);
    PlatQueueMessageBoxAnswer(kIdYes);
    EXPECT_EQ(Str(ReportChooseDevice(StrEmpty())), "\\My Documents\\reports.txt");
    // Declined: nothing printed, no error.
    PlatQueueMessageBoxAnswer(kIdNo);
    EXPECT_EQ(DynPush(kListProcessParams, StrEmpty()), 0);
    EXPECT_EQ(ReportRun(StrEmpty(), STR("LIST.DOC"), StrEmpty(), STR("items"), StrEmpty(), 0,
                        ReportChooseDevice, nullptr),
              0);
    DynPop(kListProcessParams);
    EXPECT_FALSE(Exists("My Documents/reports.txt"));
}

TEST_F(SelectionTest, ReportToASerialPort) {
    PtyPort port;
    ASSERT_TRUE(port.Open());
    Write("platform.cfg", "COM1=" + port.path + "\n");
    PlatReloadSettings();
    ErrorClear();
    EXPECT_EQ(DynPush(kListProcessParams, STR("LIMITS$=\"'I101','I102'\"")), 0);
    EXPECT_EQ(ReportRun(ReportDeviceText(STR("COM1:9600,8,N,1,LP=0")), STR("LIST.DOC"), StrEmpty(),
                        STR("items;1"), StrEmpty(), 0, nullptr, nullptr),
              0)
        << Str(ErrorDetail());
    DynPop(kListProcessParams);
    EXPECT_EQ(port.Read(10), "I101\r\nI102");
    port.Close();
}

}  // namespace
