// The code page: every byte through UTF-8 and back, characters it cannot
// hold, and wildcards matched without regard to case.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

// Text passes between the Windows-1252 code page and UTF-8 in both directions, and wildcards are
// matched on code page bytes. PlatFromUtf8 returns the number of bytes written without the
// terminator, or -1; its last argument replaces characters the page lacks, and 0 there makes them
// an error.
TEST(CodePageTest, EveryByteSurvivesTheRoundTripThroughUtf8) {
    char bytes[256];
    // Zero is left out because PlatFromUtf8 reads a terminated string; the values 1 to 255 land at
    // indexes 0 to 254.
    for (int i = 1; i < 256; i++) bytes[i - 1] = static_cast<char>(i);
    char utf8[1024];
    ASSERT_GT(PlatToUtf8(bytes, 255, utf8, sizeof utf8), 255);
    char back[256];
    ASSERT_EQ(PlatFromUtf8(utf8, back, sizeof back, 0), 255);
    EXPECT_EQ(std::memcmp(bytes, back, 255), 0);
}

TEST(CodePageTest, CharactersOutsideTheCodePage) {
    char out[16];
    EXPECT_EQ(PlatFromUtf8("\xE6\x97\xA5", out, sizeof out, 0), -1) << "a CJK character";
    EXPECT_EQ(PlatFromUtf8("a\xE6\x97\xA5", out, sizeof out, '?'), 2);
    EXPECT_STREQ(out, "a?");
    EXPECT_EQ(PlatFromUtf8("\xE9t\xE9", out, sizeof out, '?'), 3) << "bytes that are no UTF-8";
    EXPECT_STREQ(out, "\xE9t\xE9");
    EXPECT_EQ(PlatFromUtf8("\xC0\x80", out, sizeof out, 0), -1) << "an overlong NUL";
    // Each \xE9 becomes two bytes, so the text alone fills the four.
    EXPECT_EQ(PlatToUtf8("\xE9\xE9", 2, out, 4), -1) << "no room for the terminator";
}

TEST(CodePageTest, WildcardsMatchWithoutRegardToCase) {
    // "*.*" and "data.*" also match names without a dot, and case folding reaches past ASCII: \xC9
    // matches \xE9.
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"*", "anything.txt", 1},  {"*.txt", "A.TXT", 1},       {"*.txt", "a.txt.bak", 0},
        {"*.*", "noext", 1},       {"data.*", "DATA", 1},       {"?.fd", "x.FD", 1},
        {"?.fd", "xy.fd", 0},      {"a*b*c", "aXbYbZc", 1},     {"a*b*c", "aXbYbZ", 0},
        {"\xC9*", "\xE9t\xE9", 1}, {"*.t?t", "read.me.txt", 1}, {"", "", 1},
        {"abc", "ab", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

}  // namespace
