// Windows-1252 texts at the Linux boundary: conversion to and from UTF-8,
// case folding of names and the device's wildcard patterns.
#include <cstring>

#include "platform/plat_internal.h"

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page is
// Latin-1. The five bytes the code page leaves unassigned keep their C1
// control values, so every byte converts and comes back unchanged.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr unsigned char FoldOne(unsigned c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A:  // S caron
        case 0x8C:  // OE
        case 0x8E:  // Z caron
            return static_cast<unsigned char>(c + 0x10);
        case 0x9F:  // Y diaeresis
            return 0xFF;
        default:
            return static_cast<unsigned char>(c);
    }
}

struct FoldTable {
    unsigned char map[256];
};

constexpr FoldTable MakeFoldTable() {
    FoldTable t{};
    for (unsigned c = 0; c < 256; c++) t.map[c] = FoldOne(c);
    return t;
}

constexpr FoldTable kFold = MakeFoldTable();

// Decodes one UTF-8 sequence at s; returns its length and the code point, or
// 0 when the bytes are not a well-formed sequence.
int DecodeUtf8(const unsigned char* s, uint32_t* cp) {
    unsigned char c = s[0];
    int n;
    uint32_t v;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are malformed.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
        (v >= 0xD800 && v <= 0xDFFF)) {
        return 0;
    }
    *cp = v;
    return n;
}

}  // namespace

uint32_t PlatCodePoint(unsigned char c) {
    return (c >= 0x80 && c < 0xA0) ? kHighControls[c - 0x80] : c;
}

int PlatByteOf(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; i++) {
        if (kHighControls[i] == cp) return 0x80 + i;
    }
    return -1;
}

int PlatToUtf8(const char* text, size_t len, char* out, size_t outSize) {
    size_t o = 0;
    for (size_t i = 0; i < len; i++) {
        uint32_t cp = PlatCodePoint(static_cast<unsigned char>(text[i]));
        char enc[3];
        size_t n;
        if (cp < 0x80) {
            enc[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            enc[0] = static_cast<char>(0xC0 | (cp >> 6));
            enc[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else {
            enc[0] = static_cast<char>(0xE0 | (cp >> 12));
            enc[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            enc[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        }
        if (o + n >= outSize) return -1;
        std::memcpy(out + o, enc, n);
        o += n;
    }
    if (o >= outSize) return -1;
    out[o] = '\0';
    return static_cast<int>(o);
}

int PlatFromUtf8(const char* text, char* out, size_t outSize, char substitute) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0;
    while (*s != 0) {
        uint32_t cp;
        int n = DecodeUtf8(s, &cp);
        int b;
        if (n == 0) {
            if (substitute == 0) return -1;
            b = *s;  // a byte that is not UTF-8 is most likely already 1252
            n = 1;
        } else {
            b = PlatByteOf(cp);
            if (b < 0) {
                if (substitute == 0) return -1;
                b = static_cast<unsigned char>(substitute);
            }
        }
        if (o + 1 >= outSize) return -1;
        out[o++] = static_cast<char>(b);
        s += n;
    }
    if (o >= outSize) return -1;
    out[o] = '\0';
    return static_cast<int>(o);
}

unsigned char PlatFold(unsigned char c) {
    return kFold.map[c];
}

int PlatNamesEqual(const char* a, size_t aLen, const char* b, size_t bLen) {
    if (aLen != bLen) return 0;
    for (size_t i = 0; i < aLen; i++) {
        if (PlatFold(static_cast<unsigned char>(a[i])) !=
            PlatFold(static_cast<unsigned char>(b[i])))
            return 0;
    }
    return 1;
}

int PlatWildcardMatch(const char* pattern, const char* name) {
    // A trailing ".*" also accepts a name without any full stop.
    size_t plen = std::strlen(pattern);
    if (plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' &&
        std::strchr(name, '.') == nullptr) {
        char head[256];
        if (plen - 2 < sizeof head) {
            std::memcpy(head, pattern, plen - 2);
            head[plen - 2] = '\0';
            if (PlatWildcardMatch(head, name)) return 1;
        }
    }
    // Greedy matching with one back-track point: the last '*' seen.
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p != '\0' && (*p == '?' || PlatFold(static_cast<unsigned char>(*p)) ==
                                                   PlatFold(static_cast<unsigned char>(*n)))) {
            p++;
            n++;
        } else if (starP != nullptr) {
            p = starP;
            n = ++starN;
        } else {
            return 0;
        }
    }
    while (*p == '*') p++;
    return *p == '\0';
}
