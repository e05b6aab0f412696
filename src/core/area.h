// The temporary string area: a stack of text entries over one buffer. Every
// operation that makes new text pushes one entry; callers take a mark before
// a piece of work and release it afterwards, or release it keeping one
// result (AreaKeep). No heap calls after AreaInit.
//
// The discipline every operation follows:
//   uint16_t mark = AreaMark();
//   ... build intermediate texts ...
//   return AreaKeep(mark, result);   // or AreaRelease(mark) before a status
//
// Every evaluation pushes and releases entries term by term, so the few
// operations it uses most are inline here, over the state in gMemory.area.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/types.h"

ErrorCode AreaInit();
ErrorCode AreaClose();
inline uint16_t AreaMark();
inline uint16_t AreaRelease(uint16_t mark);  // returns the resulting top
inline StrRef AreaPush(uint16_t len);        // uninitialised entry, or {null,145}
ErrorCode AreaAlloc(uint16_t len, uint8_t fill);    // fill 255 = none
char* AreaAllocPtr(uint16_t len, uint8_t fill);     // null on failure
StrRef AreaAllocStr(uint16_t len, uint8_t fill);    // error text on failure
inline ErrorCode AreaCopy(StrRef s);
ErrorCode AreaConcat(StrRef a, StrRef b);
inline StrRef AreaTop();  // {null,0} when the area does not exist
inline StrRef AreaKeep(uint16_t mark, StrRef s);
uint16_t AreaFreeBytes();              // capped at 0xfffe; 0xffff when not reachable
StrRef AreaRest();                     // writable view of the free text
ErrorCode AreaRoom(uint16_t n);        // 145 when n more entries do not fit
int32_t AreaInt();                     // top entry as a 32-bit value (see area.cpp)

// ---- The inline operations ------------------------------------------------------------

inline uint16_t AreaMark() {
    return gMemory.area.top;
}

// Makes the mark the top again. A mark above the current top re-adopts the
// entries there, whose contents are still in place.
inline uint16_t AreaRelease(uint16_t mark) {
    StringArea& a = gMemory.area;
    // Entries above the high-water mark were never written.
    if (a.entries == nullptr || mark >= a.capacity || mark > a.entriesHighWater) return a.top;
    char* end = a.entries[mark].ptr + ((a.entries[mark].len + 3u) & ~3u);
    if (end >= a.text && end < a.text + a.textSize) {
        a.next = end;
        a.top = mark;
    }
    PL_ASSERT(a.top <= a.entriesHighWater && a.next >= a.text && a.next < a.text + a.textSize);
    return a.top;
}

inline StrRef AreaPush(uint16_t len) {
    StringArea& a = gMemory.area;
    if (a.entries == nullptr) return StrRef{nullptr, kErrOutOfMemory};
    uint32_t r = (len + 3u) & ~3u;
    uint32_t used = static_cast<uint32_t>(a.next - a.text);
    if (used + r >= a.textSize) return StrRef{nullptr, kErrOutOfMemory};
    if (static_cast<uint32_t>(a.top) + 1 >= a.capacity) return StrRef{nullptr, kErrOutOfMemory};
    StrRef entry{a.next, len};
    a.next += r;
    a.top = static_cast<uint16_t>(a.top + 1);
    a.entries[a.top] = entry;
    // The entries lie in the buffer in their order, each above the one below.
    PL_ASSERT(a.top < a.capacity && a.next < a.text + a.textSize);
    PL_ASSERT(a.entries[a.top - 1].ptr == nullptr || a.entries[a.top - 1].ptr <= entry.ptr);
    if (a.top > a.entriesHighWater) a.entriesHighWater = a.top;
    if (used + r > a.bytesHighWater) a.bytesHighWater = used + r;
    return entry;
}

inline ErrorCode AreaCopy(StrRef s) {
    if (s.ptr == nullptr) return s.len == 0 ? kNotFound : s.len;
    StrRef d = AreaPush(s.len);
    if (d.ptr == nullptr) return d.len;
    std::memmove(d.ptr, s.ptr, s.len);
    return 0;
}

inline StrRef AreaTop() {
    const StringArea& a = gMemory.area;
    if (a.entries == nullptr) return StrRef{nullptr, 0};
    return a.entries[a.top];
}

inline StrRef AreaKeep(uint16_t mark, StrRef s) {
    AreaRelease(mark);
    ErrorCode st = AreaCopy(s);
    if (st != 0) return StrRef{nullptr, st};
    return AreaTop();
}
