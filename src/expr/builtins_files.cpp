// The functions of the function list over files: data-file navigation
// (reads by key, relations, record actions, open sets, key values and
// statuses), streams and whole files, procedures and expression files, and
// the update of a parameter file.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/builtins_fns.h"
#include "expr/expr_internal.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "startup/paths.h"

namespace {

constexpr uint16_t kFindInsert = 0x04;     // FILEFIND: not found at the end: insert
constexpr uint16_t kFindFirstNext = 0x08;  // FILEFIND: first record, then the next
constexpr uint16_t kReadFlagsMask = kReadPrepare | kReadNextGreater;
constexpr uint16_t kRelNextGreater = 0x02;
constexpr uint16_t kRelKeepStep = 0x10;
constexpr int16_t kKeyDown = 29;  // _LASTKEY values that keep stepping
constexpr int16_t kKeyUp = 23;
constexpr int16_t kDefaultStreamFlags = 1;
constexpr int16_t kWriteParamFile = -2;
constexpr int16_t kWriteReplaceFile = -3;
constexpr int32_t kStreamFailed = -1;
constexpr char kEndOfFileByte = 26;
constexpr char kExecDetail[] = "EXEC$()";

// A file number argument: 0 (or one past the files) is the current file.
uint16_t FileArg(int16_t n) {
    return FileResolve(n > 0 ? static_cast<uint16_t>(n) : 0);
}

// The name of a NAME=expression item: the text before its first "=".
StrRef AssignmentName(StrRef item) {
    uint16_t eq = StrFindChar(item, 0, '=', 0);
    return StrTrimBlank(eq == kNotFound ? item : StrMake(item.ptr, eq), kTrimBoth);
}

// Appends item to the new content unless its name was written already.
// The content and the list of names written are area entries above mark,
// rebuilt at each step.
struct ParamFileBuild {
    uint16_t mark;
    StrRef content;
    StrRef names;  // NUL-separated
};
ErrorCode ParamFileAdd(ParamFileBuild* b, StrRef name, StrRef item) {
    if (name.len == 0 || ListIndex(b->names, name, '\0') != 0) return 0;
    StrRef names = StrJoin(b->names, StrMake(const_cast<char*>("\0"), 1), name);
    StrRef content = StrJoin(b->content, STR(";"), item);
    if (names.ptr == nullptr) return StrStatus(names);
    if (content.ptr == nullptr) return StrStatus(content);
    b->names = names;
    b->content = content;
    return 0;
}

// The parameter file update: the assignments of updates (a comma list of
// NAME=expression) with their current values, then the file's own items
// whose names they do not set, written as the file's new content in one
// replacement, so that a failure leaves the old file whole; then the file
// is run as an expression file. The status.
ErrorCode ParamFileUpdate(StrRef path, StrRef updates) {
    uint16_t mark = AreaMark();
    StrRef old = FileLoad(path, 0, -1);
    if (old.ptr == nullptr) old = StrEmpty();
    ParamFileBuild b{mark, StrCopy(StrEmpty()), StrCopy(StrEmpty())};
    ErrorCode st = StrStatus(b.content);
    uint16_t n = updates.len != 0 ? ListCount(updates, ',') : 0;
    for (uint16_t k = 1; k <= n && st == 0; ++k) {
        StrRef item = ListItem(updates, ',', k);
        StrRef name = AssignmentName(item);
        uint16_t eq = StrFindChar(item, 0, '=', 0);
        StrRef expression =
            eq == kNotFound ? StrEmpty() : StrSub(item, static_cast<int16_t>(eq + 1), kNotFound);
        if (StrTrimBlank(expression, kTrimBoth).len == 0) expression = name;
        StrRef value = ExprText(expression);
        if (value.ptr == nullptr) {
            st = StrStatus(value);
            break;
        }
        st = ParamFileAdd(&b, name, ParamAssignText(name, value));
    }
    uint16_t m = old.len != 0 ? ListCount(old, ';') : 0;
    for (uint16_t k = 1; k <= m && st == 0; ++k) {
        StrRef item = ListItem(old, ';', k);
        st = ParamFileAdd(&b, AssignmentName(item), item);
    }
    if (st == 0) st = FileWriteCheck(path, kWriteReplace, b.content);
    AreaRelease(mark);
    if (st == 0) st = ExprFileRun(path, path);
    return st;
}

}  // namespace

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

// READ$: a piece of a file by name, or a line (or the end-of-file mark) of
// a stream. A failure reads as the empty text.
ErrorCode FnRead(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t length = -1;
    int16_t position = 0;
    BuiltinArg source{0, StrEmpty()};
    ErrorCode st = ArgFetchInt(3, kinds, count, -1, &length);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &position);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &source);
    if (st != 0) return BuiltinText(mark, StrError(st));
    StrRef value;
    if (source.kind == 1) {
        int32_t want = length < 0 ? -1 : length;
        value = FileLoad(PathExpand(source.value), static_cast<uint16_t>(position), want);
    } else {
        uint16_t handle = static_cast<uint16_t>(NumberToInt(ArgNumber(source)));
        if (length == 0) {
            value = StreamAtEnd(handle) ? StrChar(kEndOfFileByte) : StrCopy(StrEmpty());
        } else {
            value = StreamReadLine(handle, static_cast<uint16_t>(position),
                                   static_cast<uint16_t>(length));
        }
    }
    if (value.ptr == nullptr) value = StrCopy(StrEmpty());
    return BuiltinText(mark, value);
}

// WRITE: a text to a stream or a file, or the parameter file update. The
// result is always a number: 0 when all was written.
ErrorCode FnWrite(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count != 3) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef text = ArgFetchText(3, kinds, count, StrEmpty());
    int16_t position = 0;
    BuiltinArg target{0, StrEmpty()};
    ErrorCode st = text.ptr == nullptr ? StrStatus(text) : 0;
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &position);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &target);
    if (st != 0) return BuiltinText(mark, StrError(st));
    if (target.kind == 0) {
        uint16_t handle = static_cast<uint16_t>(NumberToInt(ArgNumber(target)));
        st = StreamWriteText(handle, static_cast<uint16_t>(position), text);
        return BuiltinInt(mark, st == 0 ? 0 : kStreamFailed);
    }
    StrRef path = PathExpand(target.value);
    if (path.ptr == nullptr) {
        st = kErrFileIO;
    } else if (position == kWriteParamFile) {
        st = ParamFileUpdate(path, text);
    } else {
        int32_t at =
            position == kWriteReplaceFile ? kWriteReplace : static_cast<uint16_t>(position);
        st = FileWriteCheck(path, at, text);
    }
    return BuiltinInt(mark, st);
}

// EXEC$: a procedure entry through the procedure runner, or an expression
// file of the application folder.
ErrorCode FnExec(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef file = ArgFetchText(2, kinds, count, StrEmpty());
    StrRef entry = file.ptr != nullptr ? ArgFetchText(1, kinds, count, StrEmpty()) : file;
    if (file.ptr == nullptr) return BuiltinText(mark, file);
    if (entry.ptr == nullptr) return BuiltinText(mark, entry);
    if (file.len != 0 || PathPart(entry, kPathExt).len == 0) {
        ProcRunFn run = HookAs<ProcRunFn>(kHookProcedureRunner);
        if (run == nullptr) {
            AreaRelease(mark);
            return ErrorSetText(kErrFeatureRemoved, STR(kExecDetail), 0);
        }
        ErrorCode st = run(entry, file, kProcRunFromExpression);
        if (st != 0) {
            AreaRelease(mark);
            return st;
        }
        return BuiltinText(mark, DynPopValue(kListResults));
    }
    StrRef path = FindInFolders(DynGet(kListGlobals, kGlobAppFolder), entry);
    ErrorCode st = ExprFileRun(path, entry);
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    return BuiltinText(mark, StrCopy(StrEmpty()));
}
