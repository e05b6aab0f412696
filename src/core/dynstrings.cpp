// The string lists store. One block of 65535 bytes holds the entry count of
// each of the 39 lists, then one length per entry (all lists' entries in one
// sequence: list 0's, then list 1's...), then the entries' texts back to back
// in the same order. Every change slides what follows the changed entry, so
// nothing is allocated after DynInit.
#include "core/dynstrings.h"

#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"

static_assert(2u * (kDynLists + kDynMaxEntries) < kDynBlockSize,
              "the count and length tables must leave room for text");

// Changes per list, counted across re-creations of the store.
uint32_t gDynChanges[kDynLists];

namespace {

constexpr uint16_t kFirstQueue = 37;  // lists 37 and 38 take from the front

struct DynStore {
    uint8_t* block;  // null until DynInit
    uint16_t slot;   // block table slot, to notice the block being freed
    uint16_t usedEntries;
    uint32_t usedText;
};

DynStore gDyn;

uint16_t* Counts() {
    return reinterpret_cast<uint16_t*>(gDyn.block);
}

uint16_t* Lengths() {
    return reinterpret_cast<uint16_t*>(gDyn.block) + kDynLists;
}

char* Text() {
    return reinterpret_cast<char*>(gDyn.block) + 2u * (kDynLists + kDynMaxEntries);
}

// Whether the store exists: made by DynInit and not freed since by the
// memory shutdown.
bool Ready() {
    return gDyn.block != nullptr && gDyn.slot < gMemory.slotCount &&
           gMemory.slots[gDyn.slot].data == gDyn.block;
}

// Global index of entry 0 of the list.
uint32_t ListStart(uint16_t list) {
    uint32_t g = 0;
    for (uint16_t i = 0; i < list; ++i) g += Counts()[i];
    return g;
}

// Where each list's texts begin in the text, kept up to date by every
// change of an entry's length, so that finding an entry walks its own list
// only. Valid while the store exists (DynInit starts it empty).
uint32_t gListText[kDynLists];

// The lengths of all entries before global index g: where the list that
// begins there begins in the text.
[[maybe_unused]] uint32_t LengthsBefore(uint32_t g) {
    uint32_t off = 0;
    for (uint32_t i = 0; i < g; ++i) off += Lengths()[i];
    return off;
}

// Offset in the text of entry p of list l, whose global index is start + p.
uint32_t TextOffset(uint16_t l, uint32_t start, uint16_t p) {
    PL_ASSERT(gListText[l] == LengthsBefore(start));
    uint32_t off = gListText[l];
    const uint16_t* len = Lengths();
    for (uint32_t i = start; i < start + p; ++i) off += len[i];
    return off;
}

// Position of the list's top entry; only meaningful for a non-empty list.
uint16_t TopPosition(uint16_t list) {
    return list >= kFirstQueue ? 0 : static_cast<uint16_t>(Counts()[list] - 1);
}

// Writes T as entry p of list l, with the copy of T already out of the store.
ErrorCode StoreEntry(uint16_t l, uint16_t p, StrRef t) {
    if (!Ready() || l >= kDynLists)
        return ErrorNote(1, kModDynStrings, kErrStrOutBound, kErrStrOutBound);
    ++gDynChanges[l];
    uint16_t count = Counts()[l];
    uint32_t start = ListStart(l);
    uint32_t g = start + p;
    if (g >= kDynMaxEntries) return ErrorNote(1, kModDynStrings, kErrStrOutBound, kErrStrOutBound);

    uint32_t added = p >= count ? static_cast<uint32_t>(p) - count + 1 : 0;
    uint32_t oldLen = added != 0 ? 0 : Lengths()[g];
    if (gDyn.usedEntries + added >= kDynMaxEntries) return kErrStrOutBound;
    if (gDyn.usedText + t.len - oldLen >= kDynTextSize) return kErrStrOutBound;

    uint16_t* len = Lengths();
    if (added != 0) {
        uint32_t end = start + count;  // first entry after list l
        std::memmove(len + end + added, len + end, (gDyn.usedEntries - end) * sizeof(uint16_t));
        std::memset(len + end, 0, added * sizeof(uint16_t));
        gDyn.usedEntries = static_cast<uint16_t>(gDyn.usedEntries + added);
        Counts()[l] = static_cast<uint16_t>(p + 1);
    }
    uint32_t off = TextOffset(l, start, p);
    char* text = Text();
    std::memmove(text + off + t.len, text + off + oldLen, gDyn.usedText - off - oldLen);
    std::memcpy(text + off, t.ptr, t.len);
    len[g] = t.len;
    gDyn.usedText = gDyn.usedText + t.len - oldLen;
    for (uint16_t k = static_cast<uint16_t>(l + 1); k < kDynLists; ++k) {
        gListText[k] = gListText[k] + t.len - oldLen;
    }
    return 0;
}

// Removes the length slot of an emptied entry.
void RemoveSlot(uint16_t l, uint16_t p) {
    ++gDynChanges[l];
    uint32_t g = ListStart(l) + p;
    uint16_t* len = Lengths();
    std::memmove(len + g, len + g + 1, (gDyn.usedEntries - g - 1) * sizeof(uint16_t));
    gDyn.usedEntries = static_cast<uint16_t>(gDyn.usedEntries - 1);
    Counts()[l] = static_cast<uint16_t>(Counts()[l] - 1);
}

}  // namespace

ErrorCode DynInit() {
    ErrorCode e = BlockTableInit();
    if (e != 0) return e;
    uint16_t slot = BlockAlloc(kOwnerDynStrings, kDynBlockSize, 0);
    if (slot == kNotFound || gMemory.slots[slot].data == nullptr) return kErrOutOfMemory;
    gDyn = DynStore{gMemory.slots[slot].data, slot, 0, 0};
    for (uint32_t& c : gDynChanges) ++c;
    for (uint32_t& t : gListText) t = 0;
    return 0;
}

uint16_t DynCount(uint16_t list) {
    if (!Ready()) return 0;
    if (list < kDynLists) return Counts()[list];
    if (list != kDynLists) return 0;
    uint16_t total = 0;
    for (uint16_t i = kListResults; i < kDynLists; ++i)
        total = static_cast<uint16_t>(total + Counts()[i]);
    return total;
}

StrRef DynGet(uint16_t list, uint16_t pos) {
    if (!Ready()) return StrEmpty();
    if (list >= kDynLists || pos >= Counts()[list]) return StrRef{Text(), 0};
    uint32_t start = ListStart(list);
    return StrRef{Text() + TextOffset(list, start, pos), Lengths()[start + pos]};
}

StrRef DynTop(uint16_t list) {
    if (!Ready() || list >= kDynLists || Counts()[list] == 0) return DynGet(list, 0);
    return DynGet(list, TopPosition(list));
}

ErrorCode DynSet(uint16_t list, uint16_t pos, StrRef text) {
    ErrorCode e = StrStatus(text);
    if (e == 0) {
        // The text may point into the store itself, which is about to move.
        uint16_t mark = AreaMark();
        e = AreaCopy(text);
        if (e == 0) e = StoreEntry(list, pos, AreaTop());
        AreaRelease(mark);
    }
    if (e != 0) ErrorNote(1, kModStringAssign, kErrLoadStr, 0);
    return e;
}

ErrorCode DynPush(uint16_t list, StrRef text) {
    return DynSet(list, list < kDynLists ? DynCount(list) : 0, text);
}

// A position past the end of the list names no entry: nothing is removed
// (setting it would first grow the list).
ErrorCode DynDelete(uint16_t list, uint16_t pos) {
    if (list >= kDynLists) return DynSet(list, pos, StrEmpty());
    if (!Ready() || pos >= Counts()[list]) return 0;
    ErrorCode e = DynSet(list, pos, StrEmpty());
    if (e != 0) return e;
    RemoveSlot(list, pos);
    return 0;
}

ErrorCode DynPop(uint16_t list) {
    if (list >= kDynLists) return DynDelete(list, 0);
    if (DynCount(list) == 0) return 0;
    return DynDelete(list, TopPosition(list));
}

StrRef DynPopValue(uint16_t list) {
    uint16_t mark = AreaMark();
    ErrorCode e = AreaCopy(DynTop(list));
    if (e == 0) e = DynPop(list);
    if (e != 0) {
        AreaRelease(mark);
        return StrError(e);
    }
    return AreaTop();
}

ErrorCode DynTruncate(uint16_t list, uint16_t n) {
    if (list >= kDynLists) return 0;
    while (DynCount(list) > n) {
        if (DynPop(list) != 0) break;
    }
    return 0;
}

uint16_t DynUsedEntries() {
    return Ready() ? gDyn.usedEntries : 0;
}

uint32_t DynUsedText() {
    return Ready() ? gDyn.usedText : 0;
}
