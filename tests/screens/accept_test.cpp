// Accept windows on the in-memory window system: inline accepts typed and
// collected, remembered values, targets and conditions, the flag form, the
// field operations (moving, checks, values, recomputation chains) and the
// second handler of the maintenance windows.
#include "screens/accept.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/dict_fixture.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "platform/frontend.h"
#include "platform/window.h"
#include "screens/params.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/windows.h"

namespace {

// Tests work in two ways. Some queue key presses and then run a whole accept, which reads them in
// its own loop and returns once its window is closed. Others build a screen with Screen and call
// the field operations directly, with no keys involved. Remembered accept values, hooks and
// handler pointers are shared state outside the window record, so a test that sets one affects the
// accepts run after it until it is put back.
class AcceptTest : public DictTest {
   protected:
    void SetUp() override {
        DictTest::SetUp();
        SetGlobal(kGlobAppFolder, "\\Pellinor");
        SetGlobal(kGlobAppId, "PL0001");
        Folder("Pellinor");
        PlatWindowReset();
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        GeometryReset();
        FontAdd(26, 9, kFontWeightBold, STR("Courier New"));
        ScreenInstall();
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: screens first, then the window layer, then the
        // base fixture they were built on.
        ScreensFree();
        WindowLayerReset();
        DictTest::TearDown();
    }
    // Queues key presses for the window that will have the focus: text
    // characters, and names for the keys the accept acts on.
    static void Keys(const std::vector<std::string>& keys) {
        // A string is compared whole with the key names before it is typed, so one entry cannot
        // type the word "Tab" as text. Queue the keys before the accept is called; once it runs,
        // the test has no chance to add more.
        for (const std::string& k : keys) {
            if (k == "Enter") {
                PlatPostKeyPress(kVkReturn, 0, 0, u'\r');
            } else if (k == "Escape") {
                PlatPostKeyPress(kVkEscape, 0, 0, 27);
            } else if (k == "Tab") {
                PlatPostKeyPress(kVkTab, 0, 0, u'\t');
            } else if (k == "Ctrl+End") {
                PlatPostKeyPress(kVkEnd, 0, 1, 0);
            } else if (k == "F1") {
                PlatPostKeyPress(kVkF1, 0, 0, 0);
            } else {
                // The key code is the upper-case letter while the character keeps its case: "b" is
                // posted as key 'B' with the character 'b'.
                for (char c : k) PlatPostKeyPress(static_cast<uint32_t>(std::toupper(c)), 0, 0, c);
            }
        }
    }
    static std::string Setting(uint16_t entry) { return S(DynGet(kListSettings, entry)); }
    // Builds an inline screen and opens a window record on it with no
    // platform window, for the field operations.
    ErrorCode Screen(const std::string& request, PlatHwnd window = 0) {
        StrRef text = Ref(request);
        // The depth is taken before the push, so the truncation below removes the parameters
        // whether the build succeeded or failed. The first error is kept and skips the steps after
        // it.
        uint16_t depth = DynCount(kListProcessParams);
        ErrorCode e = DynPush(kListProcessParams, InlineParams(text));
        if (e == 0) e = ScreenBuildInline(InlineFieldList(text), 0);
        DynTruncate(kListProcessParams, depth);
        if (e == 0) e = WindowOpen(9, 26, window);
        // The window record is opened by hand here, so its use of the screen is counted by hand
        // too, and only when the opening succeeded.
        if (e == 0) ScreenAt(ScreenCounters(0))->useCount++;
        return e;
    }
    static std::string Value(uint16_t n) {
        // The text is copied into a std::string before the area is released, as the trimmed
        // reference would not outlive the release. Trimming removes the slot's padding, so a field
        // that an accept returns as '  0.00' reads here as "0.00".
        uint16_t mark = AreaMark();
        std::string v = S(StrTrimBlank(FieldValue(kModeCurrent, n), kTrimBoth));
        AreaRelease(mark);
        return v;
    }
    // A number variable's stored value (hundredths), -1 when it cannot be read.
    int32_t NumberOf(const char* name) {
        // VarRead leaves the value at the top of the area, from where four bytes are copied out: a
        // variable holding 4 gives 400. As -1 is also the stored form of -0.01, use this for
        // values that cannot be negative.
        if (VarRead(Ref(name)) != 0) return -1;
        int32_t n = 0;
        std::memcpy(&n, AreaTop().ptr, 4);
        return n;
    }
};

TEST_F(AcceptTest, TypedValuesAreCollectedOnConfirmationOnly) {
    struct Case {
        std::vector<std::string> keys;
        uint16_t key;
        ErrorCode status;
        std::string values;
    };
    // The order of the cases matters, because they share the remembered values. The second types
    // just a name and confirms from the first field, so its '  12' can only come from the first
    // case; the third cancels and must leave the second's values in place.
    const Case cases[] = {
        // Numbers keep their slot's leading blanks; texts lose trailing ones.
        {{"Ab", "Enter", "12", "Enter"}, 0, 0, "'Ab','  12'"},
        // The quantity confirmed before is offered again as the default.
        {{"Cd", "Ctrl+End"}, 0, 0, "'Cd','  12'"},
        {{"Ef", "Escape"}, 3, kErrUserCanceled, ""},
    };
    for (const Case& c : cases) {
        Keys(c.keys);
        // The result's texts are read between the mark and the release, while the area still holds
        // them.
        uint16_t mark = AreaMark();
        AcceptResult r = AcceptCollect(Ref("Order"), Ref("'Name:':'A10','Qty:':'N4'"));
        EXPECT_EQ(r.status, c.status) << c.values;
        EXPECT_EQ(S(r.values), c.values);
        EXPECT_EQ(VarSys(kSysLastKey), c.key) << c.values;
        AreaRelease(mark);
        EXPECT_EQ(WindowCount(), 0u);
        EXPECT_EQ(ScreenCounters(1), 0u) << "the screen is freed";
    }
    // The cancelled run left the last confirmed values in list 9.
    EXPECT_EQ(Setting(kSetAcceptValues), "'Cd','  12'");
}

// Two bare Enter keys bring back 'Ab' and 7, so the remembered values were used as defaults. After
// a different form has been confirmed, the same two keys give blanks: one set of values is kept,
// not one for each form.
TEST_F(AcceptTest, TheSameAcceptIsOfferedItsLastValuesAndAnotherForgetsThem) {
    const char* form = "'Name:':'A10','Qty:':'N4'";
    Keys({"Ab", "Enter", "7", "Enter"});
    AcceptCollect(Ref("x"), Ref(form));
    Keys({"Enter", "Enter"});
    uint16_t mark = AreaMark();
    EXPECT_EQ(S(AcceptCollect(Ref("x"), Ref(form)).values), "'Ab','   7'");
    AreaRelease(mark);
    Keys({"Enter"});
    AcceptCollect(Ref("y"), Ref("'Other:':'A4'"));
    Keys({"Enter", "Enter"});
    EXPECT_EQ(S(AcceptCollect(Ref("x"), Ref(form)).values), "'',''");
}

// A target written with a trailing "=" becomes a comparison: NAME$== with the typed Ab gives
// NAME$=='Ab'. The plain target QTY# is assigned instead and adds nothing to the condition. The
// last Enter confirms the empty note.
TEST_F(AcceptTest, TargetsTakeTheirOwnKindAndComparisonsMakeTheCondition) {
    Keys({"Ab", "Enter", "12", "Enter", "Enter"});
    AcceptResult r = AcceptCollect(
        Ref("x"), Ref("'Name:':'A10':NAME$==,'Qty:':'N4'::'':QTY#,'Note:':'A10':NOTE$=="));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(S(r.condition), "NAME$=='Ab'");  // the empty note adds nothing
    EXPECT_EQ(Setting(kSetAcceptCondition), "NAME$=='Ab'");
    ASSERT_EQ(VarRead(Ref("QTY#")), 0);
    int32_t n = 0;
    std::memcpy(&n, AreaTop().ptr, 4);
    EXPECT_EQ(n, 1200) << "12 as a number, although the caption is a text";
}

TEST_F(AcceptTest, TheBuildPutsBothGeometryRecordsBack) {
    // This is a copy, so a change the accept leaves in the default record shows up as a difference
    // afterwards. The accept is cancelled on purpose: the records must be back on that path as
    // well.
    ScreenGeometry before = GeometryDefault();
    Keys({"Escape"});
    AcceptCollect(Ref("x"), Ref("'Name:':'A10'"));
    ScreenGeometry after = GeometryDefault();
    EXPECT_EQ(after.addedColumns, before.addedColumns);
    EXPECT_EQ(after.rowsAbove, before.rowsAbove);
    EXPECT_EQ(after.rowsBelow, before.rowsBelow);
    EXPECT_EQ(GeometryOverride().columns, 0u);
}

// The value 5 has the first and third bits set, so three flags passed through with Enter must give
// 5 again. The name "B's" carries the apostrophe that inline forms use as a quote and must not
// upset the form built from the names.
TEST_F(AcceptTest, FlagsAreWrittenOnConfirmationAndKeptOnCancel) {
    VarSysSet(kSysUser01, 5);
    Keys({"Escape"});
    EXPECT_EQ(AcceptFlags(Ref("Flags"), Ref("A,B's,C"), kSysUser01), kErrUserCanceled);
    EXPECT_EQ(VarSys(kSysUser01), 5);
    Keys({"Enter", "Enter", "Enter"});
    EXPECT_EQ(AcceptFlags(Ref("Flags"), Ref("A,B's,C"), kSysUser01), 0);
    EXPECT_EQ(VarSys(kSysUser01), 5) << "the bits as they were shown";
    // With no names to show, the call ends as cancelled; no keys are queued for it.
    EXPECT_EQ(AcceptFlags(Ref("Flags"), StrEmpty(), kSysUser01), kErrUserCanceled);
}

// Field 1 names field 2 and then itself as dependents. Typing 5 over a total of 10 first makes
// field 2 5+10=15 and then sets field 1 to 0; typing 2 next gives 17. In the opposite order field
// 1 would be cleared before it was added and the total would stay at 10.
TEST_F(AcceptTest, ATypedValueRecomputesItsDependentsInListOrder) {
    ASSERT_EQ(Screen("'Kgs:':'26':,'Tot:':'26' /ASSIGN$=\"0,_SCRF1#+_SCRF2#\":"
                     "_SCRF1#$=\"_SCRF2#,_SCRF1#\""),
              0);
    ASSERT_EQ(FieldSetValue(kModeTyped, 2, Ref("10")), 0);
    ASSERT_EQ(FieldSetValue(kModeTyped, 1, Ref("5")), 0);
    EXPECT_EQ(Value(2), "15.00");
    EXPECT_EQ(Value(1), "0.00");
    ASSERT_EQ(FieldSetValue(kModeTyped, 1, Ref("2")), 0);
    EXPECT_EQ(Value(2), "17.00");
}

// A typed value is kept only when it reads as the field's type and the
// field holds it whole: a number rounded to the field's decimals, never
// with its leading digits dropped, never beyond the runtime's numbers (a
// code scanned into a quantity); a date that exists. A refusal says what was
// typed and the form the field expects, and leaves the field as it was.
TEST_F(AcceptTest, ATypedValueTheFieldCannotReadOrHoldWholeIsRefused) {
    ASSERT_EQ(Screen("'Qty:':'N4','Kgs:':'26','Day:':'D8','Doc:':'C6'"), 0);
    // The rows run in order on one screen, so a refused row expects what the last accepted row
    // left in that field: 1234.5 is rounded to 1235, and the refusals of 12345, 99999 and 12abc
    // all leave 1235.
    struct Case {
        uint16_t field;
        const char* typed;
        const char* value;  // the field's value afterwards
        const char* form;   // the form told with a refusal; null: taken
    } cases[] = {
        {1, "1234", "1234", nullptr},
        {1, "1234.5", "1235", nullptr},
        {1, "12345", "1235", "####"},
        {1, "99999", "1235", "####"},
        {1, "12abc", "1235", "####"},
        {2, "123.456", "123.46", nullptr},
        {2, "12345", "123.46", "###.##"},
        {2, "1,50", "123.46", "###.##"},
        {2, "999999999999", "123.46", "###.##"},
        {2, "", "", nullptr},
        {3, "12/31/26", "20261231", nullptr},
        {3, "31-12-26", "20261231", "MM-DD-YY"},
        {4, "3", "000003", nullptr},
        {4, "1234567", "000003", "000000"},
    };
    for (const Case& c : cases) {
        // A row with a form is a refusal, so the expected result follows from the form and the two
        // cannot disagree in the table.
        ErrorCode result = c.form == nullptr ? 0 : kErrBadUserData;
        EXPECT_EQ(FieldSetValue(kModeTyped, c.field, Ref(c.typed)), result) << c.typed;
        EXPECT_EQ(Value(c.field), c.value) << c.typed;
        if (c.form != nullptr) {
            EXPECT_EQ(S(ErrorDetail()),
                      "Bad user data: " + std::string(c.typed) + " (" + c.form + ")")
                << "the reason shown";
        }
    }
}

// A form whose amount field adds itself up: a key that moves on past it
// adds the amount and stays for the next; with nothing new typed it
// confirms, and Ctrl+End confirms with the amount typed.
TEST_F(AcceptTest, AnAddingFieldTakesAmountsUntilNothingNewIsTyped) {
    // Typing 5 and then 7 runs the total through 0+5=5 and 5+7=12, and the amount returns to 0
    // after each addition because _SUM# is its own last dependent. In the third case a typed 0
    // equals the amount already there, so it counts as nothing new and the form confirms with
    // 5.00.
    const char* form =
        "'Kgs:':'26','Tot:':'26' /FD$=\"_SUM#,_TOT#\":ASSIGN$=\"0,_SUM#+_TOT#\":"
        "_SUM#$=\"_TOT#,_SUM#\":NOEDIT$=\"_TOT#\"";
    struct Case {
        std::vector<std::string> keys;
        const char* values;
    } cases[] = {
        {{"5", "Enter", "7", "Enter", "Enter"}, "'  0.00',' 12.00'"},
        {{"5", "Tab", "7", "Ctrl+End"}, "'  0.00',' 12.00'"},
        {{"5", "Enter", "0", "Enter"}, "'  0.00','  5.00'"},
        {{"Enter"}, "'',''"},  // nothing typed, nothing added: blank
    };
    for (const Case& c : cases) {
        // The cases use the same form, so the values confirmed by one would be offered to the
        // next. Without this reset the last case would start from a total of 5.00 and not from
        // blanks.
        ASSERT_EQ(DynSet(kListSettings, kSetAcceptValues, StrEmpty()), 0);
        Keys(c.keys);
        uint16_t mark = AreaMark();
        AcceptResult r = AcceptCollect(Ref("Calculator"), Ref(form));
        EXPECT_EQ(r.status, 0) << c.values;
        EXPECT_EQ(S(r.values), c.values);
        AreaRelease(mark);
        EXPECT_EQ(WindowCount(), 0u) << c.values;
    }
}

// The fields recompute each other, and each expression adds 1, so the values would not settle by
// themselves. The test is that the call returns, and with no error; the values it stops at are not
// part of the rule.
TEST_F(AcceptTest, CyclicDependentsEnd) {
    ASSERT_EQ(Screen("'A:':'N4','B:':'N4' /ASSIGN$=\"_SCRF2#+1,_SCRF1#+1\":_SCRF1#$=\"_SCRF2#\":"
                     "_SCRF2#$=\"_SCRF1#\""),
              0);
    EXPECT_EQ(FieldSetValue(kModeTyped, 1, Ref("1")), 0);
}

// Storing and checking are separate steps: a typed 0 is stored without complaint, and FieldCheck
// then refuses it with the message from ALARM$. A text holding both kinds of quote is refused
// earlier, when it is set, and the field stays blank.
TEST_F(AcceptTest, ChecksAndRefusedTexts) {
    ASSERT_EQ(Screen("'Qty:':'N4','Note:':'A10' /ALARM$=\"'Quantity must be positive';_SCRF1#>0\""),
              0);
    ASSERT_EQ(FieldSetValue(kModeTyped, 1, Ref("0")), 0);
    EXPECT_EQ(FieldCheck(1), kErrBadUserData);
    EXPECT_EQ(S(ErrorDetail()), "Quantity must be positive");
    ASSERT_EQ(FieldSetValue(kModeTyped, 1, Ref("3")), 0);
    EXPECT_EQ(FieldCheck(1), 0);
    EXPECT_EQ(FieldCheck(2), 0) << "no check";
    EXPECT_EQ(FieldSetValue(kModeTyped, 2, Ref("it's \"x\"")), kErrBadUserData);
    EXPECT_EQ(Value(2), "");
}

TEST_F(AcceptTest, MovingInsideAndOutsideTheNavigationRange) {
    ASSERT_EQ(Screen("'A:':'A2','B:':'A2','C:':'A2','D:':'A2' /BOUNDS$=\"_SCRF2$,_SCRF3$\":"
                     "HIDDEN$=\"_SCRF4$\""),
              0);
    struct Case {
        uint16_t from;
        int step;
        uint16_t next;
        bool wrapped;
    };
    // The range is fields 2 to 3. Field 1 lies before it and moves forward into it, but has
    // nothing behind it and gives kNotFound. Inside the range a step past either end comes back at
    // the other: 3 forward gives 2, and 2 backward gives 3, both marked as wrapped.
    const Case cases[] = {
        {0, 1, 1, false}, {1, 1, 2, false},          {2, 1, 3, false}, {3, 1, 2, true},
        {2, -1, 3, true}, {1, -1, kNotFound, false}, {1, 1, 2, false},
    };
    for (const Case& c : cases) {
        // The wrap is reported through this bit, which must be cleared first or a wrap in one row
        // would still be seen in the next.
        VarSysClearBits(kSysScrStat, 16);
        EXPECT_EQ(FieldNext(c.from, c.step), c.next) << c.from << " " << c.step;
        EXPECT_EQ(VarSysTest(kSysScrStat, 16) != 0, c.wrapped) << c.from << " " << c.step;
    }
}

TEST_F(AcceptTest, TheMaintenanceSecondHandlerTurnsActionsByMode) {
    struct Case {
        uint8_t before, now;
        uint16_t action, next;
    };
    // The rows with the same mode before and after end the chain. A change of mode can call for a
    // follow-up action, as 3 to 2 does with 27, but a follow-up does not ask for itself again: 5
    // leads to 41 and 41 leads to the end, so the dispatcher's loop finishes.
    const Case cases[] = {
        {3, 2, 2, 27},
        {2, 2, 1, kActionChainEnd},
        {2, 3, 5, 41},
        {2, 3, 41, kActionChainEnd},
        {3, 3, 5, kActionChainEnd},
        {2, 3, 0x1919, kActionChainEnd},
        {0, 6, 1, 42},
        {0, 14, 42, kActionChainEnd},
    };
    for (const Case& c : cases) {
        // The modes are turned into int for the message, as a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(MantSecondAction(c.before, c.now, c.action), c.next)
            << int{c.before} << " " << int{c.now} << " " << c.action;
    }
}

// What a callback saw: its key, the field list on list 32, the values it
// collected with AcceptNextValues.
struct CallbackSeen {
    // None of the cases expects this value, so a callback that was not called shows up as a wrong
    // key.
    uint16_t key = 0xffff;
    std::string fields, values;
};
CallbackSeen gSeen;

// The callback reads the form's field list from the top of the list and hands it on to
// AcceptNextValues, which collects the values from the accept that is still open.
ErrorCode CollectingCallback(uint16_t key) {
    gSeen.key = key;
    gSeen.fields = S(DynTop(kListAcceptFields));
    uint16_t mark = AreaMark();
    gSeen.values = S(AcceptNextValues(DynTop(kListAcceptFields)).values);
    AreaRelease(mark);
    return 0;
}

// Collects nothing, so closing the window is left to AcceptCallback. The 7 shows that the
// callback's own result is what the caller gets back.
ErrorCode IdleCallback(uint16_t key) {
    gSeen.key = key;
    return 7;
}

TEST_F(AcceptTest, ACallbackCollectsTheValuesOrLeavesThemToBeClosed) {
    const char* form = "'Name:':'A4'";
    struct Case {
        std::vector<std::string> keys;
        AcceptCallbackFn callback;
        ErrorCode result;
        uint16_t key;
        std::string values;
    };
    // The callback runs after a cancel as well as after a confirmation and tells them apart by its
    // key: 0 for confirmed, 3 for Escape.
    const Case cases[] = {
        {{"Ab", "Enter"}, CollectingCallback, 0, 0, "'Ab'"},
        {{"Cd", "Enter"}, IdleCallback, 7, 0, ""},
        {{"Escape"}, IdleCallback, 7, 3, ""},
    };
    for (const Case& c : cases) {
        gSeen = CallbackSeen{};
        Keys(c.keys);
        uint16_t lists = DynCount(kListAcceptFields);
        EXPECT_EQ(AcceptCallback(Ref("x"), Ref(form), c.callback), c.result);
        EXPECT_EQ(gSeen.key, c.key);
        EXPECT_EQ(gSeen.values, c.values);
        if (c.callback == CollectingCallback) {
            EXPECT_EQ(gSeen.fields, form);
        }
        // The list entry and the window record are gone however it ended.
        EXPECT_EQ(DynCount(kListAcceptFields), lists);
        EXPECT_EQ(ScreenCounters(3), 0u);
    }
}

// The end of the keys, with no front end to bring more, or a quit ends the
// accept as cancelled; only a quit is posted again for the loops below.
TEST_F(AcceptTest, TheEndOfInputOrAQuitEndsTheAcceptAsCancelled) {
    // Over a window that stays open, as a menu does.
    PlatHwnd below = WindowCreate(kKindDialogx, 0, STR("Menu"), 0, 10, 4, nullptr);
    ASSERT_NE(below, 0u);
    // There is no Enter after the text, so the keys run out while the accept is still waiting.
    Keys({"Ab"});
    EXPECT_EQ(AcceptCollect(Ref("x"), Ref("'Name:':'A4'")).status, kErrUserCanceled);
    EXPECT_EQ(WindowTop(), below);
    Keys({"Cd", "Enter"});
    uint16_t mark = AreaMark();
    AcceptResult r = AcceptCollect(Ref("x"), Ref("'Name:':'A4'"));
    EXPECT_EQ(r.status, 0) << "no quit was left behind";
    EXPECT_EQ(S(r.values), "'Cd'");
    AreaRelease(mark);
    // No keys are queued, so this accept is cancelled whether or not it sees the quit. The pump at
    // the end tells the cases apart: it returns 1 because the quit was posted again.
    PlatPostQuitMessage(0);
    r = AcceptCollect(Ref("x"), Ref("'Name:':'A4'"));
    EXPECT_EQ(r.status, kErrUserCanceled);
    EXPECT_EQ(WindowTop(), below);
    EXPECT_EQ(ScreenCounters(3), 0u);
    EXPECT_EQ(WindowPump(), 1) << "the quit waits for the loop below";
}

// The arguments name a file and the number of its lines to use. Missing fields are found before a
// window opens, so the first case needs no keys. A missing ACCEPT_PRC% matters only once there are
// values to hand on: the same lines fail when confirmed and return 0 when cancelled.
TEST_F(AcceptTest, TheParameterFileFormNeedsItsFieldsAndItsHook) {
    App("Q.PPN", {"01 WINNAME$=\"T\"", "02 ACBOUND$=\"'A:':'A2'\"",
                  "03 ACBOUND$=\"'A:':'A2'\":ACCEPT_PRC%=24"});
    struct Case {
        const char* args;
        std::vector<std::string> keys;
        ErrorCode result;
        const char* detail;
    };
    const Case cases[] = {
        {"Q,1", {}, kErrBadInputData, "ACBOUND$"},
        {"Q,2", {"x", "Enter"}, kErrBadInputData, "ACCEPT_PRC%"},
        {"Q,2", {"Escape"}, 0, nullptr},      // cancelled: nothing to hand on
        {"Q,3", {"x", "Enter"}, 0, nullptr},  // no hook in slot 24
    };
    for (const Case& c : cases) {
        Keys(c.keys);
        uint16_t lists = DynCount(kListProcessParams);
        EXPECT_EQ(AcceptProcess(Ref(c.args), kAcceptRunOptions, kAcceptKindFromParams), c.result)
            << c.args;
        if (c.detail != nullptr) {
            EXPECT_EQ(S(ErrorDetail()), c.detail) << c.args;
        }
        EXPECT_EQ(DynCount(kListProcessParams), lists);
    }
}

// The first word of a link chooses what runs and the rest is its argument. LINKED#=3 is stored in
// hundredths, hence 300.
TEST_F(AcceptTest, LinksRunExpressionsAndRefuseOtherTypes) {
    EXPECT_EQ(AcceptLink(Ref("ExpEval LINKED#=3")), 0);
    ASSERT_EQ(VarRead(Ref("LINKED#")), 0);
    int32_t n = 0;
    std::memcpy(&n, AreaTop().ptr, 4);
    EXPECT_EQ(n, 300);
    EXPECT_EQ(AcceptLink(Ref("Report STOCK")), kErrSyntax);
}

std::string gLinkedArgs;
uint16_t gLinkedFlags;
// The arguments arrive as a reference, so they are copied into a std::string that can still be
// read after the call.
ErrorCode RecordingMaintenance(StrRef args, uint16_t flags) {
    gLinkedArgs = S(args);
    gLinkedFlags = flags;
    return 0;
}

TEST_F(AcceptTest, AMaintenanceLinkOpensTheWindowWithTheFlagsOfAWindowOpenedFromAnother) {
    EXPECT_EQ(AcceptLink(Ref("MantMain ITEMS,2")), kErrBadInputData) << "no maintenance window";
    EXPECT_EQ(S(ErrorDetail()), "MantMain");
    gAcceptMaintenance = RecordingMaintenance;
    EXPECT_EQ(AcceptLink(Ref("MantMain ITEMS,2")), 0);
    // Put back before the checks: the first expectation of this test holds only while no
    // maintenance window is installed.
    gAcceptMaintenance = nullptr;
    EXPECT_EQ(gLinkedArgs, "ITEMS,2");
    EXPECT_EQ(gLinkedFlags, 0x66);
}

// The empty first item in ALARM$ leaves the name without a check and gives the condition to the
// quantity. Validation therefore stops at field 2 and makes it current, so the user lands on the
// value to correct.
TEST_F(AcceptTest, WhatTheMaintenanceWindowsAskOfAScreen) {
    ASSERT_EQ(Screen("'Name:':'A6','Qty:':'N4' /FD$=\"NAME$,_SCRF2#\":IK$(1)=\"'AB'\":"
                     "ALARM$=\",'Quantity must be positive';_SCRF2#>0\""),
              0);
    ASSERT_EQ(FieldSetValue(kModeTyped, 1, Ref("Bolt")), 0);
    ASSERT_EQ(FieldSetValue(kModeTyped, 2, Ref("0")), 0);
    EXPECT_EQ(ScreenValidate(), kErrBadUserData);
    EXPECT_EQ(WindowCurrent().currentField, 2) << "the failing field is current";
    ASSERT_EQ(FieldSetValue(kModeTyped, 2, Ref("4")), 0);
    EXPECT_EQ(ScreenValidate(), 0);
    // The transfer writes the fields into the variables that FD$ names. NAME$ receives "Bolt"
    // without the blanks that fill its six-character field.
    ASSERT_EQ(ScreenTransfer(), 0);
    ASSERT_EQ(VarRead(Ref("NAME$")), 0);
    EXPECT_EQ(S(AreaTop()), "Bolt");
    EXPECT_EQ(S(ScreenKeyPrefix()), "AB");
    EXPECT_TRUE(ScreenKeyInPrefix(Ref("ABC")));
    EXPECT_FALSE(ScreenKeyInPrefix(Ref("XBC")));
    // Preparing a new record blanks the fields and goes back to field 1, although the failed
    // validation had left field 2 current.
    ASSERT_EQ(ScreenPrepareNew(), 0);
    EXPECT_EQ(Value(1), "");
    EXPECT_EQ(WindowCurrent().currentField, 1);
}

// A handler that moves the window to mode 2 and records what it ran.
std::vector<uint16_t> gRan;
ErrorCode ModeTwoHandler(uint16_t action) {
    gRan.push_back(action);
    // The second handler decides by the mode before and after an action, so this change is what
    // sets off the chain.
    WindowCurrentRecord()->mode = 2;
    return 0;
}

TEST_F(AcceptTest, TheSecondHandlerChainsActionsUntilItHasNoneLeft) {
    ASSERT_EQ(Screen("'A:':'A2'"), 0);
    gRan.clear();
    ScreenActionSet(ModeTwoHandler, MantSecondAction, nullptr);
    EXPECT_EQ(ActionDispatch(2), 0);
    // Action 2 brings the window to mode 2, for which the second handler answers 27. Action 27
    // finds the mode already at 2 and changes nothing, so the chain ends after two actions.
    EXPECT_EQ(gRan, (std::vector<uint16_t>{2, 27}));
    WindowCurrentRecord()->flags |= kWindowLocked;
    gRan.clear();
    EXPECT_EQ(ActionDispatch(5), kActNotHandled) << "locked: the navigation runs directly";
    EXPECT_TRUE(gRan.empty());
}

TEST_F(AcceptTest, AnExpressionWritingAFieldShowsItInTheControl) {
    PlatHwnd window = WindowCreate(kKindDialogx, 0, STR("x"), 0, kCellAll, kCellAll, nullptr);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(Screen("'A:':'A4','B:':'A4'", window), 0);
    ASSERT_EQ(ScreenSetWin(0), 0);
    // The test makes no call to set the field or the control: the assignment to _SCRF2$ alone must
    // reach both. The control read below is the second field's.
    ASSERT_EQ(ExprCheck(Ref("_SCRF2$='xy'")), 0);
    EXPECT_EQ(S(ControlText(window, 2001)), "xy");
    EXPECT_EQ(Value(2), "xy");
    WindowDestroy(window);
}

// Fields are numbered from 1, so 0 means that no field is current yet. Looking for a first field
// must succeed and leave it so when the only field cannot be edited.
TEST_F(AcceptTest, WithNoEditableFieldTheCurrentFieldStays) {
    ASSERT_EQ(Screen("'A:':'A4' /NOEDIT$=_SCRF1$"), 0);
    ScreenActionSet(AcceptAction, nullptr, nullptr);
    EXPECT_EQ(ActionDispatch(kActFirstField), 0);
    EXPECT_EQ(WindowCurrent().currentField, 0);
}

// Enter on the last field and Ctrl+End are separate ways to confirm, and each must evaluate the
// expression once. The count grows by 100 hundredths for each accept; a second evaluation would
// add 200.
TEST_F(AcceptTest, ConfirmingEvaluatesOnConfirmOnce) {
    const char* form = "'Name:':'A4' /ON_CONFIRM$=\"CONFIRMS#=CONFIRMS#+1\"";
    const std::vector<std::string> confirms[] = {{"Ab", "Enter"}, {"Cd", "Ctrl+End"}};
    ASSERT_EQ(ExprCheck(Ref("CONFIRMS#=0")), 0);
    int32_t expected = 0;
    for (const auto& keys : confirms) {
        Keys(keys);
        uint16_t mark = AreaMark();
        EXPECT_EQ(AcceptCollect(Ref("x"), Ref(form)).status, 0) << keys[1];
        AreaRelease(mark);
        expected += 100;
        EXPECT_EQ(NumberOf("CONFIRMS#"), expected) << keys[1];
    }
}

// The result a test handler or a confirmation's action data gives.
ErrorCode gResult;
ErrorCode ResultHandler(uint16_t) {
    return gResult;
}

TEST_F(AcceptTest, TheScannerTextIsPoppedUnlessTheHandlerTookIt) {
    ASSERT_EQ(Screen("'A:':'A4'"), 0);
    ScreenActionSet(ResultHandler, nullptr, nullptr);
    VarSysSet(kSysLastKey, kKeyControl);
    struct Case {
        ErrorCode result;
        uint16_t left;
    };
    // The results 0 and kActNotHandled mean that the text was not taken, so it is popped. With 5
    // or a cancel it stays on the list for whoever acts on the result.
    const Case cases[] = {{0, 0}, {kActNotHandled, 0}, {5, 1}, {kErrUserCanceled, 1}};
    for (const Case& c : cases) {
        uint16_t before = DynCount(kListResults);
        ASSERT_EQ(DynPush(kListResults, STR("4711")), 0);
        gResult = c.result;
        AcceptControlAction(0, kIdFieldFirst, kActScanned);
        EXPECT_EQ(DynCount(kListResults), before + c.left) << c.result;
        // Drops the text the last two cases leave behind, so that the next case starts from the
        // same depth.
        DynTruncate(kListResults, before);
    }
}

TEST_F(AcceptTest, TheDefaultHandlerDropsTheRedrawBitOfLowResultsOnly) {
    ASSERT_EQ(Screen("'A:':'A4'"), 0);
    ScreenActionSet(AcceptAction, nullptr, ResultHandler);
    struct Case {
        ErrorCode data, result;
    };
    // 177 is an error code: with bit 16 taken away it would read as 161.
    const Case cases[] = {{21, 5}, {16, 0}, {177, 177}, {kErrUserCanceled, kErrUserCanceled}};
    for (const Case& c : cases) {
        gResult = c.data;
        EXPECT_EQ(ActionDispatch(ActionMake(kActButton, kButtonConfirm)), c.result) << c.data;
    }
}

// What the help hook saw of the window it was called for.
struct HelpSeen {
    int calls = 0;
    int32_t width = 0;
    uint16_t field = 0;
    int positioned = 0;
};
HelpSeen gHelp;

// The position function is called from inside the hook, while the accept's window still exists;
// afterwards there would be no field to locate.
ErrorCode RecordingHelp(ScreenWindow* window, FieldPositionFn position) {
    gHelp.calls++;
    PlatRect r{};
    PlatGetClientRect(window->handle, &r);
    gHelp.width = r.right - r.left;
    gHelp.field = window->currentField;
    PlatRect f{};
    gHelp.positioned = position(&f);
    return 0;
}

TEST_F(AcceptTest, HelpGoesToTheHookAndTheWindowFitsItsWidestRow) {
    ASSERT_EQ(HookInstall(kHookHelp, RecordingHelp), 0);
    const char* forms[] = {
        "'A rather long caption:':'A20','B:':'A2'",
        "'B:':'A2','A rather long caption:':'A20'",
        "'B:':'A2','C:':'A2'",
    };
    int32_t widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        gHelp = HelpSeen{};
        // Enter moves to the second field, F1 calls the hook from there, and Escape closes the
        // accept. That is why the hook must report field 2.
        Keys({"Enter", "F1", "Escape"});
        uint16_t mark = AreaMark();
        AcceptCollect(Ref("x"), Ref(forms[i]));
        AreaRelease(mark);
        EXPECT_EQ(gHelp.calls, 1) << forms[i];
        EXPECT_EQ(gHelp.field, 2) << forms[i];
        EXPECT_NE(gHelp.positioned, 0) << forms[i];
        widths[i] = gHelp.width;
    }
    // The cast states which kind of hook the null replaces. The hook is removed so that F1 in a
    // later accept does not reach this recorder.
    HookInstall(kHookHelp, static_cast<AcceptHelpHook>(nullptr));
    EXPECT_EQ(widths[1], widths[0]) << "the wide row first or last";
    EXPECT_GT(widths[0], widths[2]);
}

// The screen form's opener as the maintenance layer would fill it: a
// window on an inline screen whose parameters stay on list 31.
const char* gOpenedForm;
// Differs from Screen in that the parameters are left on the list, where AcceptProcess looks up
// ACCEPT_PRC% and PARM_FILE$ after the opener returns. The caller has to truncate the list itself.
ErrorCode OpenInlineScreen(StrRef, uint16_t) {
    PlatHwnd window = WindowCreate(kKindDialogx, 0, STR("x"), 0, kCellAll, kCellAll, nullptr);
    if (window == 0) return kErrWindowsControl;
    StrRef text = StrFromC(gOpenedForm);
    ErrorCode e = DynPush(kListProcessParams, InlineParams(text));
    if (e == 0) e = ScreenBuildInline(InlineFieldList(text), 0);
    if (e == 0) e = WindowOpen(9, 26, window);
    if (e == 0) ScreenAt(ScreenCounters(0))->useCount++;
    if (e == 0) e = ScreenSetWin(0);
    return e;
}

uint16_t gDataAction;
ErrorCode RecordingData(uint16_t action) {
    gDataAction = action;
    return 0;
}

TEST_F(AcceptTest, TheScreenFormRunsItsParameterFileAndConfirmsThroughItsHook) {
    // The second line uses the variable set by the first, so 3+1=4, read as 400 below, comes out
    // only if the lines run from top to bottom.
    App("SETUP.TXT", {"SETUP1#=3", "SETUP2#=SETUP1#+1"});
    ASSERT_EQ(HookInstall(4, RecordingData), 0);
    struct Case {
        AcceptScreenFormFn opener;
        const char* form;
        ErrorCode result;
        const char* detail;
    };
    // The successful case must stay last: its window is left open, and the confirmation dispatched
    // after the loop acts on it.
    const Case cases[] = {
        {nullptr, "", kErrBadInputData, "MantMain"},
        {OpenInlineScreen, "'A:':'A4' /ACCEPT_PRC%=24", kErrBadInputData, "ACCEPT_PRC%"},
        {OpenInlineScreen, "'A:':'A4' /PARM_FILE$=\\Pellinor\\SETUP.TXT", 0, nullptr},
    };
    for (const Case& c : cases) {
        gAcceptScreenForm = c.opener;
        gOpenedForm = c.form;
        uint16_t lists = DynCount(kListProcessParams);
        // The longer argument list selects the screen form; the two-item form such as "Q,1" would
        // take its fields from the parameter file.
        EXPECT_EQ(AcceptProcess(Ref("Q,1,0,0,0,0,0"), kAcceptRunOptions, kAcceptKindFromParams),
                  c.result)
            << c.form;
        if (c.detail != nullptr) {
            EXPECT_EQ(S(ErrorDetail()), c.detail) << c.form;
        }
        DynTruncate(kListProcessParams, lists);
    }
    gAcceptScreenForm = nullptr;
    EXPECT_EQ(NumberOf("SETUP2#"), 400) << "the file's lines run in order";
    // Cleared here so that the value checked below can only come from the confirmation that
    // follows.
    gDataAction = 0;
    EXPECT_EQ(ActionDispatch(ActionMake(kActButton, kButtonConfirm)), 0);
    EXPECT_EQ(gDataAction, kActButton) << "confirming reaches the hook";
    HookInstall(4, static_cast<ScreenActionFn>(nullptr));
}

}  // namespace
