// Separated lists, number ranges and parameter texts.
#include "core/text_fixture.h"

namespace {

// The count is one more than the separators outside quotes, so "," has two empty items and "a,"
// has two items. An empty text is the exception and has none.
TEST_F(TextTest, ListCountCases) {
    struct Case {
        const char* list;
        char sep;
        uint16_t want;
    } cases[] = {
        {"", ',', 0},        {"a", ',', 1},    {"a,", ',', 2},  {",", ',', 2},
        {"'a,b',c", ',', 2}, {"a,,b", ',', 3}, {"a;b", ',', 1}, {"a;b;", ';', 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ListCount(T(c.list), c.sep), c.want) << c.list;
    // The quote at the third byte is never closed. If it hid separators, the second NUL would not
    // count and the result would be 2.
    EXPECT_EQ(ListCount(T("a\0'b\0c", 6), 0), 3) << "a NUL separator ignores quotes";
    EXPECT_EQ(ListCount(StrError(140), ','), 0);
}

// Items are numbered from 1 and keep their quotes. An error text passes through with its own code.
TEST_F(TextTest, ListItemsAndRest) {
    StrRef list = T("a,'b,c',,d");
    EXPECT_EQ(S(ListItem(list, ',', 1)), "a");
    EXPECT_EQ(S(ListItem(list, ',', 2)), "'b,c'");
    EXPECT_EQ(S(ListItem(list, ',', 3)), "");
    EXPECT_EQ(S(ListItem(list, ',', 4)), "d");
    StrRef ab = T("a,b");
    // Asking past the end, or for item 0, gives length 0 with a pointer at the end of the list.
    // The pointer is not null, so the result is an empty text and not an error.
    StrRef third = ListItem(ab, ',', 3);
    EXPECT_EQ(third.len, 0);
    EXPECT_EQ(third.ptr, ab.ptr + 3) << "an absent item points at the end";
    EXPECT_EQ(ListItem(ab, ',', 0).ptr, ab.ptr + 3);
    StrSpan span = ListItemSpan(list, ',', 2);
    EXPECT_EQ(span.offset, 2);
    EXPECT_EQ(span.len, 5);
    EXPECT_EQ(S(ListRest(list, ',')), "'b,c',,d");
    EXPECT_EQ(S(ListRest(T("a"), ',')), "");
    EXPECT_EQ(S(ListItem(StrError(163), ',', 1)), Err(163));
    EXPECT_EQ(ListItemInt(T("x, 12 ,yes"), ',', 2), 12);
    // Items follow the reading of StrToInt: blanks around 12 are ignored and a true word counts as
    // 1.
    EXPECT_EQ(ListItemInt(T("x, 12 ,yes"), ',', 3), 1);
}

TEST_F(TextTest, ListIndexCases) {
    // Positions start at 1 and 0 means not found. The match is on the whole item and on case, so
    // "A" skips "AB". An empty item is found between two separators but not after a trailing one,
    // although ListCount counts it there.
    struct Case {
        const char* list;
        const char* item;
        uint16_t want;
    } cases[] = {
        {"A,B", "b", 0},  {"A,,B", "", 2},     {"A,", "", 0},  {"A,B,C", "C", 3},
        {"AB,A", "A", 2}, {"'A,B',A", "A", 2}, {"A", "AB", 0}, {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListIndex(T(c.list), T(c.item), ','), c.want) << c.list << " / " << c.item;
    }
    EXPECT_EQ(ListIndex(StrError(0), T("a"), ','), 0);
}

TEST_F(TextTest, ListSetCases) {
    // The sign of n chooses the action. A positive n replaces that item, adding separators when
    // the list is shorter: "A,B" with n 4 becomes "A,B,,D". Zero appends. A negative n deletes
    // item -n with one separator and ignores the item text; beyond the end the list is unchanged.
    struct Case {
        const char* list;
        const char* item;
        int16_t n;
        const char* want;
    } cases[] = {
        {"A,B,C", "XY", 2, "A,XY,C"}, {"A,B", "D", 4, "A,B,,D"},
        {"A,B", "C", 0, "A,B,C"},     {"", "C", 0, "C"},
        {"", "C", 3, ",,C"},          {"A,B,C", "", -1, "B,C"},
        {"A,B,C", "", -2, "A,C"},     {"A,B,C", "", -3, "A,B"},
        {"A,B,C", "", -5, "A,B,C"},   {"A", "", -1, ""},
        {"A,", "X", 2, "A,X"},        {"'a,b',c", "Z", 2, "'a,b',Z"},
        {"A,B", "ignored", -1, "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(ListSet(T(c.list), T(c.item), ',', c.n)), c.want) << c.list << " " << c.n;
    }
    EXPECT_EQ(S(ListSet(StrError(140), T("x"), ',', 1)), Err(140));
    EXPECT_EQ(S(ListSet(T("a"), StrError(153), ',', 1)), Err(153));
}

TEST_F(TextTest, ListLengthsSplitAndMerge) {
    // The last argument picks which length is returned. With 1 it is the shortest, here 1 out of
    // 3, 1 and 2; with 0 it is the longest, 4 in the next line.
    EXPECT_EQ(ListItemLen(T("abc,'d',ef"), ',', 1), 1) << "quotes are not counted";
    EXPECT_EQ(ListItemLen(T("abc,'defg',ef"), ',', 0), 4);
    EXPECT_EQ(ListItemLen(T(""), ',', 0), 0);

    StrRef* items = nullptr;
    uint16_t mark = AreaMark();
    ASSERT_EQ(ListSplit(T("a,'b,c',"), ',', &items), 3);
    ASSERT_NE(items, nullptr);
    // The array of views lies in the string area, which holds bytes, so its start has to be
    // aligned for StrRef before the items are used.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items) % alignof(StrRef), 0u);
    EXPECT_EQ(S(items[0]), "a");
    EXPECT_EQ(S(items[1]), "'b,c'");
    EXPECT_EQ(S(items[2]), "");
    EXPECT_EQ(AreaMark(), mark + 1) << "one new entry";
    EXPECT_EQ(ListSplit(StrError(140), ',', &items), 0);
    // The pointer still held the earlier array, so this shows that a failed split resets it.
    EXPECT_EQ(items, nullptr);

    // Each list is cut with its own separator and the result uses the first one's. Union appends
    // only what the first list lacks, so "b" is not repeated. Difference with an empty second list
    // drops the empty items: "a,,b" becomes "a,b".
    struct Case {
        const char* a;
        char sepA;
        const char* b;
        char sepB;
        int mode;
        const char* want;
    } cases[] = {
        {"a,b", ',', "b;c;d", ';', kListUnion, "a,b,c,d"},
        {"", ',', "x,y", ',', kListUnion, "x,y"},
        {"a,b,c", ',', "b", ',', kListDifference, "a,c"},
        {"a,b", ',', "a;b", ';', kListDifference, ""},
        {"a,,b", ',', "", ',', kListDifference, "a,b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(ListMerge(T(c.a), c.sepA, T(c.b), c.sepB, c.mode)), c.want)
            << c.a << " " << c.b;
    }
}

TEST_F(TextTest, RangesHoldTheirBounds) {
    // Both bounds belong to the range. "1-5-9" holds 8, so the upper bound comes from the 9 and
    // not from the 5. A quoted range does not match.
    struct Case {
        const char* item;
        int32_t number;
        int want;
    } cases[] = {
        {"3-7", 3, 1}, {"3-7", 7, 1}, {"3-7", 8, 0},   {"3-7", 2, 0},
        {"5", 5, 1},   {"5", 6, 0},   {"1-5-9", 8, 1}, {"'3-7'", 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RangeContains(T(c.item), c.number), c.want) << c.item << " " << c.number;
    }
    // The result is the position of the matching item, from 1, and 0 when no item holds the
    // number.
    EXPECT_EQ(RangeListFind(T("1-3,10-20,5"), 5), 3);
    EXPECT_EQ(RangeListFind(T("1-3,10-20,5"), 15), 2);
    EXPECT_EQ(RangeListFind(T("1-3,10-20,5"), 4), 0);
}

TEST_F(TextTest, ParamFindCases) {
    // A name must start at a boundary and match in case, so neither "MYX" nor "x" is X. Of two
    // settings the later wins. Quotes keep a blank inside a value. "X:" is present with length 0,
    // while an absent name sets both span fields to kNotFound.
    struct Case {
        const char* text;
        const char* name;
        const char* want;  // null when absent
    } cases[] = {
        {"/FD:abc /X=1", "X", "1"},
        {"MYX=1", "X", nullptr},
        {"X=1 X:2", "X", "2"},
        {"X:'a b' Y:1", "X", "'a b'"},
        {"A:1&B:2", "B", "2"},
        {"x:1", "X", nullptr},
        {"X:", "X", ""},
        {"'Y:1' Y:2", "Y", "2"},
    };
    for (const Case& c : cases) {
        StrRef text = T(c.text);
        StrSpan span = ParamFind(text, T(c.name), 0);
        if (c.want == nullptr) {
            EXPECT_EQ(span.offset, kNotFound) << c.text;
            EXPECT_EQ(span.len, kNotFound) << c.text;
        } else {
            // This must stop the test, because the next line would otherwise build a string from
            // an offset outside the text.
            ASSERT_NE(span.offset, kNotFound) << c.text;
            EXPECT_EQ(std::string(text.ptr + span.offset, span.len), c.want) << c.text;
        }
    }
    // The length is explicit because the NULs are part of the text: five bytes of "A=x y", a NUL,
    // "B:2" and a NUL make 10.
    StrRef nul = T("A=x y\0B:2\0", 10);
    EXPECT_EQ(S(ParamValue(nul, T("A"), kParamNulForm)), "x y") << "only NUL ends a value";
    EXPECT_EQ(S(ParamValue(nul, T("B"), kParamNulForm)), "2");
    // For an error text the span's length carries the error code.
    EXPECT_EQ(ParamFind(StrError(140), T("X"), 0).len, 140);
}

TEST_F(TextTest, ParamValueCopyAndMake) {
    StrRef text = T("X:'a b' N%:'7' T:abc");
    EXPECT_EQ(S(ParamValue(text, T("X"), 0)), "'a b'");
    EXPECT_EQ(S(ParamValue(text, T("X"), kParamUnquote)), "a b");
    EXPECT_EQ(S(ParamValue(text, T("T"), kParamUnquote | kParamToken)), "ABC");
    // An absent parameter gives an empty text, just like one with no value; ParamFind tells the
    // two apart.
    EXPECT_EQ(S(ParamValue(text, T("Z"), 0)), "");

    uint16_t mark = AreaMark();
    // The value arrives as a new top entry of the area with its quotes removed, and the return
    // value is only a status. An absent name adds no entry.
    ASSERT_EQ(ParamCopy(text, T("X")), 0);
    EXPECT_EQ(S(AreaTop()), "a b");
    ASSERT_EQ(ParamCopy(text, T("N%")), 0);
    EXPECT_EQ(S(AreaTop()), "'7'") << "integer parameters keep their quotes";
    EXPECT_EQ(AreaMark(), mark + 2);
    EXPECT_EQ(ParamCopy(text, T("Z")), kNotFound);
    EXPECT_EQ(AreaMark(), mark + 2);

    EXPECT_EQ(S(ParamMake(T("X"), T("1"))), "X=1");
    // An empty name or an empty value is refused with 163, so ParamMake cannot write a setting
    // such as "X=".
    EXPECT_EQ(S(ParamMake(T(""), T("1"))), Err(163));
    EXPECT_EQ(S(ParamMake(T("X"), T(""))), Err(163));
}

}  // namespace
