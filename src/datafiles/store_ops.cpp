// The table of store operations: the files store's entries, the choice of
// the store the opens use, and the record functions of datafiles/store.h,
// each handing its call to the store of the file; the range check, which
// reads only the record buffer, is the same for every store.
#include "datafiles/store_ops.h"

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/db.h"
#include "datafiles/dict.h"
#include "datafiles/store_internal.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "services/paths.h"

namespace {

// Either file is enough, so data held only under the temporary path counts too. The paths are
// built between the mark and the release, and only the bool outlives them.
bool FilesHaveData(uint16_t file) {
    uint16_t mark = AreaMark();
    bool found = PlatFileExists(StrToC(FilePathOf(file, kPathData))) ||
                 PlatFileExists(StrToC(FilePathOf(file, kPathTemp)));
    AreaRelease(mark);
    return found;
}

// The files store's record is never changed by another program while it
// is open: read again it is what the buffer was read as.
uint16_t FilesRefresh(uint16_t file) {
    uint32_t record = FilesCurrent(file);
    if (record == kNoRecord) return kReadEnd;
    ErrorCode st = FilesReadNumber(file, record, kPartCurrentStored);
    return st != 0 ? st : 0;
}

// The files store keeps no version of a record. Zero is the table's value for "cannot tell", so a
// caller must not read two equal zeros as proof of no change.
uint64_t FilesStamp(uint16_t) {
    return 0;
}

const StoreOps* gChosen = &kFilesStore;
// Null means no store holds the file. StoreOpen fills the entry, and StoreClose, a failed open or
// flush, and StoreReleaseAll clear it.
const StoreOps* gOpenWith[kDictMaxFiles];  // the store of each open file, at [file - 1]

// The store of an open file; the files store for a closed one, whose
// operations answer as for a file not open.
const StoreOps* OpsOf(uint16_t file) {
    uint16_t f = FileResolve(file);
    if (f < 1 || f > kDictMaxFiles || gOpenWith[f - 1] == nullptr) return &kFilesStore;
    return gOpenWith[f - 1];
}

}  // namespace

// The entries are positional and must follow the field order of StoreOps. The three nulls are
// retry, backup and restore, which StoreRetry, StoreBackup and StoreRestore test before calling.
const StoreOps kFilesStore = {
    "files",        FilesOpen,        FilesClose,      FilesFlush,       FilesRead,
    FilesSearch,    FilesMove,        FilesReadNumber, FilesWriteNumber, FilesCurrent,
    FilesPosition,  FilesRecordCount, FilesInsert,     FilesUpdate,      FilesDelete,
    FilesRefresh,   FilesStamp,       FilesReorganize, FilesHaveData,    FilesBegin,
    FilesCommit,    FilesRollback,    nullptr,         nullptr,          nullptr,
    APPPATH_BACKUP,
};

const StoreOps* StoreChosen() {
    return gChosen;
}

// Null selects the files store, so gChosen is never null and is used unchecked elsewhere. Files
// already open keep the store in gOpenWith.
void StoreChoose(const StoreOps* ops) {
    gChosen = ops != nullptr ? ops : &kFilesStore;
}

// Unlike OpsOf, a closed file falls back to the chosen store here, because hasData and reorganize
// work on closed files and must reach the store that would hold them.
const StoreOps* StoreOf(uint16_t file) {
    uint16_t f = FileResolve(file);
    if (f >= 1 && f <= kDictMaxFiles && gOpenWith[f - 1] != nullptr) return gOpenWith[f - 1];
    return gChosen;
}

const StoreOps* StoreOfOpens() {
    return VarSysTest(kSysUpStat, kUpStatTempFiles) != 0 ? &kFilesStore : gChosen;
}

uint16_t StoreOpen(uint16_t file, uint8_t flags) {
    uint16_t f = FileResolve(file);
    if (f < 1 || f > kDictMaxFiles) return kErrBadFileNumber;
    const StoreOps* now = gOpenWith[f - 1];
    const StoreOps* ops = StoreOfOpens();
    // Only a change of store forces a close. Under the same store the open operation itself
    // reopens the file with the new flags.
    if (now != nullptr && now != ops) {
        ErrorCode st = StoreClose(f);
        if (st != 0) return st;
    }
    // Set before the open runs, so that a record function called during it already reaches this
    // store.
    gOpenWith[f - 1] = ops;
    uint16_t status = ops->open(f, flags);
    DataFileCtrl* slot = DataFileSlot(f);
    // The slot decides, not the status: a nonzero status may only describe the first read, with
    // the file open all the same.
    if (slot == nullptr || slot->dataHandle == kNotFound) gOpenWith[f - 1] = nullptr;
    return status;
}

// No close operation runs here, so every file must be closed before the entries are dropped.
void StoreReleaseAll() {
    for (const StoreOps*& ops : gOpenWith) ops = nullptr;
    DbStoreRelease();
}

ErrorCode StoreClose(uint16_t file) {
    uint16_t f = FileResolve(file);
    if (f < 1 || f > kDictMaxFiles) return kErrBadFileNumber;
    const StoreOps* ops = gOpenWith[f - 1] != nullptr ? gOpenWith[f - 1] : &kFilesStore;
    ErrorCode st = ops->close(f);
    // The entry goes even when the close failed; the returned code is then the only trace of it.
    gOpenWith[f - 1] = nullptr;
    return st;
}

ErrorCode StoreFlushFile(uint16_t file) {
    uint16_t f = FileResolve(file);
    ErrorCode st = OpsOf(f)->flush(f);
    // A flush that could not take the file again closed it.
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot != nullptr && slot->dataHandle == kNotFound) gOpenWith[f - 1] = nullptr;
    return st;
}

bool StoreHasData(uint16_t file) {
    return StoreOf(file)->hasData(FileResolve(file));
}

// Brackets go to the chosen store, not to a file's own, so the choice must not change between
// StoreBegin and its StoreEnd.
ErrorCode StoreBegin(uint8_t scope) {
    return gChosen->begin(scope);
}

uint16_t StoreEnd(uint8_t scope, uint16_t result) {
    if (ErrorIsFailure(result) || result == kReadChanged) {
        // The rollback's own status is dropped, and the caller gets the result that caused it.
        gChosen->rollback(scope);
        return result;
    }
    ErrorCode st = gChosen->commit(scope);
    return st != 0 ? st : result;
}

bool StoreRetry() {
    return gChosen->retry != nullptr && gChosen->retry();
}

uint16_t StoreRefresh(uint16_t file) {
    return OpsOf(file)->refresh(FileResolve(file));
}

uint64_t StoreStamp(uint16_t file) {
    return OpsOf(file)->stamp(FileResolve(file));
}

// The count is zeroed first, so kNotFound from a store without this operation comes with a count
// of 0.
ErrorCode StoreBackup(StrRef folder, uint16_t* copied) {
    *copied = 0;
    return gChosen->backup != nullptr ? gChosen->backup(folder, copied) : kNotFound;
}

ErrorCode StoreRestore(StrRef folder, uint16_t* copied) {
    *copied = 0;
    return gChosen->restore != nullptr ? gChosen->restore(folder, copied) : kNotFound;
}

StrRef StoreBackupFolder() {
    return FolderOf(gChosen->backupFolder);
}

StrRef StoreDataPlace() {
    if (gChosen == &kDbStore) return StrConcat(STR("the database "), StrFromC(DbName()));
    return StrCopy(STR(kDataFolder));
}

// ---- The record functions ----------------------------------------------------------

uint16_t RecordRead(uint16_t file, uint16_t key, StrRef value, uint16_t flags) {
    // OpsOf resolves the number only to pick the table. The record operations receive it as given,
    // whereas refresh and stamp receive it resolved.
    return OpsOf(file)->read(file, key, value, flags);
}

uint16_t RecordSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out) {
    return OpsOf(file)->search(file, key, value, lastEqual, out);
}

uint16_t RecordMove(uint16_t file, uint16_t flags) {
    return OpsOf(file)->move(file, flags);
}

ErrorCode RecordReadNumber(uint16_t file, uint32_t record, uint16_t part) {
    return OpsOf(file)->readNumber(file, record, part);
}

ErrorCode RecordWriteNumber(uint16_t file, uint32_t record) {
    return OpsOf(file)->writeNumber(file, record);
}

uint32_t RecordNumberCurrent(uint16_t file) {
    return OpsOf(file)->current(file);
}

ErrorCode StorePosition(uint16_t file, uint32_t newPosition, StorePositionInfo* out) {
    return OpsOf(file)->position(file, newPosition, out);
}

uint32_t StoreRecordCount(uint16_t file) {
    return OpsOf(file)->count(file);
}

uint16_t RecordInsert(uint16_t file) {
    return OpsOf(file)->insert(file);
}

ErrorCode RecordUpdate(uint16_t file) {
    return OpsOf(file)->update(file);
}

ErrorCode RecordDelete(uint16_t file, uint16_t flags) {
    return OpsOf(file)->remove(file, flags);
}

ErrorCode Reorganize(uint16_t file, ReorganizeProgressFn progress) {
    return StoreOf(file)->reorganize(FileResolve(file), progress);
}

// Tells whether a move has left the records whose key starts with prefix: 0 while inside, kReadEnd
// once past. An empty prefix sets no bound.
uint16_t RangeCheck(uint16_t file, uint16_t moveFlags, StrRef prefix) {
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DictFile(f) != nullptr ? DataFileSlot(f) : nullptr;
    if (slot == nullptr) return kErrBadFileNumber;
    const char* current = RecordImage(f, kHalfCurrent);
    if (slot->dataHandle == kNotFound || current == nullptr) return kErrFileNotInit;
    // Found and not found both leave a record to check; a higher status is handed back unchanged.
    if (slot->lastStatus > kReadNotFound) return slot->lastStatus;
    if (prefix.ptr == nullptr || prefix.len == 0) return 0;
    const KeyDef* kd = DictKey(f, slot->currentKey);
    if (kd == nullptr) return kErrBadInputData;
    uint16_t len = StoreKeyLength(kd);
    // With a 10-byte key, a 2-byte prefix compares 2 bytes and a 12-byte one is cut to 10.
    if (prefix.len < len) len = prefix.len;
    int c = StoreComparePrefix(kd, current, prefix.ptr, len);
    bool backward = (moveFlags & kMoveBackward) != 0;
    // The sign is that of the prefix against the key, and only the end in the direction of the
    // move is tested. For prefix AB, key AC01 gives -1, which ends a forward move; AA05 gives 1,
    // which ends a backward one; AB99 gives 0 and stays inside either way.
    return (backward ? c > 0 : c < 0) ? kReadEnd : 0;
}
