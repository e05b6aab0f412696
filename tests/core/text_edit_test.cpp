// Quotes and brackets, trimming and tokens, booleans and numbers from text,
// and the transformations.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_fixture.h"

namespace {

// Each result goes through S, which turns an error text into "<error N>", so a refusal compares as
// plain text and cannot pass for an empty result.
TEST_F(TextTest, QuotingAndEnclosing) {
    EXPECT_EQ(S(StrUnquote(T("'abc'"))), "abc");
    EXPECT_EQ(S(StrUnquote(T("\"a\""))), "a");
    // The first and last bytes must be the same quote. A lone quote is one byte, which cannot be
    // both ends, so it stays too.
    EXPECT_EQ(S(StrUnquote(T("'abc\""))), "'abc\"");
    EXPECT_EQ(S(StrUnquote(T("'"))), "'");
    EXPECT_EQ(S(StrUnquote(T("(a)"))), "(a)");

    EXPECT_EQ(S(StrQuote(T("abc"), '\'')), "'abc'");
    // The wanted quote occurs in the text, so the other kind is used instead. When both kinds
    // occur, neither can enclose the text and error 163 comes back.
    EXPECT_EQ(S(StrQuote(T("it's"), '\'')), "\"it's\"");
    EXPECT_EQ(S(StrQuote(T("say \"hi\""), '"')), "'say \"hi\"'");
    EXPECT_EQ(S(StrQuote(T("it's \"x\""), '\'')), Err(163));

    EXPECT_EQ(S(StrEnclose(T("a"), '[')), "[a]");
    // A byte with no closing partner encloses with itself. BracketPartner maps openings only, so
    // ')' also gives itself.
    EXPECT_EQ(S(StrEnclose(T("a"), '%')), "%a%");
    EXPECT_EQ(BracketPartner('<'), '>');
    EXPECT_EQ(BracketPartner(')'), ')');
    EXPECT_EQ(StrIsEnclosed(T("{x}"), '{'), 1);
    EXPECT_EQ(StrIsEnclosed(T("{"), '{'), 0);
    EXPECT_EQ(StrIsEnclosed(T("{x)"), '{'), 0);
}

// With plain 0 a quoted bracket does not count; with plain 1 quotes are ordinary bytes. In
// "(a')'b)" the quoted ')' is skipped under 0, giving a')'b, but ends the search under 1, giving
// a'. Nesting must close fully: "((a)" returns to depth one only, so the result is empty.
TEST_F(TextTest, BetweenAndInnermost) {
    struct Case {
        const char* text;
        char open;
        int plain;
        const char* want;
    } cases[] = {
        {"f(a(b)c)d", '(', 1, "a(b)c"}, {"(a(b", '(', 1, ""},      {"x%AB%y", '%', 1, "AB"},
        {"(a')'b)", '(', 0, "a')'b"},   {"(a')'b)", '(', 1, "a'"}, {"((a)", '(', 1, ""},
        {"no brackets", '[', 1, ""},
    };
    for (const Case& c : cases) {
        // The flag is printed as well because the same text appears twice with different flags.
        EXPECT_EQ(S(StrBetween(T(c.text), c.open, c.plain)), c.want) << c.text << " " << c.plain;
    }
    // The span is an offset into this view, so the view is kept to read the bytes back. The first
    // '}' is at 4 and the nearest '{' before it at 2, which gives offset 3 and length 1.
    StrRef s = T("{a{b}c}");
    StrSpan span = StrInnermost(s, '{', '}', 1);
    EXPECT_EQ(std::string(s.ptr + span.offset, span.len), "b");
    StrRef t = T("}x{y}");
    span = StrInnermost(t, '{', '}', 1);
    EXPECT_EQ(std::string(t.ptr + span.offset, span.len), "y")
        << "an unopened closing is passed over";
    EXPECT_EQ(StrInnermost(T("{a"), '{', '}', 1).offset, kNotFound);
}

TEST_F(TextTest, TrimAndTokens) {
    EXPECT_EQ(S(StrTrimBlank(T(" \ta b \t"), kTrimBoth)), "a b");
    EXPECT_EQ(S(StrTrimBlank(T("  a  "), kTrimLeading)), "a  ");
    EXPECT_EQ(S(StrTrimBlank(T("  a  "), kTrimTrailing)), "  a");
    EXPECT_EQ(S(StrTrim(T("xxaxx"), kTrimBoth, T("x"))), "a");
    EXPECT_EQ(S(StrTrim(T("xxx"), kTrimBoth, T("x"))), "");

    // Upper-casing applies only to a bare word. A leading blank or enclosing quotes are removed
    // and the case is then kept, so "abc" becomes "ABC" but " abc" stays "abc".
    struct Case {
        const char* text;
        const char* want;
    } tokens[] = {
        {"abc", "ABC"}, {" abc", "abc"}, {"'abc'", "abc"}, {" 'Ab' ", "Ab"}, {"", ""},
    };
    for (const Case& c : tokens) EXPECT_EQ(S(StrToken(T(c.text))), c.want) << c.text;
}

TEST_F(TextTest, BooleansAndNumbers) {
    // The two columns differ on purpose: "1" is a number but not a true word, while "si" is a true
    // word that also reads as 1. A true word must match whole, in either case, so "yess" gives 0
    // for both.
    struct Case {
        const char* text;
        int isTrue;
        int asInt;
    } cases[] = {
        {"si", 1, 1}, {"on", 1, 1}, {"Yes", 1, 1},   {"S", 1, 1},   {"no", 0, 0},
        {"1", 0, 1},  {"", 0, 0},   {" 42x", 0, 42}, {"-7", 0, -7}, {"yess", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrIsTrue(T(c.text)), c.isTrue) << c.text;
        EXPECT_EQ(StrToInt(T(c.text)), c.asInt) << c.text;
    }
    EXPECT_EQ(StrToLong(T("  +123abc")), 123);
    EXPECT_EQ(StrToLong(T("99999999999")), INT32_MAX) << "held to 32 bits";
    // The negative limit is one further from zero than the positive one, so holding the magnitude
    // to INT32_MAX before applying the sign would give the wrong value here.
    EXPECT_EQ(StrToLong(T("-2147483648")), INT32_MIN);
    EXPECT_EQ(StrToLong(T("1234", 2)), 12) << "read within the text's length only";
    // An error text reads as 0, the same as "0", so a caller who must tell them apart has to check
    // the text first.
    EXPECT_EQ(StrToLong(StrError(140)), 0);
}

TEST_F(TextTest, CaseAndTranslation) {
    EXPECT_EQ(S(StrCase(T("aBc1"), kCaseUpper)), "ABC1");
    EXPECT_EQ(S(StrCase(T("aBc1"), 0)), "abc1");
    EXPECT_EQ(S(StrTranslate(T("abcab"), "ab", "xy")), "xycxy");
    EXPECT_EQ(S(StrTranslate(T("aa"), "aa", "xy")), "xx") << "the first place in the source counts";
    EXPECT_EQ(S(StrTranslate(T("abc"), "abc", "x")), "xbc") << "no target byte: unchanged";

    // The source is cut into equal groups, one for each target byte: 4 / 2 = 2, so ":=" becomes A
    // and "==" becomes E.
    EXPECT_EQ(S(StrTranslateSeq(T("a:=b==c"), T(":==="), T("AE"))), "aAbEc");
    // Each group works on the result of the one before: "ab" to x turns "abb" into "xb", and then
    // "xb" to y leaves "y".
    EXPECT_EQ(S(StrTranslateSeq(T("abb"), T("abxb"), T("xy"))), "y") << "groups taken in order";
    EXPECT_EQ(S(StrTranslateSeq(T("abc"), T("a"), T("xy"))), "abc") << "groups of width 0";
}

TEST_F(TextTest, SqueezeAndKeep) {
    EXPECT_EQ(S(StrSqueeze(T("a  b   c"), ' ', 1)), "a b c");
    // With flag 0 a run inside quotes is kept; with 1 quotes give no protection.
    EXPECT_EQ(S(StrSqueeze(T("a  'x  y'"), ' ', 0)), "a 'x  y'");
    EXPECT_EQ(S(StrSqueeze(T("a  'x  y'"), ' ', 1)), "a 'x y'");
    EXPECT_EQ(S(StrSqueeze(T("--"), '-', 1)), "-");
    EXPECT_EQ(S(StrKeep(T("a1b2c3"), T("123"))), "123");
    EXPECT_EQ(S(StrKeep(T("abc"), T(""))), "");
}

TEST_F(TextTest, ReplaceCases) {
    // Matches are taken from the left without overlap, so "aaa" gives "b" and a leftover "a".
    // Replaced text is not searched again, which lets "'" grow to "''" without end trouble. An
    // empty pattern changes nothing.
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int plain;
        const char* want;
    } cases[] = {
        {"aaa", "aa", "b", 1, "ba"},
        {"a,'b,c',d", ",", ";", 0, "a;'b,c';d"},
        {"a,'b,c',d", ",", ";", 1, "a;'b;c';d"},
        {"it's", "'", "''", 0, "it''s"},  // one quote byte: searched plainly
        {"abc", "", "x", 1, "abc"},
        {"abc", "b", "", 1, "ac"},
        {"xx", "x", "yyy", 1, "yyyyyy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(StrReplace(T(c.text), T(c.pattern), T(c.replacement), c.plain)), c.want)
            << c.text << " " << c.pattern;
    }
}

TEST_F(TextTest, ReplaceThatCannotAllocateNotesTheRegister) {
    // Cleared first so that the register can only show what this call noted. 30000 bytes tripled
    // make 90000, beyond a 16-bit length. The register holds the error code in its low 16 bits and
    // the module above them.
    ErrorClear();
    std::string big(30000, 'a');
    EXPECT_EQ(S(StrReplace(T(big.c_str()), T("a"), T("bbb"), 1)), Err(146));
    EXPECT_EQ(ErrorLast() & 0xffff, kErrMemTest);
    EXPECT_EQ(ErrorLast() >> 16, kModStrConcat);
}

TEST_F(TextTest, SortFixedMatchesAByteSort) {
    const char* sorted = StrSortFixed("dbca", 1, 4);
    EXPECT_EQ(std::string(sorted, 4), "abcd");
    sorted = StrSortFixed("b2a9b1a9", 2, 4);
    EXPECT_EQ(std::string(sorted, 8), "a9a9b1b2");
    // The literal is split because 'a' is a hex digit and would otherwise join the escape.
    // Unsigned, 0xBF is 191 and sorts after 'a' (97); as a signed char it would come first.
    EXPECT_EQ(StrSortFixed("\xBF"
                           "a",
                           1, 2)[0],
              'a')
        << "bytes compare unsigned";

    // Thousands of records with many repeats, against the standard sort.
    std::mt19937 gen(7);
    // The fixed seed gives the same records on every run. 6000 records of 8 bytes make 48000,
    // which still fits a 16-bit length.
    std::vector<std::string> records;
    std::string input;
    for (int i = 0; i < 6000; ++i) {
        std::string r(8, ' ');
        for (char& c : r) c = static_cast<char>('a' + gen() % 3);
        records.push_back(r);
        input += r;
    }
    const std::string before = input;
    uint16_t mark = AreaMark();
    const char* p = StrSortFixed(input.data(), 8, 6000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AreaMark(), mark + 1) << "the sorted copy is the one entry";
    std::sort(records.begin(), records.end());
    std::string want;
    for (const std::string& r : records) want += r;
    EXPECT_EQ(std::string(p, want.size()), want);
    EXPECT_EQ(input, before) << "the copy is sorted, not the input";
    // 9000 * 8 = 72000 is over the limit. The input holds only 48000 bytes, so the refusal must
    // come before any record is read.
    EXPECT_EQ(StrSortFixed(input.data(), 8, 9000), nullptr) << "more than a text can hold";
}

}  // namespace
