// The call mechanism: the function list, the statuses a function may answer,
// the data-file functions before their installation, SQLCHILD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_fixture.h"
#include "expr/builtins.h"

namespace {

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
