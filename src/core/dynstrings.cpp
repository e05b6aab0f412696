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

// Where each list's entries begin among all entries' lengths, and its texts
// in the text, kept up to date by every change of a count or a length, so
// that finding an entry walks its own list only. Valid while the store
// exists (DynInit starts them empty).
uint32_t gListEntry[kDynLists];
uint32_t gListText[kDynLists];

// Global index of entry 0 of the list.
uint32_t ListStart(uint16_t list) {
    return gListEntry[list];
}

// The lengths of all entries before global index g: where the list that
// begins there begins in the text.
[[maybe_unused]] uint32_t LengthsBefore(uint32_t g) {
    uint32_t off = 0;
    for (uint32_t i = 0; i < g; ++i) off += Lengths()[i];
    return off;
}

// Offset in the text of entry p (0 to the count) of list l, whose global
// index is start + p: counted from the list's start, or back from its end
// for the entries near its top, which the stacks use.
uint32_t TextOffset(uint16_t l, uint32_t start, uint16_t p) {
    PL_ASSERT(gListText[l] == LengthsBefore(start));
    const uint16_t* len = Lengths();
    uint16_t count = Counts()[l];
    if (p > count / 2) {
        uint32_t off = l + 1 < kDynLists ? gListText[l + 1] : gDyn.usedText;
        for (uint32_t i = start + count; i > start + p; --i) off -= len[i - 1];
        return off;
    }
    uint32_t off = gListText[l];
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
        for (uint16_t k = static_cast<uint16_t>(l + 1); k < kDynLists; ++k) gListEntry[k] += added;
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
    for (uint16_t k = static_cast<uint16_t>(l + 1); k < kDynLists; ++k) --gListEntry[k];
}

// Whether the text lies in the store's block, which a change moves.
bool InStore(StrRef text) {
    const char* b = reinterpret_cast<const char*>(gDyn.block);
    return text.ptr != nullptr && b != nullptr && text.ptr >= b && text.ptr < b + kDynBlockSize;
}

}  // namespace

ErrorCode DynInit() {
    ErrorCode e = BlockTableInit();
    if (e != 0) return e;
    // Only the counts and lengths start zeroed: the text beyond what the
    // lists hold is never read, and a block left untouched costs a start
    // no pages.
    uint16_t slot = BlockAlloc(kOwnerDynStrings, kDynBlockSize, kNoFill);
    if (slot == kNotFound || gMemory.slots[slot].data == nullptr) return kErrOutOfMemory;
    std::memset(gMemory.slots[slot].data, 0, 2u * (kDynLists + kDynMaxEntries));
    gDyn = DynStore{gMemory.slots[slot].data, slot, 0, 0};
    for (uint32_t& c : gDynChanges) ++c;
    for (uint32_t& t : gListText) t = 0;
    for (uint32_t& e : gListEntry) e = 0;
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
    if (e == 0 && !InStore(text)) {
        e = StoreEntry(list, pos, text);
    } else if (e == 0) {
        // The text points into the store itself, which is about to move.
        uint16_t mark = AreaMark();
        e = AreaCopy(text);
        if (e == 0) e = StoreEntry(list, pos, AreaTop());
        AreaRelease(mark);
    }
    if (e != 0) ErrorNote(1, kModStringAssign, kErrLoadStr, 0);
    return e;
}

ErrorCode DynPush(uint16_t list, StrRef text) {
    // A stack's new top from outside the store, with room for it, as
    // StoreEntry would make it: straight after the list's last entry.
    if (list < kFirstQueue && Ready() && StrStatus(text) == 0 && !InStore(text)) {
        uint32_t at = gListEntry[list] + Counts()[list];  // the new entry's global index
        if (at < kDynMaxEntries && gDyn.usedEntries + 1u < kDynMaxEntries &&
            gDyn.usedText + text.len < kDynTextSize) {
            ++gDynChanges[list];
            // The lists after it are often empty: nothing to slide then.
            uint16_t* len = Lengths();
            if (gDyn.usedEntries > at) {
                std::memmove(len + at + 1, len + at, (gDyn.usedEntries - at) * sizeof(uint16_t));
            }
            len[at] = text.len;
            ++gDyn.usedEntries;
            ++Counts()[list];
            uint32_t off = list + 1 < kDynLists ? gListText[list + 1] : gDyn.usedText;
            char* t = Text();
            if (gDyn.usedText > off) std::memmove(t + off + text.len, t + off, gDyn.usedText - off);
            std::memcpy(t + off, text.ptr, text.len);
            gDyn.usedText += text.len;
            for (uint16_t k = static_cast<uint16_t>(list + 1); k < kDynLists; ++k) {
                ++gListEntry[k];
                gListText[k] += text.len;
            }
            return 0;
        }
    }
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
    // A stack's top, copied out and taken off as a store of the empty text
    // and the removal of its slot would.
    if (list < kFirstQueue && Ready() && Counts()[list] > 0) {
        uint32_t g = gListEntry[list] + Counts()[list] - 1;
        uint16_t n = Lengths()[g];
        uint32_t end = list + 1 < kDynLists ? gListText[list + 1] : gDyn.usedText;
        uint32_t off = end - n;
        StrRef out = AreaPush(n);
        if (out.ptr == nullptr) return StrError(out.len);
        char* t = Text();
        std::memcpy(out.ptr, t + off, n);
        if (gDyn.usedText > end) std::memmove(t + off, t + end, gDyn.usedText - end);
        gDyn.usedText -= n;
        uint16_t* len = Lengths();
        if (gDyn.usedEntries > g + 1u) {
            std::memmove(len + g, len + g + 1, (gDyn.usedEntries - g - 1) * sizeof(uint16_t));
        }
        --gDyn.usedEntries;
        --Counts()[list];
        for (uint16_t k = static_cast<uint16_t>(list + 1); k < kDynLists; ++k) {
            --gListEntry[k];
            gListText[k] -= n;
        }
        gDynChanges[list] += 2;
        return out;
    }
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
