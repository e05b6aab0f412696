// The variable store: kinds, system variables, scalars and their scale,
// escapes and constants, the field-variable provider, arrays, mark and
// release, screen codes, file numbers and hooks.
#include "expr/variables.h"

#include "core/blocks.h"
#include "core/errors.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/tables.h"
#include "values_fixture.h"

namespace {

using VariablesTest = ValuesTest;

// The stored names of one kind as a single comma-separated text. A name's place in it is the index
// VarFind reports.
StrRef Names(int16_t list) {
    return DynGet(kListVarNames, static_cast<uint16_t>(list));
}

// Builds an index record from held numbers, so at scale 2 index 1 is written 100. No index is
// marked as text. The record is set up with four values and the count is not checked, so pass at
// most four.
ArrayIndexes Idx(std::initializer_list<int32_t> held) {
    ArrayIndexes a{0, 0, {0, 0, 0, 0}};
    for (int32_t v : held) a.value[a.count++] = v;
    return a;
}

// The position of a character in the name does not matter, but the order of the search does: '@'
// makes a name invalid even after '(', '(' wins over '$', and '$' wins over '#'. That is why
// "A#B$" is a text and "LINES$(" an array. A name with none of them is an integer.
TEST(VarKind, FirstSearchedCharacterDecides) {
    struct Case {
        const char* name;
        int16_t kind;
    } cases[] = {
        {"TOTAL#", kKindNumber}, {"NAME$", kKindText},      {"COUNT", kKindInteger},
        {"LINES$(", kKindArray}, {"A$B", kKindText},        {"A#B$", kKindText},
        {"A@", kKindInvalid},    {"X(@", kKindInvalid},     {"", kKindInvalid},
        {"_#(", kKindArray},     {"_PRECIS", kKindInteger},
    };
    for (const Case& c : cases) EXPECT_EQ(VarKindOf(T(c.name)), c.kind) << c.name;
}

TEST_F(VariablesTest, SystemVariablesExistInOrderWithTheirInitialValues) {
    EXPECT_EQ(ListCount(Names(kVarListIntegers), ','), kSysIntegers);
    EXPECT_EQ(S(ListItem(Names(kVarListIntegers), ',', 1)), "_AUXSTAT");
    // The kSys constants count from 0 and ListItem from 1, hence the + 1. The constants index the
    // store directly, so the names must keep this order.
    EXPECT_EQ(S(ListItem(Names(kVarListIntegers), ',', kSysPrecis + 1)), "_PRECIS");
    EXPECT_EQ(S(ListItem(Names(kVarListIntegers), ',', kSysUser03 + 1)), "_USER03");
    EXPECT_EQ(S(Names(kVarListTexts)), "_ACUM$,_ACUMX$,_LTEXT$");
    EXPECT_EQ(S(Names(kVarListNumbers)), "");
    struct Case {
        SysVar v;
        int16_t value;
    } cases[] = {{kSysDevHig, 24}, {kSysDevWid, 80}, {kSysLastKey, 4}, {kSysUpStat, 1},
                 {kSysLb, 128},    {kSysTrace, 1},   {kSysPrecis, 2},  {kSysBYear, 2000},
                 {kSysBKYear, 80}, {kSysAuxStat, 0}, {kSysUser03, 0}};
    for (const Case& c : cases) EXPECT_EQ(VarSys(c.v), c.value) << c.v;
    EXPECT_EQ(ReadNumber("_BYEAR"), 200000) << "read as a number at scale 2";
    EXPECT_EQ(ReadText("_LTEXT$"), "");
}

// A variable without a suffix holds a whole 16-bit number. The held 250 is 2.50, is stored as 3
// and reads back as 300.
TEST_F(VariablesTest, IntegersRoundHalfAwayFromZero) {
    struct Case {
        int32_t assigned;
        int32_t read;
    } cases[] = {{250, 300}, {-250, -300}, {249, 200}, {1234, 1200}, {0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(AssignNumber("N", c.assigned), 0);
        EXPECT_EQ(ReadNumber("N"), c.read) << c.assigned;
    }
    ASSERT_EQ(AssignNumber("N", 4000000), 0);  // 40000 does not fit 16 bits
    // 40000 wraps to 40000 - 65536 = -25536, so the value read is -2553600. No error is raised for
    // it.
    EXPECT_EQ(ReadNumber("N"), static_cast<int16_t>(40000) * 100);
}

TEST_F(VariablesTest, UnknownScalarsReadAsZeroOrEmptyAndAreNotCreated) {
    // Kept as std::string copies, so that a change to the lists cannot alter the texts being
    // compared against.
    std::string before[3] = {S(Names(0)), S(Names(1)), S(Names(2))};
    EXPECT_EQ(ReadNumber("X#"), 0);
    EXPECT_EQ(ReadText("X$"), "");
    EXPECT_EQ(ReadNumber("X"), 0);
    for (int16_t k = 0; k < 3; k++) EXPECT_EQ(S(Names(k)), before[k]);
}

TEST_F(VariablesTest, ValuesAreKeptPerKindAndTheScaleIsReadAtEveryUse) {
    ASSERT_EQ(AssignNumber("TOTAL#", 1234), 0);
    ASSERT_EQ(AssignText("NAME$", "Widget"), 0);
    ASSERT_EQ(AssignText("NAME$", "Gear"), 0);
    EXPECT_EQ(ReadNumber("TOTAL#"), 1234);
    EXPECT_EQ(ReadText("NAME$"), "Gear");
    EXPECT_EQ(S(Names(kVarListNumbers)), "TOTAL#");
    // Changing the scale changes what a held number means: 1234 was 12.34 and is now 1.234. Code
    // that changes _PRECIS must allow for the numbers already stored.
    VarSysSet(kSysPrecis, 3);
    EXPECT_EQ(ReadNumber("TOTAL#"), 1234) << "stored numbers are not rescaled";
    EXPECT_EQ(S(NumberText(ReadNumber("TOTAL#"))), "1.234");
}

TEST_F(VariablesTest, AssignLeavesTheValueAsTheOneEntryAboveTheMark) {
    uint16_t m = AreaMark();
    ASSERT_EQ(VarAssignNumber(T("K"), 7), 0);
    // Callers rely on exactly one new entry, whether they take the value from it or release it.
    EXPECT_EQ(AreaMark(), m + 1);
    EXPECT_EQ(AreaInt(), 700);
    // Released first, so that the count after VarRead shows what the read itself left.
    AreaRelease(m);
    ASSERT_EQ(VarRead(T("K")), 0);
    EXPECT_EQ(AreaMark(), m + 1);
    EXPECT_EQ(AreaInt(), 700);
}

TEST_F(VariablesTest, EscapesAndNamedConstants) {
    EXPECT_EQ(ReadText(".lf$"), "\r\n");
    EXPECT_EQ(ReadText(".tab$"), "\t");
    EXPECT_EQ(ReadText(".pchr$"), "\\");
    EXPECT_EQ(ReadText(".null$"), "");
    // The assignment reports success, yet a later read still gives the escape, so such a name
    // cannot be used as a variable.
    ASSERT_EQ(AssignText(".lf$", "x"), 0);
    EXPECT_EQ(ReadText(".lf$"), "\r\n") << "an assignment never reaches the escape";

    // A constant needs its leading dot and matches in lower case alone: ".Datey" and "datey" are
    // not found. ".5" is not found either, which leaves it to be read as a number.
    struct Case {
        const char* term;
        int found;
        int32_t value;
    } cases[] = {{".datey", 1, 10000}, {".datem", 1, 100}, {".maskparms", 1, 10},
                 {".bottom", 1, 32},   {".envron", 1, 0},  {".Datey", 0, 0},
                 {"datey", 0, 0},      {".nope", 0, 0},    {".5", 0, 0}};
    for (const Case& c : cases) {
        // -1 tells a value written by the call from one left alone, which matters for .envron,
        // whose value is 0.
        int32_t v = -1;
        EXPECT_EQ(VarNamedConstant(T(c.term), &v), c.found) << c.term;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.term;
        }
    }
}

TEST_F(VariablesTest, BadNamesAndKinds) {
    uint16_t m = AreaMark();
    EXPECT_EQ(VarRead(T("A@")), kErrSyntax);
    EXPECT_EQ(VarRead(T("T#(")), kErrSyntax) << "an array read as a scalar";
    EXPECT_EQ(AssignNumber("A@", 100), kErrSyntax);
    // The last error packs two numbers in 32 bits: the module in the upper 16 and the error code
    // in the lower.
    EXPECT_EQ(ErrorLast(), (static_cast<uint32_t>(kModVarNmAssign) << 16) | kErrSyntax);
    EXPECT_EQ(AssignNumber("L(", 100), kErrSyntax);
    // The comma separates names in the stored list, so a name containing one would read back as
    // two.
    EXPECT_EQ(AssignText("A,B$", "x"), kErrVarName) << "a name the list cannot hold";
    // A refused read or assignment leaves no entry behind, unlike a successful one.
    EXPECT_EQ(AreaMark(), m);
    EXPECT_EQ(VarFromText(kKindArray, T("1")), kErrSyntax);
    // Neither the array name read as a scalar nor the one assigned as a scalar was added to the
    // array names.
    EXPECT_EQ(S(Names(kVarListArrays)), "");
}

// The same conversion serves the store and the field provider's texts: an integer accepts "YES" as
// 1, a number is rounded to the current scale, and a text is taken as it is.
TEST_F(VariablesTest, FromTextConvertsByKind) {
    uint16_t m = AreaMark();
    ASSERT_EQ(VarFromText(kKindInteger, T("12")), 0);
    EXPECT_EQ(AreaInt(), 1200);
    ASSERT_EQ(VarFromText(kKindInteger, T("YES")), 0);
    EXPECT_EQ(AreaInt(), 100);
    ASSERT_EQ(VarFromText(kKindNumber, T("2.345")), 0);
    EXPECT_EQ(AreaInt(), 235);
    ASSERT_EQ(VarFromText(kKindText, T("abc")), 0);
    EXPECT_EQ(S(AreaTop()), "abc");
    AreaRelease(m);
}

// A provider that knows two fields and records what is written.
std::string gWritten;
// Shows the contract a provider has to meet. kErrBadInputData means "not one of my fields" and
// sends the caller on to the variable store; another error, such as the one for _ERR, ends the
// access and reaches the caller.
StrRef TestProvider(StrRef name, int mode) {
    std::string n = S(name);
    if (n == "_ERR") return StrError(kErrPermissionDenied);
    if (n != "_F1$" && n != "_F2#") return StrError(kErrBadInputData);
    // On a write the value is the top entry of the area, in held form for a number and as text
    // otherwise. An empty result means the write succeeded.
    if (mode == kFieldWrite) {
        StrRef top = AreaTop();
        gWritten = n == "_F2#" ? std::to_string(AreaInt()) : S(top);
        return StrEmpty();
    }
    // A read returns text for both fields; the caller converts "12.5" to 1250 because the name
    // ends in '#'.
    return n == "_F1$" ? StrFromC("abc") : StrFromC("12.5");
}

TEST_F(VariablesTest, UnderscoreNamesGoToTheFieldProviderFirst) {
    ASSERT_EQ(HookInstall(kHookFieldVariables, &TestProvider), 0);
    EXPECT_EQ(ReadText("_F1$"), "abc");
    EXPECT_EQ(ReadNumber("_F2#"), 1250) << "a field's text converted to the name's kind";
    EXPECT_EQ(ReadNumber("_LB"), 12800) << "not a field: the store";
    uint16_t m = AreaMark();
    EXPECT_EQ(VarRead(T("_ERR")), kErrPermissionDenied);
    EXPECT_EQ(AreaMark(), m);

    ASSERT_EQ(AssignNumber("_F2#", 300), 0);
    // The provider receives the held value, 300 for 3.00, and has to apply the scale itself.
    EXPECT_EQ(gWritten, "300");
    EXPECT_EQ(S(Names(kVarListNumbers)), "") << "a field write creates no variable";
    // The provider does not know this name, so it becomes an ordinary variable in spite of its
    // underscore.
    ASSERT_EQ(AssignText("_MINE$", "kept"), 0);
    EXPECT_EQ(ReadText("_MINE$"), "kept");
    EXPECT_EQ(AssignNumber("_ERR", 1), kErrPermissionDenied);
    EXPECT_EQ(ReadText("NOPROVIDER$"), "");
}

TEST_F(VariablesTest, FirstReadCreatesTheArrayWithRowMajorPositions) {
    uint16_t m = AreaMark();
    // Reading an array that does not exist creates it, with the indexes used as its highest: (2;3)
    // gives 3 by 4, which is 12 elements, all zero.
    ArrayIndexes first = Idx({200, 300});
    ASSERT_EQ(ArrayRead(T("T#("), &first), 0);
    EXPECT_EQ(AreaInt(), 0);
    AreaRelease(m);
    const VarStruct* a = ArrayFind(T("T#("));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dimensions, 2);
    EXPECT_EQ(a->extents[0], 3);
    EXPECT_EQ(a->extents[1], 4);
    EXPECT_EQ(a->count, 12);

    int32_t seven = 700;
    StrRef v = AreaPush(4);
    std::memcpy(v.ptr, &seven, 4);
    ArrayIndexes oneOne = Idx({100, 100});
    // The last argument tells how to take the value: 0 for a held number, 1 for a text.
    ASSERT_EQ(ArrayWrite(T("T#("), &oneOne, v, 0), 0);
    AreaRelease(m);
    // The position is row * 4 + column, so (1;1) is 1 * 4 + 5 - 4 = 5, the same as (0;5). The
    // bound applies to the position and not to each index, so a column past its extent reaches
    // into later rows. (3;0) is 12 and is refused, as the last position is 11.
    ArrayIndexes flat5 = Idx({0, 500});
    ASSERT_EQ(ArrayRead(T("T#("), &flat5), 0);
    EXPECT_EQ(AreaInt(), 700) << "(0;5) reaches flat element 5, which is (1;1)";
    AreaRelease(m);
    ArrayIndexes beyond = Idx({300, 0});
    EXPECT_EQ(ArrayRead(T("T#("), &beyond), kErrDataOutBound);
    ArrayIndexes negative = Idx({-100});
    EXPECT_EQ(ArrayRead(T("T#("), &negative), kErrDataOutBound);
    EXPECT_EQ(AreaMark(), m);
}

TEST_F(VariablesTest, AOneElementArrayCannotBeMadeAndKeepsItsName) {
    // Creating from index 0 would give a single element, which is refused, but the name has
    // already been listed by then. From there on the array counts as known, so a read fails on its
    // bounds and does not try to create it again.
    ArrayIndexes zero = Idx({0});
    EXPECT_EQ(ArrayRead(T("X#("), &zero), kErrSyntax);
    EXPECT_EQ(S(Names(kVarListArrays)), "X#(");
    ArrayIndexes one = Idx({100});
    EXPECT_EQ(ArrayRead(T("X#("), &one), kErrDataOutBound) << "listed without elements";
    // A later array still gets its own descriptor.
    ASSERT_EQ(ArrayRead(T("Y#("), &one), 0);
    // Index 1 gives two elements, the smallest array a first read can make.
    EXPECT_EQ(ArrayFind(T("Y#("))->count, 2);
}

TEST_F(VariablesTest, CreateRefusals) {
    // These are highest indexes and not sizes, so 2 stands for three elements. Five dimensions are
    // one more than the four allowed.
    int32_t h[5] = {2, 2, 2, 2, 2};
    EXPECT_EQ(ArrayCreate(T("F("), h, 5), kErrDimStruct);
    EXPECT_EQ(ArrayCreate(T("F("), h, 2), kErrVarName) << "the name stayed listed";
    EXPECT_EQ(ArrayCreate(T("A(("), h, 1), kErrTypeMismatch);
    // 299 stands for 300 elements, and 300 * 300 is 90000. The next case has just 20000 elements
    // but 4 bytes in each, so the number of elements and the size in bytes are both limited.
    int32_t big[2] = {299, 299};
    EXPECT_EQ(ArrayCreate(T("BIG("), big, 2), kErrDimStruct) << "90000 elements";
    int32_t wide[1] = {19999};
    EXPECT_EQ(ArrayCreate(T("WIDE#("), wide, 1), kErrDimStruct) << "80000 bytes";
    int32_t below[1] = {-2};
    EXPECT_EQ(ArrayCreate(T("NEG("), below, 1), kErrDimStruct);
    EXPECT_EQ(ArrayCreate(T("NOWIDTH$("), h, 1), kErrSyntax) << "no initial text";
    // A text array takes its initial text from the argument stack. That text fills each element
    // and its length becomes the fixed width, so it must be pushed before the create.
    ASSERT_EQ(DynPush(kListArgs, T("HELLO")), 0);
    ASSERT_EQ(ArrayCreate(T("L$("), h, 1), 0);
    EXPECT_EQ(DynCount(kListArgs), 0) << "the argument is taken off the stack";
    const VarStruct* a = ArrayFind(T("L$("));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 5);
    // Elements lie one after another without separators: at width 5, element 2 starts at byte 10.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a->data) + 10, 5), "HELLO");
}

TEST_F(VariablesTest, ElementWritesStayInsideTheElement) {
    int32_t h[1] = {3};
    ASSERT_EQ(DynPush(kListArgs, T("HELLO")), 0);
    ASSERT_EQ(ArrayCreate(T("W$("), h, 1), 0);
    ASSERT_EQ(ArrayCreate(T("I("), h, 1), 0);
    ASSERT_EQ(ArrayCreate(T("N#("), h, 1), 0);
    uint16_t m = AreaMark();
    // Pushes a held number in the form ArrayWrite expects. The entry stays on the area until the
    // next release to m.
    auto number = [](int32_t held) {
        StrRef e = AreaPush(4);
        std::memcpy(e.ptr, &held, 4);
        return e;
    };
    // Takes a plain index and scales it to held form. It releases to m, which also drops values
    // pushed earlier by number().
    auto readText = [&](int32_t i) {
        ArrayIndexes x = Idx({i * 100});
        EXPECT_EQ(ArrayRead(T("W$("), &x), 0);
        std::string r = S(AreaTop());
        AreaRelease(m);
        return r;
    };
    ArrayIndexes i0 = Idx({0}), i1 = Idx({100}), i2 = Idx({200});
    ASSERT_EQ(ArrayWrite(T("W$("), &i0, T("AB"), 1), 0);
    EXPECT_EQ(readText(0), "ABLLO") << "a shorter text leaves the rest of the field";
    ASSERT_EQ(ArrayWrite(T("W$("), &i1, T("TOOLONGTEXT"), 1), 0);
    EXPECT_EQ(readText(1), "TOOLO");
    EXPECT_EQ(readText(2), "HELLO") << "the next element is untouched";
    ASSERT_EQ(ArrayWrite(T("W$("), &i2, number(1250), 0), 0);
    // "12.5" covers four of the five characters of "HELLO", so the final "O" remains. To clear an
    // element, write a text of the full width.
    EXPECT_EQ(readText(2), "12.5O") << "a number is written as its text";

    EXPECT_EQ(ArrayWrite(T("N#("), &i0, T("abcd"), 1), kErrTypeMismatch);
    EXPECT_EQ(ArrayWrite(T("I("), &i0, T("ab"), 1), kErrTypeMismatch);
    // -2.99 becomes -2 here, whereas a scalar integer would round it to -3.
    ASSERT_EQ(ArrayWrite(T("I("), &i0, number(-299), 0), 0);
    ArrayIndexes x = Idx({0});
    ASSERT_EQ(ArrayRead(T("I("), &x), 0);
    EXPECT_EQ(AreaInt(), -200) << "integer elements truncate toward zero";
    AreaRelease(m);

    ArrayIndexes textIndex = Idx({0});
    // Marks the first index as text. Reads and writes alike refuse such an index, even though the
    // number in it would be in range.
    textIndex.textMask = 1;
    EXPECT_EQ(ArrayWrite(T("N#("), &textIndex, number(1), 0), kErrTypeMismatch);
    EXPECT_EQ(ArrayRead(T("N#("), &textIndex), kErrTypeMismatch);
    // A write does not create a missing array as a first read does.
    EXPECT_EQ(ArrayWrite(T("NONE#("), &i0, number(1), 0), kErrDimStruct);
    AreaRelease(m);
}

TEST_F(VariablesTest, FillAndAddNumber) {
    int32_t h[1] = {9};
    ASSERT_EQ(ArrayCreate(T("A#("), h, 1), 0);
    uint16_t m = AreaMark();
    int32_t five = 500;
    // Both fills below use this one entry, so it must stay on the area until they are done.
    StrRef v = AreaPush(4);
    std::memcpy(v.ptr, &five, 4);
    ASSERT_EQ(ArrayFill(T("A#("), v, 0, 2, 4), 0);
    // The array has ten elements, so this fill reaches 8 and 9 and stops without an error.
    ASSERT_EQ(ArrayFill(T("A#("), v, 0, 8, 40), 0) << "stops at the element count";
    EXPECT_EQ(ArrayFill(T("NONE#("), v, 0, 0, 1), kErrDataOutBound);
    // The last argument chooses between adding and replacing: element 2 becomes 500 + 150 = 650,
    // while element 3 loses its 500 and becomes 150.
    ASSERT_EQ(ArrayAddNumber(T("A#("), 2, 150, 1), 0);
    ASSERT_EQ(ArrayAddNumber(T("A#("), 3, 150, 0), 0);
    EXPECT_EQ(ArrayAddNumber(T("NONE#("), 0, 1, 1), kErrDimStruct);
    EXPECT_EQ(ArrayAddNumber(T("A#("), 10, 1, 1), kErrDataOutBound);
    // A total past the range is refused and the element keeps its value.
    ASSERT_EQ(ArrayAddNumber(T("A#("), 4, INT32_MAX, 0), 0);
    EXPECT_EQ(ArrayAddNumber(T("A#("), 4, 1, 1), kErrExpCalc);
    ASSERT_EQ(ArrayAddNumber(T("A#("), 5, INT32_MIN, 0), 0);
    EXPECT_EQ(ArrayAddNumber(T("A#("), 5, -1, 1), kErrExpCalc);
    AreaRelease(m);
    const int32_t* e = reinterpret_cast<const int32_t*>(ArrayFind(T("A#("))->data);
    // Elements 4 and 5 keep the range's ends, which shows that the refused additions wrote
    // nothing.
    int32_t expected[10] = {0, 0, 650, 150, INT32_MAX, INT32_MIN, 0, 0, 500, 500};
    for (int i = 0; i < 10; i++) EXPECT_EQ(e[i], expected[i]) << i;
}

TEST_F(VariablesTest, ReleaseForgetsWhatTheMarkDidNotSee) {
    ASSERT_EQ(AssignNumber("TOTAL#", 100), 0);
    ASSERT_EQ(AssignText("KEEP$", "before"), 0);
    int32_t h[1] = {4};
    ASSERT_EQ(ArrayCreate(T("OUTER#("), h, 1), 0);
    // The mark notes how long each name list is. Release cuts the lists back to those lengths, so
    // names added later go and older ones stay.
    VarMarkRecord mark = VarMark();
    // Counted before LOCAL#( exists, so an equal count after the release proves that its block was
    // given back.
    uint16_t blocks = BlockCount(0, gMemory.slotCount, 1, nullptr);
    ASSERT_EQ(AssignText("TMP$", "temp"), 0);
    ASSERT_EQ(VarAssignNumber(T("K"), 5), 0);
    // VarAssignNumber leaves its value on the area, unlike the fixture's AssignNumber, which
    // releases it.
    AreaRelease(mark_);
    ASSERT_EQ(AssignNumber("TOTAL#", 900), 0);
    ASSERT_EQ(AssignText("KEEP$", "after"), 0);
    ASSERT_EQ(ArrayCreate(T("LOCAL#("), h, 1), 0);
    ASSERT_EQ(VarRelease(&mark), 0);

    EXPECT_EQ(VarFind(T("TMP$")).index, kNotFound);
    EXPECT_EQ(VarFind(T("K")).index, kNotFound);
    EXPECT_EQ(ArrayFind(T("LOCAL#(")), nullptr);
    EXPECT_NE(ArrayFind(T("OUTER#(")), nullptr);
    EXPECT_EQ(BlockCount(0, gMemory.slotCount, 1, nullptr), blocks) << "array block freed";
    // Release is not an undo: a variable that existed at the mark keeps the value given to it
    // afterwards.
    EXPECT_EQ(ReadNumber("TOTAL#"), 900);
    EXPECT_EQ(ReadText("KEEP$"), "after");
    EXPECT_EQ(ReadNumber("K"), 0);
    ASSERT_EQ(AssignText("NEW$", "n"), 0);
    EXPECT_EQ(ReadText("NEW$"), "n") << "a released text slot is reused empty";

    VarMarkRecord wrong = VarMark();
    // Makes the mark claim a longer text list than there is. Such a mark cannot belong to this
    // state, and the release must refuse it before it changes anything.
    wrong.nameLength[kVarListTexts] += 10;
    EXPECT_EQ(VarRelease(&wrong), kErrInternal);
    EXPECT_EQ(ReadText("NEW$"), "n") << "the store is unchanged";
}

// Found names are remembered; these change the lists under remembered
// names and check that every lookup still gives the name's true position.
TEST_F(VariablesTest, LookupsFollowReleasedAndReplacedNames) {
    // The position just after the last system integer, where the first name added by a test lands.
    const uint16_t base = VarFind(T("_USER03")).index + 1;
    VarMarkRecord mark = VarMark();
    // "A,B,CD" then, after the release, "ABC,CD": CD's item starts at the
    // same offset both times but is one position earlier the second time.
    ASSERT_EQ(AssignNumber("A", 100), 0);
    ASSERT_EQ(AssignNumber("B", 200), 0);
    ASSERT_EQ(AssignNumber("CD", 300), 0);
    ASSERT_EQ(VarFind(T("CD")).index, base + 2);
    EXPECT_EQ(ReadNumber("CD"), 300);
    ASSERT_EQ(VarRelease(&mark), 0);
    EXPECT_EQ(VarFind(T("CD")).index, kNotFound);
    EXPECT_EQ(VarFind(T("A")).index, kNotFound);
    ASSERT_EQ(AssignNumber("ABC", 700), 0);
    ASSERT_EQ(AssignNumber("CD", 900), 0);
    EXPECT_EQ(VarFind(T("ABC")).index, base);
    EXPECT_EQ(VarFind(T("CD")).index, base + 1);
    EXPECT_EQ(ReadNumber("ABC"), 700);
    EXPECT_EQ(ReadNumber("CD"), 900);
    EXPECT_EQ(VarFind(T("_PRECIS")).index, kSysPrecis);

    // A list rewritten behind the store's back: a shorter prefix moves every
    // later name; a name cut from the middle is gone.
    std::string names = S(Names(kVarListIntegers));
    // Removes the first name together with its comma. The values are not moved to match, so the
    // checks that follow look at positions and leave the values alone.
    names.erase(0, names.find(',') + 1);  // drops _AUXSTAT
    ASSERT_EQ(DynSet(kListVarNames, kVarListIntegers, T(names)), 0);
    EXPECT_EQ(VarFind(T("_PRECIS")).index, kSysPrecis - 1);
    EXPECT_EQ(VarFind(T("CD")).index, base);
    EXPECT_EQ(VarFind(T("_AUXSTAT")).index, kNotFound);

    // Far more names than the cache holds: each is still found where it is.
    ASSERT_EQ(VarFreeAll(), 0);
    ASSERT_EQ(VarInitSystem(), 0);
    EXPECT_EQ(VarFind(T("CD")).index, kNotFound) << "nothing survives a restart";
    // These names go to the number list, which holds no system names, so the i-th one has position
    // i.
    for (int i = 0; i < 700; i++) {
        ASSERT_EQ(AssignNumber(("N" + std::to_string(i) + "#").c_str(), i * 100), 0);
    }
    // The second pass asks for each name again after all the others have been looked up, when what
    // was remembered for it may have been replaced.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < 700; i++) {
            std::string name = "N" + std::to_string(i) + "#";
            ASSERT_EQ(VarFind(T(name)).index, i) << name;
            ASSERT_EQ(ReadNumber(name.c_str()), i * 100) << name;
        }
    }
}

TEST_F(VariablesTest, AssignInputCleansNumbersAndReachesElements) {
    // The last argument tells whether the input is text (1) or a number (0). It must agree with
    // the kind of the variable, and a mismatch is refused in both directions.
    ASSERT_EQ(VarAssignInput(T("Q#"), T(" 007.50"), 0), 0);
    EXPECT_EQ(ReadNumber("Q#"), 750);
    ASSERT_EQ(VarAssignInput(T("C"), T("12abc"), 0), 0);
    EXPECT_EQ(ReadNumber("C"), 1200);
    ASSERT_EQ(VarAssignInput(T("NAME$"), T("Bolt"), 1), 0);
    EXPECT_EQ(ReadText("NAME$"), "Bolt");
    EXPECT_EQ(VarAssignInput(T("NAME$"), T("12"), 0), kErrTypeMismatch);
    EXPECT_EQ(VarAssignInput(T("Q#"), T("12"), 1), kErrTypeMismatch);

    int32_t h[2] = {2, 2};
    ASSERT_EQ(ArrayCreate(T("M#("), h, 2), 0);
    ASSERT_EQ(VarAssignNumber(T("J"), 2), 0);
    ASSERT_EQ(VarAssignInput(T("M#(1;J)"), T("3.25"), 0), 0);
    // The array is 3 by 3 and J is 2, so (1;J) is element 1 * 3 + 2 = 5.
    EXPECT_EQ(reinterpret_cast<const int32_t*>(ArrayFind(T("M#("))->data)[5], 325);
    // An index may be a variable, but a text variable is refused as one.
    EXPECT_EQ(VarAssignInput(T("M#(1;NAME$)"), T("1"), 0), kErrTypeMismatch);
    EXPECT_EQ(VarAssignInput(T("X("), T("1"), 0), kErrTypeMismatch);
    EXPECT_EQ(VarAssignInput(T("A@"), T("1"), 0), kErrTypeMismatch);
    EXPECT_EQ(VarAssignInput(T("NONE#(1)"), T("1"), 0), kErrDimStruct);
}

TEST_F(VariablesTest, ScreenCodeVariables) {
    ASSERT_EQ(AssignText("_V3$", "N42"), 0);
    char code = 0;
    int32_t number = -1;
    // Code 3 is looked up as the variable _V3$. Its first character is the code letter and the
    // rest is read as a plain number, not scaled. With no _V4$ the next call fails.
    ASSERT_EQ(ScreenCodeVar(3, &code, &number), 0);
    EXPECT_EQ(code, 'N');
    EXPECT_EQ(number, 42);
    EXPECT_EQ(ScreenCodeVar(4, &code, &number), kErrVariableScreenField);
}

// Files are numbered from 1, hence the - 1. The caller must stay within the three names.
StrRef FileName(uint16_t file) {
    static const char* names[] = {"ITEMS", "Stock", "BAD@"};
    return StrFromC(names[file - 1]);
}

TEST_F(VariablesTest, FileNumberVariables) {
    ASSERT_EQ(VarAssignFileNumbers(2, &FileName), 0);
    // Each file's name becomes an integer variable holding its number, and it is found whatever
    // the case: file 1 reads as 100 at scale 2.
    EXPECT_EQ(ReadNumber("items"), 100);
    EXPECT_EQ(ReadNumber("stock"), 200);
    // "BAD@" is not a valid variable name, so the third file makes the call fail.
    EXPECT_EQ(VarAssignFileNumbers(3, &FileName), kErrSyntax) << "the first error stops";
}

TEST_F(VariablesTest, FreeAllReleasesEveryBlock) {
    int32_t h[1] = {4};
    ASSERT_EQ(ArrayCreate(T("A#("), h, 1), 0);
    ASSERT_EQ(ArrayCreate(T("B("), h, 1), 0);
    ASSERT_EQ(AssignNumber("X#", 1), 0);
    // Leaves the area empty of this test's entries, so the check below is about the variable
    // store.
    AreaRelease(mark_);
    ASSERT_EQ(VarFreeAll(), 0);
    EXPECT_EQ(TableCount(kTableIntegers), 0);
    // Shutting memory down reports blocks still in use, so 0 shows that array data and tables were
    // both freed.
    EXPECT_EQ(MemoryShutdown(), 0) << "no block left behind";
}

// Gives the test an address to register and compare; it is not called here.
void Noop() {}

TEST(RuntimeHooks, SlotsAboveTwentyFourAreRefused) {
    // 24 is the highest slot. Beyond it HookRegister returns 255, and HookGet answers null both
    // for such a slot and for one with nothing registered.
    EXPECT_EQ(HookRegister(24, &Noop), 0);
    EXPECT_EQ(HookGet(24), &Noop);
    EXPECT_EQ(HookRegister(25, &Noop), 255);
    EXPECT_EQ(HookGet(25), nullptr);
    EXPECT_EQ(HookGet(3), nullptr);
}

}  // namespace
