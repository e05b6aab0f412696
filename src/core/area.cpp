// The temporary string area: a stack of text entries over one buffer, held
// in two blocks of the block table (owner tag 9).
#include "core/area.h"

#include <cstring>

#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"

namespace {

StringArea& A() {
    return gMemory.area;
}

// The start of the text buffer, or null when the area does not exist.
char* TextStart() {
    return A().text;
}

}  // namespace

ErrorCode AreaInit() {
    uint16_t size = gMemory.areaSizeSetting != 0 ? gMemory.areaSizeSetting : kDefaultAreaSize;
    uint32_t textSize = static_cast<uint32_t>(size) * 1024u;
    uint16_t textBlock = BlockAlloc(kOwnerArea, textSize, kNoFill);
    if (textBlock == kNotFound || gMemory.slots[textBlock].data == nullptr) return kErrOutOfMemory;
    uint16_t entryBlock =
        BlockAlloc(kOwnerArea, static_cast<uint32_t>(size) * sizeof(StrRef), kNoFill);
    if (entryBlock == kNotFound || gMemory.slots[entryBlock].data == nullptr) {
        BlockFree(kOwnerArea, textBlock);
        return kErrOutOfMemory;
    }
    StringArea& a = A();
    a.entries = reinterpret_cast<StrRef*>(gMemory.slots[entryBlock].data);
    a.text = reinterpret_cast<char*>(gMemory.slots[textBlock].data);
    a.textBlock = textBlock;
    a.entryBlock = entryBlock;
    a.capacity = size;
    a.top = 0;
    a.entriesHighWater = 0;
    a.textSize = textSize;
    a.bytesHighWater = 0;
    a.next = a.text;
    a.entries[0] = StrRef{a.next, 0};
    return 0;
}

ErrorCode AreaClose() {
    StringArea& a = A();
    if (a.capacity == 0) return 0;
    ErrorCode e1 = BlockFree(kOwnerArea, a.textBlock);
    ErrorCode e2 = BlockFree(kOwnerArea, a.entryBlock);
    a = StringArea{};
    return e1 != 0 ? e1 : e2;
}

StrRef AreaAllocStr(uint16_t len, uint8_t fill) {
    StrRef s = AreaPush(len);
    if (s.ptr != nullptr && fill != kNoFill) std::memset(s.ptr, fill, len);
    return s;
}

ErrorCode AreaAlloc(uint16_t len, uint8_t fill) {
    StrRef s = AreaAllocStr(len, fill);
    return s.ptr != nullptr ? 0 : s.len;
}

char* AreaAllocPtr(uint16_t len, uint8_t fill) {
    return AreaAllocStr(len, fill).ptr;
}

namespace {

ErrorCode Status(StrRef s) {
    if (s.ptr != nullptr) return 0;
    return s.len != 0 ? s.len : kNotFound;
}

}  // namespace

// The source may lie in the area itself (above a released mark), so the copy
// uses memmove.
ErrorCode AreaConcat(StrRef a, StrRef b) {
    ErrorCode st = Status(a);
    if (st == 0) st = Status(b);
    if (st != 0) return st;
    uint32_t total = static_cast<uint32_t>(a.len) + b.len;
    if (total > 0xffff) return kErrStringTooLong;
    StrRef d = AreaPush(static_cast<uint16_t>(total));
    if (d.ptr == nullptr) return d.len;
    // b may sit right after a in the area; move b first when it lies ahead.
    std::memmove(d.ptr + a.len, b.ptr, b.len);
    std::memmove(d.ptr, a.ptr, a.len);
    return 0;
}

uint16_t AreaFreeBytes() {
    char* start = TextStart();
    if (start == nullptr) return kNotFound;
    int64_t free = static_cast<int64_t>(A().textSize) - 4 - (A().next - start);
    if (free < 0) return 0;
    return free > 0xfffe ? 0xfffe : static_cast<uint16_t>(free);
}

StrRef AreaRest() {
    uint16_t n = AreaFreeBytes();
    if (n == kNotFound) return StrRef{nullptr, kErrOutOfMemory};
    return StrRef{A().next, n};
}

ErrorCode AreaRoom(uint16_t n) {
    if (static_cast<uint32_t>(A().top) + n > A().capacity) return kErrOutOfMemory;
    return 0;
}

// The top entry as a 32-bit value when it holds 4 bytes; 0 when it is
// empty; -1 otherwise.
int32_t AreaInt() {
    StrRef t = AreaTop();
    if (t.ptr == nullptr || t.len == 0) return 0;
    if (t.len != 4) return -1;
    int32_t v;
    std::memcpy(&v, t.ptr, 4);
    return v;
}
