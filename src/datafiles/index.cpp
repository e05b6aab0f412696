// The index file and its arrays: loading it whole into the file's
// IndexCtrl, checking that it fits the data file, the chunked key orders
// with their room, and writing it back crash-safely.
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/log.h"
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
bool ReadEntries(PlatFile h, uint64_t position, uint32_t* out, uint32_t count) {
    while (count > 0) {
        uint32_t take = count < kIndexPiece ? count : kIndexPiece;
        if (!PlatFileReadAt(h, position, out, take * 4)) return false;
        for (uint32_t i = 0; i < take; ++i) out[i] = StoreLittle(out[i]);
        out += take;
        count -= take;
        position += 4ull * take;
    }
    return true;
}

// Writes entries to the new index file through the staging piece, one
// positioned write per kIndexPiece entries; ok turns false when one fails.
struct PieceWriter {
    PlatFile handle;
    uint64_t at;
    uint32_t fill;
    bool ok;
};

void PieceFlush(PieceWriter* w) {
    if (w->fill == 0 || !w->ok) return;
    w->ok = PlatFileWriteAt(w->handle, w->at, gPiece, w->fill * 4) != 0;
    w->at += 4ull * w->fill;
    w->fill = 0;
}

void PiecePut(PieceWriter* w, const uint32_t* in, uint32_t count) {
    while (count > 0 && w->ok) {
        uint32_t take = kIndexPiece - w->fill;
        if (take > count) take = count;
        for (uint32_t i = 0; i < take; ++i) gPiece[w->fill + i] = StoreLittle(in[i]);
        w->fill += take;
        in += take;
        count -= take;
        if (w->fill == kIndexPiece) PieceFlush(w);
    }
}

void ReleaseArrays(IndexCtrl* x) {
    if (x->block != nullptr) BlockFreePtr(kOwnerIndex, x->block);
    for (uint32_t i = 0; i < x->poolChunks / kPoolSegmentChunks; ++i) {
        BlockFreePtr(kOwnerIndex, x->segments[i]);
    }
    if (x->segments != nullptr) BlockFreePtr(kOwnerIndex, x->segments);
    x->block = x->freeList = x->tables = nullptr;
    x->segments = nullptr;
    x->segmentRoom = 0;
    x->freeCap = x->tableStride = x->tableChunks = x->poolChunks = x->poolUsed = 0;
    x->spareCount = 0;
    x->spareChunk = kNoRecord;
    x->freeRoom = x->orderRoom = 0;
    x->slackN = x->slackF = 0;
    x->loaded = 0;
}

uint32_t StrideFor(uint32_t chunks) {
    return 2 + 3 * chunks;
}

uint64_t BlockBytes(uint16_t keyCount, uint32_t freeCap, uint32_t chunks) {
    return 4ull * (freeCap + static_cast<uint64_t>(keyCount) * StrideFor(chunks));
}

void Lay(IndexCtrl* x, uint32_t* block, uint32_t freeCap, uint32_t chunks) {
    x->block = block;
    x->freeList = block;
    x->freeCap = freeCap;
    x->tables = block + freeCap;
    x->tableStride = StrideFor(chunks);
    x->tableChunks = chunks;
}

// Adds segments to the pool until it holds at least chunks chunks.
ErrorCode PoolGrow(IndexCtrl* x, uint64_t chunks) {
    if (chunks > 0xffffffffull - kPoolSegmentChunks) return kErrOutOfMemory;
    while (x->poolChunks < chunks) {
        uint32_t segment = x->poolChunks / kPoolSegmentChunks;
        if (segment == x->segmentRoom) {
            uint32_t room = x->segmentRoom < 16 ? 16 : 2 * x->segmentRoom;
            auto* table = static_cast<uint32_t**>(BlockNew(kOwnerIndex, room * sizeof(uint32_t*)));
            if (table == nullptr) return kErrOutOfMemory;
            if (x->segments != nullptr) {
                std::memcpy(table, x->segments, segment * sizeof(uint32_t*));
                BlockFreePtr(kOwnerIndex, x->segments);
            }
            x->segments = table;
            x->segmentRoom = room;
        }
        auto* chunks = static_cast<uint32_t*>(
            BlockNew(kOwnerIndex, kPoolSegmentChunks * kChunkRoom * sizeof(uint32_t)));
        if (chunks == nullptr) return kErrOutOfMemory;
        x->segments[segment] = chunks;
        x->poolChunks += kPoolSegmentChunks;
    }
    return 0;
}

// Moves the free list and the chunk tables into a larger block with room
// for freeCap free numbers and chunks chunks per table; both keep their
// contents. The pool is not touched.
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
    ErrorCode st = PoolGrow(x, chunks);
    uint64_t bytes = BlockBytes(keyCount, freeRoom, x->poolChunks);
    if (st == 0 && bytes > 0xffffffffull) st = kErrOutOfMemory;
    auto* block = st == 0
                      ? static_cast<uint32_t*>(BlockNew(kOwnerIndex, static_cast<uint32_t>(bytes)))
                      : nullptr;
    if (block == nullptr) {
        ReleaseArrays(x);
        return kErrOutOfMemory;
    }
    x->keyCount = keyCount;
    Lay(x, block, freeRoom, x->poolChunks);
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

void OrderAppendRun(IndexCtrl* x, uint16_t key, const uint32_t* records, uint32_t count) {
    OrderTable t = StoreTable(x, key);
    while (count > 0) {
        uint32_t used = t.head[0];
        if (used == 0 || t.counts[used - 1] == kChunkFill) {
            t.ids[used] = TakeChunk(x);
            t.counts[used] = 0;
            t.starts[used] = used == 0 ? 0 : t.starts[used - 1] + t.counts[used - 1];
            t.head[0] = ++used;
        }
        uint32_t c = used - 1;
        uint32_t take = kChunkFill - t.counts[c];
        if (take > count) take = count;
        std::memcpy(StoreChunk(x, t.ids[c]) + t.counts[c], records, take * sizeof(uint32_t));
        t.counts[c] += take;
        records += take;
        count -= take;
    }
}

void OrderAppend(IndexCtrl* x, uint16_t key, uint32_t record) {
    OrderAppendRun(x, key, &record, 1);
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
    if (t.counts[c] == kChunkRoom && c + 1 == t.head[0] && offset == kChunkRoom) {
        // Appending after a full last chunk (keys given in ascending order)
        // starts a new chunk, so that the chunks before it stay full.
        PL_ASSERT(t.head[0] < x->tableChunks);
        InsertRow(t, c + 1);
        t.ids[c + 1] = TakeChunk(x);
        t.counts[c + 1] = 0;
        t.starts[c + 1] = t.starts[c] + kChunkRoom;
        ++c;
        offset = 0;
    } else if (t.counts[c] == kChunkRoom) {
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

namespace {

bool Touched(const uint32_t* touched, uint32_t record) {
    return touched != nullptr && ((touched[record / 32] >> (record % 32)) & 1u) != 0;
}

// Reads count entries at position and keeps those of records not touched,
// through put; false when the file comes short.
template <typename Put>
bool ReadKept(PlatFile h, uint64_t position, uint32_t count, const uint32_t* touched,
              uint32_t records, Put put) {
    for (uint32_t done = 0; done < count;) {
        uint32_t take = count - done < kIndexPiece ? count - done : kIndexPiece;
        if (!ReadEntries(h, position, gPiece, take)) return false;
        for (uint32_t i = 0; i < take; ++i) {
            if (gPiece[i] >= records || !Touched(touched, gPiece[i])) put(gPiece[i]);
        }
        done += take;
        position += 4ull * take;
    }
    return true;
}

// Puts every touched record back from its bytes: a deleted one on the free
// list, any other in every key order.
ErrorCode Recover(const StoreFile& s, const uint32_t* touched) {
    IndexCtrl* x = s.x;
    uint32_t records = StoreRecords(s);
    for (uint32_t w = 0; w <= records / 32; ++w) {
        for (uint32_t bits = touched[w]; bits != 0; bits &= bits - 1) {
            uint32_t r = w * 32 + static_cast<uint32_t>(std::countr_zero(bits));
            if (r >= records) break;
            ErrorCode st;
            if (StoreRecordAt(s, r)[0] == kDeletedMark) {
                st = IndexRoom(s.file, kRoomFree);
                if (st == 0) {
                    x->freeList[x->f++] = r;
                    --x->slackF;
                }
            } else {
                st = StorePlace(s, r, nullptr);
            }
            if (st != 0) return st;
        }
    }
    return 0;
}

// The index must account for every whole record of the data file exactly
// once: N + F of them, the free list naming distinct deleted records and
// every key order the other records, each once. One bitmap of the records:
// the free ones are marked and cleared again; then each key order flips the
// bit of each of its entries, so that the entries of an order must all find
// the bit as the previous order left it. With sorted set, each key order
// must also be sorted by its key and hold no deleted record; that reads the
// records in key order, most of the cost of an open, and is left out for an
// index this store wrote whole at a clean close, whose orders it kept
// sorted. 0 when the index fits, 130 when not, 145 when memory is short.
ErrorCode Check(const StoreFile& s, bool sorted) {
    IndexCtrl* x = s.x;
    uint32_t records = StoreRecords(s);
    if (static_cast<uint64_t>(x->f) + x->n != records) return kErrDiskIO;
    if (records == 0) return 0;
    auto* seen = static_cast<uint32_t*>(BlockNew(kOwnerIndex, 4 * (records / 32 + 1)));
    if (seen == nullptr) return kErrOutOfMemory;
    bool fits = true;
    for (uint32_t i = 0; fits && i < x->f; ++i) {
        uint32_t r = x->freeList[i];
        fits = r < records && !Touched(seen, r) && StoreRecordAt(s, r)[0] == kDeletedMark;
        if (fits) seen[r / 32] |= 1u << (r % 32);
    }
    for (uint32_t i = 0; fits && i < x->f; ++i) {
        seen[x->freeList[i] / 32] &= ~(1u << (x->freeList[i] % 32));
    }
    for (uint16_t key = 1; fits && key <= x->keyCount; ++key) {
        const KeyDef* kd = DictKey(s.file, key);
        bool want = (key - 1) % 2 != 0;
        const char* previous = nullptr;
        OrderTable t = StoreTable(x, key);
        for (uint32_t c = 0; fits && c < t.head[0]; ++c) {
            const uint32_t* e = StoreChunk(x, t.ids[c]);
            for (uint32_t i = 0; fits && i < t.counts[c]; ++i) {
                uint32_t r = e[i];
                fits = r < records && Touched(seen, r) == want;
                if (!fits) break;
                seen[r / 32] ^= 1u << (r % 32);
                if (!sorted) continue;
                const char* record = StoreRecordAt(s, r);
                fits = record[0] != kDeletedMark &&
                       (previous == nullptr || StoreKeyCompare(kd, previous, record) <= 0);
                previous = record;
            }
        }
    }
    BlockFreePtr(kOwnerIndex, seen);
    return fits ? 0 : kErrDiskIO;
}

void NoteRecovered(const StoreFile& s, uint32_t count) {
    uint16_t mark = AreaMark();
    char text[64];
    std::snprintf(text, sizeof text, ": the index was brought up to date from %u changes",
                  static_cast<unsigned>(count));
    StrRef line = StrJoin(FilePathOf(s.file, kPathIndex), StrFromC(text),
                          STR(" left by a program that did not close the file"));
    if (StrStatus(line) == 0) LogAppend(line, StrEmpty());
    AreaRelease(mark);
}

}  // namespace

// Loads the index of an open file. Every count is checked against the
// index file's size before anything is allocated, the records named by the
// journal are put back from the data file, and the result is checked
// against the data file, so a damaged index fails the open instead of
// sending reads and writes outside the data file. The index file is held
// open only while it is read.
ErrorCode IndexLoad(uint16_t file, int /*seekFirst*/) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint32_t position = x->position;
    ReleaseArrays(x);
    bool readOnly = StoreReadOnly(s);
    if (readOnly && ReorganizeInterrupted(s.file)) return ReorganizeRefused(s.file);
    uint16_t mark = AreaMark();
    StrRef path = FilePathOf(s.file, kPathIndex);
    const char* pathC = StrToC(path);
    PlatFile h = pathC == nullptr
                     ? kPlatNoFile
                     : PlatFileOpenHandle(pathC, readOnly ? kPlatOpenRead : kPlatOpenReadWrite);
    uint64_t size = 0;
    if (h == kPlatNoFile && !(readOnly && PlatGetLastError() == kPlatErrFileNotFound)) {
        st = StoreFailed(kErrDiskIO, path, PlatGetLastError());
        AreaRelease(mark);
        return st;
    }
    uint32_t header[2] = {0, 0};
    if (h != kPlatNoFile &&
        (!PlatFileGetSize(h, &size) ||
         (size >= kHeaderBytes && !PlatFileReadAt(h, 0, header, kHeaderBytes)))) {
        st = StoreFailed(kErrDiskIO, path, PlatGetLastError());
        PlatFileClose(h);
        AreaRelease(mark);
        return st;
    }
    AreaRelease(mark);
    uint32_t f = StoreLittle(header[0]);
    uint32_t n = StoreLittle(header[1]);
    uint16_t k = s.def->keyCount;
    uint32_t records = StoreRecords(s);
    uint64_t extent = kHeaderBytes + 4ull * (f + static_cast<uint64_t>(k) * n);
    bool fits = (f == 0 && n == 0) || extent <= size;
    uint32_t* touched = nullptr;
    uint32_t count = 0;
    bool clean = false;
    uint64_t accounted = static_cast<uint64_t>(f) + n;
    uint32_t from = accounted < records ? static_cast<uint32_t>(accounted) : records;
    if (fits) st = JournalOpen(s, records, from, &touched, &count, &clean);
    if (fits && st == 0) st = IndexArrays(x, k, n, f);
    if (fits && st == 0 && h != kPlatNoFile) {
        uint64_t at = kHeaderBytes;
        uint32_t kept = 0;
        fits = ReadKept(h, at, f, touched, records, [&](uint32_t r) { x->freeList[kept++] = r; });
        x->f = kept;
        at += 4ull * f;
        for (uint16_t key = 1; fits && key <= k; ++key) {
            kept = 0;
            // With nothing to leave out, whole pieces go into the chunks.
            for (uint32_t done = 0; fits && touched == nullptr && done < n;) {
                uint32_t take = n - done < kIndexPiece ? n - done : kIndexPiece;
                fits = ReadEntries(h, at + 4ull * done, gPiece, take);
                if (fits) OrderAppendRun(x, key, gPiece, take);
                done += take;
                kept += take;
            }
            if (touched != nullptr) {
                fits = ReadKept(h, at, n, touched, records, [&](uint32_t r) {
                    OrderAppend(x, key, r);
                    ++kept;
                });
            }
            if (key == 1) x->n = kept;
            fits = fits && kept == x->n;
            at += 4ull * n;
        }
        x->freeRoom = (x->f / kIndexGrowth + 1) * kIndexGrowth;
        x->orderRoom = (x->n / kIndexGrowth + 1) * kIndexGrowth;
        x->slackF = static_cast<uint16_t>(x->freeRoom - x->f);
        x->slackN = static_cast<uint16_t>(x->orderRoom - x->n);
    }
    if (h != kPlatNoFile) PlatFileClose(h);
    if (st == 0 && fits && count > 0) st = Recover(s, touched);
    // Without key orders the live records are simply those not free.
    if (st == 0 && fits && k == 0) {
        x->n = records >= x->f ? records - x->f : 0;
        x->orderRoom = (x->n / kIndexGrowth + 1) * kIndexGrowth;
        x->slackN = static_cast<uint16_t>(x->orderRoom - x->n);
    }
    if (touched != nullptr) BlockFreePtr(kOwnerIndex, touched);
    if (st == 0 && fits) {
        st = Check(s, !clean);
        if (st == kErrDiskIO) {
            st = 0;
            fits = false;
        }
    }
    if (st == 0 && fits && count > 0 && !readOnly) {
        x->changed = 1;
        st = IndexWrite(s);
        if (st == 0) NoteRecovered(s, count);
    }
    if (st != 0 || !fits) {
        JournalClose(s);
        ReleaseArrays(x);
        return st != 0 ? st : IndexDamaged(s.file);
    }
    x->changed = 0;
    x->indexRecords = records;
    x->position = position < x->n ? position : 0;
    return 0;
}

ErrorCode IndexWrite(const StoreFile& s) {
    IndexCtrl* x = s.x;
    if (!x->loaded || StoreReadOnly(s) || (!x->changed && x->journalCount == 0)) return 0;
    // Records not yet in the data file stay out of the index on disk: the
    // log, which holds them, brings it up to date at the next open.
    if (x->pendingCount != 0) return kErrDiskWrite;
    // Readers must not find the new index beside the old journal.
    ErrorCode synced = LogExclusiveBegin();
    if (synced == 0) synced = StoreSyncData(s);
    if (synced != 0) {
        LogExclusiveEnd();
        return synced;
    }
    uint16_t mark = AreaMark();
    StrRef path = FilePathOf(s.file, kPathIndex);
    StrRef fresh = StrConcat(path, STR(kNewIndexSuffix));
    const char* pathC = StrToC(path);
    const char* freshC = StrToC(fresh);
    PlatFile h = freshC == nullptr ? kPlatNoFile : PlatFileOpenHandle(freshC, kPlatOpenTruncate);
    bool ok = h != kPlatNoFile;
    uint32_t cause = PlatGetLastError();
    if (ok) {
        uint32_t header[2] = {StoreLittle(x->f), StoreLittle(x->n)};
        PieceWriter w{h, kHeaderBytes, 0, PlatFileWriteAt(h, 0, header, kHeaderBytes) != 0};
        PiecePut(&w, x->freeList, x->f);
        for (uint16_t key = 1; w.ok && key <= x->keyCount; ++key) {
            OrderTable t = StoreTable(x, key);
            for (uint32_t c = 0; c < t.head[0]; ++c) {
                PiecePut(&w, StoreChunk(x, t.ids[c]), t.counts[c]);
            }
        }
        PieceFlush(&w);
        ok = w.ok;
        cause = PlatGetLastError();
        PlatFileClose(h);
        if (ok) {
            ok = PlatReplaceFile(freshC, pathC) != 0;
            cause = PlatGetLastError();
        }
        if (!ok) PlatDeleteFile(freshC);
    }
    ErrorCode st = ok ? 0 : StoreFailed(kErrDiskIO, path, cause);
    AreaRelease(mark);
    if (st == 0) {
        x->changed = 0;
        x->indexRecords = StoreRecords(s);
        st = JournalEmpty(s);
    }
    if (st == 0) LogIndexed(s.file);
    LogExclusiveEnd();
    return st;
}

// Writes the whole index to a new file beside the old one and puts it in
// the old one's place, so the index on disk is always a complete one.
ErrorCode IndexSave(uint16_t file) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    st = IndexWrite(s);
    JournalClose(s);
    ReleaseArrays(s.x);
    return st;
}

// Room is counted as a save and a reload of the index would give it, which
// is what the index file's rule describes; the pool grows a segment at a
// time, and the block of the free list and the chunk tables by doubling, so
// a long run of inserts or deletes copies it only a few times.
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
    if (spare < x->keyCount) {
        st = PoolGrow(x, static_cast<uint64_t>(x->poolChunks) + x->keyCount);
        if (st != 0) return st;
    }
    if (x->freeCap >= x->freeRoom && x->tableChunks >= x->poolChunks) return 0;
    uint64_t freeCap = x->freeCap >= x->freeRoom ? x->freeCap : 2ull * x->freeCap;
    if (freeCap < x->freeRoom) freeCap = x->freeRoom;
    uint64_t chunks = x->tableChunks >= x->poolChunks ? x->tableChunks : 2ull * x->poolChunks;
    if (freeCap > 0xffffffffull || chunks > 0xffffffffull / 3) return kErrOutOfMemory;
    return Regrow(x, static_cast<uint32_t>(freeCap), static_cast<uint32_t>(chunks));
}
