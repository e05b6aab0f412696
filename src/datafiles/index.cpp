// The index file: loading it whole into the file's IndexCtrl, checking that
// it fits the data file, growing its arrays by save-and-reload, and writing
// it back crash-safely.
#include <bit>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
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

// Appends count entries in pieces of kIndexPiece; false when one comes short.
bool WriteEntries(uint16_t h, const uint32_t* in, uint32_t count) {
    while (count > 0) {
        uint32_t take = count < kIndexPiece ? count : kIndexPiece;
        for (uint32_t i = 0; i < take; ++i) gPiece[i] = FromLittle(in[i]);
        uint16_t bytes = static_cast<uint16_t>(take * 4);
        if (StreamWrite(h, kNotFound, StrMake(reinterpret_cast<char*>(gPiece), bytes)) != bytes) {
            return false;
        }
        in += take;
        count -= take;
    }
    return true;
}

bool EntriesBelow(const uint32_t* entries, uint32_t count, uint32_t limit) {
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i] >= limit) return false;
    }
    return true;
}

void ReleaseArrays(IndexCtrl* x) {
    if (x->entries != nullptr) BlockFreePtr(kOwnerIndex, x->entries);
    x->entries = nullptr;
    x->freeRoom = x->orderRoom = 0;
    x->slackN = x->slackF = 0;
    x->loaded = 0;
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
    uint64_t bytes = 4ull * (freeRoom + static_cast<uint64_t>(keyCount) * orderRoom);
    if (bytes > 0xffffffffull) return kErrOutOfMemory;
    x->entries = static_cast<uint32_t*>(BlockNew(kOwnerIndex, static_cast<uint32_t>(bytes)));
    if (x->entries == nullptr) return kErrOutOfMemory;
    x->keyCount = keyCount;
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

void OrderInsertAt(uint32_t* order, uint32_t n, uint32_t at, uint32_t record) {
    std::memmove(order + at + 1, order + at, (n - at) * sizeof(uint32_t));
    order[at] = record;
}

void OrderRemoveAt(uint32_t* order, uint32_t n, uint32_t at) {
    std::memmove(order + at, order + at + 1, (n - at - 1) * sizeof(uint32_t));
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
        fits =
            ReadEntries(h, at, StoreFreeList(x), f) && EntriesBelow(StoreFreeList(x), f, records);
        at += 4 * f;
        for (uint16_t key = 1; fits && key <= k; ++key) {
            fits = ReadEntries(h, at, StoreOrder(x, key), n) &&
                   EntriesBelow(StoreOrder(x, key), n, records);
            at += 4 * n;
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
        uint16_t h = StrStatus(fresh) == 0 ? StreamOpen(fresh, kOpenWrite | kOpenQuiet) : kNotFound;
        bool ok = h < kStreamSlots;
        if (ok) {
            x->indexHandle = h;
            uint32_t header[2] = {FromLittle(x->f), FromLittle(x->n)};
            ok =
                StreamWrite(h, kNotFound, StrMake(reinterpret_cast<char*>(header), kHeaderBytes)) ==
                kHeaderBytes;
            ok = ok && WriteEntries(h, StoreFreeList(x), x->f);
            for (uint16_t key = 1; ok && key <= x->keyCount; ++key) {
                ok = WriteEntries(h, StoreOrder(x, key), x->n);
            }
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

ErrorCode IndexRoom(uint16_t file, int orders) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st != 0) return st;
    if ((orders ? s.x->slackN : s.x->slackF) > 0) return 0;
    st = IndexSave(s.file);
    if (st == 0) st = IndexLoad(s.file, 1);
    return st;
}
