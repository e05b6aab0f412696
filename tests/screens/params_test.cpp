// Process parameters by number (names, prefix, fallbacks, items, numbers) and
// the keyed definition files (kinds, keys, extensions, folders, screens).
#include "screens/params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "platform/temp_root.h"

namespace {

// A null pointer marks an error reference whose length carries the code, so it is turned into a
// visible "<error n>" text. A failed call then shows up as a mismatch, code included.
std::string S(StrRef s) {
    if (s.ptr == nullptr) return "<error " + std::to_string(s.len) + ">";
    return std::string(s.ptr, s.len);
}
StrRef T(const char* s) {
    return StrFromC(s);
}

class ParamsTest : public TempRoot {
   protected:
    // The string lists must exist before the application folder can be stored in one, so DynInit
    // comes before DynSet. The area mark is taken last, and TearDown releases back to it, dropping
    // what a test left in the area.
    void SetUp() override {
        TempRoot::SetUp();
        ASSERT_EQ(DynInit(), 0);
        ASSERT_EQ(VarInitSystem(), 0);
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, T("\\Pellinor")), 0);
        mark_ = AreaMark();
    }
    void TearDown() override {
        AreaRelease(mark_);
        TempRoot::TearDown();
    }
    // Evaluates an assignment so that a variable exists with that value.
    static void Let(const char* assignment) {
        // The mark brackets the evaluation: its working text goes with the release, while the
        // variable stays for the reads that follow.
        uint16_t m = AreaMark();
        ASSERT_LT(ExprEval(T(assignment)), 122) << assignment;
        AreaRelease(m);
    }
    static std::string Param(uint16_t n, uint16_t item, const char* params) {
        return S(ParamOf(n, item, T(params)));
    }
    // The entries of list 37 from position from on, joined with "|".
    static std::string Lines(uint16_t from = 0) {
        std::string out;
        for (uint16_t i = from; i < DynCount(kListLines); ++i) {
            if (i > from) out += "|";
            out += S(DynGet(kListLines, i));
        }
        return out;
    }
    uint16_t mark_ = 0;
};

// Numbers 0, 10, 30, 50, 70, 90 and 100 have no name, yet 20 is SAVED$, so a multiple of ten
// cannot be taken as nameless. 69 and 118, each right after a named number, give an empty text as
// well.
TEST_F(ParamsTest, NumbersNameTheirGroupsItems) {
    struct Case {
        uint16_t number;
        const char* name;
    } cases[] = {
        {51, "FD$"},       {101, "ACCEPT_PRC%"},
        {1, "MODULES$"},   {67, "IK$(3)"},
        {116, "STRUCT$"},  {99, "PRCNAME$"},
        {81, "WD"},        {48, "MAXLIN%"},
        {29, "VOIDMODE%"}, {9, "STATMSG$"},
        {0, ""},           {10, ""},
        {30, ""},          {50, ""},
        {70, ""},          {90, ""},
        {100, ""},         {68, "ALARMDEL$"},
        {69, ""},          {117, "ACCEPT_REPEAT%"},
        {118, ""},         {20, "SAVED$"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(ParamName(c.number)), c.name) << c.number;
}

// With kSysAux at 2 the second entry of "A,B" applies, so number 51 becomes "B.FD$". The prefixed
// parameter wins when both are present, and the bare one serves when it is missing.
TEST_F(ParamsTest, AuxPrefixesNamesAndFallsBackToTheBareName) {
    ASSERT_EQ(DynSet(kListSettings, kSetParamPrefixes, T("A,B")), 0);
    VarSysSet(kSysAux, 2);
    EXPECT_EQ(S(ParamName(51)), "B.FD$");
    EXPECT_EQ(S(ParamName(50)), "");
    EXPECT_EQ(Param(51, 0, "B.FD$=\"x,y\":FD$=\"z\""), "x,y");
    EXPECT_EQ(Param(51, 0, "FD$=\"z\""), "z");
    // At zero no prefix applies, and "B.FD$" must not be mistaken for FD$: the lookup passes over
    // it and finds "z".
    VarSysSet(kSysAux, 0);
    EXPECT_EQ(S(ParamName(51)), "FD$");
    EXPECT_EQ(Param(51, 0, "B.FD$=\"x\":FD$=\"z\""), "z");
}

// Items count from 1, and both 0 and 0xffff ask for the whole value. The leading comma of ASSIGN$
// makes its item 1 empty. INDEX% is found although a blank, not a colon, stands before it.
TEST_F(ParamsTest, ValuesAndItems) {
    const char* params = "FD$=\"_SUM#,_TOT#\":ASSIGN$=\",_SUM#+_TOT#\" INDEX%=2";
    EXPECT_EQ(Param(51, 0, params), "_SUM#,_TOT#");
    EXPECT_EQ(Param(51, 2, params), "_TOT#");
    EXPECT_EQ(Param(51, 3, params), "");
    EXPECT_EQ(Param(53, 1, params), "");
    EXPECT_EQ(Param(53, 2, params), "_SUM#+_TOT#");
    EXPECT_EQ(Param(94, 0, params), "2");
    EXPECT_EQ(Param(51, 0xffff, params), "_SUM#,_TOT#");
}

// The text passed in holds just FD$, so numbers 94 and 102 fall through to the variables. INDEX%
// is served by INDEX, which was assigned without the percent sign.
TEST_F(ParamsTest, MissingParameterReadsTheVariableOfTheSameName) {
    Let("INDEX=3");
    Let("WINNAME$='Stock count'");
    EXPECT_EQ(Param(94, 0, "FD$=\"A\""), "3");
    EXPECT_EQ(Param(102, 0, "FD$=\"A\""), "Stock count");
    EXPECT_EQ(Param(52, 0, ""), "");    // unknown text variable: empty
    EXPECT_EQ(Param(66, 0, ""), "");    // IK$(2) has "(": not evaluated
    EXPECT_EQ(Param(50, 0, "=1"), "");  // a group base names nothing
}

TEST_F(ParamsTest, TheRunningProcessTextIsTheTopOfList31) {
    ASSERT_EQ(DynPush(kListProcessParams, T("WINNAME$=\"outer\"")), 0);
    ASSERT_EQ(DynPush(kListProcessParams, T("WINNAME$=\"inner\":INDEX%=4")), 0);
    EXPECT_EQ(S(ParamOf(102, 0)), "inner");
    EXPECT_EQ(ParamNumber(94, 0), 4);
    DynPop(kListProcessParams);
    EXPECT_EQ(S(ParamOf(102, 0)), "outer");
}

// The value is evaluated as an expression: 1+4 gives 5, a quoted "3" gives 3, 2.6 rounds to 3 and
// the broken "x+" gives 0. An empty text gives 0 because no INDEX variable exists until the end of
// the test.
TEST_F(ParamsTest, NumericParametersEvaluateTheirText) {
    struct Case {
        const char* params;
        int32_t value;
    } cases[] = {
        {"INDEX%=2", 2}, {"INDEX%=\"3\"", 3}, {"INDEX%=1+4", 5}, {"INDEX%=\"x+\"", 0},
        {"", 0},         {"INDEX%=2.6", 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DynPush(kListProcessParams, T(c.params)), 0);
        EXPECT_EQ(ParamNumber(94, 0), c.value) << c.params;
        DynPop(kListProcessParams);
    }
    Let("INDEX=7");
    EXPECT_EQ(ParamNumber(94, 0), 7);
}

// The kinds differ in where the key stands and in what is cut from the text. A screen line has one
// character before its key and loses the closing bar but keeps the blank after the key; a
// five-digit line keeps its key in the text. Kinds without a key report 0.
TEST_F(ParamsTest, KeysAndTextsByKind) {
    struct Case {
        const char* line;
        uint16_t kind;
        int32_t key;
        const char* text;
    } cases[] = {
        {"12 FD$=\"A\"", kDefParams, 12, "FD$=\"A\""},
        {" 5 X", kDefParams, 5, "X"},
        {"07", kDefParams, 7, ""},
        {"x12 layout|", kDefScreen, 12, " layout"},
        {"x 3 |", kDefScreen, 3, " "},
        {"0042 help text", kDefFourDigit, 42, "help text"},
        {"12text", kDefTwoDigit, 12, "text"},
        {"00123rest", kDefFiveDigit, 123, "00123rest"},
        {"anything", kDefPlain, 0, "anything"},
        {"anything", kDefNoText, 0, ""},
        {"  ", kDefParams, 0, ""},
    };
    for (const Case& c : cases) {
        StrRef line = T(c.line);
        EXPECT_EQ(DefinitionKey(line, c.kind), c.key) << c.line;
        EXPECT_EQ(S(DefinitionText(line, c.kind)), c.text) << c.line;
    }
}

// Type numbers run from 1 to 14, and those just outside give an empty extension. A file name gets
// the extension appended unless it already has one, so STOCK.TXT stays as it is even for a PPN
// request.
TEST_F(ParamsTest, ExtensionsFollowTheFileType) {
    EXPECT_EQ(S(DefinitionExt(1)), "PPN");
    EXPECT_EQ(S(DefinitionExt(2)), "PAN");
    EXPECT_EQ(S(DefinitionExt(9)), "PMT");
    EXPECT_EQ(S(DefinitionExt(14)), "CFG");
    EXPECT_EQ(S(DefinitionExt(0)), "");
    EXPECT_EQ(S(DefinitionExt(15)), "");
    EXPECT_EQ(S(DefinitionFileName(T("STOCK"), kDefFilePpn)), "STOCK.PPN");
    EXPECT_EQ(S(DefinitionFileName(T("\\Pellinor\\STOCK"), kDefFilePan)), "\\Pellinor\\STOCK.PAN");
    EXPECT_EQ(S(DefinitionFileName(T("STOCK.TXT"), kDefFilePpn)), "STOCK.TXT");
}

TEST_F(ParamsTest, DefinitionLinesOfOneKeyInFileOrder) {
    // The file mixes both line endings, has an empty line and lacks a final line end, so the last
    // record must be found without one.
    Write("Pellinor/STOCK.PPN", "01 A=1\r\n02 B=2\r\n01 C=3\n1  D\r\n\r\n01 E=5");
    DynPush(kListLines, T("before"));
    EXPECT_EQ(DefinitionLines(T("\\Pellinor\\STOCK.PPN"), kDefParams, 1, kListLines), 3);
    EXPECT_EQ(Lines(), "before|A=1|C=3|E=5");
    DynTruncate(kListLines, 0);
    // In "1  D" the blank in the second key column counts as a zero, so the line belongs to key 10
    // and was rightly left out for key 1.
    EXPECT_EQ(DefinitionLines(T("\\Pellinor\\STOCK.PPN"), kDefParams, 10, kListLines), 1);
    EXPECT_EQ(Lines(), "D");
    EXPECT_EQ(DefinitionLines(T("\\Pellinor\\STOCK.PPN"), kDefParams, 9, kListLines), 0);
}

TEST_F(ParamsTest, BareNamesAreLookedForInTheApplicationFolder) {
    Write("Pellinor/MENU.PMT", "0001 first\n0002 second\n0001 third\n");
    DynTruncate(kListLines, 0);
    EXPECT_EQ(DefinitionLines(T("MENU.PMT"), kDefFourDigit, 1, kListLines), 2);
    EXPECT_EQ(Lines(), "first|third");
    // A folder that does not hold it: tried once more in the application folder.
    DynTruncate(kListLines, 0);
    EXPECT_EQ(DefinitionLines(T("\\Other\\MENU.PMT"), kDefFourDigit, 2, kListLines), 1);
    EXPECT_EQ(Lines(), "second");
    // A missing file gives kNotFound, unlike a file without matching lines, which gives a count of
    // 0.
    EXPECT_EQ(DefinitionLines(T("NONE.PMT"), kDefFourDigit, 1, kListLines), kNotFound);
    EXPECT_FALSE(Exists("Pellinor/NONE.PMT"));  // reading creates nothing
}

TEST_F(ParamsTest, ScreenParamsJoinTheKeysLinesOntoList31) {
    Write("Pellinor/STOCK.PPN", "03 FD$=\"A,B\"\n04 X=1\n03 WINNAME$=\"Count\"\n");
    DynPush(kListLines, T("queued"));
    uint16_t depth = DynCount(kListProcessParams);
    EXPECT_EQ(ScreenParams(T("STOCK"), 3), 0);
    ASSERT_EQ(DynCount(kListProcessParams), depth + 1);
    EXPECT_EQ(S(DynTop(kListProcessParams)), "FD$=\"A,B\":WINNAME$=\"Count\"");
    EXPECT_EQ(S(ParamOf(102, 0)), "Count");
    EXPECT_EQ(S(ParamOf(51, 2)), "B");
    EXPECT_EQ(Lines(), "queued");  // the lines queue is left as it was
    // A key with no lines, and a file that does not exist: an empty text.
    EXPECT_EQ(ScreenParams(T("STOCK"), 9), 0);
    EXPECT_EQ(S(DynTop(kListProcessParams)), "");
    // Each of the three calls pushes one entry, even with nothing to join, so the depth grows by
    // three.
    EXPECT_EQ(ScreenParams(T("MISSING"), 3), 0);
    EXPECT_EQ(DynCount(kListProcessParams), depth + 3);
    EXPECT_EQ(S(DynTop(kListProcessParams)), "");
}

}  // namespace
