// The index file and its arrays: loading it whole into the file's
// IndexCtrl, checking that it fits the data file, the chunked key orders
// with their room, and writing it back crash-safely.
#include <bit>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr char kNewIndexSuffix[] = "~new";  // the new index before it replaces the old
constexpr char kDamagedText[] = ": the index does not fit the data file; reorganise the file";

// Staging for one piece of entries in little-endian order.
uint32_t gPiece[kIndexPiece];

uint32_t FromLittle(uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return v;
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

uint32_t RoomFor(uint32_t count) {
    return (count / kIndexGrowth + 1) * kIndexGrowth;
}

// Chunks are filled to three quarters when an order is built, so the first
// inserts after a load do not split every chunk.
constexpr uint32_t kChunkFill = kChunkRoom / 4 * 3;
// Two neighbouring chunks that hold no more than this together are merged,
// which keeps the number of chunks within about N / (kChunkRoom / 4).
constexpr uint32_t kChunkMerge = kChunkRoom / 2;

// Reads count entries from position in pieces of kIndexPiece; false when a
// piece comes short.
bool ReadEntries(uint16_t h, uint32_t position, uint32_t* out, uint32_t count) {
    while (count > 0) {
        uint32_t take = count < kIndexPiece ? count : kIndexPiece;
        uint16_t bytes = static_cast<uint16_t>(take * 4);
        uint16_t got = StreamRead(h, position, bytes, reinterpret_cast<char*>(out), bytes);
        if (got != bytes) return false;
        for (uint32_t i = 0; i < take; ++i) out[i] = FromLittle(out[i]);
        out += take;
        count -= take;
        position += bytes;
    }
    return true;
}

// Appends entries to the index file through the staging piece, one stream
// call per kIndexPiece entries; ok turns false when a write comes short.
struct PieceWriter {
    uint16_t handle;
    uint32_t fill;
    bool ok;
};

void PieceFlush(PieceWriter* w) {
    if (w->fill == 0 || !w->ok) return;
    uint16_t bytes = static_cast<uint16_t>(w->fill * 4);
    w->ok = StreamWrite(w->handle, kStreamAtEnd, StrMake(reinterpret_cast<char*>(gPiece), bytes)) ==
            bytes;
    w->fill = 0;
}

void PiecePut(PieceWriter* w, const uint32_t* in, uint32_t count) {
    while (count > 0 && w->ok) {
        uint32_t take = kIndexPiece - w->fill;
        if (take > count) take = count;
        for (uint32_t i = 0; i < take; ++i) gPiece[w->fill + i] = FromLittle(in[i]);
        w->fill += take;
        in += take;
        count -= take;
        if (w->fill == kIndexPiece) PieceFlush(w);
    }
}

bool EntriesBelow(const uint32_t* entries, uint32_t count, uint32_t limit) {
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i] >= limit) return false;
    }
    return true;
}

void ReleaseArrays(IndexCtrl* x) {
    if (x->block != nullptr) BlockFreePtr(kOwnerIndex, x->block);
    x->block = x->freeList = x->tables = x->pool = nullptr;
    x->freeCap = x->tableStride = x->poolChunks = x->poolUsed = x->spareCount = 0;
    x->spareChunk = kNoRecord;
    x->freeRoom = x->orderRoom = 0;
    x->slackN = x->slackF = 0;
    x->loaded = 0;
}

uint32_t StrideFor(uint32_t chunks) {
    return 2 + 3 * chunks;
}

uint64_t BlockBytes(uint16_t keyCount, uint32_t freeCap, uint32_t chunks) {
    return 4ull * (freeCap + static_cast<uint64_t>(keyCount) * StrideFor(chunks) +
                   static_cast<uint64_t>(chunks) * kChunkRoom);
}

void Lay(IndexCtrl* x, uint32_t* block, uint32_t freeCap, uint32_t chunks) {
    x->block = block;
    x->freeList = block;
    x->freeCap = freeCap;
    x->tables = block + freeCap;
    x->tableStride = StrideFor(chunks);
    x->pool = x->tables + static_cast<size_t>(x->keyCount) * x->tableStride;
    x->poolChunks = chunks;
}

// Moves the index into a larger block with room for freeCap free numbers
// and chunks chunks; the orders, the free list and the spare chunks keep
// their contents.
ErrorCode Regrow(IndexCtrl* x, uint32_t freeCap, uint32_t chunks) {
    uint64_t bytes = BlockBytes(x->keyCount, freeCap, chunks);
    if (bytes > 0xffffffffull) return kErrOutOfMemory;
    auto* block = static_cast<uint32_t*>(BlockNew(kOwnerIndex, static_cast<uint32_t>(bytes)));
    if (block == nullptr) return kErrOutOfMemory;
    IndexCtrl old = *x;
    Lay(x, block, freeCap, chunks);
    std::memcpy(x->freeList, old.freeList, old.f * sizeof(uint32_t));
    for (uint16_t key = 1; key <= x->keyCount; ++key) {
        OrderTable from = StoreTable(&old, key);
        OrderTable to = StoreTable(x, key);
        uint32_t used = from.head[0];
        to.head[0] = used;
        to.head[1] = from.head[1];
        std::memcpy(to.ids, from.ids, used * sizeof(uint32_t));
        std::memcpy(to.counts, from.counts, used * sizeof(uint32_t));
        std::memcpy(to.starts, from.starts, used * sizeof(uint32_t));
    }
    std::memcpy(x->pool, old.pool, static_cast<size_t>(old.poolUsed) * kChunkRoom * 4);
    BlockFreePtr(kOwnerIndex, old.block);
    return 0;
}

// A chunk for a key order: the last one emptied, else a new one of the
// pool. IndexRoom has made sure there is one.
uint32_t TakeChunk(IndexCtrl* x) {
    PL_ASSERT(x->spareChunk != kNoRecord || x->poolUsed < x->poolChunks);
    if (x->spareChunk != kNoRecord) {
        uint32_t id = x->spareChunk;
        x->spareChunk = StoreChunk(x, id)[0];
        --x->spareCount;
        return id;
    }
    return x->poolUsed++;
}

void GiveChunk(IndexCtrl* x, uint32_t id) {
    StoreChunk(x, id)[0] = x->spareChunk;
    x->spareChunk = id;
    ++x->spareCount;
}

// Opens a gap for one chunk at row at of the table.
void InsertRow(OrderTable t, uint32_t at) {
    uint32_t rows = t.head[0] - at;
    std::memmove(t.ids + at + 1, t.ids + at, rows * sizeof(uint32_t));
    std::memmove(t.counts + at + 1, t.counts + at, rows * sizeof(uint32_t));
    std::memmove(t.starts + at + 1, t.starts + at, rows * sizeof(uint32_t));
    ++t.head[0];
}

void RemoveRow(OrderTable t, uint32_t at) {
    uint32_t rows = t.head[0] - at - 1;
    std::memmove(t.ids + at, t.ids + at + 1, rows * sizeof(uint32_t));
    std::memmove(t.counts + at, t.counts + at + 1, rows * sizeof(uint32_t));
    std::memmove(t.starts + at, t.starts + at + 1, rows * sizeof(uint32_t));
    --t.head[0];
}

// The row of the chunk holding a position below N: the hinted chunk or
// the one after it (a walk), else a binary search of the starts.
uint32_t RowOf(OrderTable t, uint32_t position) {
    uint32_t used = t.head[0];
    uint32_t c = t.head[1];
    if (c < used && position >= t.starts[c]) {
        if (position - t.starts[c] < t.counts[c]) return c;
        if (c + 1 < used && position - t.starts[c + 1] < t.counts[c + 1]) {
            t.head[1] = c + 1;
            return c + 1;
        }
    }
    uint32_t lo = 0, hi = used;  // the last row whose start is at or below position
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (t.starts[mid] <= position) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    t.head[1] = lo;
    PL_ASSERT(position - t.starts[lo] < t.counts[lo]);
    return lo;
}

void ShiftStarts(OrderTable t, uint32_t from, int32_t by) {
    for (uint32_t i = from; i < t.head[0]; ++i) t.starts[i] += static_cast<uint32_t>(by);
}

// Moves the entries of row at + 1 to the end of row at.
void MergeRows(IndexCtrl* x, OrderTable t, uint32_t at) {
    std::memcpy(StoreChunk(x, t.ids[at]) + t.counts[at], StoreChunk(x, t.ids[at + 1]),
                t.counts[at + 1] * sizeof(uint32_t));
    t.counts[at] += t.counts[at + 1];
    GiveChunk(x, t.ids[at + 1]);
    RemoveRow(t, at + 1);
}

}  // namespace

ErrorCode IndexDamaged(uint16_t file) {
    uint16_t mark = AreaMark();
    StrRef text = StrConcat(FilePathOf(file, kPathIndex), STR(kDamagedText));
    if (StrStatus(text) == 0) ErrorSetText(kErrDiskIO, text, 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrDiskIO, 0);
    return kErrDiskIO;
}

ErrorCode IndexArrays(IndexCtrl* x, uint16_t keyCount, uint32_t n, uint32_t f) {
    ReleaseArrays(x);
    uint32_t freeRoom = RoomFor(f);
    uint32_t orderRoom = RoomFor(n);
    // Every key's chunks filled to kChunkFill, and one chunk more per key
    // for the first split.
    uint64_t chunks = static_cast<uint64_t>(keyCount) * (n / kChunkFill + 2);
    if (chunks > 0xffffffffull / kChunkRoom) return kErrOutOfMemory;
    uint64_t bytes = BlockBytes(keyCount, freeRoom, static_cast<uint32_t>(chunks));
    if (bytes > 0xffffffffull) return kErrOutOfMemory;
    auto* block = static_cast<uint32_t*>(BlockNew(kOwnerIndex, static_cast<uint32_t>(bytes)));
    if (block == nullptr) return kErrOutOfMemory;
    x->keyCount = keyCount;
    Lay(x, block, freeRoom, static_cast<uint32_t>(chunks));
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

void OrderAppend(IndexCtrl* x, uint16_t key, uint32_t record) {
    OrderTable t = StoreTable(x, key);
    uint32_t used = t.head[0];
    if (used == 0 || t.counts[used - 1] == kChunkFill) {
        t.ids[used] = TakeChunk(x);
        t.counts[used] = 0;
        t.starts[used] = used == 0 ? 0 : t.starts[used - 1] + t.counts[used - 1];
        t.head[0] = ++used;
    }
    StoreChunk(x, t.ids[used - 1])[t.counts[used - 1]++] = record;
}

uint32_t OrderAt(IndexCtrl* x, uint16_t key, uint32_t position) {
    OrderTable t = StoreTable(x, key);
    uint32_t c = RowOf(t, position);
    return StoreChunk(x, t.ids[c])[position - t.starts[c]];
}

// A full chunk is split in halves first; the entry goes to the half that
// holds its position.
void OrderInsertAt(IndexCtrl* x, uint16_t key, uint32_t at, uint32_t record) {
    OrderTable t = StoreTable(x, key);
    uint32_t used = t.head[0];
    uint32_t c, offset;
    if (used == 0) {
        t.ids[0] = TakeChunk(x);
        t.counts[0] = 0;
        t.starts[0] = 0;
        t.head[0] = 1;
        c = offset = 0;
    } else if (at >= t.starts[used - 1] + t.counts[used - 1]) {
        c = used - 1;
        offset = t.counts[c];
    } else {
        c = RowOf(t, at);
        offset = at - t.starts[c];
    }
    if (t.counts[c] == kChunkRoom) {
        constexpr uint32_t half = kChunkRoom / 2;
        InsertRow(t, c + 1);
        t.ids[c + 1] = TakeChunk(x);
        t.counts[c + 1] = kChunkRoom - half;
        t.starts[c + 1] = t.starts[c] + half;
        std::memcpy(StoreChunk(x, t.ids[c + 1]), StoreChunk(x, t.ids[c]) + half,
                    (kChunkRoom - half) * sizeof(uint32_t));
        t.counts[c] = half;
        if (offset > half) {
            ++c;
            offset -= half;
        }
    }
    uint32_t* e = StoreChunk(x, t.ids[c]);
    PL_ASSERT(t.counts[c] < kChunkRoom && offset <= t.counts[c]);
    std::memmove(e + offset + 1, e + offset, (t.counts[c] - offset) * sizeof(uint32_t));
    e[offset] = record;
    ++t.counts[c];
    ShiftStarts(t, c + 1, 1);
}

// An emptied chunk goes back to the pool; a chunk left small is merged
// with a neighbour when the two fit in half a chunk.
void OrderRemoveAt(IndexCtrl* x, uint16_t key, uint32_t at) {
    OrderTable t = StoreTable(x, key);
    uint32_t c = RowOf(t, at);
    uint32_t offset = at - t.starts[c];
    uint32_t* e = StoreChunk(x, t.ids[c]);
    std::memmove(e + offset, e + offset + 1, (t.counts[c] - offset - 1) * sizeof(uint32_t));
    --t.counts[c];
    ShiftStarts(t, c + 1, -1);
    if (t.counts[c] == 0) {
        GiveChunk(x, t.ids[c]);
        RemoveRow(t, c);
    } else if (c + 1 < t.head[0] && t.counts[c] + t.counts[c + 1] <= kChunkMerge) {
        MergeRows(x, t, c);
    } else if (c > 0 && t.counts[c - 1] + t.counts[c] <= kChunkMerge) {
        MergeRows(x, t, c - 1);
    }
}

// Loads the index of an open file. Every count and record number is checked
// against the index file's size and the data file's records, so a damaged
// index fails the open instead of sending reads and writes outside the data
// file. The index file is held open only while it is read.
ErrorCode IndexLoad(uint16_t file, int /*seekFirst*/) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint32_t position = x->position;
    ReleaseArrays(x);
    uint16_t mark = AreaMark();
    uint16_t h = StreamOpen(FilePathOf(s.file, kPathIndex), kOpenUpdate | kOpenQuiet);
    AreaRelease(mark);
    if (h >= kStreamSlots) {
        ErrorNote(1, kModDataFile, kErrDiskIO, 0);
        return kErrDiskIO;
    }
    x->indexHandle = h;
    uint32_t size = StreamSize(h);
    uint32_t header[2] = {0, 0};
    if (size >= kHeaderBytes && StreamRead(h, 0, kHeaderBytes, reinterpret_cast<char*>(header),
                                           kHeaderBytes) != kHeaderBytes) {
        header[0] = header[1] = 0;
    }
    uint32_t f = FromLittle(header[0]);
    uint32_t n = FromLittle(header[1]);
    uint16_t k = s.def->keyCount;
    uint32_t records = StoreRecords(s);
    uint64_t extent = kHeaderBytes + 4ull * (f + static_cast<uint64_t>(k) * n);
    bool fits = (f == 0 && n == 0) || (extent <= size && static_cast<uint64_t>(f) + n <= records);
    if (fits) st = IndexArrays(x, k, n, f);
    if (fits && st == 0) {
        uint32_t at = kHeaderBytes;
        fits = ReadEntries(h, at, x->freeList, f) && EntriesBelow(x->freeList, f, records);
        at += 4 * f;
        for (uint16_t key = 1; fits && key <= k; ++key) {
            for (uint32_t done = 0; fits && done < n;) {
                uint32_t take = n - done < kIndexPiece ? n - done : kIndexPiece;
                fits = ReadEntries(h, at, gPiece, take) && EntriesBelow(gPiece, take, records);
                for (uint32_t i = 0; fits && i < take; ++i) OrderAppend(x, key, gPiece[i]);
                done += take;
                at += 4 * take;
            }
        }
    }
    StreamClose(h);
    x->indexHandle = kNotFound;
    if (st != 0) return st;
    if (!fits) {
        ReleaseArrays(x);
        return IndexDamaged(s.file);
    }
    x->position = position < n ? position : 0;
    return 0;
}

// Writes the whole index to a new file beside the old one and puts it in
// the old one's place, so the index on disk is always a complete one.
ErrorCode IndexSave(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    if (!x->loaded) return 0;
    if (x->changed) {
        uint16_t mark = AreaMark();
        StrRef path = FilePathOf(s.file, kPathIndex);
        StrRef fresh = StrConcat(path, STR(kNewIndexSuffix));
        const char* pathC = StrToC(path);
        const char* freshC = StrToC(fresh);
        uint16_t h =
            StrStatus(fresh) == 0 ? StreamOpen(fresh, kOpenWrite | kOpenQuiet) : kStreamNoHandle;
        bool ok = h < kStreamSlots;
        if (ok) {
            x->indexHandle = h;
            uint32_t header[2] = {FromLittle(x->f), FromLittle(x->n)};
            ok =
                StreamWrite(h, kStreamAtEnd,
                            StrMake(reinterpret_cast<char*>(header), kHeaderBytes)) == kHeaderBytes;
            PieceWriter w{h, 0, ok};
            PiecePut(&w, x->freeList, x->f);
            for (uint16_t key = 1; w.ok && key <= x->keyCount; ++key) {
                OrderTable t = StoreTable(x, key);
                for (uint32_t c = 0; c < t.head[0]; ++c) {
                    PiecePut(&w, StoreChunk(x, t.ids[c]), t.counts[c]);
                }
            }
            PieceFlush(&w);
            ok = w.ok;
            StreamClose(h);
            x->indexHandle = kNotFound;
            ok = ok && PlatReplaceFile(freshC, pathC);
            if (!ok) PlatDeleteFile(freshC);
        }
        AreaRelease(mark);
        if (!ok) {
            ErrorNote(1, kModDataFile, kErrDiskIO, 0);
            st = kErrDiskIO;
        } else {
            x->changed = 0;
        }
    }
    ReleaseArrays(x);
    return st;
}

// Room is counted as a save and a reload of the index would give it, which
// is what the index file's rule describes; the block itself grows by
// doubling, so a long run of inserts or deletes copies it only a few times.
ErrorCode IndexRoom(uint16_t file, int need) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    if (((need & kRoomOrders) && x->slackN == 0) || ((need & kRoomFree) && x->slackF == 0)) {
        x->freeRoom = RoomFor(x->f);
        x->orderRoom = RoomFor(x->n);
        x->slackF = static_cast<uint16_t>(x->freeRoom - x->f);
        x->slackN = static_cast<uint16_t>(x->orderRoom - x->n);
    }
    uint32_t spare = x->spareCount + (x->poolChunks - x->poolUsed);
    if (x->freeCap >= x->freeRoom && spare >= x->keyCount) return 0;
    uint64_t freeCap = x->freeCap >= x->freeRoom ? x->freeCap : 2ull * x->freeCap;
    if (freeCap < x->freeRoom) freeCap = x->freeRoom;
    uint64_t chunks = x->poolChunks;
    if (spare < x->keyCount) chunks = 2ull * x->poolChunks + x->keyCount;
    if (freeCap > 0xffffffffull || chunks > 0xffffffffull / kChunkRoom) return kErrOutOfMemory;
    return Regrow(x, static_cast<uint32_t>(freeCap), static_cast<uint32_t>(chunks));
}
