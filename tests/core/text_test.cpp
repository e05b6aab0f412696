// Text values: status and errors, construction, substrings, writing into
// texts, comparison, plain and quote-aware search, and how new results sit
// in the string area.
#include <functional>
#include <vector>

#include "core/text_fixture.h"

namespace {

// An error travels inside the text value itself, so a chain of calls can be checked once at its
// end: StrStatus gives 0 for a usable text, even an empty one, and otherwise the code the value
// carries.
TEST_F(TextTest, StatusCarriesErrorsThroughChains) {
    EXPECT_EQ(StrStatus(T("")), 0) << "a valid empty text";
    // A null pointer with length 0 counts as not found, while an empty text has a real pointer; an
    // operation that returned null for an empty result would turn success into an error.
    EXPECT_EQ(StrStatus(StrRef{nullptr, 0}), kNotFound);
    EXPECT_EQ(StrStatus(StrError(153)), 153);
    EXPECT_EQ(S(StrFromC(nullptr)), Err(163));
    // The 163 from the null C string passes through StrSub and StrCopy unchanged, not replaced by
    // a code of their own.
    EXPECT_EQ(S(StrCopy(StrSub(StrFromC(nullptr), 1, 2))), Err(163));
    EXPECT_EQ(S(StrConcat(T("a"), StrError(140))), Err(140));
    EXPECT_EQ(S(StrCase(StrError(145), kCaseUpper)), Err(145));
    EXPECT_NE(StrEmpty().ptr, nullptr);
    // StrOr takes an error text as non-empty.
    EXPECT_EQ(S(StrOr(StrError(130), T("b"))), Err(130));
    EXPECT_EQ(S(StrOr(T(""), T("b"))), "b");
}

TEST_F(TextTest, ConstructionResults) {
    EXPECT_EQ(S(StrJoin(T("a"), T(", "), T("b"))), "a, b");
    EXPECT_EQ(S(StrJoin(T(""), T(", "), T("b"))), "b") << "separator left out";
    EXPECT_EQ(S(StrJoin(T("a"), T(", "), T(""))), "a");
    EXPECT_EQ(S(StrRepeat(T("ab"), 3)), "ababab");
    EXPECT_EQ(S(StrRepeat(T("ab"), 0)), "");
    EXPECT_EQ(S(StrChar('x')), "x");
    // The explicit length keeps the inner zero byte. Four bytes are compared because the copy must
    // add its own terminator after the three of the text.
    char* c = StrToC(T("a\0b", 3));
    EXPECT_EQ(std::memcmp(c, "a\0b\0", 4), 0);
    EXPECT_STREQ(StrToC(StrError(163)), "");
    StrRef items[] = {T("x"), T("y")};
    // Items count from 1, so index 2 of two is "y"; 0 and 3 lie outside and give an empty text,
    // not an error.
    EXPECT_EQ(S(StrArrayItem(2, items, 2)), "y");
    EXPECT_EQ(S(StrArrayItem(2, items, 0)), "");
    EXPECT_EQ(S(StrArrayItem(2, items, 3)), "");
}

TEST_F(TextTest, ResultsPastSixteenBitsAreRefused) {
    // One length of 40000 fits in 16 bits, but two make 80000, above the limit of 65535.
    std::string big(40000, 'x');
    StrRef b = T(big.c_str());
    // Taken once the operand exists, so the later check sees only entries left behind by the three
    // refused calls.
    uint16_t top = AreaMark();
    EXPECT_EQ(S(StrConcat(b, b)), Err(146));
    EXPECT_EQ(S(StrJoin(b, T(","), b)), Err(146));
    EXPECT_EQ(S(StrRepeat(b, 2)), Err(146));
    EXPECT_EQ(AreaMark(), top);
    // Cut to 16 bits, 70000 would become 4464 and pass for a valid shorter text.
    std::string huge(70000, 'y');
    EXPECT_EQ(S(StrFromC(huge.c_str())), Err(146)) << "never cut to 16 bits";
}

TEST_F(TextTest, SubstringCases) {
    // Starts count from 0, and a negative one counts back from the end: -2 in six bytes is 4. The
    // count does not limit a negative start, so {-2, 1} gives "ef", and -9 is held at the first
    // byte. A count of 0xffff means up to the end and must not wrap when added to the start.
    struct Case {
        int16_t start;
        uint16_t count;
        const char* want;
    } cases[] = {
        {-2, 1, "ef"}, {5, 9, "f"}, {9, 1, ""},        {2, 0xffff, "cdef"},
        {0, 0, ""},    {6, 3, ""},  {-9, 1, "abcdef"}, {1, 2, "bc"},
    };
    StrRef s = T("abcdef");
    for (const Case& c : cases) {
        StrRef r = StrSub(s, c.start, c.count);
        EXPECT_EQ(S(r), c.want) << c.start << "," << c.count;
        EXPECT_NE(r.ptr, nullptr);
    }
    EXPECT_EQ(S(StrSub(StrError(140), 0, 1)), Err(140));
}

TEST_F(TextTest, PutAndOverlayStayInsideTheDestination) {
    char buf[] = "abcdef";
    StrRef d = T(buf);
    // Position 4 of six leaves room for two bytes, so "XYZ" loses its last one and the call still
    // returns 0. The text's length never grows, which keeps the terminator of buf intact.
    EXPECT_EQ(StrPut(d, 4, T("XYZ")), 0);
    EXPECT_STREQ(buf, "abcdXY") << "truncated at the destination's end";
    EXPECT_EQ(StrPut(d, -3, T("1")), 0);
    EXPECT_STREQ(buf, "abc1XY");
    EXPECT_EQ(StrPut(d, -20, T("Q")), 0);
    EXPECT_STREQ(buf, "Qbc1XY");
    // A start equal to the length writes nothing and is no error.
    EXPECT_EQ(StrPut(d, 6, T("Z")), 0);
    EXPECT_STREQ(buf, "Qbc1XY");
    EXPECT_EQ(StrPut(StrError(159), 0, T("x")), 159);
    EXPECT_EQ(StrPut(d, 0, StrError(163)), 163);

    EXPECT_EQ(S(StrOverlay(T("abcdef"), -2, T("XYZ"))), "abcdXY");
    EXPECT_EQ(S(StrOverlay(T("abc"), 1, T("Z"))), "aZc");
}

TEST_F(TextTest, TextBufferKeepsItsFirstError) {
    char data[6];
    TextBuffer b{0, sizeof data, data, 0};
    EXPECT_EQ(S(TextBufferWrite(&b, T("abc"), kNotFound)), "abc");
    EXPECT_EQ(S(TextBufferWrite(&b, T("de"), kNotFound)), "de");
    // A position overwrites in place: "abcde" becomes "aXcde" and used stays 5. kNotFound as the
    // position appends instead.
    EXPECT_EQ(S(TextBufferWrite(&b, T("X"), 1)), "X");
    EXPECT_EQ(b.used, 5);
    EXPECT_EQ(std::string(data, 5), "aXcde");
    // Five used plus two exceeds the six available, so nothing is written, not even the one byte
    // that would fit.
    EXPECT_EQ(S(TextBufferWrite(&b, T("fg"), kNotFound)), "");
    EXPECT_EQ(b.status, kErrStrConcat);
    // This single byte would fit; it is refused only because the status is already set.
    EXPECT_EQ(S(TextBufferWrite(&b, T("f"), kNotFound)), "") << "ignored once failed";
    EXPECT_EQ(b.used, 5);

    TextBuffer e{0, sizeof data, data, 0};
    TextBufferWrite(&e, StrError(145), kNotFound);
    EXPECT_EQ(e.status, 145) << "an error source is not lost";
}

TEST_F(TextTest, CompareCases) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"ab", "abc", -1}, {"b", "abc", 1}, {"abc", "abc", 0}, {"", "", 0}, {"\xBF", "a", 1},
    };
    // A text that is a prefix of the other sorts first. Bytes compare as unsigned: 0xBF is 191 and
    // follows 'a' at 97, where a signed char would put it before.
    for (const Case& c : cases) EXPECT_EQ(StrCompare(T(c.a), T(c.b)), c.want) << c.a << "/" << c.b;
    EXPECT_EQ(StrCompare(StrError(0), T("a")), kErrStrOutBound);
    EXPECT_EQ(StrCompare(T("a"), StrError(140)), kErrStrOutBound);
    EXPECT_EQ(MemCompare("ab", "ac", 2), -1);
    EXPECT_EQ(MemCompare("ab", "ac", 1), 0);
    EXPECT_EQ(MemCompare(nullptr, "a", 1), kErrStrOutBound);
}

TEST_F(TextTest, QuoteAwareSearch) {
    struct Case {
        const char* text;
        uint16_t start;
        char c;
        int plain;
        uint16_t want;
    } cases[] = {
        {"x'a,b',c", 0, ',', 0, 6},      {"x'a,b',c", 0, ',', 1, 3},
        {"a'b,c", 0, ',', 0, kNotFound}, {"a\"b',\"c,", 0, ',', 0, 7},
        {"a,b", 2, ',', 1, kNotFound},   {"a,b", 3, ',', 0, kNotFound},
        {"'a'", 0, '\'', 0, kNotFound},  {"'a'", 0, '\'', 1, 0},
    };
    for (const Case& c : cases) {
        // With plain 0, quoted stretches are skipped: in "x'a,b',c" the comma at 3 is passed over
        // and 6 is found. An unclosed quote hides the rest, and a single quote inside double
        // quotes closes nothing. The quote marks themselves are found only with plain 1.
        EXPECT_EQ(StrFindChar(T(c.text), c.start, c.c, c.plain), c.want)
            << c.text << " " << c.plain;
    }
    EXPECT_EQ(StrFindChar(StrError(140), 0, 'a', 1), kNotFound);

    // The second text is a set of bytes, and the earliest position wins whatever the order in the
    // set: here the space at 6 comes before the semicolon at 8.
    EXPECT_EQ(StrFindAny(T("a'x;y' b;c"), 0, T(";, "), 0), 6);
    EXPECT_EQ(StrFindAny(T("a'x;y' b;c"), 0, T(";, "), 1), 3);
    EXPECT_EQ(StrFindAny(T("abc"), 0, StrError(0), 1), kNotFound);
}

TEST_F(TextTest, PatternSearchCountAndLast) {
    EXPECT_EQ(StrFind(T("ab'cd'cd"), T("cd"), 0), 6);
    EXPECT_EQ(StrFind(T("ab'cd'cd"), T("cd"), 1), 3);
    EXPECT_EQ(StrFind(T("aab"), T("ab"), 1), 1) << "a failed match restarts one byte later";
    EXPECT_EQ(StrFind(T("ab"), T("abc"), 1), kNotFound);
    // An empty pattern matches nowhere, which also makes its count below 0.
    EXPECT_EQ(StrFind(T("abc"), T(""), 1), kNotFound);

    EXPECT_EQ(StrFindLast(T("aaa"), T("aa"), kFindPattern, 1), 1) << "hits overlap";
    EXPECT_EQ(StrFindLast(T("a,b,'c,'"), T(","), kFindByte, 0), 3);
    EXPECT_EQ(StrFindLast(T("a;b,c"), T(",;"), kFindAnyOf, 1), 3);
    EXPECT_EQ(StrFindLast(T("abc"), T("x"), kFindByte, 1), kNotFound);

    // Counting resumes after each whole hit, at 0 and 2, whereas StrFindLast moves on by one byte
    // and also sees the hit at 1.
    EXPECT_EQ(StrCount(T("aaaa"), T("aa"), 1), 2) << "non-overlapping";
    EXPECT_EQ(StrCount(T("a,'b,c',d"), T(","), 0), 2);
    EXPECT_EQ(StrCount(T("abc"), T(""), 1), 0);

    EXPECT_EQ(StrLenZ("ab\0c", 4), 2);
    // No zero byte lies within the first two, so the result is kNotFound and not the limit.
    EXPECT_EQ(StrLenZ("abcd", 2), kNotFound);
}

// Every new-result operation leaves exactly one entry on success, and
// leaves the area exactly as it was when the area is full.
TEST_F(TextTest, NewResultsFollowTheAreaDiscipline) {
    // Each operation is held as a callable because it runs twice, first with room in the area and
    // then with none.
    const std::vector<std::pair<const char*, std::function<StrRef()>>> ops = {
        {"StrCopy", [] { return StrCopy(T("abc")); }},
        {"StrConcat", [] { return StrConcat(T("ab"), T("c")); }},
        {"StrJoin", [] { return StrJoin(T("a"), T(","), T("b")); }},
        {"StrChar", [] { return StrChar('a'); }},
        {"StrRepeat", [] { return StrRepeat(T("ab"), 2); }},
        {"StrOverlay", [] { return StrOverlay(T("abc"), 0, T("x")); }},
        {"ListSet", [] { return ListSet(T("a,b"), T("c"), ',', 0); }},
        {"ListMerge", [] { return ListMerge(T("a,b"), ',', T("b,c"), ',', kListUnion); }},
        {"ParamMake", [] { return ParamMake(T("X"), T("1")); }},
        {"StrQuote", [] { return StrQuote(T("a"), '\''); }},
        {"StrEnclose", [] { return StrEnclose(T("a"), '('); }},
        {"StrToken", [] { return StrToken(T(" 'a' ")); }},
        {"StrCase", [] { return StrCase(T("a"), kCaseUpper); }},
        {"StrTranslate", [] { return StrTranslate(T("abc"), "a", "x"); }},
        {"StrTranslateSeq", [] { return StrTranslateSeq(T("aabb"), T("aabb"), T("xy")); }},
        {"StrSqueeze", [] { return StrSqueeze(T("a  b"), ' ', 1); }},
        {"StrKeep", [] { return StrKeep(T("a1b2"), T("12")); }},
        {"StrReplace", [] { return StrReplace(T("abab"), T("b"), T("xy"), 1); }},
        {"StrFormat", [] { return StrFormat(20, T("%s=%i"), "a", 5); }},
    };
    for (const auto& [name, op] : ops) {
        uint16_t mark = AreaMark();
        StrRef r = op();
        ASSERT_NE(r.ptr, nullptr) << name;
        // Working entries must be gone by the time the call returns; one left over would make this
        // mark + 2.
        EXPECT_EQ(AreaMark(), mark + 1) << name;
        // The returned text is the top entry itself, with the same length, so releasing to the
        // earlier mark frees it.
        EXPECT_EQ(AreaTop().ptr, r.ptr) << name;
        EXPECT_EQ(AreaTop().len, r.len) << name;
        AreaRelease(mark);
    }
    // Fill the entry table: top at capacity - 1.
    while (AreaPush(0).ptr != nullptr) {
    }
    uint16_t top = AreaMark();
    // The entry count alone would miss an operation that took bytes and then failed to get an
    // entry, so the free position is compared too.
    char* next = gMemory.area.next;
    for (const auto& [name, op] : ops) {
        EXPECT_EQ(S(op()), Err(kErrOutOfMemory)) << name;
        EXPECT_EQ(AreaMark(), top) << name;
        EXPECT_EQ(gMemory.area.next, next) << name;
    }
    EXPECT_EQ(StrToC(T("a"))[0], 0) << "a failed C copy is the empty constant";
    // This function returns a plain pointer, so a full area shows as null, not as an error text.
    EXPECT_EQ(StrSortFixed("ba", 1, 2), nullptr);
}

}  // namespace
