// Parsing, running and dispatching process requests.
#include "process/process.h"

#include <gtest/gtest.h>

#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/text_fixture.h"

namespace {

// What the last handler call received.
uint32_t gCode;
std::string gArgs;
int gCalls;
ErrorCode gAnswer;

// SetUp resets only the recorder's variables and the dynamic strings. The hook and the lifecycle
// slot are not touched here, so the tests that expect them to start as nullptr rely on the fresh
// state the test program gives each test.
class Process : public ::testing::Test {
   protected:
    void SetUp() override {
        gCode = 0;
        gArgs.clear();
        gCalls = 0;
        gAnswer = 0;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on dynamic
        // strings that failed to start.
        ASSERT_EQ(DynInit(), 0);
    }
};

// Serves both as a type's handler and as the hook, since both take this signature. The arguments
// are copied into a std::string because ProcessRun releases them before the tests look at them.
ErrorCode Recorder(uint32_t code, StrRef args) {
    gCode = code;
    gArgs = S(args);
    ++gCalls;
    return gAnswer;
}

// One separator is dropped, a blank or a comma, so "Menu  x" keeps its second blank in the
// arguments. A blank outside quotes wins over an earlier comma, which is why "Report,a b" fails
// while "Menu,'A B'" splits at the comma. Type names are case-sensitive.
TEST_F(Process, ParseSplitsTypeAndArguments) {
    const struct {
        const char* text;
        uint16_t status;
        uint16_t type;
        const char* args;
    } cases[] = {
        {"Report stock.ppn", 0, kProcReport, "stock.ppn"},
        {"Report,stock.ppn", 0, kProcReport, "stock.ppn"},
        {"Menu,'A B'", 0, kProcMenu, "'A B'"},
        {"Report,a b", kErrBadInputData, kProcUnknown, ""},  // type word ⟨Report,a⟩
        {"report x", kErrBadInputData, kProcUnknown, ""},
        {"Help", 0, kProcHelp, ""},
        {"MantMain ITEMS,,,,,,0", 0, kProcMantMain, "ITEMS,,,,,,0"},
        {"ExpEval a b c", 0, kProcExpEval, "a b c"},
        {"Menu  x", 0, kProcMenu, " x"},
        {"", kErrBadInputData, kProcUnknown, ""},
        {"Nothing", kErrBadInputData, kProcUnknown, ""},
    };
    for (const auto& c : cases) {
        uint16_t mark = AreaMark();
        ProcessRequest r = ProcessParse(StrFromC(c.text));
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
        EXPECT_EQ(S(r.args), c.args) << c.text;
        // Only the arguments stay above the mark.
        EXPECT_EQ(AreaMark(), mark + (r.status == 0 ? 1 : 0)) << c.text;
        // Drops the arguments a successful parse left in the area, so the cases do not pile up
        // there.
        AreaRelease(mark);
    }
}

// "Report x" already begins with a defined type and stays as it is, while "x" gets the given type
// and a blank in front. Type 0 adds no name, but the blank is still written.
TEST_F(Process, ProcessTextAddsTheTypeOnlyWhenNeeded) {
    EXPECT_EQ(S(ProcessText(STR("Report x"), kProcMantMain)), "Report x");
    EXPECT_EQ(S(ProcessText(STR("x"), kProcMantMain)), "MantMain x");
    EXPECT_EQ(S(ProcessText(STR("ITEMS,1"), kProcMantMovs)), "MantMovs ITEMS,1");
    EXPECT_EQ(S(ProcessText(STR("x"), 0)), " x");
}

TEST_F(Process, DispatchAnswersEachType) {
    // No case below dispatches this type, so the final count of 0 shows that other types do not
    // fall through to its handler.
    ASSERT_EQ(ProcessSetHandler(kProcReport, Recorder), 0);
    const struct {
        uint16_t status;
        uint16_t type;
        ErrorCode result;
    } cases[] = {
        {0, kProcPrcExec, 0},
        {0, kProcCopy, 0},
        {0, kProcFileTrans, 0},
        {0, kProcFontSet, 0},
        {0, kProcAccept, kErrBadInputData},
        {0, kProcMantAux, kErrBadInputData},
        {0, kProcMantMain, kErrBadInputData},
        {0, kProcPerform, kErrBadInputData},
        {0, kProcWizzSelect, kErrBadInputData},
        {0, kProcExpEval, kErrBadInputData},
        {0, kProcMenu, kErrBadInputData},  // no menus registered
        {kErrBadInputData, kProcPrcExec, kErrBadInputData},
        {kErrBadInputData, kProcUnknown, kErrBadInputData},
    };
    for (const auto& c : cases) {
        // Without this, the detail left by an earlier case could satisfy the check below.
        ErrorClear();
        EXPECT_EQ(ProcessDispatch(ProcessCode(c.status, c.type), STR("a")), c.result) << c.type;
        if (c.result == kErrBadInputData) {
            EXPECT_EQ(S(ErrorDetail()), "Process not defined") << c.type;
        }
    }
    EXPECT_EQ(gCalls, 0);
}

TEST_F(Process, RegisteredHandlersGetTheRequest) {
    // A nonzero answer tells the two types apart: Report passes it on to the caller, Help turns it
    // into 0.
    gAnswer = kErrFileNotFound;
    ASSERT_EQ(ProcessSetHandler(kProcReport, Recorder), 0);
    ASSERT_EQ(ProcessSetHandler(kProcHelp, Recorder), 0);
    // These two types take no handler of their own, so registering one is refused.
    EXPECT_EQ(ProcessSetHandler(kProcMantMain, Recorder), kErrBadInputData);
    EXPECT_EQ(ProcessSetHandler(kProcPrcExec, Recorder), kErrBadInputData);

    EXPECT_EQ(ProcessDispatch(ProcessCode(0, kProcReport), STR("stock.ppn")), kErrFileNotFound);
    EXPECT_EQ(gCode, ProcessCode(0, kProcReport));
    EXPECT_EQ(gArgs, "stock.ppn");
    // The help window reports its own errors: the request answers 0.
    EXPECT_EQ(ProcessDispatch(ProcessCode(0, kProcHelp), STR("page")), 0);
    EXPECT_EQ(gArgs, "page");
    // Help answered 0, so the count and the arguments are what prove its handler ran.
    EXPECT_EQ(gCalls, 2);
}

TEST_F(Process, RunRegistersTheDefaultOnlyWithoutAHook) {
    gAnswer = 4;
    uint16_t mark = AreaMark();
    EXPECT_EQ(ProcessGetHook(), nullptr);
    // With no hook set, the default passed here is installed and stays after the run. The next run
    // therefore still reaches Recorder and answers 4, although it passes ProcessDispatch.
    EXPECT_EQ(ProcessRun(STR("Report x y"), Recorder), 4);
    EXPECT_EQ(ProcessGetHook(), Recorder);
    EXPECT_EQ(gCode, ProcessCode(0, kProcReport));
    EXPECT_EQ(gArgs, "x y");
    EXPECT_EQ(AreaMark(), mark);  // the arguments are released

    // An unknown type reaches the hook with its status.
    EXPECT_EQ(ProcessRun(STR("Nothing"), ProcessDispatch), 4);
    EXPECT_EQ(gCode, ProcessCode(kErrBadInputData, 0));

    // An explicit set replaces the installed hook, and the Recorder passed to the next run is then
    // ignored.
    ProcessSetHook(ProcessDispatch);
    EXPECT_EQ(ProcessRun(STR("Nothing"), Recorder), kErrBadInputData);
    EXPECT_EQ(S(ErrorReportText(kErrBadInputData)),
              "Error BADINPUTDATA: Process not defined: Nothing");
}

// A type that is not defined is reported with the request as it came; one
// that differs from a defined type only by its case (an unquoted /RUN value
// is upper-cased) also says how to write it.
TEST_F(Process, AnUndefinedRequestIsNamedWithTheQuotingHint) {
    const char kHint[] =
        " (a request keeps its case and its blanks only when quoted: \"/RUN='MantMain ITEMS'\")";
    // The hint depends on the type word alone: "REPORT,X" matches Report up to the comma, while
    // "Nothing at all" matches no type in any case. A request of blanks leaves nothing to name, so
    // no colon follows the message.
    const struct {
        const char* request;
        std::string detail;
    } cases[] = {
        {"MANTMAIN", std::string("Process not defined: MANTMAIN") + kHint},
        {"MANTMAIN ITEMS", std::string("Process not defined: MANTMAIN ITEMS") + kHint},
        {"REPORT,X", std::string("Process not defined: REPORT,X") + kHint},
        {"Nothing at all", "Process not defined: Nothing at all"},
        {"  ", "Process not defined"},
    };
    ProcessSetHook(ProcessDispatch);
    for (const auto& c : cases) {
        ErrorClear();
        EXPECT_EQ(ProcessRun(StrFromC(c.request), ProcessDispatch), kErrBadInputData) << c.request;
        EXPECT_EQ(S(ErrorDetail()), c.detail) << c.request;
    }
    // Outside a request the message stands alone.
    ErrorClear();
    // The type is defined but has no handler, and the direct call bypasses ProcessRun, so neither
    // a request text nor the hint is added.
    EXPECT_EQ(ProcessDispatch(ProcessCode(0, kProcAccept), STR("a")), kErrBadInputData);
    EXPECT_EQ(S(ErrorDetail()), "Process not defined");
}

TEST_F(Process, LifecycleSlot) {
    EXPECT_EQ(ProcessLifecycle(), nullptr);
    // A lambda without captures converts to a plain function pointer, which can be compared with
    // what the slot returns.
    LifecycleCallback cb = [](uint16_t) -> ErrorCode { return 0; };
    ProcessSetLifecycle(cb);
    EXPECT_EQ(ProcessLifecycle(), cb);
}

}  // namespace
