// The index file: loading it into the file's IndexCtrl (shared with the
// file's map, or brought up to date from the journal), checking that it
// fits the data file, the room of the key orders, and writing it back
// crash-safely.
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
// Chunks one operation may take in each key order: a shared leaf copied
// for the removal, another for the insertion, the split of that leaf and
// the split of its group.
constexpr uint32_t kChunksPerKey = 4;

// The trailer after the extent of an index this store wrote whole: a
// mark, the key count, the records accounted for and a mix of them with
// the counts, so that no other bytes pass for it. Readers of the format
// ignore what follows the extent.
constexpr uint32_t kTrailerWords = 4;
constexpr uint32_t kTrailerMark = 0x58494C50;  // "PLIX"

void TrailerOf(uint32_t f, uint32_t n, uint16_t keys, uint32_t out[kTrailerWords]) {
    out[0] = kTrailerMark;
    out[1] = keys;
    out[2] = f + n;
    out[3] = (f * 0x9E3779B1u) ^ (n * 0x85EBCA77u) ^ (keys * 0xC2B2AE3Du) ^ kTrailerMark;
}

// Staging for one piece of entries in little-endian order.
uint32_t gPiece[kIndexPiece];

uint32_t RoomFor(uint32_t count) {
    return (count / kIndexGrowth + 1) * kIndexGrowth;
}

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


}  // namespace

ErrorCode IndexDamaged(uint16_t file) {
    uint16_t mark = AreaMark();
    StrRef text = StrConcat(FilePathOf(file, kPathIndex), STR(kDamagedText));
    if (StrStatus(text) == 0) ErrorSetText(kErrDiskIO, text, 0);
    AreaRelease(mark);
    ErrorNote(1, kModDataFile, kErrDiskIO, 0);
    return kErrDiskIO;
}

namespace {

bool Touched(const uint32_t* touched, uint32_t record) {
    return touched != nullptr && ((touched[record / 32] >> (record % 32)) & 1u) != 0;
}

// The index file being loaded: read through its map when it has one,
// else piece by piece.
struct IndexSource {
    PlatFile handle;
    const char* map;
};

// Reads count entries at position (within the file, as the extent check
// made sure) into out; false when the file comes short.
bool SourceRead(const IndexSource& src, uint64_t position, uint32_t* out, uint32_t count) {
    if (src.map == nullptr) return ReadEntries(src.handle, position, out, count);
    std::memcpy(out, src.map + position, 4ull * count);
    for (uint32_t i = 0; i < count; ++i) out[i] = StoreLittle(out[i]);
    return true;
}

// Reads count entries at position and keeps those of records not touched,
// through put; false when the file comes short.
template <typename Put>
bool ReadKept(const IndexSource& src, uint64_t position, uint32_t count, const uint32_t* touched,
              uint32_t records, Put put) {
    for (uint32_t done = 0; done < count;) {
        uint32_t take = count - done < kIndexPiece ? count - done : kIndexPiece;
        if (!SourceRead(src, position, gPiece, take)) return false;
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
// must also be sorted by its key and hold no deleted record. 0 when the
// index fits, 130 when not, 145 when memory is short. An index this store
// wrote whole at a clean close needs neither: it is taken as it lies, its
// counts checked against the data file and every entry against the data
// file as it is used.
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
        OrderVisit(x, key, [&](const uint32_t* e, uint32_t count) {
            for (uint32_t i = 0; fits && i < count; ++i) {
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
            return fits;
        });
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
// index file's size before anything is allocated. An index that a close of
// this store wrote whole (its journal there and empty) is mapped and its
// key orders are shared with the map, leaf by leaf, so a reopen reads and
// copies nothing but the free list, whatever the file's size. Any other is
// copied: the records named by the journal are put back from the data
// file, and the result is checked against the data file, so a damaged
// index fails the open instead of sending reads and writes outside the
// data file. The index file is held open only while it is read.
ErrorCode IndexLoad(uint16_t file, int /*seekFirst*/) {
    StoreFile s;
    ErrorCode st = StoreBind(file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint32_t position = x->position;
    OrderRelease(x);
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
    // The map serves every index with entries: shared when it was written
    // whole and the host reads its little-endian words as they are, read
    // through otherwise.
    IndexSource src{h, nullptr};
    if (fits && st == 0 && h != kPlatNoFile && size > kHeaderBytes) {
        src.map = PlatFileMap(h, size);
        if (src.map != nullptr) {
            x->indexMap = src.map;
            x->indexMapSize = size;
        }
    }
    // Written whole by this store: the trailer right after the extent ends
    // the file.
    bool whole = false;
    if (fits && st == 0 && size == extent + 4 * kTrailerWords) {
        uint32_t want[kTrailerWords], got[kTrailerWords];
        TrailerOf(f, n, k, want);
        bool read = src.map != nullptr ? (std::memcpy(got, src.map + extent, sizeof got), true)
                                       : PlatFileReadAt(h, extent, got, sizeof got) != 0;
        whole = read;
        for (uint32_t i = 0; whole && i < kTrailerWords; ++i) whole = StoreLittle(got[i]) == want[i];
    }
    bool shared = whole && clean && touched == nullptr && src.map != nullptr &&
                  std::endian::native == std::endian::little;
    if (fits && st == 0) st = OrderArrays(x, k, n, f, shared);
    if (fits && st == 0 && h != kPlatNoFile) {
        uint64_t at = kHeaderBytes;
        uint32_t kept = 0;
        fits = ReadKept(src, at, f, touched, records, [&](uint32_t r) { x->freeList[kept++] = r; });
        x->f = kept;
        at += 4ull * f;
        for (uint16_t key = 1; fits && key <= k; ++key) {
            kept = 0;
            if (shared) {
                OrderShare(x, key, reinterpret_cast<const uint32_t*>(src.map + at), n);
                kept = n;
            }
            // With nothing to leave out, whole pieces go into the leaves.
            for (uint32_t done = 0; fits && !shared && touched == nullptr && done < n;) {
                uint32_t take = n - done < kIndexPiece ? n - done : kIndexPiece;
                fits = SourceRead(src, at + 4ull * done, gPiece, take);
                if (fits) OrderAppendRun(x, key, gPiece, take);
                done += take;
                kept += take;
            }
            if (touched != nullptr) {
                fits = ReadKept(src, at, n, touched, records, [&](uint32_t r) {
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
    // Copied orders no longer need the map.
    if (!shared && x->indexMap != nullptr) {
        PlatFileUnmap(x->indexMap, x->indexMapSize);
        x->indexMap = nullptr;
        x->indexMapSize = 0;
    }
    if (st == 0 && fits && count > 0) st = Recover(s, touched);
    // Without key orders the live records are simply those not free.
    if (st == 0 && fits && k == 0) {
        x->n = records >= x->f ? records - x->f : 0;
        x->orderRoom = (x->n / kIndexGrowth + 1) * kIndexGrowth;
        x->slackN = static_cast<uint16_t>(x->orderRoom - x->n);
    }
    if (touched != nullptr) BlockFreePtr(kOwnerIndex, touched);
    if (st == 0 && fits) {
        st = whole && clean ? (static_cast<uint64_t>(x->f) + x->n == records ? 0 : kErrDiskIO)
                            : Check(s, true);
        if (st == kErrDiskIO) {
            st = 0;
            fits = false;
        }
    }
    if (st == 0 && fits && count > 0 && !readOnly) {
        x->changed = 1;
        st = IndexWrite(s);
        if (st == 0) NoteRecovered(s, count);
        whole = true;
    }
    if (st != 0 || !fits) {
        JournalClose(s);
        OrderRelease(x);
        return st != 0 ? st : IndexDamaged(s.file);
    }
    // An index of an earlier form is written whole, trailer and all, at
    // the next close.
    x->changed = !whole && !readOnly && size > 0 ? 1 : 0;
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
            OrderVisit(x, key, [&](const uint32_t* e, uint32_t count) {
                PiecePut(&w, e, count);
                return w.ok;
            });
        }
        uint32_t trailer[kTrailerWords];
        TrailerOf(x->f, x->n, x->keyCount, trailer);
        PiecePut(&w, trailer, kTrailerWords);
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
    OrderRelease(s.x);
    return st;
}

// Room is counted as a save and a reload of the index would give it, which
// is what the index file's rule describes; the pool grows a segment at a
// time, and the block of the roots and the free list by doubling, so a
// long run of inserts or deletes copies it only a few times.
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
    return OrderReserve(x, kChunksPerKey * x->keyCount, 2, x->freeRoom);
}
