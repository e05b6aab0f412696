// The scanner and preparation: term classes, operators, argument lists, the
// macros, and field references with and without data files.
#include <gtest/gtest.h>

#include <string>

#include "expr/builtins.h"
#include "expr_fixture.h"

namespace {

struct ScanCase {
    const char* expr;
    uint16_t flags;
    uint16_t op;
    uint16_t termLength;
    uint16_t argLength;
    uint16_t next;
};

TEST_F(ExprTest, FirstTermClassesAndOperators) {
    static const ScanCase kCases[] = {
        {"'a'+1", kClassQuoted, kOpAdd, 3, 0, 4},
        {"A$(1;2)*3", kTermArray | kClassTextVar, kOpMul, 2, 3, 8},
        {"FN$TRIM(X)", kTermCall | kClassTextVar, kOpNone, 7, 1, 10},
        {"fn#valn(X)", kTermCall | kClassNumberVar, kOpNone, 7, 1, 10},
        {"(1)<>2", kTermArray | kTermSubExpr, kOpNotEqual, 0, 1, 5},
        {"_PRECIS>=2", kClassInteger, kOpGreaterEq, 7, 0, 9},
        {"T#=-1", kClassNumberVar, kOpAssign, 2, 0, 3},
        {".lang||1", kClassLiteral, kOpOr, 5, 0, 7},
        {"12.5;3", kClassLiteral, kOpNone, 4, 0, 5},
        {"A=<B", kClassInteger, kOpNone, 1, 0, 3},
        {"A:B", kClassInteger, kOpNone, 1, 0, 2},
        {"A+=B", kClassInteger, kOpNone, 1, 0, 3},
        {"A&&B", kClassInteger, kOpAnd, 1, 0, 3},
        {"A@@B", kClassInteger, kOpAtAt, 1, 0, 3},
        {"A\xF7"
         "B",
         kClassInteger, kOpDiscount, 1, 0, 2},
        {"'x(y'", kClassQuoted, kOpNone, 5, 0, 5},
    };
    for (const ScanCase& c : kCases) {
        uint16_t m = AreaMark();
        ExprToken t;
        ASSERT_EQ(ExprFirstTerm(T(c.expr), &t), 0) << c.expr;
        EXPECT_EQ(t.flags, c.flags) << c.expr;
        EXPECT_EQ(t.op, c.op) << c.expr;
        EXPECT_EQ(t.termLength, c.termLength) << c.expr;
        EXPECT_EQ(t.argLength, c.argLength) << c.expr;
        EXPECT_EQ(t.next, c.next) << c.expr;
        EXPECT_EQ(t.status, 0) << c.expr;
        AreaRelease(m);
    }
    ExprToken t;
    ASSERT_EQ(ExprFirstTerm(T("F(1;2"), &t), kErrLoopFailure);
    ASSERT_EQ(ExprFirstTerm(T("FN$TRIM(X"), &t), kErrLoopFailure);
}

TEST_F(ExprTest, ArgumentAndTermTexts) {
    StrRef list = T("A;F(B,C);'x;y',D");
    EXPECT_EQ(S(ExprArgText(list, 1)), "A");
    EXPECT_EQ(S(ExprArgText(list, 2)), "F(B,C)");
    EXPECT_EQ(S(ExprArgText(list, 3)), "'x;y'");
    EXPECT_EQ(S(ExprArgText(list, 4)), "D");
    EXPECT_EQ(S(ExprArgText(list, 5)), "");
    EXPECT_EQ(S(ExprArgText(T(""), 1)), "");
    StrRef text = T("X+ARR#(I;2)*3");
    EXPECT_EQ(S(ExprTermText(text, 0)), "X");
    EXPECT_EQ(S(ExprTermText(text, 2)), "ARR#(I;2)");
    EXPECT_EQ(S(ExprTermText(text, 12)), "3");
}

TEST_F(ExprTest, MacrosExpandAndNest) {
    const std::string text = "FN$TRIM(FN$PARM(_$(.envvar;.dialog);NAME);'FIT')";
    EXPECT_EQ(S(ExprPrepare(T("X$ = _ACCEPT$(NAME)"))), "X$=" + text);
    EXPECT_EQ(S(ExprPrepare(T("_ACCEPT#(QTY;9)+1"))),
              "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);QTY);'FIT'))+1");
    EXPECT_EQ(S(ExprPrepare(T("_ACCEPT$(_ACCEPT$(NAME))"))),
              "FN$TRIM(FN$PARM(_$(.envvar;.dialog);" + text + ");'FIT')");
    EXPECT_EQ(S(ExprPrepare(T("'_ACCEPT$(X)'"))), "'_ACCEPT$(X)'");
    EXPECT_EQ(S(ExprPrepare(T("'a b' + c"))), "'a b'+c");
}

TEST_F(ExprTest, FieldReferencesWithoutDataFiles) {
    ErrorClear();
    EXPECT_EQ(Show("QTY{ITEMS}*2"), "E 161");
    ErrorClear();
    EXPECT_EQ(Show("QTY{ITEMS}X"), "E 147");
    EXPECT_EQ(Detail().rfind("Field:QTY{ITEMS}X", 0), 0u) << Detail();
}

// A dictionary of one file (ITEMS, number 1) with a numeric field QTY and a
// text field NAME, held in two strings.
std::string gQty = "  12.5";
std::string gName = "Bolt";
ExprFieldRef FakeParse(StrRef ref) {
    std::string r(ref.ptr, ref.len);
    if (r == "QTY{ITEMS}") return ExprFieldRef{1, 1, 'N', 0};
    if (r == "NAME{ITEMS}") return ExprFieldRef{1, 2, 'A', 0};
    if (r == "{ITEMS}") return ExprFieldRef{1, 0, ' ', 0};
    return ExprFieldRef{0, 0, ' ', kErrFileOutBound};
}
StrRef FakeRead(const ExprFieldRef* ref) {
    const std::string& v = ref->field == 1 ? gQty : gName;
    uint16_t n = static_cast<uint16_t>(v.size());
    StrRef e = AreaPush(n);
    std::memcpy(e.ptr, v.data(), n);
    return e;
}
ErrorCode FakeWrite(const ExprFieldRef* ref, StrRef text) {
    (ref->field == 1 ? gQty : gName) = std::string(text.ptr, text.len);
    return 0;
}
const ExprFieldAccess kFakeAccess = {FakeParse, FakeRead, FakeWrite, nullptr};

TEST_F(ExprTest, FieldReferencesThroughTheDataFiles) {
    ExprSetFieldAccess(&kFakeAccess);
    static const Case kCases[] = {
        {"QTY{ITEMS}*2", "N 25"},
        {"QTY{ITEMS}=='12.5'", "N 1"},  // a numeric field reads a text on its right as a number
        {"'12.5'==QTY{ITEMS}", "E 128"},
        {"NAME{ITEMS}+'s'", "T Bolts"},
        {"NAME{ITEMS}*2", "E 128"},
        {"{ITEMS}", "N 1"},
        {"PRICE{ITEMS}", "E 161"},
        {"QTY{ITEMS}=QTY{ITEMS}+1.5", "N 14"},
        {"NAME{ITEMS}='Nut'", "T Nut"},
    };
    ExpectCases(kCases);
    EXPECT_EQ(gQty, "14");
    EXPECT_EQ(gName, "Nut");
    gQty = "99999999999";
    EXPECT_EQ(Show("QTY{ITEMS}"), "E 155");
    ExprSetFieldAccess(nullptr);
}

}  // namespace
