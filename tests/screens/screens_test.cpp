// Screens: inline field lists, screen files, the parameters a build reads,
// the tables of screens and windows, and the field-variable provider.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/dict_fixture.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "platform/window.h"
#include "screens/params.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/windows.h"

namespace {

class ScreensTest : public DictTest {
   protected:
    // ScreenInstall comes after the base set-up and the application folder. TearDown goes the
    // other way: screens are freed first, then files are closed, and the base fixture is taken
    // down last.
    void SetUp() override {
        DictTest::SetUp();
        SetGlobal(kGlobAppFolder, "\\Pellinor");
        Folder("Pellinor");
        ScreenInstall();
    }
    void TearDown() override {
        ScreensFree();
        FileCloseAll();
        DictTest::TearDown();
    }

    // Builds an inline screen from a request text ⟨LIST /PARAMS⟩.
    ErrorCode Inline(const std::string& request, uint16_t options = 0) {
        // The build reads its parameters from the top of list 31, so they are pushed before it
        // runs. The list is cut back to its old depth even when the build fails, which leaves
        // later lookups to the screen's own text.
        StrRef text = Ref(request);
        uint16_t depth = DynCount(kListProcessParams);
        ErrorCode e = DynPush(kListProcessParams, InlineParams(text));
        if (e == 0) e = ScreenBuildInline(InlineFieldList(text), options);
        DynTruncate(kListProcessParams, depth);
        return e;
    }
    // Opens a window on the current screen, as the accept windows do.
    static void Open() {
        // Opening a window does not count it as a user of the screen here, so the count is raised
        // by hand. WindowClose lowers it again, and a screen with no users left is dropped.
        ASSERT_EQ(WindowOpen(9, 26, 0), 0);
        ScreenAt(ScreenCounters(0))->useCount++;
    }
    static std::string Var(uint16_t n) {
        // A field's variable is stored as a span, which means something only together with the
        // screen it belongs to; ScreenItem turns the two into text.
        ScreenDef def = ScreenCurrent();
        return S(ScreenItem(def, FieldRecord(n).variable));
    }
    static std::string Item(StrSpan span) { return S(ScreenItem(ScreenCurrent(), span)); }
    static std::string Vars() {
        std::string out;
        for (uint16_t i = 1; i <= ScreenCurrent().fieldCount; ++i)
            out += (i > 1 ? "," : "") + Var(i);
        return out;
    }
    void SampleData() {
        SampleDictionary();
        ASSERT_EQ(Load(), 0);
        ASSERT_EQ(DataFilesPrepare(), 0);
    }
    static std::string Eval(const std::string& expression) {
        // The result may lie in the area, so it is copied into a std::string before the release
        // gives that memory up.
        uint16_t m = AreaMark();
        StrRef r = ExprText(StrMake(const_cast<char*>(expression.data()),
                                    static_cast<uint16_t>(expression.size())));
        std::string out = S(r);
        AreaRelease(m);
        return out;
    }
};

// Layout lines of key 1: a text record and a field record.
std::string TextRecord(int row, int column, const std::string& text) {
    // The record is a lead character, a two-digit key, the kind digit 0, then row and column in
    // two digits each. Row 2, column 1 and "Qty" give " 0100201Qty|".
    char head[16];
    std::snprintf(head, sizeof head, " 010%02d%02d", row, column);
    return head + text + "|";
}
std::string FieldRecordLine(int row, int column, int file, int field, int width, char type,
                            int key = 1) {
    // The kind digit is 1 here, followed by five two-digit numbers and the type letter. Row 2,
    // column 6, width 4 and type N give " 0110206000004N|". The format sets a minimum width, so a
    // value above 99 would shift the columns behind it.
    char line[32];
    std::snprintf(line, sizeof line, " %02d1%02d%02d%02d%02d%02d%c|", key, row, column, file, field,
                  width, type);
    return line;
}

// A field without a name in FD$ gets "_SCRF", its own position and a suffix by type: "$" for A, D
// and F, "#" for 26, N, T, P and L. The number is the position in the list, not a count of missing
// names, so a second field after a named first one is _SCRF2$.
TEST_F(ScreensTest, MissingVariableNamesDefaultByType) {
    struct Case {
        const char* request;
        const char* vars;
    } cases[] = {
        {"'A':'26','B':'A10'", "_SCRF1#,_SCRF2$"},
        {"'A':'N2','B':'A5','C':'N1' /FD$='X#'", "X#,_SCRF2$,_SCRF3#"},
        {"'A':'D8','B':'T5','C':'P4','D':'L1','E':'F8'", "_SCRF1$,_SCRF2#,_SCRF3#,_SCRF4#,_SCRF5$"},
        // The completion keeps the colon form that the lookup finds first.
        {"'A':'A2','B':'A2' /FD$:'X$'", "X$,_SCRF2$"},
        {"'A':'A2','B':'A2' /FD$='Y$,Z$'", "Y$,Z$"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Inline(c.request), 0) << c.request;
        EXPECT_EQ(Vars(), c.vars) << c.request;
    }
}

// With braces the field follows its caption directly: column 10 plus the 4 characters of "Qty:" is
// 14. Otherwise one blank separates them, so COL=40 puts "Total:" at 40 - 1 - 6 = 33. The type
// text is an expression too: 'A'+'7' makes a field of type A and width 7.
TEST_F(ScreensTest, InlinePlacesFieldsByCaptionsBracesAndMarkers) {
    struct Case {
        const char* request;
        uint16_t field;
        uint16_t row, column;
        char type;
        uint16_t width;
        const char* caption;
        uint16_t captionRow, captionColumn;
    } cases[] = {
        {"'{2,10}Qty:':'N4'", 1, 2, 14, 'N', 4, "Qty:", 2, 10},
        // The fields one blank after the longest caption; each caption ends
        // one blank before its field.
        {"'Name:':'A20','Quantity:':'N4'", 2, 2, 10, 'N', 4, "Quantity:", 2, 0},
        {"'Name:':'A20','Quantity:':'N4'", 1, 1, 10, 'A', 20, "Name:", 1, 4},
        {"'Total:':'A10'/COL=40", 1, 1, 40, 'A', 10, "Total:", 1, 33},
        {"'Total:':'A10'/ROW=3", 1, 3, 7, 'A', 10, "Total:", 3, 0},
        {"'Name';'A20'", 1, 1, 5, 'A', 20, "Name", 1, 0},
        {"'A;B':'A3'", 1, 1, 4, 'A', 3, "A;B", 1, 0},
        {"'Lot:':'A'+'7'", 1, 1, 5, 'A', 7, "Lot:", 1, 0},
        // A field placed near the left edge: the caption from the edge.
        {"'Total:':'A10'/COL=7", 1, 1, 7, 'A', 10, "Total:", 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Inline(c.request), 0) << c.request;
        ScreenField f = FieldRecord(c.field);
        EXPECT_EQ(f.row, c.row) << c.request;
        EXPECT_EQ(f.column, c.column) << c.request;
        EXPECT_EQ(f.type, c.type) << c.request;
        EXPECT_EQ(f.width, c.width) << c.request;
        uint16_t row = 0;
        uint16_t column = 0;
        // The caption is worked out from the request text together with the placed field, so the
        // list is taken from the request again.
        StrRef list = InlineFieldList(Ref(c.request));
        EXPECT_EQ(S(InlineCaptionAt(list, c.field, f, &row, &column)), c.caption) << c.request;
        EXPECT_EQ(row, c.captionRow) << c.request;
        EXPECT_EQ(column, c.captionColumn) << c.request;
    }
    // A ";" list keeps a ";" inside quotes: one field, not two.
    ASSERT_EQ(Inline("'A;B';'A3'"), 0);
    EXPECT_EQ(ScreenCurrent().fieldCount, 1);
    EXPECT_EQ(FieldRecord(1).width, 3);
}

// Each field starts one blank after the end of the one before: 1 + 5 + 1 = 7, then 7 + 3 + 1 = 11.
// Captions take no room in this layout. Without a BOUNDS$ parameter the bounds span all three
// fields.
TEST_F(ScreensTest, HorizontalLayoutChainsFieldsOnOneRowWithBounds) {
    ASSERT_EQ(Inline("'A':'A5','B':'N3','C':'A2'", kAcceptHorizontal), 0);
    EXPECT_EQ(FieldRecord(1).column, 1);
    EXPECT_EQ(FieldRecord(2).column, 7);
    EXPECT_EQ(FieldRecord(3).column, 11);
    EXPECT_EQ(FieldRecord(3).row, 1);
    EXPECT_EQ(ScreenCurrent().boundsFirst, 1);
    EXPECT_EQ(ScreenCurrent().boundsLast, 3);
}

// Three captions give two letters each and a single caption gives four. A leading position in
// braces is not part of the caption, so "{1,1}Total:" still yields "Tota".
TEST_F(ScreensTest, InlineNamesTakeAShareOfEachCaption) {
    struct Case {
        const char* list;
        const char* name;
    } cases[] = {
        {"'Customer:':'A10','Item:':'A5','Qty:':'N4'", "CuItQt"},
        {"'Warehouse:':'A10'", "Ware"},
        {"'{1,1}Total:':'N4'", "Tota"},
        {"'Name';'A20'", "Name"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(InlineScreenName(Ref(c.list))), c.name) << c.list;
}

// Naming the same data field twice asks for a range, so the two captions become From and To; the
// second is padded so that the colons line up. A trailing "<>" picks the unequal caption instead.
TEST_F(ScreensTest, DataFileReferencesTakeTheDictionaryAndComparisonCaptions) {
    SampleData();
    ASSERT_EQ(Inline("CODE{ITEMS},CODE{ITEMS},DESC{ITEMS}<>,NOSUCH{ITEMS}"), 0);
    // The third entry is DESC of the first file, so file, field number and width come from the
    // dictionary and not from a type text.
    ScreenField f = FieldRecord(3);
    EXPECT_EQ(f.file, 1);
    EXPECT_EQ(f.fileField, 2);
    EXPECT_EQ(f.width, 30);
    EXPECT_NE(f.flags & kFieldFileBound, 0);
    EXPECT_EQ(FieldRecord(4).editOrder, 0);  // names no field: shown only
    StrRef list = Ref("CODE{ITEMS},CODE{ITEMS},DESC{ITEMS}<>,NOSUCH{ITEMS}");
    EXPECT_EQ(S(InlineCaption(list, 1)), "CODE(From):");
    EXPECT_EQ(S(InlineCaption(list, 2)), "CODE(To)  :");
    EXPECT_EQ(S(InlineCaption(list, 3)), "DESC(No Equal to):");
}

// EDIT$ gives places by position in its list: _D$ is 1, _C$ is 2. HIDDEN$ overrides the place of
// _A$, and NOEDIT$ sets _B$ to 0. BEGINFLD%=5 on this four-field screen leaves field 4 as the
// start field, which keeps place 1 and stays editable although NOEDIT$ names it.
TEST_F(ScreensTest, EditOrderFollowsHiddenNoEditEditAndTheStartField) {
    ASSERT_EQ(Inline("'A':'A1','B':'A1','C':'A1','D':'A1' /FD$='_A$,_B$,_C$,_D$'"
                     ":HIDDEN$='_A$':NOEDIT$='_B$,_D$':EDIT$='_D$,_C$,_B$,_A$':BEGINFLD%=5"),
              0);
    EXPECT_EQ(FieldRecord(1).editOrder, kEditHidden);
    EXPECT_EQ(FieldRecord(1).flags & kFieldEditable, 0);
    EXPECT_EQ(FieldRecord(2).editOrder, 0);
    EXPECT_EQ(FieldRecord(3).editOrder, 2);
    EXPECT_EQ(FieldRecord(4).editOrder, 1);  // the start field keeps its place
    EXPECT_EQ(ScreenCurrent().startField, 4);
    EXPECT_NE(FieldRecord(4).flags & kFieldEditable, 0);
    // Equal places keep the field order.
    ASSERT_EQ(Inline("'A':'A1','B':'A1','C':'A1','D':'A1' /FD$='_A$,_B$,_C$,_D$':EDIT$='_D$,_C$'"),
              0);
    uint16_t sequence[8];
    // Fields missing from EDIT$ keep their own number as place, so _A$ is 1 and _B$ is 2, while
    // _D$ and _C$ get 1 and 2 from the list. The two ties resolve by field number into 1, 4, 2, 3.
    ASSERT_EQ(FieldEditSequence(sequence, 8), 4);
    EXPECT_EQ(std::vector<uint16_t>(sequence, sequence + 4), (std::vector<uint16_t>{1, 4, 2, 3}));
    ASSERT_EQ(Inline("'A':'A1','B':'A1','C':'A1' /FD$='_A$,_B$,_C$':EDIT$='_C$,_B$,_A$,_B$'"
                     ":HIDDEN$='_A$'"),
              0);
    // The hidden field drops out of the sequence, and _B$ appears once although EDIT$ lists it
    // twice.
    ASSERT_EQ(FieldEditSequence(sequence, 8), 2);
    EXPECT_EQ(sequence[0], 3);
    EXPECT_EQ(sequence[1], 2);
}

// Each parameter is a list whose item n belongs to field n, so leading commas skip fields.
// CLEAR$=',1' makes field 2 keep its value and leaves the others with kFieldCleared. The flags are
// compared whole, so a stray extra flag fails the test as well.
TEST_F(ScreensTest, FlagsAndReferencesComeFromTheFieldsItems) {
    ASSERT_EQ(Inline("'A':'N4','B':'N4','C':'A3' /ASSIGN$=',_A#+1':ALARM$='_A#>0'"
                     ":CLEAR$=',1':WINDOWS$=',,x;LOOKUP':UPDFIELDS$='_B#':FD$='_A#,_B#,_C$'"
                     ":PERFORM$=',,FN$TRIM(_C$)'"),
              0);
    EXPECT_EQ(FieldRecord(1).flags,
              kFieldCleared | kFieldEditable | kFieldChecked | kFieldDependents);
    EXPECT_EQ(FieldRecord(2).flags, kFieldAssigned | kFieldEditable);  // kept when cleared
    EXPECT_EQ(FieldRecord(3).flags,
              kFieldCleared | kFieldEditable | kFieldSelection | kFieldPerform);
    EXPECT_EQ(Item(FieldRecord(2).assignment), "_A#+1");
    EXPECT_EQ(Item(FieldRecord(1).check), "_A#>0");
    EXPECT_EQ(Item(FieldRecord(3).window), "x;LOOKUP");
    EXPECT_EQ(Item(FieldRecord(3).perform), "FN$TRIM(_C$)");
}

// This parameter is named after the variable with "$" added, so _SUM# has _SUM#$. In these cases a
// first item that is an expression, such as _B#+1 or FN$X(1), becomes the perform and the rest the
// dependents. A list of plain names goes to the dependents whole, even when it names the field
// itself.
TEST_F(ScreensTest, PerformAndDependentsFromTheVariablesOwnParameter) {
    struct Case {
        const char* param;
        const char* perform;
        const char* dependents;
    } cases[] = {
        {"_SUM#$=\"_TOT#\"", "", "_TOT#"},
        {"_SUM#$='_B#+1,_C#'", "_B#+1", "_C#"},
        {"_SUM#$=\"_B#,_SUM#\"", "", "_B#,_SUM#"},
        {"_SUM#$='FN$X(1)'", "FN$X(1)", ""},
    };
    for (const Case& c : cases) {
        std::string request = std::string("'S':'N4' /FD$='_SUM#':") + c.param;
        ASSERT_EQ(Inline(request), 0) << c.param;
        EXPECT_EQ(Item(FieldRecord(1).perform), c.perform) << c.param;
        EXPECT_EQ(Item(FieldRecord(1).dependents), c.dependents) << c.param;
    }
}

// The result is a pair of field numbers, with 0, 0 for no bounds. One name may serve as both ends,
// but reversed order, an unknown name or a single name gives no bounds at all.
TEST_F(ScreensTest, BoundsNeedBothNamesInOrder) {
    struct Case {
        const char* bounds;
        uint16_t first, last;
    } cases[] = {
        {"_B$,_C$", 2, 3}, {"_A$,_A$", 1, 1}, {"_C$,_A$", 0, 0}, {"_X$,_C$", 0, 0}, {"_B$", 0, 0},
    };
    for (const Case& c : cases) {
        std::string request =
            std::string("'A':'A1','B':'A1','C':'A1' /FD$='_A$,_B$,_C$':BOUNDS$='") + c.bounds + "'";
        ASSERT_EQ(Inline(request), 0) << c.bounds;
        EXPECT_EQ(ScreenCurrent().boundsFirst, c.first) << c.bounds;
        EXPECT_EQ(ScreenCurrent().boundsLast, c.last) << c.bounds;
    }
}

TEST_F(ScreensTest, SizesAreBoundedWidthsImagesAttributesAndFieldCounts) {
    // Widths stop at 999; dates show 8 columns.
    ASSERT_EQ(Inline("'A':'A40000','B':'D10'"), 0);
    EXPECT_EQ(FieldRecord(1).width, kFieldMaxWidth);
    EXPECT_EQ(FieldRecord(2).displayWidth, 8);
    EXPECT_EQ(ScreenCurrent().imageSize, 999 + 8);
    // An image past 32767 bytes is refused.
    std::string wide;
    // 34 fields of 999 bytes make 33966, past the limit, while the field count stays well below
    // 80. The refusal can therefore come from the size alone.
    for (int i = 0; i < 34; ++i) wide += (i ? "," : "") + std::string("'F':'A999'");
    EXPECT_EQ(Inline(wide), kErrDataOutBound);
    // 80 fields fit, 81 do not; the detail names the screen.
    std::string many;
    for (int i = 0; i < 81; ++i) many += (i ? "," : "") + std::string("'Q':'A1'");
    EXPECT_EQ(Inline(many), kErrDataOutBound);
    // The name is made of caption letters and holds at most eight here, one from each of the first
    // captions, so 81 captions of "Q" give eight of them.
    EXPECT_EQ(S(ErrorDetail()), "QQQQQQQQ");
    // Each entry takes eight characters plus a comma, so cutting nine removes exactly the first
    // field and leaves 80.
    EXPECT_EQ(Inline(many.substr(9)), 0);
    EXPECT_EQ(ScreenCurrent().fieldCount, 80);
    // MAX_IDS_ATTR% is held to 0-1024.
    struct Case {
        const char* value;
        uint16_t count;
    } cases[] = {{"-1", 0}, {"5000", 1024}, {"3", 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(Inline(std::string("'A':'A1' /MAX_IDS_ATTR%=") + c.value), 0);
        ScreenDef def = ScreenCurrent();
        EXPECT_EQ(def.attributeCount, c.count) << c.value;
        // Every counted entry is written, so the array must really have room for as many as the
        // count claims, up to 1024.
        for (uint16_t i = 0; i < def.attributeCount; ++i) def.attributes2[i] = 7;
    }
}

// WIDTHS$ works by position like the other lists, so its second item sets field 2. In the other
// case the field starts five columns before the right edge, so its entry is cut to what is left
// there, less the added columns, while the stored width stays 60.
TEST_F(ScreensTest, EntryWidthsFollowWidthsAndTheGeometry) {
    ASSERT_EQ(Inline("'A':'A10','B':'A10' /WIDTHS$=',4'"), 0);
    EXPECT_EQ(FieldRecord(2).entryWidth, 4);
    ScreenGeometry g = GeometryInForce();
    ASSERT_EQ(Inline("'Total:':'A60'/COL=" + std::to_string(g.columns - 5)), 0);
    EXPECT_EQ(FieldRecord(1).entryWidth, 5 - g.addedColumns);
    EXPECT_EQ(FieldRecord(1).width, 60);
}

// Type V7 is looked up in the variable _V7$, whose text N5 then stands as the real type. _V8$
// leads to another V type, which is not followed, and _V9$ was not set: both fields carry the
// error in their status while the build itself succeeds. With kCompatNoIndirect the V stays as the
// type.
TEST_F(ScreensTest, IndirectTypesResolveOnce) {
    uint16_t m = AreaMark();
    ExprEval(Ref("_V7$='N5'"));
    ExprEval(Ref("_V8$='V7'"));
    AreaRelease(m);
    ASSERT_EQ(Inline("'A':'V7','B':'V8','C':'V9'"), 0);
    EXPECT_EQ(FieldRecord(1).type, 'N');
    EXPECT_EQ(FieldRecord(1).width, 5);
    EXPECT_EQ(FieldRecord(1).status, 0);
    EXPECT_EQ(FieldRecord(2).status, kErrVariableScreenField);
    EXPECT_EQ(FieldRecord(3).status, kErrVariableScreenField);
    VarSysSetBits(kSysCompat, kCompatNoIndirect);
    ASSERT_EQ(Inline("'A':'V7'"), 0);
    EXPECT_EQ(FieldRecord(1).type, 'V');
}

TEST_F(ScreensTest, ABuildWithoutAProcessTextLeavesNone) {
    // The screen is built directly, without a text on list 31, to show where the completed FD$
    // goes: into the screen's own params, while the list is left empty.
    ScreenDef def{};
    def.fieldCount = 1;
    ScreenField field{};
    FieldTypeSet(&field, 'A', 3);
    field.editOrder = 1;
    ASSERT_EQ(ScreenBuild(&def, &field, STR("X")), 0);
    EXPECT_EQ(DynCount(kListProcessParams), 0);
    EXPECT_EQ(Var(1), "_SCRF1$");
    EXPECT_EQ(S(ScreenCurrent().params), "FD$=\"_SCRF1$\"");
}

TEST_F(ScreensTest, FieldLookupsAndRecordsOutOfRange) {
    EXPECT_EQ(FieldByName(Ref("_A$")), 0);  // no screen
    EXPECT_EQ(FieldRecord(1).status, kErrDataOutBound);
    // The name _A$ is given to two fields on purpose; the lookup returns the first. FieldList
    // passes over names it does not know and keeps the order of the request, not that of the
    // screen.
    ASSERT_EQ(Inline("'A':'A1','B':'A1','C':'A1' /FD$='_A$,_B$,_A$'"), 0);
    EXPECT_EQ(FieldByName(Ref("_A$")), 1);
    uint16_t out[8];
    ASSERT_EQ(FieldList(Ref("_B$,NOTONE,_A$"), out, 8), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(FieldRecord(0).status, kErrDataOutBound);
    EXPECT_EQ(FieldRecord(4).status, kErrDataOutBound);
    // Field numbers run from 1 to the field count. With this bit set, a number past the end
    // reports kErrUndefWarning in place of kErrDataOutBound.
    VarSysSetBits(kSysScrStat, kScrStatUndefWarning);
    ASSERT_EQ(Inline("'A':'A1'"), 0);
    EXPECT_EQ(FieldRecord(2).status, kErrUndefWarning);
}

TEST_F(ScreensTest, ProviderReadsAndWritesByTheNamesKind) {
    ASSERT_EQ(Inline("'A':'N6','B':'T5','C':'P4','D':'L1','E':'A3' /FD$='_N#,_T#,_P$,_L#,_E$'"), 0);
    // Field values live in the window's record, so a window must be open before the names reach
    // the fields.
    Open();
    // A whole-number field holds the value rounded to its layout.
    EXPECT_EQ(Eval("_N#=12.5"), "12.5");
    EXPECT_EQ(Eval("_N#+1"), "14");
    EXPECT_EQ(Eval("_N#+1"), "14");
    // Texts evaluated again (as checks and assignments are) still reach the
    // field, whatever it holds now.
    for (const char* value : {"1", "2", "3"}) {
        EXPECT_EQ(Eval(std::string("_N#=") + value), value);
        EXPECT_EQ(Eval("_N#*2"), std::to_string(2 * std::stoi(value)));
    }
    EXPECT_EQ(Eval("_N#=12.5"), "12.5");
    EXPECT_EQ(Eval("_T#=42"), "42");
    // The image packs the fields one after another, so the T5 field starts at 6, right after the
    // N6 one. Its number is stored right-aligned in five characters.
    EXPECT_EQ(S(StrMake(WindowCurrentRecord()->current + 6, 5)), "   42");
    EXPECT_EQ(Eval("_P$='ab'"), "ab");
    EXPECT_EQ(Eval("_P$"), "ab  ");
    EXPECT_EQ(Eval("_L#"), "");  // a blank logical reads as 0
    // The assignment returns the full text, while the field keeps just its three characters.
    EXPECT_EQ(Eval("_E$='XYZW'"), "XYZW");
    EXPECT_EQ(Eval("_E$"), "XYZ");
    EXPECT_EQ(Eval("_NOFIELD#=3"), "3");  // not a field: an ordinary variable
    // Asked directly, the provider answers an unknown name with an error reference; the evaluator
    // above still reached an ordinary variable for the same name.
    EXPECT_EQ(S(ScreenFieldVariable(Ref("_NOFIELD#"), kFieldRead)).substr(0, 6), "<error");
    EXPECT_EQ(StrStatus(ScreenFieldVariable(Ref("_NOFIELD#"), kFieldRead)), kErrBadInputData);
    // The saved values image is read with mode 2.
    std::memcpy(WindowCurrentRecord()->saved, "     7", 6);
    EXPECT_EQ(S(ScreenFieldVariable(Ref("_N#"), kFieldReadSaved)), "     7");
    EXPECT_EQ(FieldRecord(3).type, 'P');
    // A text name on a number field reads and writes its text.
    ASSERT_EQ(Inline("'A':'N6' /FD$='_X$'"), 0);
    Open();
    EXPECT_EQ(Eval("_X$='5'"), "5");
    EXPECT_EQ(Eval("_X$"), "     5");
    // Once its window is gone the name is an ordinary variable again.
    ASSERT_EQ(WindowClose(kNotFound), 0);
    // The 5 went into the field's image and not into a variable, so nothing of it is left once the
    // window is closed.
    EXPECT_EQ(Eval("_X$"), "");
    EXPECT_EQ(Eval("_X$"), "");
}

// Without a window, WindowCurrent gives a locked record and the counters that name a current item
// give kNotFound. Selector 0 names the current screen, 1 counts screens and 2 names the current
// window; 4 is out of range.
TEST_F(ScreensTest, WindowsShareScreensAndKeepNumbersValidWhenClosed) {
    EXPECT_EQ(WindowCurrent().flags, kWindowLocked);
    EXPECT_EQ(WindowClose(kNotFound), kErrScreenStruct);
    EXPECT_EQ(ScreenCounters(0), kNotFound);
    EXPECT_EQ(ScreenCounters(4), kNotFound);
    ASSERT_EQ(Inline("'A':'A1'"), 0);
    Open();
    ASSERT_EQ(Inline("'B':'A2'"), 0);
    Open();
    ASSERT_EQ(Inline("'C':'A3'"), 0);
    Open();
    EXPECT_EQ(ScreenCounters(1), 3);
    EXPECT_EQ(ScreenCounters(3), 3);
    EXPECT_EQ(ScreenCounters(2), 2);
    // Closing a window in the middle leaves the others' numbers as they were.
    ASSERT_EQ(WindowClose(1), 0);
    EXPECT_EQ(WindowSelect(0), 0);
    EXPECT_EQ(S(ScreenCurrent().name), "A");
    // WindowSelect returns the number of the window that is current afterwards, not a success
    // code. That is why asking for the closed slot 1 gives 2.
    EXPECT_EQ(WindowSelect(2), 2);
    EXPECT_EQ(S(ScreenCurrent().name), "C");
    EXPECT_EQ(WindowSelect(1), 2);  // a closed slot cannot be selected
    EXPECT_EQ(WindowClose(1), kErrScreenStruct);
    // kNotFound stands for the current window in WindowClose. With 2 closed and 1 already gone,
    // the current window falls back to 0, skipping the empty slot.
    ASSERT_EQ(WindowClose(kNotFound), 0);
    EXPECT_EQ(WindowSelect(kNotFound), 0);
    EXPECT_EQ(S(ScreenCurrent().name), "A");
    ASSERT_EQ(WindowClose(0), 0);
    EXPECT_EQ(ScreenCounters(1), 0);
    EXPECT_EQ(ScreenCounters(3), 0);
    EXPECT_EQ(ScreenCounters(2), kNotFound);
}

ErrorCode Handler(uint16_t) {
    return 0;
}

// Answers at once, so the assertion raised in the test does not wait for somebody to press a
// button.
int QuietBox(uint32_t, const char*, const char*, uint32_t) {
    return 1;
}

TEST_F(ScreensTest, ActionHandlersStayOffALockedWindow) {
    // Without a window the call is an assertion.
    PlatSetMessageBoxHandler(QuietBox);
    ScreenActionSet(Handler, nullptr, nullptr);
    EXPECT_NE(Read("assertions.log").find("ScreenActionSet"), std::string::npos);
    ASSERT_EQ(Inline("'A':'A1'"), 0);
    Open();
    // The handler is set before the lock bit, so the later call with null has something to remove
    // and the lock can be seen to prevent it.
    ScreenActionSet(Handler, nullptr, nullptr);
    EXPECT_EQ(WindowCurrent().handler, Handler);
    WindowCurrentRecord()->flags |= kWindowLocked;
    ScreenActionSet(nullptr, nullptr, nullptr);
    EXPECT_EQ(WindowCurrent().handler, Handler);
}

TEST_F(ScreensTest, ScreenFilesLoadSharedByNameWithCaptionsAndFollowUps) {
    // Key 1 owns two field records here. The record of kind 9 and the one of key 2 must be
    // skipped, so the screen ends up with two fields; FD$ names the first and the second gets its
    // default name.
    App("FORM.PAN", {TextRecord(1, 1, "<?>Stock entry"), TextRecord(2, 1, "Qty"),
                     FieldRecordLine(2, 6, 0, 0, 4, 'N'), " 019 other record|",
                     FieldRecordLine(3, 6, 0, 0, 10, 'D'), FieldRecordLine(1, 1, 0, 0, 2, 'A', 2)});
    App("FORM.PPN", {"01 FD$=\"_QTY#\"", "01 KEYMAP%=1", "01 SCREENSIZE$=\"40,0\""});
    EXPECT_EQ(S(ScreenTitle(Ref("FORM"), 1)), "Stock entry");
    uint16_t columns = GeometryInForce().columns;
    // No window handle exists to draw captions in, so they are sent to the queue. The load clears
    // this bit again, which is why it is set anew before each load that needs it.
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    ASSERT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, Ref("5:_QTY#")), 0);
    EXPECT_EQ(Vars(), "_QTY#,_SCRF2$");
    EXPECT_EQ(FieldRecord(2).displayWidth, 8);
    EXPECT_EQ(ScreenCurrent().keyMap, 1);
    EXPECT_EQ(VarSys(kSysKeyMap), 1);
    EXPECT_EQ(GeometryInForce().columns, 40);
    ASSERT_EQ(DynCount(kListCaptions), 1);
    // The queued text is the record without its lead character, key and closing bar: "
    // 0100201Qty|" becomes "00201Qty". The title record, marked "<?>", is not queued.
    EXPECT_EQ(S(DynGet(kListCaptions, 0)), "00201Qty");
    EXPECT_EQ(S(DynTop(kListFollowUps)), "5:_QTY#");
    EXPECT_FALSE(VarSysTest(kSysScrStat, kScrStatQueueCaptions));
    // The same name again shares the screen.
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    // A shared load adds a user instead of a second screen, but it still queues the captions,
    // since the new window needs its own.
    ASSERT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, StrEmpty()), 0);
    EXPECT_EQ(ScreenCounters(1), 1);
    EXPECT_EQ(ScreenCurrent().useCount, 2);
    EXPECT_EQ(DynCount(kListCaptions), 2);
    ASSERT_EQ(WindowClose(kNotFound), 0);
    EXPECT_EQ(ScreenCurrent().useCount, 1);
    ASSERT_EQ(WindowClose(kNotFound), 0);
    EXPECT_EQ(ScreenCounters(1), 0);
    // The screen's size is undone with its window.
    EXPECT_EQ(GeometryInForce().columns, columns);
    // A caption with no window to show it stops the reading.
    EXPECT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, StrEmpty()), kNotFound);
    EXPECT_EQ(S(ErrorDetail()), "00201Qty");
    // The failed load leaves no screen behind and undoes the size from SCREENSIZE$.
    EXPECT_EQ(ScreenCounters(1), 0);
    EXPECT_EQ(GeometryInForce().columns, columns);
    // A key without lines.
    EXPECT_EQ(ScreenLoad(Ref("FORM"), Ref("NONE"), 7, 0, StrEmpty()), kErrFileNotFound);
    EXPECT_EQ(ScreenLoad(Ref("FORM"), Ref("NONE"), 7, kLoadEmptyOk, StrEmpty()), 0);
    EXPECT_EQ(ScreenCurrent().fieldCount, 0);
    // The loads above, refused ones included, leave list 31 as empty as they found it.
    EXPECT_EQ(DynCount(kListProcessParams), 0);
}

TEST_F(ScreensTest, ScreenFilesRefuseMoreThanEightyFields) {
    std::vector<std::string> lines;
    // All records share one place on the screen, since it is their number that counts here.
    // Dropping one afterwards gives the largest layout that still loads.
    for (int i = 0; i < 81; ++i) lines.push_back(FieldRecordLine(1, 1, 0, 0, 1, 'A'));
    App("BIG.PAN", lines);
    EXPECT_EQ(ScreenLoad(Ref("BIG"), Ref("BIG"), 1, 0, StrEmpty()), kErrDataOutBound);
    EXPECT_EQ(S(ErrorDetail()), "BIG");
    EXPECT_EQ(ScreenCounters(1), 0);
    lines.pop_back();
    App("BIG.PAN", lines);
    EXPECT_EQ(ScreenLoad(Ref("BIG"), Ref("BIG"), 1, 0, StrEmpty()), 0);
}

TEST_F(ScreensTest, FilesBindByFileDefAndByNameAndMainFile) {
    SampleData();
    App("ITEM.PAN", {FieldRecordLine(1, 1, 0, 0, 5, 'N'), FieldRecordLine(2, 1, 0, 0, 5, 'N'),
                     FieldRecordLine(3, 1, 0, 0, 5, 'N')});
    // FILEDEF$ has one item per field and one more for the main file. For these three fields the
    // items are empty, STOCK{WAREHOUSES}, "3;2" for file 3 field 2, and 1 as main file.
    App("ITEM.PPN", {"01 FD$=\"CODE,_X#,_Y#\"", "01 FILEDEF$=\",STOCK{WAREHOUSES},3;2,1\""});
    VarSysSetBits(kSysScrStat, kScrStatBindByName);
    ASSERT_EQ(ScreenLoad(Ref("ITEM"), Ref("ITEM"), 1, 0, StrEmpty()), 0);
    ScreenDef def = ScreenCurrent();
    EXPECT_EQ(def.mainFile, 1);
    // Field 1 has no FILEDEF$ item, so the bit set above lets its name CODE find a dictionary
    // field. Type and width then come from there: A10 in place of the N5 in the layout.
    ScreenField byName = FieldRecord(1);
    EXPECT_EQ(byName.file, 1);
    EXPECT_EQ(byName.fileField, 1);
    EXPECT_EQ(byName.type, 'A');
    EXPECT_EQ(byName.width, 10);
    EXPECT_NE(byName.flags & kFieldMainFile, 0);
    EXPECT_EQ(FieldRecord(3).file, 3);  // the number form
    EXPECT_EQ(FieldRecord(3).fileField, 2);
    EXPECT_EQ(FieldRecord(3).editOrder, 0);  // another file than the main one
    EXPECT_EQ(FieldRecord(2).file, 0);       // a reference to no field binds nothing
    ASSERT_EQ(WindowClose(kNotFound), 0);
}

TEST_F(ScreensTest, AnInlineScreenRestoresTheOpenSetItAppliedOnce) {
    SampleData();
    uint16_t sets = DynCount(kListOpenSets);
    ASSERT_EQ(Inline("'A':'A1' /OPEN$='ITEMS'"), 0);
    EXPECT_EQ(DynCount(kListOpenSets), sets + 1);
    Open();
    ASSERT_EQ(Inline("'B':'A1'"), 0);
    Open();
    // The window that brought the open set is closed while another lies above it. The set must go
    // with its own window, and closing the second one must not take off another.
    ASSERT_EQ(WindowClose(0), 0);
    EXPECT_EQ(DynCount(kListOpenSets), sets);
    ASSERT_EQ(WindowClose(kNotFound), 0);
    EXPECT_EQ(DynCount(kListOpenSets), sets);
}

// The window layer shows a loaded screen: its title (as a menu window's
// caption) and captions in the top
// window, directly or from the queue, and one control per shown field.
TEST_F(ScreensTest, ScreenFilesShowInTheTopWindow) {
    PlatWindowReset();
    ASSERT_EQ(WindowLayerStart(nullptr), 0);
    GeometryReset();
    FontAdd(26, 9, kFontWeightBold, STR("Courier New"));
    SetGlobal(kGlobAppId, "PL0001");
    App("FORM.PAN", {TextRecord(1, 1, "<?>Stock entry"), TextRecord(2, 1, "Qty"),
                     FieldRecordLine(2, 6, 0, 0, 4, 'N'), TextRecord(3, 1, "Note"),
                     FieldRecordLine(3, 6, 0, 0, 10, 'A')});
    // HIDDEN$ refers to the second field by its default name, so the names must be completed
    // before the hidden list is applied.
    App("FORM.PPN", {"01 HIDDEN$=\"_SCRF2$\":MAX_IDS_ATTR%=2"});
    PlatHwnd window = WindowCreate(kKindMant, 0, STR("x"), 0, kCellAll, kCellAll, nullptr);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, StrEmpty()), 0);
    // The title completed as a menu window's caption is: the date and the
    // folder follow it.
    EXPECT_EQ(S(UiWindowText(window)), S(MenuFooter(STR("Stock entry"))));
    EXPECT_EQ(S(UiWindowText(window)).substr(0, 16), " Stock entry  | ");
    PlatHwnd caption = PlatGetDlgItem(window, CaptionId(2, 1));
    ASSERT_NE(caption, 0u);
    EXPECT_EQ(S(UiWindowText(caption)), "Qty");
    EXPECT_EQ(WindowCurrent().handle, window);
    // Loading has already shown the title and captions; this call makes the controls. Their ids
    // count from 2000 in field order, so the hidden second field would have been 2001.
    ASSERT_EQ(ScreenSetWin(0), 0);
    EXPECT_NE(PlatGetDlgItem(window, 2000), 0u);
    EXPECT_EQ(PlatGetDlgItem(window, 2001), 0u);  // hidden
    // The high byte of the status keeps the flag given to ScreenSetWin, 0 here and
    // kSetWinNoControls at the end of the test.
    EXPECT_EQ(ScreenCurrent().status >> 8, 0);
    // The window's attribute map lives in its screen.
    ASSERT_EQ(WindowRegister(window, ScreenCounters(2)), 0);
    // MAX_IDS_ATTR%=2 gives the map two entries, so the third id is refused. Passing kNotFound as
    // the value reads the stored entry without changing it.
    EXPECT_EQ(AttributeMap(window, 3001, 5), 5);
    EXPECT_EQ(AttributeMap(window, 3002, 6), 6);
    EXPECT_EQ(AttributeMap(window, 3003, 7), kNotFound);
    EXPECT_EQ(AttributeMap(window, 3001, kNotFound), 5);

    // Queued captions wait for the controls, and go with flag 1.
    PlatHwnd second = WindowCreate(kKindMant, 0, STR("y"), 0, kCellAll, kCellAll, nullptr);
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    ASSERT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, StrEmpty()), 0);
    EXPECT_EQ(PlatGetDlgItem(second, CaptionId(3, 1)), 0u);
    EXPECT_EQ(DynCount(kListCaptions), 2);
    ASSERT_EQ(ScreenSetWin(0), 0);
    EXPECT_NE(PlatGetDlgItem(second, CaptionId(3, 1)), 0u);
    EXPECT_EQ(DynCount(kListCaptions), 0);
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    ASSERT_EQ(ScreenLoad(Ref("FORM"), Ref("FORM"), 1, 0, StrEmpty()), 0);
    ASSERT_EQ(ScreenSetWin(kSetWinNoControls), 0);
    EXPECT_EQ(DynCount(kListCaptions), 0);
    EXPECT_EQ(ScreenCurrent().status >> 8, kSetWinNoControls);
    // The three loads of the same form share one screen, which counts each of them.
    EXPECT_EQ(ScreenCurrent().useCount, 3);
}

TEST_F(ScreensTest, AnEmptyLayoutTakesItsFieldsFromFdAndKeepsItsReferences) {
    // No layout file is written, so the fields are made from the names in FD$, with type A, width
    // 0 and hidden. The second line shows that parameters spread over several lines are joined
    // before they are read.
    App("EMPTY.PPN",
        {"01 FD$=\"_A$,_B#\":SET$=\"ITEMS\":IK$(1)=\"'A'+_A$,X\":RELOPT%=3", "01 AUTONDX%=1"});
    ASSERT_EQ(ScreenLoad(Ref("EMPTY"), Ref("EMPTY"), 1, kLoadEmptyOk, StrEmpty()), 0);
    ScreenDef def = ScreenCurrent();
    ASSERT_EQ(def.fieldCount, 2);
    EXPECT_EQ(FieldRecord(2).type, 'A');
    EXPECT_EQ(FieldRecord(2).width, 0);
    EXPECT_EQ(FieldRecord(2).editOrder, kEditHidden);
    EXPECT_EQ(Var(2), "_B#");
    EXPECT_EQ(Item(def.set), "ITEMS");
    // The first item of IK$(1) ends at the comma outside the single quotes, so the expression is
    // kept whole and X is left out.
    EXPECT_EQ(Item(def.indexKey), "'A'+_A$");
    EXPECT_EQ(Item(def.relOptions), "3");
    EXPECT_EQ(def.indexOptions, 2);
}

TEST_F(ScreensTest, SelectingAnotherWindowKeepsTheRecordImagesOfTheOneLeft) {
    SampleData();
    // The test writes into this file's record images later, so the file is opened first.
    // FILEDEF$=',2' on a one-field screen leaves field 1 unbound and makes 2 the main file.
    ASSERT_NE(FileOpen(2, 0), kNotFound);
    ASSERT_EQ(Inline("'A':'A4' /FILEDEF$=',2'"), 0);
    EXPECT_EQ(ScreenCurrent().mainFile, 2);
    Open();
    ASSERT_EQ(Inline("'B':'A4' /KEYMAP%=1"), 0);
    Open();
    EXPECT_EQ(WindowSelect(0), 0);
    EXPECT_EQ(VarSys(kSysKeyMap), 0);
    // The images are filled while window 0 is current, because leaving a window is what saves
    // them. The current half ends up in record and the stored half in recordRead.
    std::memcpy(RecordImage(2, kHalfCurrent), "W001", 4);
    std::memcpy(RecordImage(2, kHalfStored), "W002", 4);
    EXPECT_EQ(WindowSelect(1), 1);
    EXPECT_EQ(VarSys(kSysKeyMap), 1);
    ASSERT_EQ(WindowSelect(0), 0);
    EXPECT_EQ(S(StrMake(WindowCurrent().record, 4)), "W001");
    EXPECT_EQ(S(StrMake(WindowCurrent().recordRead, 4)), "W002");
}

// ScreenInstall ran in SetUp, so the hooks are already in place and are called here directly, as
// the window layer does.
TEST_F(ScreensTest, TheStartUpStepInstallsTheProviderAndTheWindowLayersHooks) {
    EXPECT_EQ(HookAs<FieldVarProvider>(kHookFieldVariables), &ScreenFieldVariable);
    ASSERT_NE(gUiScreenHooks.currentFileStatus, nullptr);
    EXPECT_EQ(gUiScreenHooks.currentFileStatus(), 0);  // no file
    SampleData();
    VarSysSet(kSysCurFil, 2);
    DataFileSlot(2)->lastStatus = 2;
    EXPECT_EQ(gUiScreenHooks.currentFileStatus(), 2);
    ASSERT_EQ(Inline("'A':'A1' /FASTFIND$='x'"), 0);
    // Inline has already cut list 31 back, so the answer comes from the text the current screen
    // keeps.
    EXPECT_TRUE(gUiScreenHooks.hasParam("FASTFIND$"));
    EXPECT_FALSE(gUiScreenHooks.hasParam("DOC$"));
}

}  // namespace
