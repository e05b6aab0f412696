// The transaction log: what makes a save all or nothing across files, and
// what was reported saved survive a kill or a power cut.
//
// One log serves every file of the dictionary: the application prefix with
// "SAVES.LOG" in the data folder. Every insert, update, delete and write by
// number appends a frame to it holding the record's new bytes, before the
// operation changes anything; the data files are not touched yet. While the
// transaction runs, the record's bytes are read from the frame (the log is
// mapped as the data file is), so the searches of the save see what it
// wrote and nothing else does. A commit appends a commit frame and forces
// the log to disk, the one sync of a save; only then are the frames'
// records written into their data files, where the page cache keeps them:
// a crash after the commit finds them in the log, a crash before it finds a
// transaction without its commit frame, which counts as never made. A
// rollback walks the transaction's frames back, putting each record back
// at its old place in every key order, and cuts the log back.
//
// Frames (little-endian, after a 32-byte header of the magic, the format
// and a salt):
//   0   kind ('I' insert, 'U' update, 'D' delete, 'W' write by number,
//       'C' commit)
//   4   size of the frame in bytes
//   8   transaction number
//   12  file, 14 record length (0 in a commit frame)
//   16  record number
//   20  the file's position before the operation
//   24  log offset of the record's version before this one in the same
//       uncommitted run (0: the data file's)
//   32  key count K, 34 reused (an insert that took a freed number),
//   35  the first byte of the file's current image, 36 flags (0x01 a file
//       of the temporary-files mode, never put back)
//   40  K positions: the record's position in each key order before the
//       operation (0xffffffff: not there, or not moved by an update)
//   40 + 4K  the record's new bytes, then padding to 8
//   size - 16  the size again, 4 bytes of zero, and a 64-bit checksum of
//       the frame chained from the previous frame's (the salt for the first)
// A reader stops at the first frame that does not check, so bytes left from
// a cut transaction or an earlier run of the log are never taken.
//
// Who writes: one program at a time holds the log (an advisory lock on its
// byte 0) while it has any file open for writing; another program's
// read/write open is refused until then. A log found non-empty and held by
// no one is what a program that ended left: the next read/write open of any
// file puts its committed transactions into the data files, names their
// records in the files' journals (so that the next open of each file puts
// them back into its index), drops the rest and notes it in the
// application log. Readers: a read-only open copies the data file and puts
// the committed frames of the file over the copy, under a shared lock on
// byte 1 that the writer takes exclusively to write frames into the data
// files, to write an index whole and to empty the log. All the read-only
// opens of one open set see the log up to one commit, so a reader never
// sees half a transaction.
//
// The log is emptied (a checkpoint) when the writer has no file open for
// writing any more, before a reorganisation, and when it passes its bound:
// the data files are forced to disk and the records of their frames
// written to the journals first.
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/log.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/store_internal.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "services/paths.h"

namespace {

constexpr char kLogName[] = "SAVES.LOG";
constexpr char kLogMagic[8] = {'P', 'L', 'S', 'A', 'V', 'E', 'S', '1'};
constexpr uint32_t kLogFormat = 1;
constexpr uint32_t kLogHeaderBytes = 32;
constexpr uint32_t kFrameHead = 40;
constexpr uint32_t kFrameTrail = 16;
constexpr uint32_t kFrameCommit = 'C';
constexpr uint8_t kFrameTemp = 0x01;
constexpr uint8_t kFrameCommits = 0x02;  // a write outside a save: committed by its own frame
constexpr uint64_t kLockOwner = 0;       // byte held by the writer
constexpr uint64_t kLockSnapshot = 1;    // shared by readers, exclusive for the writer's changes
// Writes made outside a save are forced to disk and written into their
// data files once this many have gathered (and at every flush and close).
constexpr uint32_t kImplicitFrames = 65536;
// The log is emptied once it holds this many frames or bytes.
constexpr uint32_t kCheckpointFrames = 65536;
constexpr uint64_t kCheckpointBytes = 64ull << 20;
constexpr uint64_t kMapSlack = 4ull << 20;
constexpr uint16_t kSavepoints = 64;
constexpr uint32_t kApplyBatch = 64u << 10;  // bytes of records per write into a data file
constexpr uint32_t kNoSlot = 0xffffffffu;

struct Savepoint {
    uint64_t end;
    uint64_t chain;
};

struct LogState;
LogState MakeDetached();

struct LogState {
    PlatFile handle;  // kPlatNoFile while detached
    uint8_t writable;
    uint8_t owner;  // 1: this program holds byte 0
    uint16_t sharedDepth;
    uint16_t exclusiveDepth;
    int lockLevel;  // what byte 1 holds now: kPlatLock...
    const char* map;
    uint64_t mapRoom;
    uint64_t salt;
    uint64_t end;           // end of the valid frames
    uint64_t chain;         // checksum of the frame before end
    uint64_t committedEnd;  // frames before it are committed
    uint64_t committedChain;
    uint64_t syncedEnd;  // frames before it are on disk
    uint64_t syncedChain;
    uint64_t appliedEnd;     // frames before it are written into the data files
    uint32_t appliedFrames;  // frames before appliedEnd since the log was emptied
    uint64_t snapshotEnd;    // a reader's bound while its snapshot runs
    uint32_t txNumber;
    uint32_t openFrames;  // frames since the last commit frame
    uint32_t frames;      // frames since the log was emptied
    uint16_t depth;       // brackets running
    uint16_t holds;       // LogHold calls running: the log is not let go
    Savepoint savepoints[kSavepoints];
    uint64_t indexedAt[kDictMaxFiles];  // frames before it are in the file's index on disk
    uint8_t written[kDictMaxFiles];     // the file has frames since the log was emptied
    uint8_t reload[kDictMaxFiles];      // a rollback could not put the file's index back
    ErrorCode doomed;                   // an inner rollback failed: the whole save goes
    char* stage;                        // one frame being built, and the commit frame after it
    uint32_t stageRoom;
    char* batch;            // records written into a data file in one call
    uint64_t lastFrame;     // offset of the last record frame written
    uint64_t lastChain;     // the chain before it
    uint8_t lastCommitted;  // 1: it was written with its commit frame (outside a save)
    uint32_t* positions;    // a position per key of the file with the most keys
    uint16_t positionRoom;
};

// The records of uncommitted frames, by file: an open-addressing table of
// record number and frame offset.
struct OverlaySlot {
    uint32_t record;  // kNoSlot when empty
    uint32_t pad;
    uint64_t offset;
};
struct Overlay {
    OverlaySlot* slots;
    uint32_t room;  // a power of two, or 0
    uint32_t count;
    uint64_t* appends;  // frame offsets of appended records, from the file's appendBase
    uint32_t appendRoom;
    uint32_t appendCount;
};
Overlay gOverlay[kDictMaxFiles];

LogState MakeDetached() {
    LogState l{};
    l.handle = kPlatNoFile;
    return l;
}
LogState gLog = MakeDetached();

inline void Put32(char* p, uint32_t v) {
    v = StoreLittle(v);
    std::memcpy(p, &v, 4);
}
inline uint32_t Get32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return StoreLittle(v);
}
inline void Put16(char* p, uint16_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
}
inline uint16_t Get16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                        << 8);
}
inline void Put64(char* p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint64_t Get64(const char* p) {
    return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

// A 64-bit checksum of bytes, chained from seed; eight bytes at a time
// (frames are multiples of eight).
uint64_t Checksum(uint64_t seed, const char* p, uint64_t n) {
    uint64_t h = seed ^ 0x9e3779b97f4a7c15ull;
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9fb21c651e98df25ull;
        h ^= h >> 31;
    }
    for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

uint32_t FrameBytes(uint16_t keys, uint16_t length) {
    return (kFrameHead + 4u * keys + length + 7u) / 8u * 8u + kFrameTrail;
}

// One frame as read back.
struct Frame {
    uint32_t kind;
    uint32_t size;
    uint32_t tx;
    uint16_t file;
    uint16_t length;
    uint32_t record;
    uint32_t position;
    uint64_t previous;
    uint16_t keys;
    uint8_t reused;
    uint8_t first;
    uint8_t flags;
    const char* positions;
    const char* bytes;
};

// Reads the frame at offset of the size bytes at p, chained from *chain;
// false when there is none that checks (the end of the log).
bool FrameAt(const char* p, uint64_t size, uint64_t offset, uint64_t* chain, Frame* f) {
    if (offset + kFrameHead + kFrameTrail > size) return false;
    const char* q = p + offset;
    f->kind = Get32(q);
    f->size = Get32(q + 4);
    if (f->size < kFrameHead + kFrameTrail || f->size % 8 != 0 || f->size > size - offset) {
        return false;
    }
    f->tx = Get32(q + 8);
    f->file = Get16(q + 12);
    f->length = Get16(q + 14);
    f->record = Get32(q + 16);
    f->position = Get32(q + 20);
    f->previous = Get64(q + 24);
    f->keys = Get16(q + 32);
    f->reused = static_cast<uint8_t>(q[34]);
    f->first = static_cast<uint8_t>(q[35]);
    f->flags = static_cast<uint8_t>(q[36]);
    bool record = f->kind == kLogInsert || f->kind == kLogUpdate || f->kind == kLogDelete ||
                  f->kind == kLogWrite;
    if (!record && f->kind != kFrameCommit) return false;
    if (record && (f->file < 1 || f->file > kDictMaxFiles || f->length == 0 ||
                   f->size != FrameBytes(f->keys, f->length))) {
        return false;
    }
    if (!record && f->size != kFrameHead + kFrameTrail) return false;
    const char* trail = q + f->size - kFrameTrail;
    if (Get32(trail) != f->size) return false;
    uint64_t sum = Checksum(*chain, q, f->size - 8);
    if (Get64(trail + 8) != sum) return false;
    *chain = sum;
    f->positions = q + kFrameHead;
    f->bytes = q + kFrameHead + 4u * f->keys;
    return true;
}

// ---- The overlay -----------------------------------------------------------------------
//
// Records appended by uncommitted (or not yet written) frames follow each
// other from the file's end: their frame offsets are an array from the
// first of them (the index's appendBase). Any other record is in the table.

uint32_t SlotOf(const Overlay& o, uint32_t record) {
    return (record * 0x9e3779b1u) & (o.room - 1);
}

OverlaySlot* TableFind(const Overlay& o, uint32_t record) {
    if (o.count == 0) return nullptr;
    for (uint32_t i = SlotOf(o, record);; i = (i + 1) & (o.room - 1)) {
        if (o.slots[i].record == record) return &o.slots[i];
        if (o.slots[i].record == kNoSlot) return nullptr;
    }
}

// The frame offset of the record's uncommitted bytes, 0 when it has none.
uint64_t OverlayFind(uint16_t file, uint32_t record) {
    const Overlay& o = gOverlay[file - 1];
    const IndexCtrl* x = &gIndexes[file - 1];
    if (record >= x->appendBase) {
        uint32_t i = record - x->appendBase;
        return i < o.appendCount ? o.appends[i] : 0;
    }
    const OverlaySlot* slot = TableFind(o, record);
    return slot != nullptr ? slot->offset : 0;
}

ErrorCode TableGrow(Overlay& o) {
    uint32_t room = o.room == 0 ? 64 : 2 * o.room;
    auto* slots = static_cast<OverlaySlot*>(BlockNew(kOwnerIndex, room * sizeof(OverlaySlot)));
    if (slots == nullptr) return kErrOutOfMemory;
    for (uint32_t i = 0; i < room; ++i) slots[i].record = kNoSlot;
    uint32_t count = 0;
    for (uint32_t i = 0; i < o.room; ++i) {
        if (o.slots[i].record == kNoSlot) continue;
        uint32_t j = (o.slots[i].record * 0x9e3779b1u) & (room - 1);
        while (slots[j].record != kNoSlot) j = (j + 1) & (room - 1);
        slots[j] = o.slots[i];
        ++count;
    }
    if (o.slots != nullptr) BlockFreePtr(kOwnerIndex, o.slots);
    o.slots = slots;
    o.room = room;
    o.count = count;
    return 0;
}

// Makes room for the record before a frame is written, so that setting it
// afterwards cannot fail.
ErrorCode OverlayRoom(const StoreFile& s, uint32_t record) {
    Overlay& o = gOverlay[s.file - 1];
    uint32_t fileRecords = s.x->fileSize / s.length;
    bool appended =
        record >= fileRecords && (s.x->appendBase == kNoRecord || record >= s.x->appendBase);
    if (appended) {
        uint32_t base = s.x->appendBase == kNoRecord ? record : s.x->appendBase;
        uint32_t need = record - base + 1;
        if (need <= o.appendRoom) return 0;
        uint32_t room = o.appendRoom == 0 ? 256 : 2 * o.appendRoom;
        if (room < need) room = need;
        auto* appends = static_cast<uint64_t*>(BlockNew(kOwnerIndex, room * sizeof(uint64_t)));
        if (appends == nullptr) return kErrOutOfMemory;
        if (o.appends != nullptr) {
            std::memcpy(appends, o.appends, o.appendCount * sizeof(uint64_t));
            BlockFreePtr(kOwnerIndex, o.appends);
        }
        o.appends = appends;
        o.appendRoom = room;
        return 0;
    }
    if (o.room != 0 && (o.count + 1) * 4 <= o.room * 3) return 0;
    return TableGrow(o);
}

void OverlaySet(const StoreFile& s, uint32_t record, uint64_t offset) {
    Overlay& o = gOverlay[s.file - 1];
    IndexCtrl* x = s.x;
    uint32_t fileRecords = x->fileSize / s.length;
    if (x->appendBase == kNoRecord && record >= fileRecords && record == StoreRecords(s) &&
        o.appendRoom > 0) {
        x->appendBase = record;
    }
    if (record >= x->appendBase) {
        uint32_t i = record - x->appendBase;
        PL_ASSERT(i <= o.appendCount && i < o.appendRoom);
        o.appends[i] = offset;
        if (i == o.appendCount) ++o.appendCount;
        return;
    }
    OverlaySlot* found = TableFind(o, record);
    if (found != nullptr) {
        found->offset = offset;
        return;
    }
    PL_ASSERT(o.room != 0 && (o.count + 1) * 4 <= o.room * 3 + 3);
    uint32_t i = SlotOf(o, record);
    while (o.slots[i].record != kNoSlot) i = (i + 1) & (o.room - 1);
    o.slots[i] = OverlaySlot{record, 0, offset};
    ++o.count;
    if (x->pendingCount == 0 || record < x->pendingLow) x->pendingLow = record;
    if (x->pendingCount == 0 || record > x->pendingHigh) x->pendingHigh = record;
    x->pendingCount = o.count;
}

// Removes a record: an appended one only as the last (a take-back runs
// last first); one of the table moving the entries after it back.
void OverlayErase(const StoreFile& s, uint32_t record) {
    Overlay& o = gOverlay[s.file - 1];
    IndexCtrl* x = s.x;
    if (record >= x->appendBase) {
        if (o.appendCount > 0 && record - x->appendBase == o.appendCount - 1) --o.appendCount;
        if (o.appendCount == 0) x->appendBase = kNoRecord;
        return;
    }
    OverlaySlot* found = TableFind(o, record);
    if (found == nullptr) return;
    uint32_t i = static_cast<uint32_t>(found - o.slots);
    o.slots[i].record = kNoSlot;
    for (uint32_t j = (i + 1) & (o.room - 1); o.slots[j].record != kNoSlot;
         j = (j + 1) & (o.room - 1)) {
        uint32_t home = SlotOf(o, o.slots[j].record);
        // The entry stays when its home lies cyclically in (i, j].
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        o.slots[i] = o.slots[j];
        o.slots[j].record = kNoSlot;
        i = j;
    }
    --o.count;
    x->pendingCount = o.count;
}

bool OverlayEmpty(uint16_t file) {
    return gOverlay[file - 1].count == 0 && gOverlay[file - 1].appendCount == 0;
}

void OverlayClear(uint16_t file) {
    Overlay& o = gOverlay[file - 1];
    if (o.count != 0) {
        for (uint32_t i = 0; i < o.room; ++i) o.slots[i].record = kNoSlot;
    }
    o.count = 0;
    o.appendCount = 0;
    IndexCtrl* x = &gIndexes[file - 1];
    x->pendingCount = 0;
    x->appendBase = kNoRecord;
}

void OverlayFree(uint16_t file) {
    Overlay& o = gOverlay[file - 1];
    if (o.slots != nullptr) BlockFreePtr(kOwnerIndex, o.slots);
    if (o.appends != nullptr) BlockFreePtr(kOwnerIndex, o.appends);
    o = Overlay{};
    gIndexes[file - 1].pendingCount = 0;
    gIndexes[file - 1].appendBase = kNoRecord;
}

// ---- The log file ------------------------------------------------------------------------

StrRef LogPath() {
    StrRef prefix = StrMake(gDict.prefix, gDict.prefixLength);
    StrRef folder = StrMake(gDict.dataFolder, gDict.dataFolderLength);
    return PathJoin(folder, StrConcat(prefix, STR(kLogName)));
}

ErrorCode LogFailed(ErrorCode code, uint32_t cause) {
    uint16_t mark = AreaMark();
    StoreFailed(code, LogPath(), cause);
    AreaRelease(mark);
    return code;
}

// Byte 1 as the depths ask: exclusive, shared or free.
ErrorCode LockLevel() {
    int want = gLog.exclusiveDepth > 0 ? kPlatLockExclusive
               : gLog.sharedDepth > 0  ? kPlatLockShared
                                       : kPlatLockNone;
    if (want == gLog.lockLevel || gLog.handle == kPlatNoFile) return 0;
    // A read-only handle cannot hold an exclusive lock; it never needs one.
    if (want == kPlatLockExclusive && !gLog.writable) want = kPlatLockShared;
    if (!PlatFileLockRange(gLog.handle, kLockSnapshot, 1, want, 1)) {
        return LogFailed(kErrFileIO, PlatGetLastError());
    }
    gLog.lockLevel = want;
    return 0;
}

// Maps the log far enough to read up to bytes.
ErrorCode MapTo(uint64_t bytes) {
    if (gLog.map != nullptr && bytes <= gLog.mapRoom) return 0;
    uint64_t room = bytes + bytes / 2 + kMapSlack;
    const char* map = PlatFileMap(gLog.handle, room);
    if (map == nullptr) return kErrOutOfMemory;
    if (gLog.map != nullptr) PlatFileUnmap(gLog.map, gLog.mapRoom);
    gLog.map = map;
    gLog.mapRoom = room;
    return 0;
}

uint64_t LogSize() {
    uint64_t size = 0;
    if (gLog.handle == kPlatNoFile || !PlatFileGetSize(gLog.handle, &size)) return 0;
    return size;
}

// Room for one frame of the largest record of the dictionary.
ErrorCode StageReady() {
    uint16_t length = 0, keys = 0;
    for (uint16_t f = 1; f <= FileCount(); ++f) {
        const FileDef* def = DictFile(f);
        if (def == nullptr) continue;
        if (def->recordLength > length) length = def->recordLength;
        if (def->keyCount > keys) keys = def->keyCount;
    }
    uint32_t need = FrameBytes(keys, length) + kFrameHead + kFrameTrail;
    if (gLog.stage != nullptr && need <= gLog.stageRoom && keys <= gLog.positionRoom) return 0;
    if (gLog.stage != nullptr) BlockFreePtr(kOwnerIndex, gLog.stage);
    if (gLog.positions != nullptr) BlockFreePtr(kOwnerIndex, gLog.positions);
    if (gLog.batch == nullptr) gLog.batch = static_cast<char*>(BlockNew(kOwnerIndex, kApplyBatch));
    gLog.stage = static_cast<char*>(BlockNew(kOwnerIndex, need));
    gLog.positions = static_cast<uint32_t*>(BlockNew(kOwnerIndex, 4u * keys + 4u));
    bool ok = gLog.stage != nullptr && gLog.positions != nullptr && gLog.batch != nullptr;
    gLog.stageRoom = ok ? need : 0;
    gLog.positionRoom = ok ? keys : 0;
    return ok ? 0 : kErrOutOfMemory;
}

// Reads the header's salt; false when the log has no header of this store.
bool HeaderSalt(const char* p, uint64_t size, uint64_t* salt) {
    if (size < kLogHeaderBytes || std::memcmp(p, kLogMagic, 8) != 0 || Get32(p + 8) != kLogFormat) {
        return false;
    }
    *salt = Get64(p + 16);
    return true;
}

// Empties the log: a new header with a new salt, forced to disk, so that
// nothing of what it held can be read back as frames.
ErrorCode LogReset() {
    char header[kLogHeaderBytes] = {};
    std::memcpy(header, kLogMagic, 8);
    Put32(header + 8, kLogFormat);
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    uint64_t salt =
        Checksum(gLog.salt + PlatGetTickCount(), reinterpret_cast<const char*>(&t), sizeof t) | 1;
    Put64(header + 16, salt);
    if (!PlatFileTruncate(gLog.handle, kLogHeaderBytes) ||
        !PlatFileWriteAt(gLog.handle, 0, header, kLogHeaderBytes) || !PlatFileSync(gLog.handle)) {
        return LogFailed(kErrFileIO, PlatGetLastError());
    }
    gLog.salt = salt;
    gLog.chain = gLog.committedChain = salt;
    gLog.end = gLog.committedEnd = gLog.syncedEnd = gLog.appliedEnd = kLogHeaderBytes;
    gLog.syncedChain = salt;
    gLog.appliedFrames = 0;
    gLog.frames = 0;
    gLog.openFrames = 0;
    for (uint16_t f = 0; f < kDictMaxFiles; ++f) {
        gLog.indexedAt[f] = 0;
        gLog.written[f] = 0;
    }
    return 0;
}

// Opens the log of the dictionary (made when missing and writable is set).
// 0 with no handle when there is none to read.
ErrorCode Attach(bool create, bool quiet = false) {
    if (gLog.handle != kPlatNoFile && (gLog.writable || !create)) return 0;
    uint16_t mark = AreaMark();
    const char* path = StrToC(LogPath());
    if (path == nullptr) {
        AreaRelease(mark);
        return kErrOutOfMemory;
    }
    bool existed = PlatFileExists(path) != 0;
    PlatFile h = kPlatNoFile;
    bool writable = false;
    if (existed || create) {
        h = PlatFileOpenHandle(path, kPlatOpenReadWrite);
        writable = h != kPlatNoFile;
        if (h == kPlatNoFile && existed && (!create || quiet)) {
            h = PlatFileOpenHandle(path, kPlatOpenRead);
        }
    }
    uint32_t cause = PlatGetLastError();
    if (h != kPlatNoFile && !existed && !PlatSyncFolderOf(path)) cause = PlatGetLastError();
    AreaRelease(mark);
    if (h == kPlatNoFile) {
        if ((!create && !existed) || quiet) return 0;
        return LogFailed(create ? kErrDiskWrite : kErrDiskRead, cause);
    }
    if (gLog.handle != kPlatNoFile) {
        // A read-only handle makes way for a writable one: the locks go with it.
        if (gLog.map != nullptr) PlatFileUnmap(gLog.map, gLog.mapRoom);
        gLog.map = nullptr;
        PlatFileClose(gLog.handle);
        gLog.lockLevel = kPlatLockNone;
    }
    gLog.handle = h;
    gLog.writable = writable ? 1 : 0;
    ErrorCode st = LockLevel();
    if (st != 0) return st;
    return 0;
}

// Puts the committed transactions of a log that a program left into the
// data files and their records into the journals; the log is then emptied.
ErrorCode Recover();

}  // namespace

// ---- Reading the log -------------------------------------------------------------------------

namespace {

// The end of the last commit frame of the log as it is on disk, up to
// bound; header bytes when there is none.
uint64_t CommittedEndOnDisk(const char* p, uint64_t size) {
    uint64_t salt = 0;
    if (!HeaderSalt(p, size, &salt)) return kLogHeaderBytes;
    uint64_t chain = salt;
    uint64_t committed = kLogHeaderBytes;
    Frame f;
    for (uint64_t at = kLogHeaderBytes; FrameAt(p, size, at, &chain, &f); at += f.size) {
        if (f.kind == kFrameCommit || (f.flags & kFrameCommits)) committed = at + f.size;
    }
    return committed;
}

// Calls each(frame) for the committed record frames of the file (every file
// for file 0) in the log's bytes, in order.
template <typename Each>
void EachCommitted(const char* p, uint64_t size, uint64_t committed, uint16_t file, Each each) {
    uint64_t salt = 0;
    if (!HeaderSalt(p, size, &salt)) return;
    uint64_t chain = salt;
    Frame f;
    for (uint64_t at = kLogHeaderBytes; at < committed && FrameAt(p, size, at, &chain, &f);
         at += f.size) {
        if (f.kind == kFrameCommit || (file != 0 && f.file != file)) continue;
        each(f, at);
    }
}

// The committed bytes a reader of the file may take: up to its snapshot,
// or for the writer up to what it committed.
uint64_t ReadableEnd(uint64_t size) {
    if (gLog.owner) return gLog.committedEnd;
    if (gLog.sharedDepth > 0 && gLog.snapshotEnd != 0) return gLog.snapshotEnd;
    return CommittedEndOnDisk(gLog.map, size);
}

}  // namespace

void LogTouched(const StoreFile& s, uint32_t* map, uint32_t bits, uint32_t* count, bool* any) {
    *any = false;
    if (gLog.handle == kPlatNoFile) return;
    uint64_t size = gLog.owner ? gLog.end : LogSize();
    if (size < kLogHeaderBytes || MapTo(size) != 0) return;
    uint64_t from = gLog.owner && !StoreReadOnly(s) ? gLog.indexedAt[s.file - 1] : 0;
    EachCommitted(gLog.map, size, ReadableEnd(size), s.file, [&](const Frame& f, uint64_t at) {
        if (at < from || (f.flags & kFrameTemp)) return;
        *any = true;
        if (map == nullptr || f.record >= bits) return;
        if ((map[f.record / 32] >> (f.record % 32)) & 1u) return;
        map[f.record / 32] |= 1u << (f.record % 32);
        ++*count;
    });
}

uint32_t LogRecordsOf(const StoreFile& s, uint32_t records) {
    if (gLog.handle == kPlatNoFile || gLog.owner) return records;
    uint64_t size = LogSize();
    if (size < kLogHeaderBytes || MapTo(size) != 0) return records;
    EachCommitted(gLog.map, size, ReadableEnd(size), s.file, [&](const Frame& f, uint64_t) {
        if (f.length == s.length && !(f.flags & kFrameTemp) && f.record >= records) {
            records = f.record + 1;
        }
    });
    return records;
}

void LogReplayCopy(const StoreFile& s, char* copy, uint32_t records) {
    if (gLog.handle == kPlatNoFile || gLog.owner) return;
    uint64_t size = LogSize();
    if (size < kLogHeaderBytes || MapTo(size) != 0) return;
    EachCommitted(gLog.map, size, ReadableEnd(size), s.file, [&](const Frame& f, uint64_t) {
        if (f.length != s.length || (f.flags & kFrameTemp) || f.record >= records) return;
        std::memcpy(copy + static_cast<size_t>(f.record) * s.length, f.bytes, s.length);
    });
}

const char* LogPendingAt(const StoreFile& s, uint32_t record) {
    uint64_t at = OverlayFind(s.file, record);
    if (at == 0) return nullptr;
    return gLog.map + at + kFrameHead + 4u * s.def->keyCount;
}

// ---- Snapshots and the writer's changes --------------------------------------------------------

ErrorCode LogReadBegin() {
    if (gLog.sharedDepth++ > 0) return 0;
    gLog.snapshotEnd = 0;
    // A reader makes the log when it is missing, so that a writer that
    // starts meanwhile finds it held shared; where it cannot be made (a
    // folder it may not write), no writer can write either.
    Attach(true, true);
    ErrorCode st = LockLevel();
    if (st == 0 && gLog.handle != kPlatNoFile && !gLog.owner) {
        uint64_t size = LogSize();
        if (size >= kLogHeaderBytes && MapTo(size) == 0) {
            gLog.snapshotEnd = CommittedEndOnDisk(gLog.map, size);
        }
    }
    return st;
}

void LogReadEnd() {
    if (gLog.sharedDepth == 0 || --gLog.sharedDepth > 0) return;
    gLog.snapshotEnd = 0;
    LockLevel();
}

bool LogReadRunning() {
    return gLog.sharedDepth > 0;
}

ErrorCode LogExclusiveBegin() {
    ++gLog.exclusiveDepth;
    return LockLevel();
}

void LogExclusiveEnd() {
    if (gLog.exclusiveDepth > 0) --gLog.exclusiveDepth;
    LockLevel();
}

void LogIndexed(uint16_t file) {
    if (gLog.owner) gLog.indexedAt[file - 1] = gLog.end;
}

// ---- Ownership ----------------------------------------------------------------------------------

ErrorCode LogWriterOpen() {
    if (gLog.owner) return 0;
    ErrorCode st = Attach(true);
    if (st != 0) return st;
    if (!PlatFileLockRange(gLog.handle, kLockOwner, 1, kPlatLockExclusive, 0)) {
        uint32_t cause = PlatGetLastError();
        uint16_t mark = AreaMark();
        StrRef text = StrJoin(LogPath(), STR(": "),
                              cause == kPlatErrLockViolation
                                  ? STR("another program is writing to the data files")
                                  : StrFromC(PlatErrorText(cause)));
        if (StrStatus(text) == 0) ErrorSetText(kErrPermissionDenied, text, 0);
        AreaRelease(mark);
        ErrorNote(1, kModDataFile, kErrPermissionDenied, 0);
        return kErrPermissionDenied;
    }
    gLog.owner = 1;
    st = StageReady();
    if (st == 0) st = Recover();
    if (st != 0) {
        PlatFileLockRange(gLog.handle, kLockOwner, 1, kPlatLockNone, 0);
        gLog.owner = 0;
    }
    return st;
}

bool LogOwned() {
    return gLog.owner != 0;
}

ErrorCode LogHold() {
    ErrorCode st = LogWriterOpen();
    if (st == 0) ++gLog.holds;
    return st;
}

void LogUnhold() {
    if (gLog.holds > 0) --gLog.holds;
    LogFileClosed();
}

bool LogFileBusy(uint16_t file) {
    return gLog.depth > 0 && !OverlayEmpty(file);
}

// ---- Frames of record operations
// -------------------------------------------------------------------

namespace {

// Writes a commit frame for the frames since the last one (no sync).
ErrorCode WriteCommit();

// Forces the log to disk and writes the records of every committed frame
// not yet written into their data files; a record that cannot be written
// is an error only with applyErrors.
ErrorCode SyncApply(bool applyErrors = false);

// Undoes the frames from end back to the savepoint, last first.
ErrorCode UndoTo(uint64_t to, uint64_t chain);

}  // namespace

ErrorCode LogRecordWrite(const StoreFile& s, uint8_t kind, uint32_t record, const char* bytes,
                         const uint32_t* positions, uint8_t reused) {
    if (!gLog.owner) {
        // A file opened for writing always has the log: this is a write to a
        // read-only open.
        uint16_t mark = AreaMark();
        StoreFailed(kErrDiskWrite, FilePathOf(s.file, kPathData), kPlatErrAccessDenied);
        AreaRelease(mark);
        return kErrDiskWrite;
    }
    ErrorCode st = OverlayRoom(s, record);
    if (st == 0) st = StageReady();
    if (st != 0) return st;
    uint16_t keys = s.def->keyCount;
    uint32_t size = FrameBytes(keys, s.length);
    char* q = gLog.stage;
    std::memset(q, 0, size);
    if (gLog.openFrames == 0) ++gLog.txNumber;
    Put32(q, kind);
    Put32(q + 4, size);
    Put32(q + 8, gLog.txNumber);
    Put16(q + 12, s.file);
    Put16(q + 14, s.length);
    Put32(q + 16, record);
    Put32(q + 20, s.x->position);
    Put64(q + 24, OverlayFind(s.file, record));
    Put16(q + 32, keys);
    q[34] = static_cast<char>(reused);
    const char* cur = RecordImage(s.file, kHalfCurrent);
    q[35] = cur != nullptr ? cur[0] : ' ';
    q[36] = static_cast<char>(s.x->temporary ? kFrameTemp : 0);
    for (uint16_t k = 0; k < keys; ++k) {
        Put32(q + kFrameHead + 4u * k, positions != nullptr ? positions[k] : kNoRecord);
    }
    std::memcpy(q + kFrameHead + 4u * keys, bytes, s.length);
    if (kind == kLogDelete) q[kFrameHead + 4u * keys] = kDeletedMark;
    // Outside a save the write commits itself: a kill then leaves it to the
    // next open, a power cut may take it (whole) until the next flush.
    bool committed = gLog.depth == 0;
    if (committed) q[36] = static_cast<char>(q[36] | kFrameCommits);
    uint32_t total = size;
    char* trail = q + size - kFrameTrail;
    Put32(trail, size);
    uint64_t sum = Checksum(gLog.chain, q, size - 8);
    Put64(trail + 8, sum);
    st = MapTo(gLog.end + total + kFrameHead + kFrameTrail);
    if (st != 0) return st;
    if (!PlatFileWriteAt(gLog.handle, gLog.end, q, total)) {
        return LogFailed(kErrDiskWrite, PlatGetLastError());
    }
    gLog.lastFrame = gLog.end;
    gLog.lastChain = gLog.chain;
    gLog.lastCommitted = committed ? 1 : 0;
    if (s.x->pendingCount == 0) s.x->pendingLow = s.x->pendingHigh = record;
    OverlaySet(s, record, gLog.end);
    uint64_t bytesEnd = static_cast<uint64_t>(record + 1) * s.length;
    if (bytesEnd > s.x->imageSize) s.x->imageSize = static_cast<uint32_t>(bytesEnd);
    if (!gLog.written[s.file - 1]) {
        gLog.written[s.file - 1] = 1;
        gLog.indexedAt[s.file - 1] = gLog.end;
    }
    gLog.end += total;
    gLog.chain = sum;
    ++gLog.frames;
    if (committed) {
        gLog.committedEnd = gLog.end;
        gLog.committedChain = gLog.chain;
    } else {
        ++gLog.openFrames;
    }
    return 0;
}

uint32_t* LogPositions() {
    return StageReady() == 0 ? gLog.positions : nullptr;
}

void LogRecordDrop(const StoreFile& s, uint32_t record) {
    // The frame just written is the last one: the record goes back to the
    // version before it, the chain to the frame before; a frame committed
    // with it is cut off the file.
    uint64_t start = gLog.lastFrame;
    uint64_t previous = Get64(gLog.map + start + 24);
    if (previous != 0) {
        OverlaySet(s, record, previous);
    } else {
        OverlayErase(s, record);
    }
    gLog.chain = gLog.lastChain;
    gLog.end = start;
    --gLog.frames;
    if (gLog.lastCommitted) {
        gLog.committedEnd = start;
        gLog.committedChain = gLog.lastChain;
        if (gLog.syncedEnd > start) {
            gLog.syncedEnd = start;
            gLog.syncedChain = gLog.lastChain;
        }
        PlatFileTruncate(gLog.handle, start);
    } else {
        --gLog.openFrames;
    }
    // An append taken back shortens the image again.
    uint32_t records = StoreRecords(s);
    uint32_t fileRecords = s.x->fileSize / s.length;
    while (records > fileRecords && OverlayFind(s.file, records - 1) == 0) --records;
    s.x->imageSize = records * static_cast<uint32_t>(s.length);
}

// Writes outside a save go to disk once many have gathered.
ErrorCode LogRecordDone() {
    if (gLog.depth == 0 && gLog.frames - gLog.appliedFrames >= kImplicitFrames) SyncApply();
    return 0;
}

// ---- Transactions
// ----------------------------------------------------------------------------------

ErrorCode LogFlush(bool closing) {
    if (gLog.depth > 0 || !gLog.owner) return 0;
    return SyncApply(closing);
}

ErrorCode FilesBegin(uint8_t) {
    if (gLog.depth < kSavepoints) gLog.savepoints[gLog.depth] = Savepoint{gLog.end, gLog.chain};
    if (gLog.depth == 0) gLog.doomed = 0;
    ++gLog.depth;
    return 0;
}

ErrorCode FilesCommit(uint8_t) {
    if (gLog.depth == 0) return 0;
    if (--gLog.depth > 0) return 0;
    if (gLog.doomed != 0) {
        ErrorCode doomed = gLog.doomed;
        UndoTo(gLog.savepoints[0].end, gLog.savepoints[0].chain);
        return doomed;
    }
    if (gLog.openFrames == 0) return 0;
    // The commit frame makes the transaction whole; the next flush forces
    // it to disk with everything committed before it, in one sync, and
    // then writes its records into the data files.
    ErrorCode st = WriteCommit();
    if (st != 0) {
        // Not committed: the transaction is taken back.
        UndoTo(gLog.savepoints[0].end, gLog.savepoints[0].chain);
        return st;
    }
    if (gLog.frames - gLog.appliedFrames >= kImplicitFrames) SyncApply();
    return 0;
}

ErrorCode FilesRollback(uint8_t) {
    if (gLog.depth == 0) return 0;
    --gLog.depth;
    uint16_t level = gLog.depth < kSavepoints ? gLog.depth : kSavepoints - 1;
    const Savepoint& p = gLog.savepoints[level];
    ErrorCode st = UndoTo(p.end, p.chain);
    if (st != 0 && gLog.depth > 0 && gLog.doomed == 0) gLog.doomed = st;
    return st;
}

namespace {

ErrorCode WriteCommit() {
    if (gLog.openFrames == 0) return 0;
    char q[kFrameHead + kFrameTrail] = {};
    Put32(q, kFrameCommit);
    Put32(q + 4, sizeof q);
    Put32(q + 8, gLog.txNumber);
    Put32(q + 16, gLog.openFrames);
    Put32(q + sizeof q - kFrameTrail, sizeof q);
    uint64_t sum = Checksum(gLog.chain, q, sizeof q - 8);
    Put64(q + sizeof q - 8, sum);
    ErrorCode st = MapTo(gLog.end + sizeof q);
    if (st == 0 && !PlatFileWriteAt(gLog.handle, gLog.end, q, sizeof q)) {
        st = LogFailed(kErrDiskWrite, PlatGetLastError());
    }
    if (st != 0) return st;
    gLog.end += sizeof q;
    gLog.chain = gLog.committedChain = sum;
    gLog.committedEnd = gLog.end;
    gLog.openFrames = 0;
    return 0;
}

// Writes the record of the frame at q into the data file of a file that is
// not open, by its path.
ErrorCode WriteByPath(uint16_t file, uint32_t record, const char* q) {
    uint16_t length = Get16(q + 14);
    const FileDef* def = DictFile(file);
    if (def == nullptr || def->recordLength != length) return 0;
    uint16_t mark = AreaMark();
    StrRef dataPath = FilePathOf(file, kPathData);
    const char* path = StrToC(dataPath);
    PlatFile h = path == nullptr ? kPlatNoFile : PlatFileOpenHandle(path, kPlatOpenExisting);
    ErrorCode st = 0;
    if (h == kPlatNoFile || !PlatFileWriteAt(h, static_cast<uint64_t>(record) * length,
                                             q + kFrameHead + 4u * Get16(q + 32), length)) {
        st = StoreFailed(kErrDiskWrite, dataPath, PlatGetLastError());
    }
    if (h != kPlatNoFile) PlatFileClose(h);
    AreaRelease(mark);
    return st;
}

// Writes the records of the committed frames from..to into their data
// files: the last version of each, and every append in order so that a
// data file never has a gap; runs of records that follow each other in one
// file go in one write. *at is where it stopped.
ErrorCode Apply(uint64_t from, uint64_t to, uint64_t* at) {
    StoreFile run{};
    uint32_t runFirst = 0, runCount = 0;
    uint64_t runAt = from;
    auto flush = [&]() -> ErrorCode {
        if (runCount == 0) return 0;
        ErrorCode st = StoreWriteRun(run, runFirst, gLog.batch, runCount);
        runCount = 0;
        return st;
    };
    ErrorCode st = 0;
    for (*at = from; *at < to;) {
        const char* q = gLog.map + *at;
        uint32_t kind = Get32(q);
        uint32_t size = Get32(q + 4);
        if (kind != kFrameCommit) {
            uint16_t file = Get16(q + 12);
            uint32_t record = Get32(q + 16);
            StoreFile s;
            if (StoreBind(file, &s) != 0) {
                // A file closed since (its close could not write it): the
                // record goes in by its path, every version in turn.
                st = flush();
                if (st == 0) st = WriteByPath(file, record, q);
                if (st != 0) {
                    *at = runAt;
                    break;
                }
                *at += size;
                runAt = *at;
                continue;
            }
            bool last = OverlayFind(file, record) == *at;
            // The file's end counts the run gathered for it.
            uint32_t fileEnd = s.x->fileSize / s.length;
            if (runCount > 0 && run.file == file && runFirst + runCount > fileEnd) {
                fileEnd = runFirst + runCount;
            }
            bool append = record >= fileEnd;
            if (last || append) {
                bool follows = runCount > 0 && run.file == file && record == runFirst + runCount &&
                               (runCount + 1u) * s.length <= kApplyBatch;
                if (!follows) {
                    st = flush();
                    if (st != 0) {
                        *at = runAt;
                        break;
                    }
                    run = s;
                    runFirst = record;
                    runAt = *at;
                }
                std::memcpy(gLog.batch + static_cast<size_t>(runCount) * s.length,
                            q + kFrameHead + 4u * Get16(q + 32), s.length);
                ++runCount;
            }
        }
        *at += size;
    }
    if (st == 0) {
        st = flush();
        if (st != 0) *at = runAt;
    }
    return st;
}

// A sync that fails leaves unknown what of the log is on the disk: what
// was committed since the last sync is taken back (its saves fail), so
// that nothing reported failed is found saved later. Once the sync has
// returned, the transactions are saved; a record that cannot be written
// into its data file stays in the log, is tried again at the next flush
// and by the close, whose error it then is, and is put in by the next open
// whatever happens.
ErrorCode SyncApply(bool applyErrors) {
    if (!gLog.owner || gLog.appliedEnd >= gLog.committedEnd) return 0;
    if (gLog.syncedEnd < gLog.committedEnd) {
        if (!PlatFileSync(gLog.handle)) {
            ErrorCode failed = LogFailed(kErrFileIO, PlatGetLastError());
            if (gLog.depth == 0) UndoTo(gLog.syncedEnd, gLog.syncedChain);
            return failed;
        }
        gLog.syncedEnd = gLog.committedEnd;
        gLog.syncedChain = gLog.committedChain;
    }
    ErrorCode st = LogExclusiveBegin();
    uint64_t reached = gLog.appliedEnd;
    if (st == 0) st = Apply(gLog.appliedEnd, gLog.committedEnd, &reached);
    gLog.appliedEnd = reached;
    gLog.appliedFrames = gLog.frames - gLog.openFrames;
    LogExclusiveEnd();
    if (st != 0) return applyErrors ? st : 0;
    if (gLog.appliedEnd == gLog.end) {
        for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
            if (!OverlayEmpty(f)) OverlayClear(f);
        }
    }
    // Frames written into their data files are read again only when the
    // log is emptied: their pages need not stay in this program's memory.
    PlatFileMapRelease(gLog.map, gLog.appliedEnd);
    if (gLog.depth == 0 && (gLog.frames >= kCheckpointFrames || gLog.end >= kCheckpointBytes)) {
        st = LogCheckpoint();
    }
    return st;
}

// Takes one record frame back: the record out of the key orders it went
// into, back in those it left, at its old positions, the free list and the
// file's position as they were.
ErrorCode UndoFrame(const Frame& f) {
    StoreFile s;
    ErrorCode st = f.kind == kLogWrite ? StoreBind(f.file, &s) : StoreBindIndexed(f.file, &s);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    uint16_t keys = s.def->keyCount;
    if (f.keys != keys) return kErrInternal;
    auto before = [&](uint16_t k) { return Get32(f.positions + 4u * (k - 1)); };
    if (f.kind == kLogInsert || f.kind == kLogUpdate) {
        st = IndexRoom(s.file, f.kind == kLogInsert && f.reused ? kRoomFree : kRoomMoves);
        for (uint16_t k = 1; st == 0 && k <= keys; ++k) {
            if (f.kind == kLogUpdate && before(k) == kNoRecord) continue;
            uint32_t pos = StoreLocate(s, k, f.record);
            if (pos == kNoRecord) return IndexDamaged(s.file);
            OrderRemoveAt(x, k, pos);
        }
        if (st != 0) return st;
        if (f.kind == kLogInsert) {
            --x->n;
            ++x->slackN;
            if (f.reused) {
                x->freeList[x->f++] = f.record;
                --x->slackF;
            }
        }
    } else if (f.kind == kLogDelete) {
        st = IndexRoom(s.file, kRoomOrders);
        if (st != 0) return st;
        if (x->f == 0 || x->freeList[x->f - 1] != f.record) return IndexDamaged(s.file);
        --x->f;
        ++x->slackF;
    }
    // The record's bytes as they were before the frame.
    if (f.previous != 0) {
        OverlaySet(s, f.record, f.previous);
    } else {
        OverlayErase(s, f.record);
    }
    if (f.kind == kLogUpdate || f.kind == kLogDelete) {
        for (uint16_t k = 1; k <= keys; ++k) {
            if (before(k) != kNoRecord) OrderInsertAt(x, k, before(k), f.record);
        }
    }
    if (f.kind == kLogDelete) {
        ++x->n;
        --x->slackN;
        // The buffer, still holding the record deleted, loses the deleted
        // mark the delete gave it, so that it can be saved again.
        char* cur = RecordImage(s.file, kHalfCurrent);
        if (cur != nullptr && cur[0] == kDeletedMark) cur[0] = static_cast<char>(f.first);
    }
    if (f.kind == kLogInsert && !f.reused && f.record + 1 == StoreRecords(s)) {
        // An append taken back: the image ends before it again.
        s.x->imageSize = f.record * static_cast<uint32_t>(s.length);
    }
    x->position = f.position < x->n ? f.position : 0;
    return 0;
}

ErrorCode UndoTo(uint64_t to, uint64_t chain) {
    ErrorCode first = 0;
    while (gLog.end > to) {
        uint32_t size = Get32(gLog.map + gLog.end - kFrameTrail);
        uint64_t at = gLog.end - size;
        uint64_t check = at == kLogHeaderBytes ? gLog.salt : Get64(gLog.map + at - 8);
        Frame f;
        if (size > gLog.end - to || !FrameAt(gLog.map, gLog.end, at, &check, &f)) {
            first = kErrInternal;
            break;
        }
        if (f.kind != kFrameCommit) {
            ErrorCode st = UndoFrame(f);
            if (st != 0 && first == 0) first = st;
            // The orders of that file no longer match its records: they are
            // read again from the disk and the committed log, which hold the
            // file as it was before the transaction.
            if (st != 0) gLog.reload[f.file - 1] = 1;
            --gLog.frames;
            if (gLog.openFrames > 0) --gLog.openFrames;
        }
        gLog.end = at;
    }
    gLog.end = to;
    gLog.chain = chain;
    if (gLog.depth == 0) {
        gLog.openFrames = 0;
        if (gLog.committedEnd > gLog.end) {
            gLog.committedEnd = gLog.end;
            gLog.committedChain = chain;
        }
        if (gLog.syncedEnd > gLog.end) {
            gLog.syncedEnd = gLog.end;
            gLog.syncedChain = chain;
        }
        if (gLog.appliedEnd == gLog.end) {
            for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
                if (!OverlayEmpty(f)) OverlayClear(f);
            }
        }
        for (uint16_t f = 1; f <= FileCount(); ++f) {
            StoreFile s;
            if (StoreSlotOf(f, &s) == 0 && OverlayEmpty(f) && s.x->imageSize > s.x->fileSize) {
                s.x->imageSize = s.x->fileSize;
            }
        }
        for (uint16_t f = 1; f <= kDictMaxFiles; ++f) {
            if (!gLog.reload[f - 1]) continue;
            gLog.reload[f - 1] = 0;
            OverlayClear(f);
            ErrorCode st = StoreReload(f);
            if (st != 0 && first == 0) first = st;
        }
        // Bytes of the frames taken back, a commit frame among them, must
        // never be read as frames.
        if (!PlatFileTruncate(gLog.handle, gLog.end) && first == 0) {
            first = LogFailed(kErrDiskWrite, PlatGetLastError());
        }
    }
    return first;
}

}  // namespace

// ---- Checkpoints and the end of writing
// ---------------------------------------------------------------

namespace {

// The journal of a closed file, by path: the records of its frames from
// from on appended and forced to disk with its data file.
ErrorCode JournalByPath(uint16_t file, uint64_t from) {
    uint16_t mark = AreaMark();
    const char* dataPath = StrToC(FilePathOf(file, kPathData));
    const char* journalPath = StrToC(JournalPath(file));
    PlatFile data =
        dataPath == nullptr ? kPlatNoFile : PlatFileOpenHandle(dataPath, kPlatOpenExisting);
    PlatFile journal =
        journalPath == nullptr ? kPlatNoFile : PlatFileOpenHandle(journalPath, kPlatOpenReadWrite);
    uint64_t size = 0;
    ErrorCode st = 0;
    if (data == kPlatNoFile || !PlatFileSync(data)) {
        st = StoreFailed(kErrFileIO, FilePathOf(file, kPathData), PlatGetLastError());
    } else if (journal == kPlatNoFile || !PlatFileGetSize(journal, &size)) {
        st = StoreFailed(kErrDiskWrite, JournalPath(file), PlatGetLastError());
    }
    size -= size % 4;
    EachCommitted(gLog.map, gLog.end, gLog.committedEnd, file, [&](const Frame& f, uint64_t at) {
        if (st != 0 || at < from) return;
        uint32_t entry = StoreLittle(f.record);
        if (!PlatFileWriteAt(journal, size, &entry, 4)) {
            st = StoreFailed(kErrDiskWrite, JournalPath(file), PlatGetLastError());
        }
        size += 4;
    });
    if (st == 0 && !PlatFileSync(journal)) {
        st = StoreFailed(kErrFileIO, JournalPath(file), PlatGetLastError());
    }
    if (data != kPlatNoFile) PlatFileClose(data);
    if (journal != kPlatNoFile) PlatFileClose(journal);
    AreaRelease(mark);
    return st;
}

}  // namespace

ErrorCode LogCheckpoint() {
    if (!gLog.owner || gLog.openFrames > 0 || gLog.depth > 0) return 0;
    if (gLog.end == kLogHeaderBytes && gLog.frames == 0) return 0;
    ErrorCode st = SyncApply(true);
    if (st != 0) return st;
    if (gLog.appliedEnd < gLog.end) return 0;
    st = LogExclusiveBegin();
    // Every file with frames its index on disk does not account for: the
    // records of the frames go to its journal, which is forced to disk with
    // the data file.
    for (uint16_t file = 1; st == 0 && file <= kDictMaxFiles; ++file) {
        if (!gLog.written[file - 1] || gLog.indexedAt[file - 1] >= gLog.end) continue;
        uint64_t from = gLog.indexedAt[file - 1];
        StoreFile s;
        if (StoreBindIndexed(file, &s) != 0 || StoreReadOnly(s)) {
            st = JournalByPath(file, from);
            continue;
        }
        EachCommitted(gLog.map, gLog.end, gLog.committedEnd, file,
                      [&](const Frame& f, uint64_t at) {
                          if (st == 0 && at >= from) st = JournalNote(s, f.record);
                      });
        if (st == 0) st = JournalSync(s);
        if (st == 0) st = StoreSyncData(s);
    }
    if (st == 0) st = LogReset();
    LogExclusiveEnd();
    return st;
}

void LogFileClosed() {
    bool writing = false, open = false;
    for (uint16_t f = 1; f <= FileCount() && f <= kDictMaxFiles; ++f) {
        const DataFileCtrl& c = gDataFileCtrl[f - 1];
        if (c.dataHandle == kNotFound) continue;
        open = true;
        if (!(c.openFlags & kOpenReadOnly)) writing = true;
    }
    if (gLog.owner && !writing && gLog.depth == 0 && gLog.holds == 0) {
        // Should the log not empty (a record that cannot be written), it is
        // let go as it is: the next program to write puts it back, as it
        // puts back what a program that ended left.
        if (LogCheckpoint() != 0) {
            for (uint16_t f = 1; f <= kDictMaxFiles; ++f) OverlayClear(f);
        }
        PlatFileLockRange(gLog.handle, kLockOwner, 1, kPlatLockNone, 0);
        gLog.owner = 0;
    }
    if (!open && !gLog.owner && gLog.sharedDepth == 0 && gLog.exclusiveDepth == 0) LogDetach();
}

void LogDetach() {
    if (gLog.handle != kPlatNoFile) {
        if (gLog.owner) PlatFileLockRange(gLog.handle, kLockOwner, 1, kPlatLockNone, 0);
        PlatFileClose(gLog.handle);
    }
    if (gLog.map != nullptr) PlatFileUnmap(gLog.map, gLog.mapRoom);
    if (gLog.stage != nullptr) BlockFreePtr(kOwnerIndex, gLog.stage);
    if (gLog.positions != nullptr) BlockFreePtr(kOwnerIndex, gLog.positions);
    if (gLog.batch != nullptr) BlockFreePtr(kOwnerIndex, gLog.batch);
    for (uint16_t f = 1; f <= kDictMaxFiles; ++f) OverlayFree(f);
    uint32_t number = gLog.txNumber;
    gLog = MakeDetached();
    gLog.txNumber = number;
}

// ---- Recovery
// ----------------------------------------------------------------------------------------

namespace {

// A data file or journal of a file, opened by path while the log is put
// back.
struct RecoverFile {
    PlatFile data;
    PlatFile journal;
    uint64_t journalSize;
    uint32_t records;
};

void NoteRecovery(uint32_t saves, uint32_t records, uint32_t files, uint32_t dropped) {
    uint16_t mark = AreaMark();
    char text[160];
    std::snprintf(text, sizeof text,
                  ": %u saves of a program that ended were completed (%u records in %u files)",
                  saves, records, files);
    StrRef line = StrConcat(LogPath(), StrFromC(text));
    if (dropped > 0) {
        std::snprintf(text, sizeof text, "; %u writes of a save it had not finished were dropped",
                      dropped);
        line = StrConcat(line, StrFromC(text));
    }
    if (StrStatus(line) == 0) LogAppend(line, StrEmpty());
    AreaRelease(mark);
}

ErrorCode Recover() {
    uint64_t size = LogSize();
    uint64_t salt = 0;
    ErrorCode st = size > 0 ? MapTo(size) : 0;
    if (st != 0) return st;
    if (size == 0 || !HeaderSalt(gLog.map, size, &salt)) return LogReset();
    gLog.salt = salt;
    if (size == kLogHeaderBytes) {
        // Empty: it is taken as it is.
        gLog.chain = gLog.committedChain = salt;
        gLog.end = gLog.committedEnd = gLog.syncedEnd = gLog.appliedEnd = kLogHeaderBytes;
        gLog.syncedChain = salt;
        gLog.frames = gLog.appliedFrames = gLog.openFrames = 0;
        for (uint16_t f = 0; f < kDictMaxFiles; ++f) gLog.indexedAt[f] = gLog.written[f] = 0;
        return 0;
    }
    uint64_t committed = CommittedEndOnDisk(gLog.map, size);
    RecoverFile files[kDictMaxFiles];
    for (RecoverFile& r : files) r = RecoverFile{kPlatNoFile, kPlatNoFile, 0, 0};
    uint32_t saves = 0, records = 0, dropped = 0;
    uint64_t chain = salt;
    Frame f;
    for (uint64_t at = kLogHeaderBytes; st == 0 && FrameAt(gLog.map, size, at, &chain, &f);
         at += f.size) {
        if (at >= committed) {
            if (f.kind != kFrameCommit) ++dropped;
            continue;
        }
        if (f.kind == kFrameCommit || (f.flags & kFrameCommits)) ++saves;
        if (f.kind == kFrameCommit) continue;
        const FileDef* def = DictFile(f.file);
        // A file of the temporary-files mode, or one whose records have
        // changed length since, is not put back.
        if ((f.flags & kFrameTemp) || def == nullptr || def->recordLength != f.length) continue;
        RecoverFile& r = files[f.file - 1];
        uint16_t mark = AreaMark();
        if (r.data == kPlatNoFile) {
            const char* path = StrToC(FilePathOf(f.file, kPathData));
            r.data = path == nullptr ? kPlatNoFile : PlatFileOpenHandle(path, kPlatOpenReadWrite);
            if (r.data == kPlatNoFile)
                st = StoreFailed(kErrDiskWrite, FilePathOf(f.file, kPathData), PlatGetLastError());
            const char* jpath = StrToC(JournalPath(f.file));
            r.journal =
                jpath == nullptr ? kPlatNoFile : PlatFileOpenHandle(jpath, kPlatOpenReadWrite);
            if (st == 0 &&
                (r.journal == kPlatNoFile || !PlatFileGetSize(r.journal, &r.journalSize))) {
                st = StoreFailed(kErrDiskWrite, JournalPath(f.file), PlatGetLastError());
            }
            r.journalSize -= r.journalSize % 4;
        }
        if (st == 0 && !PlatFileWriteAt(r.data, static_cast<uint64_t>(f.record) * f.length, f.bytes,
                                        f.length)) {
            st = StoreFailed(kErrDiskWrite, FilePathOf(f.file, kPathData), PlatGetLastError());
        }
        uint32_t entry = StoreLittle(f.record);
        if (st == 0 && !PlatFileWriteAt(r.journal, r.journalSize, &entry, 4)) {
            st = StoreFailed(kErrDiskWrite, JournalPath(f.file), PlatGetLastError());
        }
        AreaRelease(mark);
        r.journalSize += 4;
        ++r.records;
        ++records;
    }
    uint32_t touched = 0;
    for (uint16_t file = 1; file <= kDictMaxFiles; ++file) {
        RecoverFile& r = files[file - 1];
        if (r.data == kPlatNoFile && r.journal == kPlatNoFile) continue;
        ++touched;
        uint16_t mark = AreaMark();
        if (st == 0 && !PlatFileSync(r.data)) {
            st = StoreFailed(kErrFileIO, FilePathOf(file, kPathData), PlatGetLastError());
        }
        if (st == 0 && !PlatFileSync(r.journal)) {
            st = StoreFailed(kErrFileIO, JournalPath(file), PlatGetLastError());
        }
        AreaRelease(mark);
        if (r.data != kPlatNoFile) PlatFileClose(r.data);
        if (r.journal != kPlatNoFile) PlatFileClose(r.journal);
    }
    if (st != 0) return st;
    st = LogReset();
    if (st == 0 && (saves > 0 || dropped > 0)) NoteRecovery(saves, records, touched, dropped);
    return st;
}

}  // namespace
