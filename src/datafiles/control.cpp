// The data-file control slots and what is built on them: open sets, opening
// and closing with lock files, flushing, file states, the save, relations
// between files, the range loop update, conditional searches and the
// selection list.
#include "datafiles/control.h"

#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "datafiles/store_ops.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "platform/platform.h"

// Indexed by file number minus one. A slot counts as closed only when its dataHandle is kNotFound,
// so the zeroes of static storage would read as an open file; DataFilesPrepare has to run before
// the slots are used.
DataFileCtrl gDataFileCtrl[kDictMaxFiles];

namespace {

constexpr char kSlotTag[] = "DataFileCtrl";
constexpr int16_t kLastKeyPrevious = 23;  // _LASTKEY of a step backward
constexpr int16_t kRelResDeleted = 12;
constexpr int16_t kRelResInserted = 4;
constexpr int16_t kRelResStepped = 2;

// The selection list: record numbers of the one selection that exists.
struct Selection {
    // A block owned by kOwnerSelection, null until SelectionAdd stores the first entry.
    uint32_t* records;
    uint32_t count;
    // Counted in entries, not bytes; SelectionAdd grows the block when count reaches it.
    uint32_t room;
    // The resolved file number the list belongs to, 0 when there is no selection; SelectionDrop
    // uses it to find the slot to unmark.
    uint16_t file;
};
Selection gSelection;

// The condition of the last conditional search, block-owned.
char* gCondition;
uint16_t gConditionLength;

bool TempFilesMode() {
    return VarSysTest(kSysUpStat, kUpStatTempFiles) != 0;
}

// The null test comes first because an error text carries its code in len, which could happen to
// equal the literal's length.
bool IsText(StrRef s, const char* literal) {
    size_t n = std::strlen(literal);
    return s.ptr != nullptr && s.len == n && std::memcmp(s.ptr, literal, n) == 0;
}

// Attaches the detail only when it is a proper, non-empty text, and hands the code back so that
// callers can note and return in one statement.
ErrorCode Noted(ErrorCode code, StrRef detail) {
    if (StrStatus(detail) == 0 && detail.len > 0) ErrorSetText(code, detail, 0);
    ErrorNote(1, kModDataFile, code, 0);
    return code;
}

// The first close that could not write its index back, kept for the end of
// the program: windows close their files on the way out and go on.
ErrorCode gCloseFailure;

// The lock files this program holds, as PlatFile + 1 (0: none), by file.
int32_t gLocks[kDictMaxFiles];

bool LockHeld(uint16_t file) {
    return gLocks[file - 1] != 0;
}

ErrorCode LockFailed(ErrorCode code, StrRef name, const char* why) {
    return Noted(code, StrJoin(name, STR(": "), StrFromC(why)));
}

// Takes the file's lock file and holds the operating system's lock on it,
// which ends with this program. The file is made new holding a single
// space; one that no live program holds (its holder ended without removing
// it) is stale and taken over, with a line in the log. 175 when another
// program holds it.
ErrorCode LockTake(uint16_t file) {
    // Name and path lie in the area, so each way out of this function releases to this mark.
    uint16_t mark = AreaMark();
    StrRef name = FileLockName(file);
    const char* path = StrToC(name);
    ErrorCode st = path == nullptr ? kErrOutOfMemory : 0;
    // A lock file removed and made again by another program between our
    // open and our lock is not the one we hold: try again.
    for (int attempt = 0; st == 0 && attempt < 3; ++attempt) {
        // Creating with kPlatOpenCreateNew fails when the file exists, so of several programs only
        // one gets made set. The others fall through to opening the existing file and asking for
        // its lock.
        PlatFile h = PlatFileOpenHandle(path, kPlatOpenCreateNew);
        bool made = h != kPlatNoFile;
        if (!made && PlatGetLastError() == kPlatErrFileExists) {
            h = PlatFileOpenHandle(path, kPlatOpenExisting);
        }
        if (h == kPlatNoFile) {
            // The holder removed its file between the two opens, so the next attempt may well
            // create it.
            if (PlatGetLastError() == kPlatErrFileNotFound) continue;
            st = LockFailed(kErrPermissionDenied, name, PlatErrorText(PlatGetLastError()));
            break;
        }
        // Where the file system keeps no such locks, the lock file made new
        // is the only guard, as it was; one found there cannot be told
        // stale.
        if (!PlatFileLock(h, 1) && (PlatGetLastError() == kPlatErrLockViolation || !made)) {
            PlatFileClose(h);
            st = LockFailed(kErrPermissionDenied, name, "another program has the file open");
            break;
        }
        // The lock is worth something only if the path still names the file that was opened. After
        // another program's delete and create, the handle refers to a file nobody else will look
        // at.
        if (!PlatFileIsPath(h, path)) {
            PlatFileClose(h);
            continue;
        }
        if (made && !PlatFileWriteAt(h, 0, " ", 1)) {
            st = LockFailed(kErrDiskWrite, name, PlatErrorText(PlatGetLastError()));
            // Deleted while the lock is still held, in the same order as LockDrop, so that a file
            // another program has since taken is not the one removed.
            PlatDeleteFile(path);
            PlatFileClose(h);
            break;
        }
        if (!made) {
            LogAppend(
                StrJoin(name, STR(": "), STR("a lock left by a program that ended was taken over")),
                StrEmpty());
        }
        // Stored plus one, so that a handle of 0 still differs from "no lock".
        gLocks[file - 1] = h + 1;
        AreaRelease(mark);
        return 0;
    }
    // Reached with st still 0 when all three attempts ran into a file that kept vanishing or being
    // replaced; that counts as held by someone else.
    if (st == 0) st = LockFailed(kErrPermissionDenied, name, "another program has the file open");
    AreaRelease(mark);
    return st;
}

}  // namespace

namespace {
void LockDrop(uint16_t file);
}  // namespace

ErrorCode FileLockTake(uint16_t file) {
    return LockHeld(file) ? 0 : LockTake(file);
}

void FileLockDrop(uint16_t file) {
    LockDrop(file);
}

bool FileLockBusy(uint16_t file) {
    if (LockHeld(file)) return false;
    uint16_t mark = AreaMark();
    const char* path = StrToC(FileLockName(file));
    PlatFile h = path == nullptr ? kPlatNoFile : PlatFileOpenHandle(path, kPlatOpenRead);
    AreaRelease(mark);
    if (h == kPlatNoFile) return false;
    bool busy = !PlatFileLock(h, 0) && PlatGetLastError() == kPlatErrLockViolation;
    PlatFileClose(h);
    return busy;
}

namespace {

// Removes the lock file while still holding it, then lets it go.
void LockDrop(uint16_t file) {
    // Doing nothing without a lock lets the error paths of FileOpen call this whether or not the
    // open was exclusive.
    if (!LockHeld(file)) return;
    uint16_t mark = AreaMark();
    PlatDeleteFile(StrToC(FileLockName(file)));
    AreaRelease(mark);
    PlatFileClose(gLocks[file - 1] - 1);
    gLocks[file - 1] = 0;
}

// Opens the data file read/write (created when missing) or read-only;
// kPlatNoFile when it does not open.
PlatFile OpenData(StrRef path, bool readOnly) {
    // The C string is needed only for the open call, so the area goes back at once.
    uint16_t mark = AreaMark();
    const char* c = StrToC(path);
    PlatFile h = c == nullptr
                     ? kPlatNoFile
                     : PlatFileOpenHandle(c, readOnly ? kPlatOpenRead : kPlatOpenReadWrite);
    AreaRelease(mark);
    return h;
}

ErrorCode ApplyFlagsNow(StrRef bytes);

// Closes an open file: the index written back when changed and the streams
// closed; the lock file is kept when keepLock is set (a reopen that stays
// exclusive). The result is the index save's, or the data file's sync for
// a file opened without its index.
ErrorCode CloseFile(uint16_t f, bool keepLock) {
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    if (slot->dataHandle == kNotFound) return 0;
    // A file the running save has written stays open: its writes are
    // neither committed nor taken back yet.
    if (LogFileBusy(f)) {
        uint16_t mark = AreaMark();
        ErrorCode busy = Noted(kErrInternal, StrJoin(FilePathOf(f, kPathData), STR(": "),
                                                     STR("cannot be closed while a save runs")));
        AreaRelease(mark);
        return busy;
    }
    bool writable = !(slot->openFlags & kOpenReadOnly);
    // What was written outside a save is committed first; the index then
    // goes to disk with the data file.
    ErrorCode st = writable ? LogFlush(true) : 0;
    if (st == 0) {
        st = (slot->openFlags & kOpenDataOnly) ? 0 : IndexSave(f);
    } else if (!(slot->openFlags & kOpenDataOnly)) {
        IndexSave(f);
    }
    if (st == 0 && writable && (slot->openFlags & kOpenDataOnly)) {
        StoreFile s;
        if (StoreBind(f, &s) == 0) st = StoreSyncData(s);
        if (st == 0) LogIndexed(f);
    }
    if (st != 0) {
        // Nothing is lost (the journal or the log brings the index up to
        // date at the next open), but the program must say so when it ends.
        if (gCloseFailure == 0) gCloseFailure = st;
        uint16_t mark = AreaMark();
        LogAppend(StrJoin(FilePathOf(f, kPathData), STR(": not closed cleanly: "),
                          ErrorDetail()),
                  StrEmpty());
        AreaRelease(mark);
    }
    StoreImageFree(f);
    PlatFileClose(static_cast<PlatFile>(slot->dataHandle));
    if (!keepLock) LockDrop(f);
    DataFileReset(f);
    LogFileClosed();
    return st;
}

// Applies one flags byte per file, from the highest file down to 1: a
// non-zero byte opens the file with those flags, zero closes it. In the
// files store the read-only opens of the set see the files as of one
// commit of the transaction log.
ErrorCode ApplyFlags(StrRef bytes) {
    bool snapshot = StoreOfOpens() == &kFilesStore;
    ErrorCode st = snapshot ? LogReadBegin() : 0;
    if (st != 0) return st;
    ErrorCode applied = ApplyFlagsNow(bytes);
    if (snapshot) LogReadEnd();
    return applied;
}

ErrorCode ApplyFlagsNow(StrRef bytes) {
    uint16_t count = FileCount();
    for (uint16_t f = count; f >= 1; --f) {
        uint8_t flags = f <= bytes.len ? static_cast<uint8_t>(bytes.ptr[f - 1]) : 0;
        uint16_t st = flags != 0 ? FileOpen(f, flags) : FileClose(f);
        if (st == kNotFound) {
            uint16_t mark = AreaMark();
            st = Noted(kErrFileOpening, FilePathOf(f, kPathData));
            AreaRelease(mark);
        }
        if (ErrorIsNoted(st)) return st;
    }
    return 0;
}

// The key expression of relation item TRK (T target, R relation) of the
// source's relation text, and its key number N; 163 when there is none.
ErrorCode RelationItem(uint16_t source, uint16_t target, uint16_t relation, uint16_t* key,
                       StrRef* expression) {
    StrRef text = RelationTextOf(source);
    char name[16];
    // Target 3 and relation 1 give "3R1K". The longest case, two five-digit numbers, takes 12
    // characters and the NUL, so 16 is enough.
    int n = std::snprintf(name, sizeof name, "%uR%uK", target, relation);
    StrRef head = StrMake(name, static_cast<uint16_t>(n));
    for (uint16_t at = 0; at + head.len <= text.len; ++at) {
        if (std::memcmp(text.ptr + at, head.ptr, head.len) != 0) continue;
        // The character before must be a separator, or the start of the text, which is treated as
        // one. Otherwise a search for "3R1K" would also match inside "13R1K2".
        char before = at > 0 ? text.ptr[at - 1] : ':';
        if (before != ':' && before != ' ' && before != '&' && before != '/') continue;
        uint16_t end = static_cast<uint16_t>(at + head.len);
        while (end < text.len && text.ptr[end] >= '0' && text.ptr[end] <= '9') ++end;
        // The key number needs at least one digit and something after it. In "3R1K2=X" the digits
        // run to the "=", giving key 2 and the parameter name "3R1K2" whose value is the
        // expression.
        if (end == at + head.len || end >= text.len) continue;
        if (text.ptr[end] != ':' && text.ptr[end] != '=') continue;
        *key =
            static_cast<uint16_t>(StrToInt(StrMake(text.ptr + at + head.len, end - at - head.len)));
        *expression = ParamValue(StrMake(text.ptr + at, text.len - at),
                                 StrMake(text.ptr + at, end - at), kParamUnquote);
        return StrStatus(*expression);
    }
    return kErrBadInputData;
}

// Evaluates an expression with another file as the current one.
StrRef TextAsCurrent(uint16_t file, StrRef expression) {
    // The old current file is put back even when the evaluation gives an error text, since the
    // error travels in the returned value.
    int16_t was = VarSys(kSysCurFil);
    VarSysSet(kSysCurFil, static_cast<int16_t>(file));
    StrRef v = ExprText(expression);
    VarSysSet(kSysCurFil, was);
    return v;
}

// True for an empty text as well. An error text must be ruled out beforehand, because its len is a
// code and its ptr is null; RelationAccess does so.
bool Blank(StrRef s) {
    for (uint16_t i = 0; i < s.len; ++i) {
        if (s.ptr[i] != ' ') return false;
    }
    return true;
}

// The step FileSearch takes when its caller passes no move function.
uint16_t DefaultMove(uint16_t file, uint16_t moveFlags) {
    return RecordMove(file, (moveFlags & kMoveBackward) ? kMovePrevious : kMoveNext);
}

ErrorCode KeepCondition(StrRef condition) {
    // A walk searches with the same condition at every step: keeping it
    // again costs nothing.
    if (condition.ptr != nullptr && condition.len == gConditionLength &&
        (condition.len == 0 || std::memcmp(condition.ptr, gCondition, condition.len) == 0)) {
        return 0;
    }
    if (gCondition != nullptr) BlockFreePtr(kOwnerSelection, gCondition);
    // Pointer and length are cleared before the new block is asked for, so a failed allocation
    // leaves "no condition" and not a dangling pointer.
    gCondition = nullptr;
    gConditionLength = 0;
    if (condition.ptr == nullptr || condition.len == 0) return 0;
    gCondition = static_cast<char*>(BlockNew(kOwnerSelection, condition.len));
    if (gCondition == nullptr) return kErrOutOfMemory;
    std::memcpy(gCondition, condition.ptr, condition.len);
    gConditionLength = condition.len;
    return 0;
}

ErrorCode SelectionAdd(uint32_t record) {
    if (gSelection.count == gSelection.room) {
        // Starting from the state SelectionDrop leaves, the first call resizes a null block of 0
        // bytes to kSelectionGrowth entries of 4 bytes each.
        uint32_t room = gSelection.room + kSelectionGrowth;
        void* fresh =
            BlockResize(kOwnerSelection, gSelection.records, gSelection.room * 4u, room * 4u);
        // records and room change only after this test, so a failure does not overwrite the
        // pointer with null.
        if (fresh == nullptr) return Noted(kErrOutOfMemory, StrEmpty());
        gSelection.records = static_cast<uint32_t*>(fresh);
        gSelection.room = room;
    }
    gSelection.records[gSelection.count++] = record;
    return 0;
}

}  // namespace

// ---- Slots ---------------------------------------------------------------------------

DataFileCtrl* DataFileSlot(uint16_t file) {
    // Resolves the number itself, so callers may pass an unresolved one. They must test for null,
    // which comes back for a number outside the dictionary or the slot table.
    uint16_t f = FileResolve(file);
    if (f < 1 || f > FileCount() || f > kDictMaxFiles) {
        Assert(0, STR(kSlotTag));
        return nullptr;
    }
    return &gDataFileCtrl[f - 1];
}

void DataFileReset(uint16_t file) {
    // Takes the number literally: 0 is ignored here and does not stand for the current file.
    if (file < 1 || file > kDictMaxFiles) return;
    // Positional initialisation: the values must stay in the order in which DataFileCtrl declares
    // its members.
    gDataFileCtrl[file - 1] = DataFileCtrl{1, kReadEnd, kNotFound, -1, {0, 0, 0}, 0};
}

ErrorCode DataFilesPrepare() {
    // The same reset is hooked into the dictionary for definitions to come and run below for the
    // files already counted.
    gDict.fileDefined = DataFileReset;
    for (uint16_t f = 1; f <= FileCount(); ++f) DataFileReset(f);
    return VarAssignFileNumbers(FileCount(),
                                [](uint16_t file) { return FilePathOf(file, kPathBareName); });
}

// The index of each open file is written back as it closes; the memory
// shutdown then finds only the blocks of the core.
ErrorCode DataFilesRelease() {
    ErrorCode closed = FileCloseAll();
    if (closed == 0) closed = gCloseFailure;
    gCloseFailure = 0;
    SelectionDrop();
    RelUpdateUnload(0);
    LogDetach();
    StoreReleaseAll();
    DictFree();
    return closed;
}

// The text lies in the area; LockTake and LockDrop use it between a mark and a release.
StrRef FileLockName(uint16_t file) {
    return StrJoin(FilePathOf(file, kPathBareName), STR("."), STR(kLockExt));
}

// ---- Open sets ---------------------------------------------------------------------------

ErrorCode OpenSetApply(StrRef text) {
    // Handles either the restore word or a list such as "A;2,B". The last name becomes the current
    // file. A missing number means 1, or 0 for the last item, to which kOpenCurrent is added: here
    // A gets 2 and B gets kOpenCurrent alone.
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    if (IsText(StrTrimBlank(text, 3), kOpenSetRestore)) {
        if (DynCount(kListOpenSets) == 0) {
            st = Noted(kErrInternal, STR(kOpenSetRestore));
        } else {
            // The top of the list is the set in force, so restoring means dropping it and applying
            // the one below. With none below, all files close.
            st = DynPop(kListOpenSets);
            if (st == 0 && DynCount(kListOpenSets) > 0) {
                // Copied so that ApplyFlags works on bytes of its own and not on the list's
                // memory.
                st = ApplyFlags(StrCopy(DynTop(kListOpenSets)));
            } else if (st == 0) {
                st = FileCloseAll();
            }
        }
        AreaRelease(mark);
        return st;
    }
    // Starts at zero, so a file the list does not name is closed when the set is applied.
    uint8_t flags[kDictMaxFiles] = {};
    uint16_t items = ListCount(text, ',');
    for (uint16_t i = 1; i <= items && st == 0; ++i) {
        StrRef item = ListItem(text, ',', i);
        StrRef name = StrTrimBlank(ListItem(item, ';', 1), 3);
        StrRef given = StrTrimBlank(ListItem(item, ';', 2), 3);
        uint16_t f = FileFind(name);
        if (f < 1 || f > FileCount()) {
            st = Noted(kErrFileOpening, item);
            break;
        }
        uint8_t v = given.len > 0 ? static_cast<uint8_t>(StrToInt(given)) : (i == items ? 0 : 1);
        if (i == items) v |= kOpenCurrent;
        // A file named twice keeps the flags of its later item.
        flags[f - 1] = v;
    }
    if (st == 0) {
        StrRef bytes = StrMake(reinterpret_cast<char*>(flags), FileCount());
        // Pushed before it is applied: when a file then fails to open, the set stays on the list,
        // and a restore is still needed to get back to the one before.
        st = DynPush(kListOpenSets, bytes);
        if (st == 0) st = ApplyFlags(bytes);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode OpenSetReapply() {
    if (DynCount(kListOpenSets) == 0) return 0;
    uint16_t mark = AreaMark();
    ErrorCode st = ApplyFlags(StrCopy(DynTop(kListOpenSets)));
    AreaRelease(mark);
    return st;
}

uint16_t OpenSetDepth() {
    return DynCount(kListOpenSets);
}

// Goes on after an error so that the depth is reached if possible, and returns the first one. A
// depth of 0 ends with all files closed.
ErrorCode OpenSetRestoreTo(uint16_t depth) {
    ErrorCode first = 0;
    while (DynCount(kListOpenSets) > depth) {
        uint16_t before = DynCount(kListOpenSets);
        ErrorCode st = OpenSetApply(STR(kOpenSetRestore));
        if (first == 0 && st != 0) first = st;
        // An unchanged count would repeat the same pop forever.
        if (DynCount(kListOpenSets) >= before) break;  // the pop itself failed
    }
    return first;
}

// ---- Open, close, flush ---------------------------------------------------------------------

uint16_t FileOpen(uint16_t file, uint8_t flags) {
    if ((flags & kOpenCurrent) && file != 0 && file <= FileCount()) {
        VarSysSet(kSysCurFil, static_cast<int16_t>(file));
    }
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    bool open = slot->dataHandle != kNotFound;
    if (open && flags == slot->openFlags) return 0;
    ErrorCode st = RecordBufferAlloc(f);
    if (st != 0) return st;
    return StoreOpen(f, flags);
}

namespace {

uint16_t FilesOpenNow(uint16_t f, uint8_t flags);

}  // namespace

// A read-only open copies the file inside a snapshot of the transaction
// log, so that it sees whole transactions only.
uint16_t FilesOpen(uint16_t f, uint8_t flags) {
    ErrorCode snapshot = LogReadBegin();
    if (snapshot != 0) return snapshot;
    uint16_t opened = FilesOpenNow(f, flags);
    LogReadEnd();
    // A refused open may leave the log held with nothing open for writing.
    if (opened > kReadEnd) LogFileClosed();
    return opened;
}

namespace {

uint16_t FilesOpenNow(uint16_t f, uint8_t flags) {
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    bool open = slot->dataHandle != kNotFound;
    ErrorCode st = 0;
    bool readOnly = (flags & kOpenReadOnly) != 0;
    // A reorganisation that a crash stopped is completed before the file
    // is used; a read-only open, which changes nothing, is refused (130).
    if (!open && !readOnly && !TempFilesMode() && ReorganizeInterrupted(f)) {
        st = FilesReorganize(f, nullptr);
        if (st != 0) return st;
        uint16_t mark = AreaMark();
        LogAppend(StrJoin(FilePathOf(f, kPathData), STR(": "),
                          STR("a reorganisation that had stopped was completed")),
                  StrEmpty());
        AreaRelease(mark);
    }
    bool locking = (flags & kOpenExclusive) && !TempFilesMode();
    // A lock this program holds for the file is kept across the reopen;
    // a new one is taken before the file is closed, so that a refusal
    // leaves the file as it was.
    bool held = LockHeld(f);
    if (locking && !held) {
        st = LockTake(f);
        if (st != 0) return st;
    }
    // A program writes only while it holds the transaction log.
    if (!readOnly) {
        st = LogWriterOpen();
        if (st != 0) {
            if (locking && !held) LockDrop(f);
            return st;
        }
    }
    if (open) {
        st = CloseFile(f, locking);
        if (st != 0) {
            if (locking && !held) LockDrop(f);
            return st;
        }
    }
    DataFileReset(f);
    uint16_t mark = AreaMark();
    StrRef path = TempFilesMode() ? FilePathOf(f, kPathNewTemp) : FilePathOf(f, kPathData);
    PlatFile h = StrStatus(path) == 0 ? OpenData(path, readOnly) : kPlatNoFile;
    if (h == kPlatNoFile && StrStatus(path) == 0) {
        if (readOnly) {
            PlatFile made = OpenData(path, false);
            if (made != kPlatNoFile) PlatFileClose(made);
        }
        h = OpenData(path, readOnly);
    }
    // A read/write open holds the data file's lock while it is open, so
    // that a second program's read/write open is refused instead of
    // overwriting its records and its index.
    if (h != kPlatNoFile && !readOnly && !PlatFileLock(h, 1) &&
        PlatGetLastError() == kPlatErrLockViolation) {
        PlatFileClose(h);
        st = LockFailed(kErrPermissionDenied, path, "in use by another program");
        AreaRelease(mark);
        LockDrop(f);
        return st;
    }
    AreaRelease(mark);
    if (h == kPlatNoFile || h > 0xfffe) {
        if (h != kPlatNoFile) PlatFileClose(h);
        LockDrop(f);
        return kNotFound;
    }
    slot->dataHandle = static_cast<uint16_t>(h);
    slot->openFlags = flags;
    gIndexes[f - 1].temporary = TempFilesMode() ? 1 : 0;
    st = StoreImageLoad(f);
    if (st == 0 && !(flags & kOpenDataOnly)) st = IndexLoad(f, 1);
    if (st != 0) {
        StoreImageFree(f);
        PlatFileClose(h);
        LockDrop(f);
        DataFileReset(f);
        return st;
    }
    return RecordMove(f, kMoveFirst);
}

}  // namespace

ErrorCode FileClose(uint16_t file) {
    uint16_t f = FileResolve(file);
    if (DataFileSlot(f) == nullptr) return kErrBadFileNumber;
    return StoreClose(f);
}

ErrorCode FilesClose(uint16_t f) {
    return CloseFile(f, false);
}

ErrorCode FileCloseAll() {
    ErrorCode first = 0;
    // The unsigned counter ends at 0 without wrapping. A failure does not keep the remaining files
    // from being closed; the first one is returned.
    for (uint16_t f = FileCount(); f >= 1; --f) {
        ErrorCode st = FileClose(f);
        if (first == 0) first = st;
    }
    return first;
}

// Forces what was written to disk. A read-only open takes the file again
// as it now stands, so that it sees what a writer flushed meanwhile.
uint16_t FileFlush(uint16_t file, uint16_t status) {
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return status != 0 ? status : kErrBadFileNumber;
    if (slot->dataHandle == kNotFound) return status != 0 ? status : kErrFileNotInit;
    ErrorCode st = StoreFlushFile(f);
    return status != 0 ? status : st;
}

ErrorCode FilesFlush(uint16_t f) {
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    if (!(slot->openFlags & kOpenReadOnly)) return StoreFlush(f);
    // Taken again inside a snapshot of the transaction log, as an open is.
    ErrorCode st = LogReadBegin();
    if (st == 0) st = StoreImageLoad(f);
    if (st == 0 && !(slot->openFlags & kOpenDataOnly)) st = IndexLoad(f, 1);
    LogReadEnd();
    if (st != 0) CloseFile(f, false);
    return st;
}

uint16_t FileKeySet(uint16_t file, uint16_t key) {
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr) return kNotFound;
    // A key out of range changes nothing and the current one is returned: on a file with 3 keys,
    // passing 4 or kNotFound merely asks which key is set.
    if (key != kNotFound && key >= 1 && key <= FileKeyCount(FileResolve(file))) {
        slot->currentKey = key;
    }
    return slot->currentKey;
}

uint16_t FileKeyCurrent(uint16_t file) {
    // Having no current file is an ordinary answer here, so it is caught before DataFileSlot would
    // run into its Assert.
    if (file == 0 && (VarSys(kSysCurFil) < 1 || VarSys(kSysCurFil) > FileCount())) {
        return kNotFound;
    }
    DataFileCtrl* slot = DataFileSlot(file);
    return slot == nullptr ? kNotFound : slot->currentKey;
}

uint16_t FileFlushWritable(uint16_t status) {
    ErrorCode first = 0;
    for (uint16_t f = 1; f <= FileCount(); ++f) {
        const DataFileCtrl& c = gDataFileCtrl[f - 1];
        // Read-only files are skipped because FileFlush would reload them instead of writing.
        if (c.dataHandle == kNotFound || (c.openFlags & kOpenReadOnly)) continue;
        ErrorCode st = FileFlush(f, 0);
        if (first == 0) first = st;
    }
    return status != 0 ? status : first;
}

// ---- State ---------------------------------------------------------------------------------

ErrorCode FileStateGet(uint16_t file, FileStateSave* state) {
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    // The resolved number is kept, so the state returns to the same file even if the current file
    // changes in between.
    state->file = f;
    state->slot = *slot;
    // The copy lies in the area: take the mark before this call and release it only after
    // FileStatePut, as FileRangeUpdate does.
    state->buffer = StrCopy(RecordBufferOf(f));
    return StrStatus(state->buffer);
}

// The slot's key, status, update base and selections and the whole buffer
// come back; the stream and open flags stay those of the file as it is now,
// since the file may have been reopened meanwhile.
ErrorCode FileStatePut(const FileStateSave* state) {
    DataFileCtrl* slot = DataFileSlot(state->file);
    if (slot == nullptr) return kErrBadFileNumber;
    DataFileCtrl now = *slot;
    *slot = state->slot;
    slot->dataHandle = now.dataHandle;
    slot->openFlags = now.openFlags;
    StrRef buffer = RecordBufferOf(state->file);
    if (StrStatus(buffer) != 0) return StrStatus(buffer);
    // Copying needs equal lengths. By this point the slot has already been put back, so this error
    // concerns the buffer alone.
    if (StrStatus(state->buffer) != 0 || state->buffer.len != buffer.len) return kErrDataOutBound;
    std::memcpy(buffer.ptr, state->buffer.ptr, buffer.len);
    return 0;
}

// ---- Saving ------------------------------------------------------------------------------------

namespace {

uint16_t SaveRun(uint16_t flags, uint16_t f, StrRef selection, StrRef emptiness);
uint16_t KeepTyped(uint16_t f, StrRef typed);

}  // namespace

uint16_t FileSave(uint16_t flags, uint16_t file, StrRef selection, StrRef emptiness) {
    uint16_t f = FileResolve(file);
    if (DataFileSlot(f) == nullptr) return kErrBadFileNumber;
    uint16_t mark = AreaMark();
    // The buffer as the save found it: each run again starts from it, and
    // a refused save keeps what was typed in it.
    StrRef typed = StrCopy(RecordBufferOf(f));
    uint16_t result = StrStatus(typed);
    for (bool again = result == 0; again; again = StoreRetry()) {
        std::memcpy(RecordBufferOf(f).ptr, typed.ptr, typed.len);
        result = StoreBegin(kTxSave);
        if (result != 0) break;
        result = StoreEnd(kTxSave, SaveRun(flags, f, selection, emptiness));
    }
    if (result == kReadChanged) result = KeepTyped(f, typed);
    AreaRelease(mark);
    return result;
}

namespace {

// After a save refused because another program changed or deleted the
// record since it was read: the buffer shows the record as it now is, with
// the fields this program changed (those where the typed image differs
// from the image as read) keeping the typed values, and the record as it
// now is as the stored image, so that saving again writes them over it. A
// record now gone keeps the buffer as typed, with the file at "End of
// file", so that saving again inserts it. 7, or the error of the read.
uint16_t KeepTyped(uint16_t f, StrRef typed) {
    uint16_t length = FileRecordLength(f);
    uint16_t now = StoreRefresh(f);
    char* current = RecordImage(f, kHalfCurrent);
    if (ErrorIsFailure(now) || current == nullptr) return ErrorIsFailure(now) ? now : kReadChanged;
    if (now != 0) {
        std::memcpy(current, typed.ptr, length);
        std::memset(current + length, ' ', length);
        DataFileSlot(f)->lastStatus = kReadEnd;
        return kReadChanged;
    }
    const char* read = typed.ptr + length;
    for (uint16_t n = 1; n <= FileFieldCount(f); ++n) {
        const FieldDef* d = DictField(f, n);
        if (std::memcmp(typed.ptr + d->offset, read + d->offset, d->width) != 0) {
            std::memcpy(current + d->offset, typed.ptr + d->offset, d->width);
        }
    }
    return kReadChanged;
}

// The save's steps: the record written, then its relational updates.
uint16_t SaveRun(uint16_t flags, uint16_t f, StrRef selection, StrRef emptiness) {
    uint16_t mark = AreaMark();
    uint16_t result = 0;
    bool empty = false;
    if (flags & kSaveTestEmpty) {
        ErrorCode e = FileIsEmpty(f, emptiness);
        if (ErrorIsFailure(e)) {
            AreaRelease(mark);
            return e;
        }
        empty = e == 1;
        if (!empty && (flags & (kSaveApply | kSaveRemove)) == kSaveApply &&
            !VarSysTest(kSysUpStat, kUpStatNoKeyTest)) {
            SearchResult r;
            StrRef key = KeyValue(f, 1, RecordImage(f, kHalfCurrent));
            uint16_t st = RecordSearch(f, 1, key, 0, &r);
            if (ErrorIsFailure(st) || st == kReadFound) {
                AreaRelease(mark);
                return st == kReadFound ? kReadBadKey : st;
            }
        }
    }
    uint16_t write = flags & (kSaveApply | kSaveRemove | kSaveWrite);
    if (!empty && write == kSaveInsert) result = RecordInsert(f);
    if (!empty && write == kSaveUpdate) result = RecordUpdate(f);
    // Another program's record is neither overwritten nor taken off.
    if (result == kReadChanged) {
        AreaRelease(mark);
        return result;
    }
    StrRef list = StrEmpty();
    if (!ErrorIsFailure(result) && !(flags & kSaveNoUpdates)) {
        list = RelUpdateSelect(f, selection);
        if (StrStatus(list) != 0) result = StrStatus(list);
    }
    if (!ErrorIsFailure(result) && (flags & kSaveRemove)) {
        if (write == kSaveDelete) {
            ErrorCode st = RecordDelete(f, 0);
            if (st == kReadChanged) {
                AreaRelease(mark);
                return st;
            }
            if (st != 0) result = st;
        }
        if (!ErrorIsFailure(result) && !(flags & kSaveNoUpdates)) {
            ErrorCode st = RelUpdateApply(f, list, -1);
            if (st != 0) result = st;
        }
    }
    if (!ErrorIsFailure(result) && (flags & kSaveApply) && !(flags & kSaveNoUpdates) && !empty) {
        ErrorCode st = RelUpdateApply(f, list, +1);
        if (st != 0) result = st;
    }
    AreaRelease(mark);
    return result;
}

}  // namespace

// ---- Relations
// -----------------------------------------------------------------------------------

uint16_t RelationAccess(uint16_t source, uint16_t target, uint16_t relation, uint16_t flags,
                        StrRef update) {
    // Cleared first, so that after the call it tells only what this access did.
    VarSysSet(kSysRelRes, 0);
    uint16_t mark = AreaMark();
    uint16_t key = 0;
    StrRef expression = StrEmpty();
    ErrorCode st = RelationItem(source, target, relation, &key, &expression);
    if (st != 0) {
        AreaRelease(mark);
        return Noted(st, StrEmpty());
    }
    StrRef value = TextAsCurrent(FileResolve(source), expression);
    if (StrStatus(value) != 0 || value.len == 0) {
        AreaRelease(mark);
        // An empty value means there is nothing to follow: the target is not touched and the
        // result is 0. Other errors of the evaluation are passed on.
        return StrStatus(value) == kNotFound ? 0 : StrStatus(value);
    }
    bool given = update.ptr != nullptr && update.len > 0;
    // Insert and only together mean neither of the two: they ask for the record found to be
    // deleted.
    bool both = (flags & (kRelInsert | kRelOnly)) == (kRelInsert | kRelOnly);
    uint16_t result = 0;
    if (!VarSysTest(kSysUpStat, kUpStatSetMode) || both) {
        // Outside browsing, a blank value must match exactly; reading on to the next greater key
        // would land on an unrelated record.
        if (Blank(value) && !VarSysTest(kSysScrStat, kScrStatBrowse)) flags &= ~kReadNextGreater;
        FileKeySet(target, key);
        result = RecordRead(target, key, value, flags & (kReadPrepare | kReadNextGreater));
        if (!ErrorIsFailure(result)) {
            if (both && result == kReadFound) {
                VarSysSet(kSysRelRes, kRelResDeleted);
                ErrorCode d = RecordDelete(target, 0);
                if (d != 0) result = d;
            } else if (!(flags & kRelOnly)) {
                bool missing = result == kReadNotFound || result == kReadEnd;
                // Writes in two cases: a record was found and an update text is given, or none was
                // found and kRelInsert allows a new one. On success result keeps the read's
                // status, so the caller can still tell which case it was.
                if ((result == kReadFound && given) || (missing && (flags & kRelInsert))) {
                    if (result == kReadEnd) VarSysSet(kSysRelRes, kRelResInserted);
                    ErrorCode e = given ? ExprCheck(update) : 0;
                    if (e == 0) {
                        e = missing ? RecordInsert(target) : RecordUpdate(target);
                        if (e == kReadRepeated) e = 0;
                    }
                    if (e != 0) result = e;
                }
            }
        }
        if (result <= kReadEnd && (flags & kReadNextGreater) &&
            VarSysTest(kSysScrStat, kScrStatBrowse)) {
            uint16_t move = VarSys(kSysLastKey) == kLastKeyPrevious ? kMovePrevious : kMoveNext;
            // Without kRelOnly this makes one step. With it, update serves as a condition and the
            // steps go on until it holds, which returns 1, or until the move or the evaluation
            // ends the loop.
            for (;;) {
                result = RecordMove(target, move);
                if (result != 0 || !(flags & kRelOnly)) break;
                ErrorCode held = ExprTruth(update);
                if (ErrorIsFailure(held)) {
                    result = held;
                    break;
                }
                if (held == 1) {
                    result = 1;
                    break;
                }
            }
            VarSysSet(kSysRelRes, kRelResStepped);
            // The browse bit is used up by this access; the next one reads normally unless it is
            // set again.
            VarSysClearBits(kSysScrStat, kScrStatBrowse);
        }
    } else if (given) {
        result = FileRangeUpdate(target, key, value, flags, update);
    }
    AreaRelease(mark);
    return result;
}

ErrorCode FileRangeUpdate(uint16_t file, uint16_t key, StrRef prefix, uint16_t flags,
                          StrRef update) {
    uint16_t f = FileResolve(file);
    uint16_t mark = AreaMark();
    FileStateSave state;
    ErrorCode st = FileStateGet(f, &state);
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    // Reading with next greater places the file on the first record at or after the prefix, where
    // the range begins.
    uint16_t status = RecordRead(f, key, prefix, kReadNextGreater);
    if (!ErrorIsFailure(status) && status != kReadFound && (flags & kRangeInsert)) {
        st = RecordBufferReset(f);
        // The new record starts from a reset buffer and takes its key fields from the prefix, so
        // that it falls inside the range being updated.
        if (st == 0) st = KeyToFields(f, key, prefix);
        if (st == 0) {
            uint16_t r = RecordInsert(f);
            st = r == kReadRepeated ? 0 : r;
        }
        if (st == 0) {
            VarSysSet(kSysRelRes, kRelResInserted);
            // Puts buffer and status in the state a successful read would leave, so the loop below
            // can treat the new record like any other.
            RecordBufferCopy(f, kCopyCurrentToStored);
            DataFileSlot(f)->lastStatus = kReadFound;
        }
    } else if (ErrorIsFailure(status)) {
        st = status;
    }
    // Ends when RangeCheck finds the record outside the prefix or when a step fails. A move that
    // gives a non-failure status is left for this check to judge.
    while (st == 0 && RangeCheck(f, 0, prefix) == 0) {
        st = ExprCheck(update);
        if (st == 0 && RecordChanged(f)) st = RecordUpdate(f);
        if (st == 0) {
            uint16_t moved = RecordMove(f, kMoveNext);
            if (ErrorIsFailure(moved)) st = moved;
        }
    }
    // Put back even after a failure, and before the release, since the saved buffer lies in the
    // area. An error from the loop takes precedence over one from here.
    ErrorCode put = FileStatePut(&state);
    AreaRelease(mark);
    return st != 0 ? st : put;
}

// ---- Searches and the selection
// -------------------------------------------------------------------

uint16_t FileSearch(uint16_t file, uint16_t moveFlags, StrRef condition, StrRef prefix,
                    SearchStepFn step, SearchMoveFn move) {
    uint16_t f = FileResolve(file);
    ErrorCode st = KeepCondition(condition);
    if (st != 0) return st;
    if (move == nullptr) move = DefaultMove;
    bool empty = condition.ptr == nullptr || condition.len == 0;
    for (bool first = true;; first = false) {
        // Without kSearchMoveFirst the first round tests the record the file already stands on;
        // every later round moves first. That flag is masked out of what the move function
        // receives.
        if (!first || (moveFlags & kSearchMoveFirst)) {
            uint16_t moved = move(f, static_cast<uint16_t>(moveFlags & ~kSearchMoveFirst));
            if (moved == 0 && step != nullptr) {
                uint16_t fields[kKeyMaxSegments];
                uint16_t count = 0;
                uint16_t mark = AreaMark();
                if (KeyFields(f, FileKeyCurrent(f), fields, &count) == 0 && count > 0) {
                    // Passes the first field of the current key. The text lies in the area and is
                    // released right after, so a step function that wants to keep it must copy it.
                    step(FieldGet(f, fields[0], kHalfCurrent));
                }
                AreaRelease(mark);
            }
            if (ErrorIsFailure(moved)) return moved;
            if (moved != 0) return kReadEnd;
        }
        // Leaving the prefix range ends the search like the end of the file does, which spares
        // reading the remaining records.
        uint16_t inside = RangeCheck(f, moveFlags & kMoveBackward, prefix);
        if (ErrorIsFailure(inside)) return inside;
        if (inside != 0) return kReadEnd;
        ErrorCode held = empty ? 1 : ExprTruth(condition);
        if (ErrorIsFailure(held)) return held;
        // The file now stands on the matching record; a condition that does not hold sends the
        // loop on to the next move.
        if (held == 1) return 0;
    }
}

ErrorCode FileSearchConditionSet(StrRef condition) {
    return KeepCondition(condition);
}

StrRef FileSearchCondition() {
    // Points into the kept block, so it is valid only until another condition replaces it.
    return StrMake(gCondition, gConditionLength);
}

uint16_t SelectionBuild(uint16_t file, uint16_t key, StrRef prefix, uint16_t prefixMode,
                        StrRef condition, uint32_t maximum) {
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    // An invalid key leaves the slot's key as it was, so the code below reads slot->currentKey and
    // not the argument.
    FileKeySet(f, key);
    uint16_t fields[kKeyMaxSegments];
    uint16_t count = 0;
    if (KeyFields(f, slot->currentKey, fields, &count) != 0 || count == 0) {
        return Noted(kErrBadInputData, StrEmpty());
    }
    // Only one selection exists, so building one discards the last, whichever file it belonged to.
    SelectionDrop();
    uint16_t mark = AreaMark();
    StrRef saved = StrCopy(RecordBufferOf(f));
    StrRef start = StrCopy(prefix);
    StrRef range = prefix;
    // Mode 2 starts behind the prefix: "AB" becomes "AC" and the range is emptied, so the records
    // from "AC" to the end of the file qualify. The change is made in a copy, leaving the caller's
    // prefix alone.
    if (prefixMode == 2 && start.len > 0) {
        ++start.ptr[start.len - 1];
        range = StrEmpty();
    }
    uint16_t st = StrStatus(saved);
    if (st == 0) st = StrStatus(start);
    if (st == 0) {
        st = RecordRead(f, slot->currentKey, start, kReadNextGreater);
        // Not finding the exact key is normal here, as the read then goes to the next greater one.
        if (!ErrorIsFailure(st)) st = 0;
    }
    gSelection.file = f;
    // A maximum of 0 sets no limit. The first search tests the record just read, and the later
    // ones move on before testing.
    for (bool first = true; st == 0 && (maximum == 0 || gSelection.count < maximum);
         first = false) {
        uint16_t found =
            FileSearch(f, first ? 0 : kSearchMoveFirst, condition, range, nullptr, nullptr);
        if (ErrorIsFailure(found)) st = found;
        // The end of the range leaves st at 0, which the code below tells apart from a failure.
        if (found != 0) break;
        st = SelectionAdd(RecordNumberCurrent(f));
    }
    if (st == 0 && gSelection.count > 0) {
        slot->lastStatus = kReadFound;
        slot->selections[0] = 1;
    } else if (st == 0) {
        // Nothing matched: the buffer gets back what it held before the build, and the caller sees
        // kReadEnd.
        std::memcpy(RecordBufferOf(f).ptr, saved.ptr, saved.len);
        st = kReadEnd;
    }
    AreaRelease(mark);
    return st;
}

ErrorCode SelectionRead(uint16_t file, uint32_t entry, int copyToStored) {
    // Entries count from 0. With no selection the count is 0, so each entry is refused.
    if (entry >= gSelection.count) return kErrDataOutBound;
    // The list holds bare record numbers, so file must be the one the selection was built for.
    return RecordReadNumber(file, gSelection.records[entry],
                            copyToStored ? kPartCurrentStored : kPartCurrent);
}

uint32_t SelectionCount() {
    return gSelection.count;
}

void SelectionDrop() {
    if (gSelection.records != nullptr) BlockFreePtr(kOwnerSelection, gSelection.records);
    if (gSelection.file >= 1 && gSelection.file <= kDictMaxFiles) {
        // Clears the mark SelectionBuild set, so the slot does not claim a selection that is gone.
        gDataFileCtrl[gSelection.file - 1].selections[0] = 0;
    }
    // Null pointer and zero room make a second drop harmless and let SelectionAdd start afresh.
    gSelection = Selection{nullptr, 0, 0, 0};
}
