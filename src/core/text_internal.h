// Pieces shared by the text library's source files: the byte scanner behind
// every plain and quote-aware search, and a writer that builds a text of
// unknown length directly in the area's free space.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/types.h"

constexpr char kApostrophe = '\'';
constexpr char kDoubleQuote = '"';

inline bool TextIsQuote(char c) {
    return c == kApostrophe || c == kDoubleQuote;
}

// First position in [from, to) of p whose byte satisfies match, or 0xffff.
// Quote-aware unless plain: a quote byte opens a section closed by the next
// equal byte; bytes of a section (its quotes included) never match, and an
// unclosed section hides everything up to `to`.
template <typename Match>
uint16_t TextScan(const char* p, uint32_t from, uint32_t to, int plain, Match match) {
    for (uint32_t i = from; i < to; ++i) {
        char b = p[i];
        if (!plain && TextIsQuote(b)) {
            const void* close = std::memchr(p + i + 1, b, to - i - 1);
            if (close == nullptr) return kNotFound;
            i = static_cast<uint32_t>(static_cast<const char*>(close) - p);
            continue;
        }
        if (match(b)) return static_cast<uint16_t>(i);
    }
    return kNotFound;
}

// A set of bytes as a lookup table.
struct ByteSet {
    bool has[256];
};
void ByteSetMake(ByteSet* set, StrRef bytes);
inline bool ByteSetHas(const ByteSet& set, char c) {
    return set.has[static_cast<unsigned char>(c)];
}

// Position of pattern in s at or after start, plain or quote-aware; the scan
// for the pattern's first byte treats start as lying outside quotes. 0xffff
// for an empty pattern or none.
uint16_t TextFindFrom(StrRef s, uint32_t start, StrRef pattern, int plain);

// Writer over the area's free space. Nothing may be pushed on the area
// between TextOutBegin and TextOutEnd; TextOutEnd pushes the written bytes as
// the one new entry. Bytes past the room are counted, not written.
struct TextOut {
    char* p;
    uint32_t len;   // bytes wanted so far
    uint32_t room;  // bytes that can be written
    ErrorCode error;
};
TextOut TextOutBegin();
void TextOutPut(TextOut* o, const char* src, uint32_t n);
void TextOutFill(TextOut* o, char c, uint32_t n);
inline void TextOutByte(TextOut* o, char c) {
    TextOutFill(o, c, 1);
}
// The new entry, or {null,146} for a text past 65535 bytes, {null,145} when
// the area has no room.
StrRef TextOutEnd(TextOut* o);
