// The call mechanism: the function list, argument evaluation onto the
// argument stack, fetching, the statuses a function may answer, SQLCHILD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/builtins.h"
#include "expr_fixture.h"

namespace {

// Two extension functions appended to the function list: PROBE$ records
// what it was called with and fetches its arguments; STAT answers the
// status it is told to.
std::vector<uint16_t> gKinds;
std::vector<std::string> gFetched;  // last argument first
uint16_t gStackAtCall;
ErrorCode gAnswer;

ErrorCode Probe(const uint16_t* kinds, uint16_t count) {
    gKinds.assign(kinds, kinds + count);
    gStackAtCall = DynCount(kListArgs);
    gFetched.clear();
    for (uint16_t n = count; n >= 1; --n) {
        uint16_t m = AreaMark();
        ErrorCode kind = ArgFetch(n, kinds, count, T("default"), 1);
        StrRef v = AreaTop();
        gFetched.push_back(kind == 1 || v.len != 4 ? S(v) : std::to_string(AreaInt()));
        AreaRelease(m);
    }
    return StrStatus(StrCopy(T("done")));
}

ErrorCode Stat(const uint16_t*, uint16_t) {
    const int32_t one = 100;
    AreaCopy(StrMake(const_cast<char*>(reinterpret_cast<const char*>(&one)), 4));
    return gAnswer;
}

class CallTest : public ExprTest {
   protected:
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(BuiltinFind(T("FN$TRIM")), kFnTrim);  // caches the list
        StrRef list = DynGet(kListGlobals, kGlobFunctions);
        std::string extended = S(list) + std::string("\0PROBE$\0STAT\0NOEXT", 18);
        ASSERT_EQ(DynSet(kListGlobals, kGlobFunctions, T(extended)), 0);
        ASSERT_EQ(BuiltinSetExtension(0, Probe), 0);
        ASSERT_EQ(BuiltinSetExtension(1, Stat), 0);
    }
};

TEST_F(CallTest, FunctionListLookup) {
    static const struct {
        const char* name;
        uint16_t number;
    } kNames[] = {
        {"_#", kFnAccum}, {"fn$trim", kFnTrim}, {"SqlChild", kFnSqlChild},
        {"PROBE$", 34},   {"STAT", 35},         {"FN$TRIMX", 0},
        {"", 0},
    };
    for (const auto& n : kNames) EXPECT_EQ(BuiltinFind(T(n.name)), n.number) << n.name;
    EXPECT_EQ(BuiltinSetExtension(16, Probe), 255);
}

// Numbers are item positions in the list as it stands, also when it no
// longer begins with the built-in names.
TEST_F(CallTest, ReplacedFunctionListNumbersByItsItems) {
    const std::string lists[] = {std::string("FN$TRIM\0_#\0PROBE$", 18),
                                 std::string("X") + S(DynGet(kListGlobals, kGlobFunctions))};
    ASSERT_EQ(DynSet(kListGlobals, kGlobFunctions, T(lists[0])), 0);
    EXPECT_EQ(BuiltinFind(T("FN$TRIM")), 1);
    EXPECT_EQ(BuiltinFind(T("_#")), 2);
    EXPECT_EQ(BuiltinFind(T("probe$")), 3);
    EXPECT_EQ(BuiltinFind(T("SQLCHILD")), 0);
    ASSERT_EQ(DynSet(kListGlobals, kGlobFunctions, T(lists[1])), 0);
    EXPECT_EQ(BuiltinFind(T("_#")), 0) << "the first item is now X_#";
    EXPECT_EQ(BuiltinFind(T("X_#")), 1);
    EXPECT_EQ(BuiltinFind(T("FN$TRIM")), kFnTrim);
}

TEST_F(CallTest, ArgumentsReachTheFunctionInOrder) {
    ASSERT_EQ(AssignText("X$", "ex"), 0);
    EXPECT_EQ(Show("PROBE$(1+1;'a'+'b';;X$;-2)"), "T done");
    EXPECT_EQ((gKinds == std::vector<uint16_t>{0, 1, 0, 1, 0}), true);
    EXPECT_EQ(gStackAtCall, 5);
    EXPECT_EQ((gFetched == std::vector<std::string>{"-200", "ex", "default", "ab", "200"}), true);
    EXPECT_EQ(DynCount(kListArgs), 0);
    // A trailing separator opens no argument; nested calls share the stack.
    EXPECT_EQ(Show("PROBE$(1;)"), "T done");
    EXPECT_EQ(gKinds.size(), 1u);
    EXPECT_EQ(Show("PROBE$()"), "T done");
    EXPECT_EQ(gKinds.size(), 0u);
    EXPECT_EQ(Show("PROBE$(PROBE$(1;2);3)+'!'"), "T done!");
    EXPECT_EQ(gKinds.size(), 2u);
    EXPECT_EQ(DynCount(kListArgs), 0);
    // Only the first 16 of 17 arguments are evaluated.
    EXPECT_EQ(Show("PROBE$(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17)"), "T done");
    EXPECT_EQ(gKinds.size(), 16u);
}

TEST_F(CallTest, FailingArgumentStopsTheCall) {
    gKinds.assign(1, 99);
    ErrorClear();
    EXPECT_EQ(Show("PROBE$(1;'a'*'b')"), "E 147");
    EXPECT_EQ(gKinds.size(), 1u);  // never called
    EXPECT_EQ(gKinds[0], 99);
    EXPECT_EQ(DynCount(kListArgs), 0);
}

TEST_F(CallTest, StatusesOfAFunction) {
    // A status below 128 skips the operation it stands in and becomes the
    // result; 122 ends the expression quietly.
    gAnswer = 5;
    EXPECT_EQ(Show("A=1;A=STAT()"), "E 5");
    EXPECT_EQ(ReadNumber("A"), 100);
    gAnswer = kErrUserCanceled;
    EXPECT_EQ(Show("B=1;STAT();B=2"), "E 122");
    EXPECT_EQ(ReadNumber("B"), 100);
    gAnswer = kErrTypeWarning;
    EXPECT_EQ(Show("STAT()"), "E 125");
    EXPECT_EQ(Show("C=STAT()"), "E 128");
    gAnswer = kErrDiskIO;
    EXPECT_EQ(Show("STAT()+1"), "E 130");
    EXPECT_EQ(AreaMark(), mark_);
}

TEST_F(CallTest, UninstalledExtensionsAndSqlChild) {
    EXPECT_EQ(Show("NOEXT(1)"), "E 147");
    EXPECT_EQ(Show("SQLCHILD(_SQLSTK;_CURROW)"), "N 0");
    EXPECT_EQ(Show("_CURROW=3;_SQLSTK=2;_IER=4;SQLCHILD(_IER=9);_SQLSTK*100+_CURROW*10+_IER"),
              "N 234");
    EXPECT_EQ(Show("_SQLSTK=7;SQLCHILD(1)"), "E 159");
    EXPECT_EQ(Show("_SQLSTK=6;SQLCHILD(1);_SQLSTK"), "N 6");
}

// Before the data files install their functions a call of one answers as a
// runtime with no data files does; only those places can be installed.
TEST_F(CallTest, DataFileFunctionsBeforeTheirInstallation) {
    EXPECT_EQ(Show("FILEFIND('A001')"), "E 161");
    EXPECT_EQ(Show("IER()"), "E 161");
    EXPECT_EQ(BuiltinSetFunction(kFnMids, nullptr), kErrNoSuchSlot);
    EXPECT_EQ(BuiltinSetFunction(0, nullptr), kErrNoSuchSlot);
    EXPECT_EQ(BuiltinSetFunction(kBuiltinCount + 1, nullptr), kErrNoSuchSlot);
}

}  // namespace
