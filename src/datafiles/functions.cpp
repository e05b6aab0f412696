// The functions of the function list over the data files: reads by key,
// relations, record actions, open sets and streams (FILESEL), key values and
// statuses. The data files install them in the function list with their
// field access, once the dictionary is read.
#include "core/area.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/builtins.h"
#include "expr/builtins_fns.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

constexpr uint16_t kFindInsert = 0x04;     // FILEFIND: not found at the end: insert
constexpr uint16_t kFindFirstNext = 0x08;  // FILEFIND: first record, then the next
constexpr uint16_t kReadFlagsMask = kReadPrepare | kReadNextGreater;
constexpr uint16_t kRelNextGreater = 0x02;
constexpr uint16_t kRelKeepStep = 0x10;
constexpr int16_t kKeyDown = 29;  // _LASTKEY values that keep stepping
constexpr int16_t kKeyUp = 23;
constexpr int16_t kDefaultStreamFlags = 1;

// A file number argument: 0 (or one past the files) is the current file.
uint16_t FileArg(int16_t n) {
    return FileResolve(n > 0 ? static_cast<uint16_t>(n) : 0);
}

// FN#FLEN: the records of a data file, or the bytes of any other file.
ErrorCode FnFLen(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count != 1) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef name = ArgFetchText(1, kinds, count, StrEmpty());
    if (name.ptr == nullptr) return BuiltinText(mark, name);
    uint16_t file = FileCount() != 0 ? FileFind(name) : 0;
    if (file >= 1 && file <= FileCount()) {
        return BuiltinInt(mark, static_cast<int32_t>(StoreRecordCount(file)));
    }
    return BuiltinInt(mark, static_cast<int32_t>(FileSize(PathExpand(name))));
}

// FILEFIND: a read by key; flag 4 inserts a key not found at the end,
// flag 8 steps to the second record instead.
ErrorCode FnFileFind(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 4)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t flags = 0;
    int16_t key = 0;
    int16_t fileArg = 0;
    ErrorCode st = ArgFetchInt(4, kinds, count, 0, &flags);
    if (st == 0) st = ArgFetchInt(3, kinds, count, 0, &key);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &fileArg);
    StrRef value = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (value.ptr == nullptr) return BuiltinText(mark, value);
    uint16_t file = FileArg(fileArg);
    uint16_t keyNumber = key > 0 ? static_cast<uint16_t>(key) : kNotFound;
    uint16_t status;
    if (flags & kFindFirstNext) {
        if (keyNumber != kNotFound) FileKeySet(file, keyNumber);
        status = RecordMove(file, kMoveFirst);
        if (!ErrorIsFailure(status)) status = RecordMove(file, kMoveNext);
    } else {
        status = RecordRead(file, keyNumber, value, static_cast<uint16_t>(flags) & kReadFlagsMask);
        if (status == kReadEnd && (flags & kFindInsert) && value.len != 0) {
            uint16_t current = FileKeyCurrent(file);
            ErrorCode e = KeyToFields(file, current, value);
            if (e == 0) e = RecordInsert(file);
            if (ErrorIsFailure(e)) status = e;
        }
    }
    return BuiltinStatus(mark, status);
}

// FILEREL: the relation access from a source file to a target file; the
// text after the fourth argument is the update expression.
ErrorCode FnFileRel(ExprToken* args, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 3, 4)) return kErrSyntax;
    for (uint16_t i = 0; i < count; ++i) {
        if (kinds[i] != 0) return kErrSyntax;
    }
    uint16_t mark = AreaMark();
    int16_t flags = 0;
    int16_t relation = 0;
    int16_t target = 0;
    int16_t source = 0;
    ErrorCode st = ArgFetchInt(4, kinds, count, 0, &flags);
    if (st == 0) st = ArgFetchInt(3, kinds, count, 0, &relation);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &target);
    if (st == 0) st = ArgFetchInt(1, kinds, count, 0, &source);
    if (st != 0) return st;
    uint16_t f = static_cast<uint16_t>(flags) | kReadPrepare;
    int16_t key = VarSys(kSysLastKey);
    if ((f & kRelNextGreater) && !(f & kRelKeepStep) && key != kKeyDown && key != kKeyUp) {
        f = static_cast<uint16_t>(f & ~kRelNextGreater);
    }
    StrRef update = BuiltinRestText(args);
    uint16_t status = RelationAccess(FileArg(source), FileArg(target),
                                     static_cast<uint16_t>(relation), f, update);
    return BuiltinStatus(mark, status);
}

// FILELOCATE: a record action on a file.
ErrorCode FnFileLocate(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t fileArg = 0;
    ErrorCode st = ArgFetchInt(2, kinds, count, 0, &fileArg);
    StrRef action = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (action.ptr == nullptr) return BuiltinText(mark, action);
    int isDelete = 0;
    uint16_t flags = RecordActionFlags(action, &isDelete);
    uint16_t file = FileArg(fileArg);
    uint16_t status =
        isDelete ? FileSave(kSaveDelete, file, StrEmpty(), StrEmpty()) : RecordMove(file, flags);
    return BuiltinStatus(mark, status);
}

// FILESEL: opens a stream (name and flags), selects an open set (name
// alone, or RESTORE), or closes a stream (handle).
ErrorCode FnFileSel(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t flags = kDefaultStreamFlags;
    BuiltinArg target{0, StrEmpty()};
    ErrorCode st = ArgFetchInt(2, kinds, count, kDefaultStreamFlags, &flags);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &target);
    if (st != 0) return BuiltinText(mark, StrError(st));
    if (target.kind == 0) {
        StreamClose(static_cast<uint16_t>(NumberToInt(ArgNumber(target))));
        return BuiltinNumber(mark, 0);
    }
    if (count == 2) {
        StrRef path = PathExpand(target.value);
        if (path.ptr == nullptr) return BuiltinText(mark, path);
        // Opened quietly: a failure is this call's error, which the
        // evaluation notes with the call.
        uint16_t handle = StreamOpen(path, static_cast<uint16_t>(flags) | kOpenQuiet);
        return BuiltinStatus(mark, handle);
    }
    return BuiltinStatus(mark, OpenSetApply(target.value));
}

// KEY$: the value of a key of a record image, cut to its first segments.
ErrorCode FnKey(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 4) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t segments = 0;
    int16_t half = kHalfCurrent;
    int16_t key = 0;
    int16_t fileArg = 0;
    ErrorCode st = ArgFetchInt(4, kinds, count, 0, &segments);
    if (st == 0) st = ArgFetchInt(3, kinds, count, kHalfCurrent, &half);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &key);
    if (st == 0) st = ArgFetchInt(1, kinds, count, 0, &fileArg);
    if (st != 0) return st;
    uint16_t file = FileArg(fileArg);
    uint16_t k = key > 0 ? static_cast<uint16_t>(key) : FileKeyCurrent(file);
    const char* image = file != 0 ? RecordImage(file, static_cast<uint16_t>(half)) : nullptr;
    if (image == nullptr || k == 0 || k == kNotFound || DictKey(file, k) == nullptr) {
        return BuiltinText(mark, StrCopy(StrEmpty()));
    }
    StrRef value = KeyValue(file, k, image);
    if (value.ptr == nullptr) return BuiltinText(mark, value);
    uint16_t length = KeyLength(file, k, static_cast<uint16_t>(segments));
    if (length < value.len) value.len = length;
    return BuiltinText(mark, value);
}

// IER: the last record-operation status of a file.
ErrorCode FnIer(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 1) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t fileArg = 0;
    ErrorCode st = ArgFetchInt(1, kinds, count, 0, &fileArg);
    if (st != 0) return st;
    uint16_t file = FileArg(fileArg);
    const DataFileCtrl* slot = file >= 1 && file <= FileCount() ? DataFileSlot(file) : nullptr;
    return BuiltinInt(mark, slot != nullptr ? slot->lastStatus : 0);
}

// KEY$ only reads the record buffers, and its statuses end an evaluation:
// it is plain.
const struct {
    uint16_t number;
    BuiltinFn fn;
    bool plain;
} kFileFunctions[] = {
    {kFnFLen, FnFLen, false},       {kFnFileFind, FnFileFind, false},
    {kFnFileRel, FnFileRel, false}, {kFnFileLocate, FnFileLocate, false},
    {kFnFileSel, FnFileSel, false}, {kFnKey, FnKey, true},
    {kFnIer, FnIer, false},
};

}  // namespace

void DictInstallFunctions() {
    for (const auto& f : kFileFunctions) BuiltinSetFunction(f.number, f.fn, f.plain);
}
