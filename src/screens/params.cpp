// Process parameters by number, and the keyed definition files.
#include "screens/params.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

// The seven groups of parameter names: a number's group is the one with the
// largest base not above it, and number - base is the 1-based item of the
// group's list (item 0, the base itself, names nothing).
struct ParamGroup {
    uint16_t base;
    const char* names;
};
const ParamGroup kParamGroups[] = {
    {100,
     "ACCEPT_PRC%,WINNAME$,PROG_MODE$,PARM_FILE$,PARM_FILE_WRITE$,SOURCEFILE%,IMP_MODE%,RD_EXP$,"
     "WR_EXP$,EOT_EXP$,RD_COND$,TARGET$,LOAD_IMPORT$,MNU_IMPORT$,AUTO_IMPORT$,STRUCT$,"
     "ACCEPT_REPEAT%"},
    {90, "DEVICE$,DOCNAME$,ACBOUND$,INDEX%,LIMITS$,AUXLOAD$,RESET$,STEPS$,PRCNAME$"},
    {70,
     "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,TITLE$,WD"},
    {50,
     "FD$,ALARM$,ASSIGN$,LNASSIGN$,FILEDEF$,PERFORM$,UPDFIELDS$,WIDTHS$,TYPES$,WINDOWS$,CLEAR$,"
     "ON_CONFIRM$,ON_CANCEL$,USR_COND$,IK$(1),IK$(2),IK$(3),ALARMDEL$"},
    {30,
     "NUMCAB$,WRITECAB0$,WRITECABS$,WRITELINS$,FITCLC$,FTCLC$,READCABS$,READLINS$,LNINS$,LNDEL$,"
     "ALARMLINS$,BOUNDS$,DOCTYPETXT$,MODE$,FASTFIND$,FLDUPDATE$,BEGINFLD%,MAXLIN%"},
    {10,
     "SCREENSIZE$,SET$,OPEN$,EDIT$,NOEDIT$,WRITE$,DOC$,DOCSETS$,HELP$,SAVED$,HIDDEN$,RELOPT%,"
     "UNICNDX%,AUTONDX%,KEYMAP%,SCANDEF$,SCANWIN$,SCANSET$,VOIDMODE%"},
    {0, "MODULES$,MENU$,CALLER$,SUBMENU$,LOAD$,EXEC$,COUNTER$,MAX_IDS_ATTR%,STATMSG$"},
};

// View of the bare name of parameter number; empty for a group base or a
// number past its group's list.
StrRef BareParamName(uint16_t number) {
    for (const ParamGroup& g : kParamGroups) {
        if (number < g.base) continue;
        uint16_t item = static_cast<uint16_t>(number - g.base);
        StrRef names = StrFromC(g.names);
        if (item == 0 || item > ListCount(names, ',')) return StrEmpty();
        return ListItem(names, ',', item);
    }
    return StrEmpty();
}

// View of the prefix item in force (without its "."), or the empty text.
StrRef ParamPrefix() {
    int16_t aux = VarSys(kSysAux);
    if (aux <= 0) return StrEmpty();
    return ListItem(DynGet(kListSettings, kSetParamPrefixes), ',', static_cast<uint16_t>(aux));
}

// Pushes the value of name in params and answers 0, or answers non-zero
// with nothing pushed.
ErrorCode CopyParam(StrRef params, StrRef name) {
    uint16_t mark = AreaMark();
    ErrorCode e = ParamCopy(params, name);
    if (e != 0) AreaRelease(mark);
    return e;
}

// Where a definition line's key lies and where its text begins.
struct DefinitionLayout {
    uint16_t keyStart;
    uint16_t keyLength;  // 0: no key
    uint16_t textStart;  // 0xffff: no text
    uint16_t dropLast;   // bytes left off the end of the text
};
const DefinitionLayout kDefinitionLayouts[kDefinitionKinds] = {
    {0, 0, 0, 0},          // plain lists
    {0, 2, 3, 0},          // process parameters
    {1, 2, 3, 1},          // screen layouts
    {0, 4, 5, 0},          // four-digit keys
    {0, 2, 2, 0},          // two-digit keys without separator
    {0, 0, kNotFound, 0},  // nothing
    {0, 5, 0, 0},          // five-digit keys
};

const DefinitionLayout& LayoutOf(uint16_t kind) {
    return kDefinitionLayouts[kind < kDefinitionKinds ? kind : uint16_t{kDefPlain}];
}

}  // namespace

StrRef ParamBareName(uint16_t number) {
    return BareParamName(number);
}

StrRef ParamName(uint16_t number) {
    uint16_t mark = AreaMark();
    StrRef bare = BareParamName(number);
    StrRef prefix = ParamPrefix();
    if (bare.len == 0 || prefix.len == 0) return AreaKeep(mark, StrCopy(bare));
    return AreaKeep(mark, StrConcat(StrConcat(prefix, STR(".")), bare));
}

StrRef ParamOf(uint16_t number, uint16_t item, StrRef params) {
    ErrorCode st = StrStatus(params);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    // The parameter text may be a view into the string lists, which the
    // evaluation below can move: work on a copy.
    StrRef text = StrCopy(params);
    StrRef bare = BareParamName(number);
    StrRef value = StrError(kNotFound);
    if (bare.len != 0 && text.ptr != nullptr) {
        StrRef name = ParamName(number);
        if (CopyParam(text, name) == 0) {
            value = AreaTop();
        } else if (name.len != bare.len && CopyParam(text, bare) == 0) {
            value = AreaTop();
        } else if (StrFindChar(bare, 0, '(', 1) == kNotFound) {
            StrRef expression = StrReplace(bare, STR("%"), StrEmpty(), 1);
            value = ExprText(expression);
            if (value.ptr == nullptr) value = StrCopy(StrEmpty());
        }
    }
    if (value.ptr == nullptr) value = StrCopy(StrEmpty());
    if (item >= 1 && item <= 0xfffe) value = StrCopy(ListItem(value, ',', item));
    return AreaKeep(mark, value);
}

StrRef ParamOf(uint16_t number, uint16_t item) {
    return ParamOf(number, item, DynTop(kListProcessParams));
}

int32_t ParamNumber(uint16_t number, uint16_t item) {
    uint16_t mark = AreaMark();
    StrRef text = ParamOf(number, item);
    int32_t held = 0;
    if (text.ptr != nullptr) {
        ErrorCode kind = ExprEval(text);
        if (kind == 0) {
            held = AreaInt();
        } else if (kind == 1) {
            held = NumberFromText(AreaTop(), VarPrecis());
        }
    }
    AreaRelease(mark);
    return IntDivRound(held, VarScale());
}

StrRef DefinitionExt(uint16_t type) {
    StrRef list = STR(kDefinitionExtensions);
    if (type < 1 || type > ListCount(list, ',')) return StrEmpty();
    return ListItem(list, ',', type);
}

StrRef DefinitionFileName(StrRef name, uint16_t type) {
    ErrorCode st = StrStatus(name);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef ext = PathPart(name, kPathExt);
    if (StrStatus(ext) != 0 || ext.len != 0 || DefinitionExt(type).len == 0) {
        return AreaKeep(mark, StrCopy(name));
    }
    return AreaKeep(mark, StrConcat(StrConcat(name, STR(".")), DefinitionExt(type)));
}

int32_t DefinitionKey(StrRef line, uint16_t kind) {
    const DefinitionLayout& l = LayoutOf(kind);
    if (l.keyLength == 0 || line.ptr == nullptr) return 0;
    char digits[8];
    uint16_t n = 0;
    for (uint16_t i = l.keyStart; i < l.keyStart + l.keyLength && i < line.len; ++i) {
        digits[n++] = line.ptr[i] == ' ' ? '0' : line.ptr[i];
    }
    return StrToInt(StrMake(digits, n));
}

StrRef DefinitionText(StrRef line, uint16_t kind) {
    const DefinitionLayout& l = LayoutOf(kind);
    if (line.ptr == nullptr || l.textStart == kNotFound || line.len <= l.textStart) {
        return StrMake(line.ptr, 0);
    }
    uint16_t len = static_cast<uint16_t>(line.len - l.textStart);
    len = len > l.dropLast ? static_cast<uint16_t>(len - l.dropLast) : 0;
    return StrMake(line.ptr + l.textStart, len);
}

uint16_t DefinitionOpen(StrRef name) {
    constexpr uint16_t kFlags = kOpenUpdate | kOpenNoUpdate | kOpenQuiet;
    uint16_t mark = AreaMark();
    StrRef path = PathExpand(name);
    uint16_t h = StrStatus(path) == 0 ? StreamOpen(path, kFlags) : kStreamNoHandle;
    if (h < kStreamFirstFile || h >= kStreamSlots) {
        StrRef again = FolderFile(PathPart(path, kPathName | kPathExt), APPPATH_DEFAULT);
        h = StrStatus(again) == 0 ? StreamOpen(again, kFlags) : kStreamNoHandle;
    }
    AreaRelease(mark);
    return h >= kStreamFirstFile && h < kStreamSlots ? h : kNotFound;
}

uint16_t DefinitionLines(StrRef name, uint16_t kind, int32_t key, uint16_t targetList) {
    uint16_t h = DefinitionOpen(name);
    if (h == kNotFound) return kNotFound;
    uint16_t count = 0;
    ErrorCode status = 0;
    for (;;) {
        uint16_t mark = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        if (line.ptr == nullptr) {
            AreaRelease(mark);
            break;  // the end of the file (or a read that failed)
        }
        if (DefinitionKey(line, kind) == key) {
            status = DynPush(targetList, DefinitionText(line, kind));
            if (status == 0) ++count;
        }
        AreaRelease(mark);
        if (status != 0) break;
    }
    StreamClose(h);
    return status != 0 ? kNotFound : count;
}

uint16_t DefinitionQueue(StrRef name, uint16_t kind, int32_t key, uint16_t* first) {
    *first = DynCount(kListLines);
    uint16_t count = DefinitionLines(name, kind, key, kListLines);
    return count == kNotFound ? static_cast<uint16_t>(DynCount(kListLines) - *first) : count;
}

void DefinitionUnqueue(uint16_t first, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) DynDelete(kListLines, first);
}

ErrorCode ScreenParams(StrRef name, int32_t key) {
    uint16_t mark = AreaMark();
    // The lines pass through the lines queue and are taken out again once
    // joined.
    uint16_t before = 0;
    uint16_t count =
        DefinitionQueue(DefinitionFileName(name, kDefFilePpn), kDefParams, key, &before);
    StrRef joined = StrCopy(StrEmpty());
    for (uint16_t i = 0; i < count; ++i) {
        joined = AreaKeep(mark, StrJoin(joined, STR(":"), DynGet(kListLines, before + i)));
    }
    DefinitionUnqueue(before, count);
    ErrorCode status = StrStatus(joined);
    // A failed join still leaves the process its (empty) parameter text, so
    // that the push and the pop of the process stay paired.
    ErrorCode pushed = DynPush(kListProcessParams, status == 0 ? joined : StrEmpty());
    AreaRelease(mark);
    return status != 0 ? status : pushed;
}
