// The key orders of an open file: the pool of chunks they are made of,
// their roots, groups and leaves, built from a list of record numbers or
// shared with the index file's map, and the lookups, insertions and
// removals by position. Every operation touches one leaf, one group and
// the starts of the groups after it, so its cost does not grow with the
// file.
#include <bit>
#include <cstring>

#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kChunkBytes = kChunkRoom * sizeof(uint32_t);
static_assert(sizeof(OrderGroup) <= kChunkBytes, "a group is one chunk");
// Leaves and groups built from a list are filled to three quarters, so the
// first inserts after a load do not split every one of them.
constexpr uint32_t kChunkFill = kChunkRoom / 4 * 3;
constexpr uint32_t kGroupFill = kGroupRows / 4 * 3;
// Two neighbours that hold no more than this together are merged, which
// keeps the number of leaves within about N / (kChunkRoom / 4), and that
// of groups within about leaves / (kGroupRows / 4).
constexpr uint32_t kChunkMerge = kChunkRoom / 2;
constexpr uint32_t kGroupMerge = kGroupRows / 2;
// Segments double up to this many chunks (256 MB).
constexpr uint32_t kSegmentMaxChunks = 1u << 17;

uint32_t RoomFor(uint32_t count) {
    return (count / kIndexGrowth + 1) * kIndexGrowth;
}

// ---- The pool -------------------------------------------------------------------

uint64_t PoolSpare(const IndexCtrl* x) {
    return static_cast<uint64_t>(x->spareCount) + x->poolLeft;
}

void* TakeChunk(IndexCtrl* x) {
    if (x->spareChunk != nullptr) {
        void* c = x->spareChunk;
        std::memcpy(&x->spareChunk, c, sizeof(void*));
        --x->spareCount;
        return c;
    }
    PL_ASSERT(x->poolLeft > 0);
    char* c = x->poolNext;
    x->poolNext += kChunkBytes;
    --x->poolLeft;
    return c;
}

void GiveChunk(IndexCtrl* x, void* c) {
    std::memcpy(c, &x->spareChunk, sizeof(void*));
    x->spareChunk = c;
    ++x->spareCount;
}

// Adds segments until the pool has want chunks spare. Each segment is
// twice the one before, so the number of blocks grows with the logarithm
// of the file's size; a segment's pages are touched only as its chunks are
// handed out.
ErrorCode PoolGrow(IndexCtrl* x, uint64_t want) {
    while (PoolSpare(x) < want) {
        if (x->segmentCount == x->segmentRoom) {
            uint32_t room = x->segmentRoom < 8 ? 8 : 2 * x->segmentRoom;
            auto* table = static_cast<char**>(BlockNew(kOwnerIndex, room * sizeof(char*)));
            if (table == nullptr) return kErrOutOfMemory;
            if (x->segments != nullptr) {
                std::memcpy(table, x->segments, x->segmentCount * sizeof(char*));
                BlockFreePtr(kOwnerIndex, x->segments);
            }
            x->segments = table;
            x->segmentRoom = room;
        }
        uint32_t shift = x->segmentCount < 10 ? x->segmentCount : 10;
        uint64_t chunks = static_cast<uint64_t>(kPoolSegmentChunks) << shift;
        if (chunks < want - PoolSpare(x)) chunks = want - PoolSpare(x);
        if (chunks > kSegmentMaxChunks) chunks = kSegmentMaxChunks;
        uint16_t number = BlockAlloc(kOwnerIndex, static_cast<uint32_t>(chunks * kChunkBytes), kNoFill);
        MemSlot* slot = nullptr;
        if (number == kNotFound || BlockSlot(number, &slot) != 0 || slot->data == nullptr) {
            return kErrOutOfMemory;
        }
        // What was left of the newest segment goes on the spare list.
        for (; x->poolLeft > 0; --x->poolLeft, x->poolNext += kChunkBytes) {
            GiveChunk(x, x->poolNext);
        }
        x->segments[x->segmentCount++] = reinterpret_cast<char*>(slot->data);
        x->poolNext = reinterpret_cast<char*>(slot->data);
        x->poolLeft = static_cast<uint32_t>(chunks);
    }
    return 0;
}

// ---- The block: roots, their arrays, the free list ------------------------------

uint64_t BlockBytes(uint16_t keys, uint32_t freeCap, uint32_t rootRoom) {
    return sizeof(OrderRoot) * static_cast<uint64_t>(keys) +
           (sizeof(OrderGroup*) + sizeof(uint32_t)) * static_cast<uint64_t>(keys) * rootRoom +
           sizeof(uint32_t) * static_cast<uint64_t>(freeCap);
}

// Makes a block for the roots (their counts copied from old when given,
// else empty) and the free list (its entries copied), and frees the old
// block.
ErrorCode Lay(IndexCtrl* x, uint16_t keys, uint32_t freeCap, uint32_t rootRoom) {
    uint64_t bytes = BlockBytes(keys, freeCap, rootRoom);
    if (bytes > 0xfffffff0ull) return kErrOutOfMemory;
    auto* block = static_cast<char*>(BlockNew(kOwnerIndex, static_cast<uint32_t>(bytes)));
    if (block == nullptr) return kErrOutOfMemory;
    auto* roots = reinterpret_cast<OrderRoot*>(block);
    auto* groups = reinterpret_cast<OrderGroup**>(block + sizeof(OrderRoot) * keys);
    auto* starts = reinterpret_cast<uint32_t*>(groups + static_cast<size_t>(keys) * rootRoom);
    auto* freeList = starts + static_cast<size_t>(keys) * rootRoom;
    for (uint16_t k = 0; k < keys; ++k) {
        OrderRoot& r = roots[k];
        r = OrderRoot{0, kNoRecord, 0, 0, groups + static_cast<size_t>(k) * rootRoom,
                      starts + static_cast<size_t>(k) * rootRoom};
        if (x->roots == nullptr) continue;
        const OrderRoot& old = x->roots[k];
        r.groups = old.groups;
        std::memcpy(r.group, old.group, old.groups * sizeof(OrderGroup*));
        std::memcpy(r.starts, old.starts, old.groups * sizeof(uint32_t));
    }
    if (x->freeList != nullptr) std::memcpy(freeList, x->freeList, x->f * sizeof(uint32_t));
    if (x->block != nullptr) BlockFreePtr(kOwnerIndex, x->block);
    x->block = reinterpret_cast<uint32_t*>(block);
    x->roots = roots;
    x->freeList = freeList;
    x->freeCap = freeCap;
    x->rootRoom = rootRoom;
    x->keyCount = keys;
    return 0;
}

// ---- Leaves and groups ------------------------------------------------------------

bool Shared(const IndexCtrl* x, const uint32_t* leaf) {
    const char* p = reinterpret_cast<const char*>(leaf);
    return x->indexMap != nullptr && p >= x->indexMap && p < x->indexMap + x->indexMapSize;
}

// Copies a shared leaf into a chunk of the pool, in place in its row.
uint32_t* Own(IndexCtrl* x, OrderGroup* g, uint32_t row) {
    uint32_t* leaf = g->leaves[row];
    if (!Shared(x, leaf)) return leaf;
    auto* own = static_cast<uint32_t*>(TakeChunk(x));
    for (uint32_t i = 0; i < g->counts[row]; ++i) own[i] = StoreLittle(leaf[i]);
    g->leaves[row] = own;
    return own;
}

// The number of entries of the order.
uint32_t Total(const OrderRoot* r) {
    return r->groups == 0 ? 0 : r->starts[r->groups - 1] + r->group[r->groups - 1]->entries;
}

void ShiftStarts(OrderRoot* r, uint32_t from, int32_t by) {
    for (uint32_t i = from; i < r->groups; ++i) r->starts[i] += static_cast<uint32_t>(by);
}

// Puts a new group in the root at gi; its start is where the one before
// it ends.
void InsertGroup([[maybe_unused]] IndexCtrl* x, OrderRoot* r, uint32_t gi, OrderGroup* g) {
    PL_ASSERT(r->groups < x->rootRoom);
    std::memmove(r->group + gi + 1, r->group + gi, (r->groups - gi) * sizeof(OrderGroup*));
    std::memmove(r->starts + gi + 1, r->starts + gi, (r->groups - gi) * sizeof(uint32_t));
    r->group[gi] = g;
    r->starts[gi] = gi == 0 ? 0 : r->starts[gi - 1] + r->group[gi - 1]->entries;
    ++r->groups;
}

void RemoveGroup(IndexCtrl* x, OrderRoot* r, uint32_t gi) {
    GiveChunk(x, r->group[gi]);
    std::memmove(r->group + gi, r->group + gi + 1, (r->groups - gi - 1) * sizeof(OrderGroup*));
    std::memmove(r->starts + gi, r->starts + gi + 1, (r->groups - gi - 1) * sizeof(uint32_t));
    --r->groups;
}

// Appends a leaf of count entries to the end of the order.
void AppendLeaf(IndexCtrl* x, OrderRoot* r, uint32_t* leaf, uint32_t count) {
    OrderGroup* g = r->groups == 0 ? nullptr : r->group[r->groups - 1];
    if (g == nullptr || g->rows == kGroupFill) {
        g = static_cast<OrderGroup*>(TakeChunk(x));
        g->rows = 0;
        g->entries = 0;
        InsertGroup(x, r, r->groups, g);
    }
    g->leaves[g->rows] = leaf;
    g->counts[g->rows] = count;
    ++g->rows;
    g->entries += count;
}

// Puts a leaf of count entries in group gi at row, splitting the group in
// halves first when it is full. *gi and *row come back where the new leaf
// landed.
void InsertLeaf(IndexCtrl* x, OrderRoot* r, uint32_t* gi, uint32_t* row, uint32_t* leaf,
                uint32_t count) {
    OrderGroup* g = r->group[*gi];
    if (g->rows == kGroupRows) {
        constexpr uint32_t half = kGroupRows / 2;
        auto* next = static_cast<OrderGroup*>(TakeChunk(x));
        next->rows = kGroupRows - half;
        next->entries = 0;
        for (uint32_t i = 0; i < next->rows; ++i) {
            next->counts[i] = g->counts[half + i];
            next->leaves[i] = g->leaves[half + i];
            next->entries += next->counts[i];
        }
        g->rows = half;
        g->entries -= next->entries;
        InsertGroup(x, r, *gi + 1, next);
        if (*row > half) {
            ++*gi;
            *row -= half;
            g = next;
        }
    }
    std::memmove(g->counts + *row + 1, g->counts + *row, (g->rows - *row) * sizeof(uint32_t));
    std::memmove(g->leaves + *row + 1, g->leaves + *row, (g->rows - *row) * sizeof(uint32_t*));
    g->counts[*row] = count;
    g->leaves[*row] = leaf;
    ++g->rows;
    g->entries += count;
    ShiftStarts(r, *gi + 1, static_cast<int32_t>(count));
}

// Takes an empty row out of its group; an emptied group leaves the root,
// and a group left small is merged with a neighbour when the two fit in
// half a group.
void RemoveRow(IndexCtrl* x, OrderRoot* r, uint32_t gi, uint32_t row) {
    OrderGroup* g = r->group[gi];
    PL_ASSERT(g->counts[row] == 0);
    std::memmove(g->counts + row, g->counts + row + 1, (g->rows - row - 1) * sizeof(uint32_t));
    std::memmove(g->leaves + row, g->leaves + row + 1, (g->rows - row - 1) * sizeof(uint32_t*));
    --g->rows;
    if (g->rows == 0) {
        RemoveGroup(x, r, gi);
        return;
    }
    uint32_t left = gi;
    if (gi + 1 < r->groups && g->rows + r->group[gi + 1]->rows <= kGroupMerge) {
        left = gi;
    } else if (gi > 0 && r->group[gi - 1]->rows + g->rows <= kGroupMerge) {
        left = gi - 1;
    } else {
        return;
    }
    OrderGroup* a = r->group[left];
    OrderGroup* b = r->group[left + 1];
    std::memcpy(a->counts + a->rows, b->counts, b->rows * sizeof(uint32_t));
    std::memcpy(a->leaves + a->rows, b->leaves, b->rows * sizeof(uint32_t*));
    a->rows += b->rows;
    a->entries += b->entries;
    RemoveGroup(x, r, left + 1);
}

// Moves the entries of row + 1 to the end of row, into whichever of the
// two is the pool's (a shared leaf is never written); two shared leaves
// stay as they are.
void MergeLeaves(IndexCtrl* x, OrderRoot* r, uint32_t gi, uint32_t row) {
    OrderGroup* g = r->group[gi];
    uint32_t* a = g->leaves[row];
    uint32_t* b = g->leaves[row + 1];
    uint32_t na = g->counts[row];
    uint32_t nb = g->counts[row + 1];
    if (Shared(x, a) && Shared(x, b)) return;
    if (!Shared(x, a)) {
        if (Shared(x, b)) {
            for (uint32_t i = 0; i < nb; ++i) a[na + i] = StoreLittle(b[i]);
        } else {
            std::memcpy(a + na, b, nb * sizeof(uint32_t));
            GiveChunk(x, b);
        }
    } else {
        std::memmove(b + na, b, nb * sizeof(uint32_t));
        for (uint32_t i = 0; i < na; ++i) b[i] = StoreLittle(a[i]);
        g->leaves[row] = b;
    }
    g->counts[row] = na + nb;
    g->counts[row + 1] = 0;
    RemoveRow(x, r, gi, row + 1);
}

// Where a position below the order's size lies: its group, its row and
// the position of that row's first entry; the hint (the leaf of the last
// lookup, or the one after it, as walks go) answers without a search.
void Locate(OrderRoot* r, uint32_t position, uint32_t* gi, uint32_t* row, uint32_t* start) {
    if (r->hintGroup < r->groups && position >= r->hintStart) {
        OrderGroup* g = r->group[r->hintGroup];
        uint32_t s = r->hintStart;
        if (position - s < g->counts[r->hintRow]) {
            *gi = r->hintGroup;
            *row = r->hintRow;
            *start = s;
            return;
        }
        s += g->counts[r->hintRow];
        uint32_t ng = r->hintGroup, nr = r->hintRow + 1;
        if (nr == g->rows) {
            ++ng;
            nr = 0;
        }
        if (ng < r->groups && position >= s && position - s < r->group[ng]->counts[nr]) {
            r->hintGroup = *gi = ng;
            r->hintRow = *row = nr;
            r->hintStart = *start = s;
            return;
        }
    }
    uint32_t lo = 0, hi = r->groups;  // the last group whose start is at or below position
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (r->starts[mid] <= position) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const OrderGroup* g = r->group[lo];
    uint32_t s = r->starts[lo];
    uint32_t k = 0;
    while (position - s >= g->counts[k]) s += g->counts[k++];
    PL_ASSERT(k < g->rows);
    r->hintGroup = *gi = lo;
    r->hintRow = *row = k;
    r->hintStart = *start = s;
}

}  // namespace

void OrderRelease(IndexCtrl* x) {
    if (x->block != nullptr) BlockFreePtr(kOwnerIndex, x->block);
    for (uint32_t i = 0; i < x->segmentCount; ++i) BlockFreePtr(kOwnerIndex, x->segments[i]);
    if (x->segments != nullptr) BlockFreePtr(kOwnerIndex, x->segments);
    if (x->indexMap != nullptr) PlatFileUnmap(x->indexMap, x->indexMapSize);
    x->block = x->freeList = nullptr;
    x->roots = nullptr;
    x->segments = nullptr;
    x->segmentCount = x->segmentRoom = 0;
    x->poolNext = nullptr;
    x->poolLeft = 0;
    x->spareChunk = nullptr;
    x->spareCount = 0;
    x->indexMap = nullptr;
    x->indexMapSize = 0;
    x->freeCap = x->rootRoom = 0;
    x->freeRoom = x->orderRoom = 0;
    x->slackN = x->slackF = 0;
    x->loaded = 0;
}

ErrorCode OrderArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f, bool shared) {
    const char* map = x->indexMap;
    uint64_t mapSize = x->indexMapSize;
    x->indexMap = nullptr;  // handed on to the new arrays
    OrderRelease(x);
    x->indexMap = map;
    x->indexMapSize = mapSize;
    uint32_t freeRoom = RoomFor(f);
    uint32_t orderRoom = RoomFor(n);
    uint64_t leaves = shared ? n / kChunkRoom + 1 : n / kChunkFill + 2;
    uint64_t groups = leaves / kGroupFill + 2;
    uint64_t chunks = keyCount * ((shared ? 0 : leaves) + groups + 4);
    ErrorCode st = PoolGrow(x, chunks);
    if (st == 0 && groups + 2 > 0xffffffffull) st = kErrOutOfMemory;
    if (st == 0) st = Lay(x, keyCount, freeRoom, static_cast<uint32_t>(groups + 2));
    if (st != 0) {
        OrderRelease(x);
        return st;
    }
    x->freeRoom = freeRoom;
    x->orderRoom = orderRoom;
    x->n = n;
    x->f = f;
    x->slackN = static_cast<uint16_t>(orderRoom - n);
    x->slackF = static_cast<uint16_t>(freeRoom - f);
    x->changed = 0;
    x->loaded = 1;
    return 0;
}

ErrorCode IndexArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f) {
    if (x->indexMap != nullptr) PlatFileUnmap(x->indexMap, x->indexMapSize);
    x->indexMap = nullptr;
    x->indexMapSize = 0;
    return OrderArrays(x, keyCount, n, f, false);
}

ErrorCode OrderReserve(IndexCtrl* x, uint32_t chunks, uint32_t rows, uint32_t freeCap) {
    ErrorCode st = PoolGrow(x, chunks);
    if (st != 0) return st;
    uint32_t most = 0;
    for (uint16_t k = 1; k <= x->keyCount; ++k) {
        if (StoreRoot(x, k)->groups > most) most = StoreRoot(x, k)->groups;
    }
    if (x->freeCap >= freeCap && x->rootRoom >= most + rows) return 0;
    uint64_t cap = x->freeCap >= freeCap ? x->freeCap : 2ull * x->freeCap;
    if (cap < freeCap) cap = freeCap;
    uint64_t room = x->rootRoom >= most + rows ? x->rootRoom : 2ull * x->rootRoom;
    if (room < most + rows) room = most + rows;
    if (cap > 0xffffffffull || room > 0xffffffffull) return kErrOutOfMemory;
    return Lay(x, x->keyCount, static_cast<uint32_t>(cap), static_cast<uint32_t>(room));
}

void OrderAppendRun(IndexCtrl* x, uint16_t key, const uint32_t* records, uint32_t count) {
    OrderRoot* r = StoreRoot(x, key);
    while (count > 0) {
        OrderGroup* g = r->groups == 0 ? nullptr : r->group[r->groups - 1];
        if (g == nullptr || g->counts[g->rows - 1] >= kChunkFill ||
            Shared(x, g->leaves[g->rows - 1])) {
            AppendLeaf(x, r, static_cast<uint32_t*>(TakeChunk(x)), 0);
            g = r->group[r->groups - 1];
        }
        uint32_t row = g->rows - 1;
        uint32_t take = kChunkFill - g->counts[row];
        if (take > count) take = count;
        std::memcpy(g->leaves[row] + g->counts[row], records, take * sizeof(uint32_t));
        g->counts[row] += take;
        g->entries += take;
        records += take;
        count -= take;
    }
}

void OrderAppend(IndexCtrl* x, uint16_t key, uint32_t record) {
    OrderAppendRun(x, key, &record, 1);
}

void OrderShare(IndexCtrl* x, uint16_t key, const uint32_t* words, uint32_t count) {
    OrderRoot* r = StoreRoot(x, key);
    PL_ASSERT(r->groups == 0);
    for (uint32_t done = 0; done < count; done += kChunkRoom) {
        uint32_t take = count - done < kChunkRoom ? count - done : kChunkRoom;
        AppendLeaf(x, r, const_cast<uint32_t*>(words + done), take);
    }
}

uint32_t OrderAt(IndexCtrl* x, uint16_t key, uint32_t position) {
    OrderRoot* r = StoreRoot(x, key);
    uint32_t gi, row, start;
    Locate(r, position, &gi, &row, &start);
    uint32_t e = r->group[gi]->leaves[row][position - start];
    return Shared(x, r->group[gi]->leaves[row]) ? StoreLittle(e) : e;
}

// A full leaf is split in halves first; the entry goes to the half that
// holds its position. Appending after a full last leaf (keys given in
// ascending order) starts a new leaf instead, so the leaves before it stay
// full.
void OrderInsertAt(IndexCtrl* x, uint16_t key, uint32_t at, uint32_t record) {
    OrderRoot* r = StoreRoot(x, key);
    if (r->groups == 0) AppendLeaf(x, r, static_cast<uint32_t*>(TakeChunk(x)), 0);
    uint32_t total = Total(r);
    uint32_t gi, row, start;
    if (at >= total) {
        gi = r->groups - 1;
        row = r->group[gi]->rows - 1;
        start = total - r->group[gi]->counts[row];
    } else {
        Locate(r, at, &gi, &row, &start);
    }
    r->hintGroup = kNoRecord;
    OrderGroup* g = r->group[gi];
    uint32_t offset = at - start;
    if (g->counts[row] == kChunkRoom) {
        bool appending = gi + 1 == r->groups && row + 1 == g->rows && offset == kChunkRoom;
        uint32_t keep = appending ? kChunkRoom : kChunkRoom / 2;
        uint32_t moved = kChunkRoom - keep;
        uint32_t* leaf = Own(x, g, row);
        auto* next = static_cast<uint32_t*>(TakeChunk(x));
        std::memcpy(next, leaf + keep, moved * sizeof(uint32_t));
        // The moved entries leave the group, and come back with the new row
        // wherever a split of the group puts it.
        g->counts[row] = keep;
        g->entries -= moved;
        ShiftStarts(r, gi + 1, -static_cast<int32_t>(moved));
        uint32_t nextRow = row + 1;
        InsertLeaf(x, r, &gi, &nextRow, next, moved);
        g = r->group[gi];
        if (appending || offset > keep) {
            row = nextRow;
            offset -= keep;
        } else {
            row = nextRow - 1;
        }
    }
    uint32_t* e = Own(x, g, row);
    PL_ASSERT(g->counts[row] < kChunkRoom && offset <= g->counts[row]);
    std::memmove(e + offset + 1, e + offset, (g->counts[row] - offset) * sizeof(uint32_t));
    e[offset] = record;
    ++g->counts[row];
    ++g->entries;
    ShiftStarts(r, gi + 1, 1);
}

// An emptied leaf goes back to the pool; a leaf left small is merged with
// a neighbour when the two fit in half a leaf.
void OrderRemoveAt(IndexCtrl* x, uint16_t key, uint32_t at) {
    OrderRoot* r = StoreRoot(x, key);
    uint32_t gi, row, start;
    Locate(r, at, &gi, &row, &start);
    r->hintGroup = kNoRecord;
    OrderGroup* g = r->group[gi];
    uint32_t offset = at - start;
    uint32_t* e = Own(x, g, row);
    std::memmove(e + offset, e + offset + 1, (g->counts[row] - offset - 1) * sizeof(uint32_t));
    --g->counts[row];
    --g->entries;
    ShiftStarts(r, gi + 1, -1);
    if (g->counts[row] == 0) {
        GiveChunk(x, e);
        RemoveRow(x, r, gi, row);
    } else if (row + 1 < g->rows && g->counts[row] + g->counts[row + 1] <= kChunkMerge) {
        MergeLeaves(x, r, gi, row);
    } else if (row > 0 && g->counts[row - 1] + g->counts[row] <= kChunkMerge) {
        MergeLeaves(x, r, gi, row - 1);
    }
}
