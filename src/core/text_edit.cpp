// Quotes and brackets, trimming and tokens, booleans and numbers read from
// text, and the transformations that make new texts (case, translation,
// squeezing, replacement, sorting fixed-width records).
#include <cctype>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/text_internal.h"

namespace {

// Partners of the opening brackets; every other byte is its own partner.
constexpr char kBrackets[] = "[](){}<>";

char OtherQuote(char q) {
    return q == kApostrophe ? kDoubleQuote : kApostrophe;
}

bool Contains(StrRef s, char c) {
    return std::memchr(s.ptr, c, s.len) != nullptr;
}

// Makes a result that was built in an entry at least as long as it the one
// entry left above mark, at its exact length.
StrRef KeepPrefix(uint16_t mark, StrRef built, uint32_t len) {
    return AreaKeep(mark, StrMake(built.ptr, static_cast<uint16_t>(len)));
}

}  // namespace

// ---- G. Quotes and brackets -------------------------------------------------

StrRef StrUnquote(StrRef s) {
    if (StrStatus(s) != 0 || s.len < 2) return s;
    char q = s.ptr[0];
    if (!TextIsQuote(q) || s.ptr[s.len - 1] != q) return s;
    return StrMake(s.ptr + 1, static_cast<uint16_t>(s.len - 2));
}

// Encloses in the preferred quote when the text lacks it, else in the other
// one; a text holding both cannot be quoted (163).
StrRef StrQuote(StrRef s, char preferred) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrError(st);
    char q = preferred;
    if (Contains(s, q)) {
        q = OtherQuote(preferred);
        if (Contains(s, q)) return StrError(kErrBadInputData);
    }
    TextOut out = TextOutBegin();
    TextOutByte(&out, q);
    TextOutPut(&out, s.ptr, s.len);
    TextOutByte(&out, q);
    return TextOutEnd(&out);
}

StrRef StrEnclose(StrRef s, char c) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrError(st);
    TextOut out = TextOutBegin();
    TextOutByte(&out, c);
    TextOutPut(&out, s.ptr, s.len);
    TextOutByte(&out, BracketPartner(c));
    return TextOutEnd(&out);
}

char BracketPartner(char c) {
    for (int i = 0; i < 8; i += 2) {
        if (kBrackets[i] == c) return kBrackets[i + 1];
    }
    return c;
}

int StrIsEnclosed(StrRef s, char c) {
    if (StrStatus(s) != 0 || s.len < 2) return 0;
    return s.ptr[0] == c && s.ptr[s.len - 1] == BracketPartner(c) ? 1 : 0;
}

// The text between the first opening byte and the closing partner that
// balances it. A byte that is its own partner pairs with the next one.
StrRef StrBetween(StrRef s, char open, int plain) {
    if (StrStatus(s) != 0) return s;
    uint16_t o = StrFindChar(s, 0, open, plain);
    if (o == kNotFound) return StrEmpty();
    const char close = BracketPartner(open);
    uint16_t c = StrFindChar(s, static_cast<uint16_t>(o + 1), close, plain);
    if (c == kNotFound) return StrEmpty();
    StrRef inside = StrMake(s.ptr + o + 1, static_cast<uint16_t>(c - o - 1));
    if (close == open) return inside;
    const char openText[1] = {open};
    const char closeText[1] = {close};
    while (StrCount(inside, StrMake(openText, 1), plain) !=
           StrCount(inside, StrMake(closeText, 1), plain)) {
        c = StrFindChar(s, static_cast<uint16_t>(c + 1), close, plain);
        if (c == kNotFound) return StrEmpty();
        inside.len = static_cast<uint16_t>(c - o - 1);
    }
    return inside;
}

// The span between the first closing byte and the last opening byte before
// it; closings with no opening before them are passed over.
StrSpan StrInnermost(StrRef s, char open, char close, int plain) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrSpan{kNotFound, st};
    const char openText[1] = {open};
    uint32_t from = 0;
    while (from < s.len) {
        uint16_t c = StrFindChar(s, static_cast<uint16_t>(from), close, plain);
        if (c == kNotFound) break;
        StrRef before = StrMake(s.ptr + from, static_cast<uint16_t>(c - from));
        uint16_t o = StrFindLast(before, StrMake(openText, 1), kFindByte, plain);
        if (o != kNotFound) {
            uint32_t start = from + o + 1;
            return StrSpan{static_cast<uint16_t>(start), static_cast<uint16_t>(c - start)};
        }
        from = static_cast<uint32_t>(c) + 1;
    }
    return StrSpan{kNotFound, 0};
}

// ---- H. Trimming, tokens, booleans, numbers from text ----------------------

namespace {

// A trim looks at few bytes (it stops at the first one outside the set), so
// a small set is searched directly rather than made into a table first.
constexpr uint16_t kTrimSmallSet = 8;

// The ends of s within [*from, *to) that hold bytes of the set, cut off.
template <typename InSet>
void TrimEnds(StrRef s, int flags, InSet inSet, uint16_t* from, uint16_t* to) {
    if (flags & kTrimLeading) {
        while (*from < *to && inSet(s.ptr[*from])) ++*from;
    }
    if (flags & kTrimTrailing) {
        while (*to > *from && inSet(s.ptr[*to - 1])) --*to;
    }
}

}  // namespace

StrRef StrTrim(StrRef s, int flags, StrRef set) {
    if (StrStatus(s) != 0 || StrStatus(set) != 0) return s;
    uint16_t from = 0;
    uint16_t to = s.len;
    if (set.len <= kTrimSmallSet) {
        auto inSet = [set](char c) { return std::memchr(set.ptr, c, set.len) != nullptr; };
        TrimEnds(s, flags, inSet, &from, &to);
    } else {
        ByteSet bytes;
        ByteSetMake(&bytes, set);
        TrimEnds(
            s, flags, [&bytes](char c) { return ByteSetHas(bytes, c); }, &from, &to);
    }
    return StrMake(s.ptr + from, static_cast<uint16_t>(to - from));
}

// The set of StrTrim(s, flags, " \t"), compared directly.
StrRef StrTrimBlank(StrRef s, int flags) {
    if (StrStatus(s) != 0) return s;
    uint16_t from = 0;
    uint16_t to = s.len;
    TrimEnds(
        s, flags, [](char c) { return c == ' ' || c == '\t'; }, &from, &to);
    return StrMake(s.ptr + from, static_cast<uint16_t>(to - from));
}

// A bare token is upper-cased; a quoted or blank-padded one keeps its case.
StrRef StrToken(StrRef s) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrError(st);
    StrRef t = StrUnquote(StrTrimBlank(s, kTrimBoth));
    if (t.len == s.len) return StrCase(t, kCaseUpper);
    return StrCopy(t);
}

int StrIsTrue(StrRef s) {
    static const char* const kTrueWords[] = {"YES", "SI", "Y", "S", "ON"};
    if (StrStatus(s) != 0) return 0;
    for (const char* word : kTrueWords) {
        size_t n = std::strlen(word);
        if (s.len != n) continue;
        size_t i = 0;
        while (i < n && std::toupper(static_cast<unsigned char>(s.ptr[i])) == word[i]) ++i;
        if (i == n) return 1;
    }
    return 0;
}

namespace {

// The leading decimal integer of a text, read as the C library reads it
// (leading white space, an optional sign, digits), held to the 32-bit range.
// The text is not NUL-terminated, so it is read here within its length.
int32_t LeadingInteger(StrRef s) {
    if (StrStatus(s) != 0) return 0;
    uint16_t i = 0;
    while (i < s.len && std::isspace(static_cast<unsigned char>(s.ptr[i]))) ++i;
    bool negative = false;
    if (i < s.len && (s.ptr[i] == '+' || s.ptr[i] == '-')) negative = s.ptr[i++] == '-';
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t v = 0;
    for (; i < s.len && s.ptr[i] >= '0' && s.ptr[i] <= '9'; ++i) {
        v = v * 10 + (s.ptr[i] - '0');
        if (v > limit) v = limit;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace

int StrToInt(StrRef s) {
    if (StrIsTrue(s)) return 1;
    return LeadingInteger(s);
}

int32_t StrToLong(StrRef s) {
    return LeadingInteger(s);
}

// ---- I. Transformations -------------------------------------------------------

StrRef StrCase(StrRef s, int mode) {
    StrRef r = StrCopy(s);
    if (r.ptr == nullptr) return r;
    for (uint16_t i = 0; i < r.len; ++i) {
        unsigned char b = static_cast<unsigned char>(r.ptr[i]);
        r.ptr[i] = static_cast<char>(mode == kCaseUpper ? std::toupper(b) : std::tolower(b));
    }
    return r;
}

// A byte takes the target byte at the index of its first place in the
// source set; a source byte with no target byte at its index stays as it is.
StrRef StrTranslate(StrRef s, const char* from, const char* to) {
    StrRef r = StrCopy(s);
    if (r.ptr == nullptr || from == nullptr) return r;
    size_t targets = to == nullptr ? 0 : std::strlen(to);
    unsigned char map[256];
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
    bool seen[256] = {};
    for (size_t i = 0; from[i] != 0; ++i) {
        unsigned char b = static_cast<unsigned char>(from[i]);
        if (seen[b]) continue;
        seen[b] = true;
        if (i < targets) map[b] = static_cast<unsigned char>(to[i]);
    }
    for (uint16_t i = 0; i < r.len; ++i) {
        r.ptr[i] = static_cast<char>(map[static_cast<unsigned char>(r.ptr[i])]);
    }
    return r;
}

// The groups text holds one group per target byte, all of the same width;
// each group in turn is replaced everywhere by its target byte. Replacing
// only shrinks the text, so the passes run in place on one copy.
StrRef StrTranslateSeq(StrRef s, StrRef groups, StrRef target) {
    ErrorCode st = StrStatus(s);
    if (st == 0) st = StrStatus(groups);
    if (st == 0) st = StrStatus(target);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef r = StrCopy(s);
    if (r.ptr == nullptr || target.len == 0) return r;
    const uint32_t width = groups.len / target.len;
    if (width == 0) return r;
    uint32_t len = r.len;
    for (uint32_t g = 0; g < target.len; ++g) {
        const char* group = groups.ptr + g * width;
        uint32_t w = 0;
        for (uint32_t i = 0; i < len;) {
            if (len - i >= width && std::memcmp(r.ptr + i, group, width) == 0) {
                r.ptr[w++] = target.ptr[g];
                i += width;
            } else {
                r.ptr[w++] = r.ptr[i++];
            }
        }
        len = w;
    }
    return KeepPrefix(mark, r, len);
}

// Every run of the byte becomes one byte; quote-aware unless plain, so runs
// inside quotes stay as they are.
StrRef StrSqueeze(StrRef s, char c, int plain) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef r = AreaPush(s.len);
    if (r.ptr == nullptr) return r;
    uint32_t w = 0;
    uint32_t pos = 0;
    while (pos < s.len) {
        uint16_t f = StrFindChar(s, static_cast<uint16_t>(pos), c, plain);
        uint32_t keep = f == kNotFound ? s.len : static_cast<uint32_t>(f) + 1;
        std::memmove(r.ptr + w, s.ptr + pos, keep - pos);
        w += keep - pos;
        pos = keep;
        if (f == kNotFound) break;
        while (pos < s.len && s.ptr[pos] == c) ++pos;
    }
    return KeepPrefix(mark, r, w);
}

StrRef StrKeep(StrRef s, StrRef set) {
    ErrorCode st = StrStatus(s);
    if (st == 0) st = StrStatus(set);
    if (st != 0) return StrError(st);
    ByteSet bytes;
    ByteSetMake(&bytes, set);
    TextOut out = TextOutBegin();
    for (uint16_t i = 0; i < s.len; ++i) {
        if (ByteSetHas(bytes, s.ptr[i])) TextOutByte(&out, s.ptr[i]);
    }
    return TextOutEnd(&out);
}

// Non-overlapping occurrences, left to right. A pattern that is one quote
// byte is searched plainly, since a quote-aware search never finds one.
StrRef StrReplace(StrRef s, StrRef pattern, StrRef replacement, int plain) {
    ErrorCode st = StrStatus(s);
    if (st == 0) st = StrStatus(pattern);
    if (st == 0) st = StrStatus(replacement);
    if (st != 0) return StrError(st);
    if (pattern.len == 1 && TextIsQuote(pattern.ptr[0])) plain = 1;
    if (pattern.len == 0) return StrCopy(s);
    int64_t count = StrCount(s, pattern, plain);
    int64_t len = s.len - count * (static_cast<int64_t>(pattern.len) - replacement.len);
    StrRef r = len > 0xffff ? StrError(kErrStringTooLong) : AreaPush(static_cast<uint16_t>(len));
    if (r.ptr == nullptr) {
        ErrorNote(1, kModStrConcat, kErrMemTest, 0);
        return r;
    }
    uint32_t w = 0;
    uint32_t pos = 0;
    for (;;) {
        uint16_t h = TextFindFrom(s, pos, pattern, plain);
        uint32_t end = h == kNotFound ? s.len : h;
        std::memmove(r.ptr + w, s.ptr + pos, end - pos);
        w += end - pos;
        if (h == kNotFound) break;
        std::memmove(r.ptr + w, replacement.ptr, replacement.len);
        w += replacement.len;
        pos = end + pattern.len;
    }
    return r;
}

namespace {

void SwapRecords(char* a, char* b, uint16_t width) {
    for (uint16_t i = 0; i < width; ++i) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void SiftDown(char* base, uint16_t width, uint32_t root, uint32_t count) {
    for (;;) {
        uint32_t child = 2 * root + 1;
        if (child >= count) return;
        char* c = base + child * width;
        if (child + 1 < count && std::memcmp(c, c + width, width) < 0) {
            ++child;
            c += width;
        }
        char* r = base + root * width;
        if (std::memcmp(r, c, width) >= 0) return;
        SwapRecords(r, c, width);
        root = child;
    }
}

}  // namespace

// Records are compared over their whole width, so records that compare
// equal are identical and any correct sort gives the same bytes; a heap sort
// keeps it O(n log n) without scratch memory.
char* StrSortFixed(const char* p, uint16_t width, uint16_t count) {
    if (p == nullptr) return nullptr;
    uint32_t bytes = static_cast<uint32_t>(width) * count;
    if (bytes > 0xffff) return nullptr;
    StrRef copy = StrCopy(StrMake(p, static_cast<uint16_t>(bytes)));
    if (copy.ptr == nullptr || width == 0 || count < 2) return copy.ptr;
    for (uint32_t i = count / 2; i-- > 0;) SiftDown(copy.ptr, width, i, count);
    for (uint32_t end = count - 1; end > 0; --end) {
        SwapRecords(copy.ptr, copy.ptr + end * width, width);
        SiftDown(copy.ptr, width, 0, end);
    }
    return copy.ptr;
}
