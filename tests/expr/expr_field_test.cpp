// Field references in expressions: their form checked without data files,
// and read, compared and assigned through the data files' field access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr/expr.h"
#include "expr_fixture.h"

namespace {

TEST_F(ExprTest, FieldReferencesWithoutDataFiles) {
    ErrorClear();
    EXPECT_EQ(Show("QTY{ITEMS}*2"), "E 161");
    ErrorClear();
    EXPECT_EQ(Show("QTY{ITEMS}X"), "E 147");
    EXPECT_EQ(Detail().rfind("Field:QTY{ITEMS}X", 0), 0u) << Detail();
}

// A dictionary of one file (ITEMS, number 1) with a numeric field QTY and a
// text field NAME, held in two strings.
std::string gQty;
std::string gName;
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
const ExprFieldAccess kFakeAccess = {FakeParse, FakeRead, FakeWrite, nullptr, nullptr, nullptr};

TEST_F(ExprTest, FieldReferencesThroughTheDataFiles) {
    gQty = "  12.5";
    gName = "Bolt";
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
