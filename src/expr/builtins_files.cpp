// The functions of the function list over files: streams and whole files,
// procedures and expression files, and the update of a parameter file. The
// functions over the data files are the data files' own (datafiles/functions.cpp).
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/builtins_fns.h"
#include "expr/expr_internal.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

constexpr int16_t kWriteParamFile = -2;
constexpr int16_t kWriteReplaceFile = -3;
constexpr int32_t kStreamFailed = -1;
constexpr char kEndOfFileByte = 26;
constexpr char kExecDetail[] = "EXEC$()";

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
