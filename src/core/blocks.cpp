// Numbered memory blocks with guard bytes, owners and the leak check.
#include "core/blocks.h"

#include <cstdlib>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"

// Hands out heap blocks through a table of numbered slots, where a null data pointer marks a slot
// as free. Callers hold either the slot number or the data pointer, and pointer-based calls search
// the table to get back to the slot. Each block carries its owner's tag and a trailing guard, both
// checked before a single block is freed. Cursors and text buffers are built on these blocks.
// BlockTableInit must come first, since with no slots every allocation fails; MemoryShutdown takes
// the blocks down in order and reports an owner that still holds one.
MemoryControl gMemory;

namespace {

const uint8_t kGuard[4] = {0x00, 0x21, 0x21, 0x00};

uint16_t SlotsSetting() {
    return gMemory.slotsSetting != 0 ? gMemory.slotsSetting : kDefaultBlockSlots;
}

// Heap block of size data bytes followed by the guard, zero-filled when
// zeroed is set (by the heap, which leaves memory fresh from the system
// untouched); null when refused.
uint8_t* GuardedAlloc(uint32_t size, bool zeroed = false) {
    size_t bytes = static_cast<size_t>(size) + 4;
    uint8_t* p = static_cast<uint8_t*>(zeroed ? std::calloc(1, bytes) : std::malloc(bytes));
    if (p != nullptr) std::memcpy(p + size, kGuard, 4);
    return p;
}

bool GuardIntact(const MemSlot& s) {
    return std::memcmp(s.data + s.size, kGuard, 4) == 0;
}

// Slot number holding the data pointer, or 0xffff.
uint16_t SlotOf(const void* data) {
    // A null pointer would otherwise match the first free slot.
    if (data == nullptr) return kNotFound;
    for (uint16_t i = 0; i < gMemory.slotCount; ++i) {
        if (gMemory.slots[i].data == data) return i;
    }
    return kNotFound;
}

}  // namespace

void MemorySetup(uint16_t areaSize, uint16_t blockSlots) {
    if (areaSize != 0xffff) gMemory.areaSizeSetting = areaSize;
    if (blockSlots != 0xffff) gMemory.slotsSetting = blockSlots;
}

// Creates the slot table (guarded, zeroed) and then the string area.
ErrorCode BlockTableInit() {
    if (gMemory.slotCount != 0) return kErrUndefWarning;
    uint16_t n = SlotsSetting();
    uint32_t bytes = static_cast<uint32_t>(n) * sizeof(MemSlot);
    uint8_t* table = GuardedAlloc(bytes, true);
    if (table == nullptr) return kErrOutOfMemory;
    gMemory.slots = reinterpret_cast<MemSlot*>(table);
    gMemory.slotCount = n;
    return AreaInit();
}

uint16_t BlockAlloc(uint16_t owner, uint32_t size, uint8_t fill) {
    for (uint16_t i = 0; i < gMemory.slotCount; ++i) {
        MemSlot& s = gMemory.slots[i];
        if (s.data != nullptr) continue;
        uint8_t* p = GuardedAlloc(size, fill == 0);
        if (p == nullptr) return i;  // slot stays free: the caller sees a null pointer
        if (fill != kNoFill && fill != 0) std::memset(p, fill, size);
        s.owner = owner;
        s.size = size;
        s.data = p;
        return i;
    }
    return kNotFound;
}

void* BlockNew(uint16_t owner, uint32_t size) {
    uint16_t n = BlockAlloc(owner, size, 0);
    if (n == kNotFound) return nullptr;
    return gMemory.slots[n].data;
}

ErrorCode BlockSlot(uint16_t number, MemSlot** slot) {
    if (number >= gMemory.slotCount) return kErrBadInputData;
    *slot = &gMemory.slots[number];
    return 0;
}

ErrorCode BlockFree(uint16_t owner, uint16_t number) {
    if (number >= gMemory.slotCount) return kErrBadInputData;
    MemSlot& s = gMemory.slots[number];
    if (s.data == nullptr) return kErrBadInputData;
    // On a failed check the block stays in its slot, still allocated. A damaged guard is reported
    // ahead of a wrong owner.
    if (!GuardIntact(s)) return kErrMemoryOverflow;
    if (s.owner != owner) return kErrInternal;
    std::free(s.data);
    s = MemSlot{0, 0, nullptr};
    return 0;
}

ErrorCode BlockFreePtr(uint16_t owner, const void* data) {
    uint16_t n = SlotOf(data);
    if (n == kNotFound) return kErrMemoryAlloc;
    return BlockFree(owner, n);
}

// The pointer must be the start of a block, since the search compares whole addresses.
ErrorCode BlockWrite(void* data, uint32_t offset, StrRef src) {
    uint16_t n = SlotOf(data);
    if (n == kNotFound || src.ptr == nullptr) return kErrDataOutBound;
    const MemSlot& s = gMemory.slots[n];
    // Testing offset first keeps the subtraction from wrapping. With size 10 and offset 8, a
    // length of 2 fits and 3 is refused.
    if (offset > s.size || src.len > s.size - offset) return kErrDataOutBound;
    std::memmove(s.data + offset, src.ptr, src.len);
    return 0;
}

// A new zero-filled block holding the old content; the old block is freed.
// On any failure the old block is kept and null is returned.
void* BlockResize(uint16_t owner, void* old, uint32_t oldLen, uint32_t newSize) {
    // Old and new blocks exist side by side until the copy is done, so a resize needs a spare
    // slot.
    uint16_t n = BlockAlloc(owner, newSize, 0);
    if (n == kNotFound || gMemory.slots[n].data == nullptr) return nullptr;
    uint8_t* fresh = gMemory.slots[n].data;
    if (old != nullptr && oldLen > 0) {
        if (oldLen > newSize) {
            BlockFree(owner, n);
            return nullptr;
        }
        std::memcpy(fresh, old, oldLen);
    }
    if (old != nullptr) BlockFreePtr(owner, old);
    return fresh;
}

BlockCursor BlockCursorNew(uint16_t owner, uint16_t size) {
    BlockCursor c{nullptr, 0, size, 0};
    c.data = static_cast<uint8_t*>(BlockNew(owner, size));
    if (c.data == nullptr) c.status = kErrOutOfMemory;
    return c;
}

// Appends len bytes and returns where they start; a null src only reserves the room. Once status
// is set, every later call returns null, so a caller may check once after a series.
void* BlockCursorPut(uint16_t /*owner*/, BlockCursor* c, const void* src, uint16_t len, int align) {
    // Rounds up to a multiple of 4: position 5 becomes 8, and 8 stays.
    if (align) c->position = static_cast<uint16_t>((c->position + 3u) & ~3u);
    if (c->status == 0 && src != nullptr) {
        c->status = BlockWrite(c->data, c->position,
                               StrRef{static_cast<char*>(const_cast<void*>(src)), len});
    }
    // Needed for the reserving case, which has not passed through the bounds check in BlockWrite.
    if (c->status == 0 && static_cast<uint32_t>(c->position) + len > c->size) {
        c->status = kErrDataOutBound;
    }
    if (c->status != 0) return nullptr;
    void* at = c->data + c->position;
    c->position = static_cast<uint16_t>(c->position + len);
    return at;
}

void BlockCursorGrow(uint16_t owner, BlockCursor* c, uint16_t newSize) {
    // The content moves to a new block, so pointers returned by earlier puts are no longer valid;
    // position is an offset and still holds.
    void* fresh = BlockResize(owner, c->data, c->size, newSize);
    if (fresh == nullptr) {
        c->status = kErrOutOfMemory;
        return;
    }
    c->data = static_cast<uint8_t*>(fresh);
    c->size = newSize;
}

TextBuffer TextBufferNew(uint16_t owner, uint16_t size) {
    TextBuffer b{0, size, static_cast<char*>(BlockNew(owner, size)), 0};
    if (b.data == nullptr) {
        b.status = static_cast<int16_t>(kErrOutOfMemory);
        b.capacity = 0;
    }
    return b;
}

uint16_t BlockCount(uint16_t from, uint16_t to, int mode, uint16_t* topOwner) {
    if (to > gMemory.slotCount) to = gMemory.slotCount;
    uint16_t count = 0;
    uint16_t owner = 0;
    bool seenUsed = false;
    // The signed index lets the scan end below slot 0 when from is 0.
    for (int i = static_cast<int>(to) - 1; i >= static_cast<int>(from); --i) {
        bool used = gMemory.slots[i].data != nullptr;
        if (used && !seenUsed) {
            owner = gMemory.slots[i].owner;
            seenUsed = true;
        }
        if (mode == 3 || (mode == 1 && used) || (mode == 2 && !used)) ++count;
    }
    if (topOwner != nullptr) *topOwner = owner;
    return count;
}

// Without force: the owner of the highest used block when any is left, and
// nothing changes. With force (or when none is used): everything is freed.
uint16_t BlockTableClose(int force) {
    if (gMemory.slotCount == 0) return 0;
    uint16_t owner = 0;
    uint16_t used = BlockCount(0, gMemory.slotCount, 1, &owner);
    if (used != 0 && !force) return owner;
    for (int i = gMemory.slotCount - 1; i >= 0; --i) {
        if (gMemory.slots[i].data != nullptr) std::free(gMemory.slots[i].data);
    }
    std::free(gMemory.slots);
    gMemory.slots = nullptr;
    gMemory.slotCount = 0;
    // The area's blocks went with the rest; zero capacity makes the area functions treat it as
    // absent.
    gMemory.area = StringArea{};
    return used != 0 ? owner : 0;
}

uint16_t MemoryShutdown() {
    uint16_t r = BlockTableClose(0);
    // Ends here with 0 when nothing was in use, or with the tag of whatever lies above the string
    // lists' block; in that second case nothing has been freed.
    if (r != kOwnerDynStrings) return r;
    // The topmost block is the string lists' one, allocated after the area.
    for (int i = gMemory.slotCount - 1; i >= 0; --i) {
        if (gMemory.slots[i].data != nullptr) {
            ErrorCode e = BlockFree(kOwnerDynStrings, static_cast<uint16_t>(i));
            if (e != 0) return e;
            break;
        }
    }
    ErrorCode e = AreaClose();
    if (e != 0) return e;
    // Anything still held is freed here, and the owner of its highest block is returned.
    return BlockTableClose(1);
}
