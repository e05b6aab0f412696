// The text value: construction, status, copies, substrings, comparison and
// search, plus the scanner and area writer the other text files share.
#include "core/text.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text_internal.h"

namespace {

// The constant empty text returned for empty results; never written.
char gEmptyText[1] = {0};

constexpr uint32_t kMaxLen = 0xffff;

// Pushes an entry of n bytes; {null,146} when n does not fit a text.
StrRef NewText(uint32_t n) {
    if (n > kMaxLen) return StrError(kErrStringTooLong);
    return AreaPush(static_cast<uint16_t>(n));
}

}  // namespace

// ---- shared helpers --------------------------------------------------------

void ByteSetMake(ByteSet* set, StrRef bytes) {
    std::memset(set->has, 0, sizeof set->has);
    if (bytes.ptr == nullptr) return;
    for (uint16_t i = 0; i < bytes.len; ++i)
        set->has[static_cast<unsigned char>(bytes.ptr[i])] = true;
}

// Scans for the pattern's first byte over the window where a whole match can
// still start, then compares the rest; a miss restarts one byte later.
uint16_t TextFindFrom(StrRef s, uint32_t start, StrRef pattern, int plain) {
    if (s.ptr == nullptr || pattern.ptr == nullptr || pattern.len == 0) return kNotFound;
    const uint32_t m = pattern.len;
    const char first = pattern.ptr[0];
    while (start < s.len && s.len - start >= m) {
        uint32_t windowEnd = s.len - m + 1;
        uint16_t h =
            TextScan(s.ptr, start, windowEnd, plain, [first](char b) { return b == first; });
        if (h == kNotFound) return kNotFound;
        if (std::memcmp(s.ptr + h, pattern.ptr, m) == 0) return h;
        start = static_cast<uint32_t>(h) + 1;
    }
    return kNotFound;
}

TextOut TextOutBegin() {
    StrRef rest = AreaRest();
    if (rest.ptr == nullptr) return TextOut{nullptr, 0, 0, rest.len};
    return TextOut{rest.ptr, 0, rest.len, 0};
}

namespace {

// The wanted length stops growing once it is past any text's length, so
// long runs of output cannot wrap it.
void TextOutGrow(TextOut* o, uint32_t n) {
    o->len = n > 2 * kMaxLen - o->len ? 2 * kMaxLen : o->len + n;
}

}  // namespace

void TextOutPut(TextOut* o, const char* src, uint32_t n) {
    if (o->len < o->room) {
        uint32_t k = o->room - o->len < n ? o->room - o->len : n;
        std::memmove(o->p + o->len, src, k);
    }
    TextOutGrow(o, n);
}

void TextOutFill(TextOut* o, char c, uint32_t n) {
    if (o->len < o->room) {
        uint32_t k = o->room - o->len < n ? o->room - o->len : n;
        std::memset(o->p + o->len, c, k);
    }
    TextOutGrow(o, n);
}

StrRef TextOutEnd(TextOut* o) {
    if (o->error != 0) return StrError(o->error);
    if (o->len > kMaxLen) return StrError(kErrStringTooLong);
    if (o->len > o->room) return StrError(kErrOutOfMemory);
    // The push starts where the free space began, so the bytes are in place.
    return AreaPush(static_cast<uint16_t>(o->len));
}

// ---- A. Construction, status, copies --------------------------------------

StrRef StrMake(const char* p, uint16_t len) {
    return StrRef{const_cast<char*>(p), len};
}

// A C text longer than a text can be is refused rather than cut.
StrRef StrFromC(const char* s) {
    if (s == nullptr) return StrError(kErrBadInputData);
    size_t n = strnlen(s, kMaxLen + 1);
    if (n > kMaxLen) return StrError(kErrStringTooLong);
    return StrMake(s, static_cast<uint16_t>(n));
}

StrRef StrError(ErrorCode code) {
    return StrRef{nullptr, code};
}

ErrorCode StrStatus(StrRef s) {
    if (s.ptr != nullptr) return 0;
    return s.len != 0 ? s.len : kNotFound;
}

StrRef StrEmpty() {
    return StrRef{gEmptyText, 0};
}

StrRef StrOr(StrRef a, StrRef b) {
    return a.len != 0 ? a : b;
}

StrRef StrCopy(StrRef s) {
    ErrorCode st = AreaCopy(s);
    if (st != 0) return StrError(st);
    return AreaTop();
}

StrRef StrConcat(StrRef a, StrRef b) {
    ErrorCode st = AreaConcat(a, b);
    if (st != 0) return StrError(st);
    return AreaTop();
}

StrRef StrJoin(StrRef a, StrRef sep, StrRef b) {
    ErrorCode st = StrStatus(a);
    if (st == 0) st = StrStatus(sep);
    if (st == 0) st = StrStatus(b);
    if (st != 0) return StrError(st);
    if (a.len == 0 || b.len == 0) return StrConcat(a, b);
    StrRef r = NewText(static_cast<uint32_t>(a.len) + sep.len + b.len);
    if (r.ptr == nullptr) return r;
    std::memmove(r.ptr, a.ptr, a.len);
    std::memmove(r.ptr + a.len, sep.ptr, sep.len);
    std::memmove(r.ptr + a.len + sep.len, b.ptr, b.len);
    return r;
}

// Any failure gives the constant empty text, so the result can always be
// handed to C code.
char* StrToC(StrRef s) {
    if (StrStatus(s) != 0) return gEmptyText;
    StrRef r = NewText(static_cast<uint32_t>(s.len) + 1);
    if (r.ptr == nullptr) return gEmptyText;
    std::memmove(r.ptr, s.ptr, s.len);
    r.ptr[s.len] = 0;
    return r.ptr;
}

StrRef StrChar(char c) {
    StrRef r = AreaPush(1);
    if (r.ptr != nullptr) r.ptr[0] = c;
    return r;
}

StrRef StrRepeat(StrRef s, uint16_t count) {
    ErrorCode st = StrStatus(s);
    if (st != 0) return StrError(st);
    StrRef r = NewText(static_cast<uint32_t>(s.len) * count);
    if (r.ptr == nullptr) return r;
    for (uint16_t i = 0; i < count; ++i)
        std::memcpy(r.ptr + static_cast<uint32_t>(i) * s.len, s.ptr, s.len);
    return r;
}

StrRef StrArrayItem(uint16_t count, const StrRef* items, uint16_t n) {
    if (items == nullptr || n == 0 || n > count) return StrEmpty();
    return items[n - 1];
}

// ---- B. Substrings and writing into texts ---------------------------------

// A negative start selects the last -start bytes whatever the count; a
// count reaching past the end is cut there.
StrRef StrSub(StrRef s, int16_t start, uint16_t count) {
    if (StrStatus(s) != 0) return s;
    int32_t len = s.len;
    int32_t from = start;
    int32_t n = count;
    if (from < 0) {
        from = len + from < 0 ? 0 : len + from;
        n = len - from;
    }
    if (from > len) return StrMake(s.ptr + len, 0);
    if (from + n > len) n = len - from;
    return StrMake(s.ptr + from, static_cast<uint16_t>(n));
}

// Writes src into dest at pos (negative counts from the end), never past
// dest's length.
ErrorCode StrPut(StrRef dest, int16_t pos, StrRef src) {
    ErrorCode st = StrStatus(dest);
    if (st == 0) st = StrStatus(src);
    if (st != 0) return st;
    int32_t at = pos;
    if (at < 0) at = dest.len + at < 0 ? 0 : dest.len + at;
    if (at >= dest.len) return 0;
    int32_t n = dest.len - at < src.len ? dest.len - at : src.len;
    std::memmove(dest.ptr + at, src.ptr, static_cast<size_t>(n));
    return 0;
}

StrRef StrOverlay(StrRef s, int16_t pos, StrRef src) {
    ErrorCode st = StrStatus(s);
    if (st == 0) st = StrStatus(src);
    if (st != 0) return StrError(st);
    StrRef r = StrCopy(s);
    if (r.ptr != nullptr) StrPut(r, pos, src);
    return r;
}

// Once the buffer holds an error every write is ignored; an error source
// becomes the buffer's error, so the failure is not lost.
StrRef TextBufferWrite(TextBuffer* b, StrRef src, uint16_t pos) {
    if (b == nullptr || b->status != 0) return StrEmpty();
    ErrorCode st = StrStatus(src);
    if (st != 0) {
        b->status = static_cast<int16_t>(st);
        return StrEmpty();
    }
    uint32_t at = pos == kNotFound ? b->used : pos;
    uint32_t end = at + src.len;
    if (b->data == nullptr || end > b->capacity) {
        b->status = static_cast<int16_t>(kErrStrConcat);
        return StrEmpty();
    }
    if (end > b->used) b->used = static_cast<uint16_t>(end);
    std::memmove(b->data + at, src.ptr, src.len);
    return StrMake(b->data + at, src.len);
}

// ---- C. Comparison ----------------------------------------------------------

int StrCompare(StrRef a, StrRef b) {
    if (a.ptr == nullptr || b.ptr == nullptr) return kErrStrOutBound;
    uint16_t n = a.len < b.len ? a.len : b.len;
    int c = std::memcmp(a.ptr, b.ptr, n);
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.len == b.len) return 0;
    return a.len < b.len ? -1 : 1;
}

int MemCompare(const void* a, const void* b, uint16_t n) {
    if (a == nullptr || b == nullptr) return kErrStrOutBound;
    int c = std::memcmp(a, b, n);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- D. Search ----------------------------------------------------------------

uint16_t StrFindChar(StrRef s, uint16_t start, char c, int plain) {
    if (s.ptr == nullptr || start >= s.len) return kNotFound;
    if (plain) {
        const void* hit = std::memchr(s.ptr + start, c, s.len - start);
        return hit == nullptr ? kNotFound
                              : static_cast<uint16_t>(static_cast<const char*>(hit) - s.ptr);
    }
    return TextScan(s.ptr, start, s.len, 0, [c](char b) { return b == c; });
}

uint16_t StrFindAny(StrRef s, uint16_t start, StrRef set, int plain) {
    if (s.ptr == nullptr || set.ptr == nullptr || start >= s.len) return kNotFound;
    ByteSet bytes;
    ByteSetMake(&bytes, set);
    return TextScan(s.ptr, start, s.len, plain, [&bytes](char b) { return ByteSetHas(bytes, b); });
}

uint16_t StrFind(StrRef s, StrRef pattern, int plain) {
    return TextFindFrom(s, 0, pattern, plain);
}

// Walks forward from the start, so pattern hits may overlap: the last ⟨aa⟩
// in ⟨aaa⟩ is at 1.
uint16_t StrFindLast(StrRef s, StrRef what, int kind, int plain) {
    if (s.ptr == nullptr || what.ptr == nullptr) return kNotFound;
    if (kind != kFindAnyOf && what.len == 0) return kNotFound;
    uint16_t last = kNotFound;
    uint32_t from = 0;
    while (from < s.len) {
        uint16_t h;
        switch (kind) {
            case kFindAnyOf:
                h = StrFindAny(s, static_cast<uint16_t>(from), what, plain);
                break;
            case kFindByte:
                h = StrFindChar(s, static_cast<uint16_t>(from), what.ptr[0], plain);
                break;
            case kFindPattern:
                h = TextFindFrom(s, from, what, plain);
                break;
            default:
                return kNotFound;
        }
        if (h == kNotFound) break;
        last = h;
        from = static_cast<uint32_t>(h) + 1;
    }
    return last;
}

uint16_t StrCount(StrRef s, StrRef pattern, int plain) {
    uint16_t count = 0;
    uint32_t from = 0;
    for (;;) {
        uint16_t h = TextFindFrom(s, from, pattern, plain);
        if (h == kNotFound) return count;
        ++count;
        from = static_cast<uint32_t>(h) + pattern.len;
    }
}

uint16_t StrLenZ(const char* p, uint16_t bound) {
    if (p == nullptr) return kNotFound;
    const void* z = std::memchr(p, 0, bound);
    return z == nullptr ? kNotFound : static_cast<uint16_t>(static_cast<const char*>(z) - p);
}
