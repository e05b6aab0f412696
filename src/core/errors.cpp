// Error names, the error register with its detail text, and the report text
// and box that show an error once to the user.
#include "core/errors.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"

namespace {

constexpr ErrorCode kFirstNamed = 122;
constexpr ErrorCode kLastNamed = 185;
constexpr ErrorCode kLastWarning = 120;
constexpr ErrorCode kErrUndefinedDetail = 121;  // reported by its detail text, as 126 is

// Names of the codes 122 to 185; null for a code that has none.
const char* const kErrorNames[kLastNamed - kFirstNamed + 1] = {
    "User Canceled",          // 122
    "Null Expression",        // 123
    "Undef.Warning",          // 124
    "Type Warning",           // 125
    "Bad user data",          // 126
    "Out of Data",            // 127
    "Type Mismatch",          // 128
    "Loop Failure",           // 129
    "Disk I/O",               // 130
    "File I/O",               // 131
    "Procedure Execution",    // 132
    "PRCSTCKERROR",           // 133
    "TRANSUPERROR",           // 134
    "VARHANDLERROR",          // 135
    "DISKREADERROR",          // 136
    "DISKWRITERROR",          // 137
    "DISKOPENERROR",          // 138
    "NETACCESERROR",          // 139
    "BADEXPRESION",           // 140
    "INTERNALERROR",          // 141
    "FARHEAPINIERR",          // 142
    "Screen Environ",         // 143
    "INDEXCMDERROR",          // 144
    "OUTOFMEMORY",            // 145
    "STRINGTOOLONG",          // 146
    "SINTAXERROR",            // 147
    "FEATUREREMOVED",         // 148
    "DIMSTRUCERROR",          // 149
    "BADSTRINGTYPE",          // 150
    "BADFILENUMBER",          // 151
    "FORMATFAILURE",          // 152
    "STRCONCATERR",           // 153
    "MEMORYALLOCERR",         // 154
    "EXPCALCERROR",           // 155
    "LOADSTRERROR",           // 156
    "VARNAMEERROR",           // 157
    "BADCOMMANDLINE",         // 158
    "STROUTBOUND",            // 159
    "MEMTESTERROR",           // 160
    "FILEOUTBOUND",           // 161
    "SQLERROR",               // 162
    "BADINPUTDATA",           // 163
    "File Not Found",         // 164
    "File Exist",             // 165
    "File Opening",           // 166
    "CHILDEXECERROR",         // 167
    "DATAOUTBOUND",           // 168
    "FILENOTINIT",            // 169
    "COMMONCTLERROR",         // 170
    "DEVICETIMEOUT",          // 171
    "DEVICEIOERROR",          // 172
    "SYSTEMCMDERROR",         // 173
    "User Check Fail",        // 174
    "Permission Denied",      // 175
    "StructMemError",         // 176
    "ScreenStructErr",        // 177
    "Memory Leaks",           // 178
    "Windows Control Error",  // 179
    "Memory Overflow",        // 180
    "Variable ScreenField",   // 181
    nullptr,                  // 182
    "Data Already exist",     // 183
    "Only Local Access",      // 184
    "Graphic Support Low",    // 185
};

const char kModuleNames[] =
    "STRINGINIT,STRINGASSIGN,STRCONCAT,VARNMASSIGN,SQLCONNECT,SQLEXEC,EXEC_COMPILER,"
    "Malloc-MemAcums,ExecRunTime,VarStruct,ExpExec,Sort,BufferFld,DynStrings,StructFuncs,"
    "FormatStrings,Streams,DataFile,LocalLists,Screens,Devices,HtmlScan";
constexpr uint16_t kModuleCount = kModHtmlScan;

// The error register: the first serious code of a piece of work and the
// module that noted it.
struct ErrorRegister {
    uint16_t code;
    uint16_t module;
};

ErrorRegister gRegister;

}  // namespace

StrRef ErrorName(ErrorCode code) {
    const char* name = nullptr;
    if (code >= kFirstNamed && code <= kLastNamed) name = kErrorNames[code - kFirstNamed];
    return StrFromC(name != nullptr ? name : "Undefined");
}

StrRef ErrorModuleName(uint16_t module) {
    if (module == kModNone || module > kModuleCount) return StrEmpty();
    return ListItem(STR(kModuleNames), ',', module);
}

// Condition 1 notes the code only on an empty register and only when it is
// serious; condition 2 forces it in.
int32_t ErrorNote(int condition, uint16_t module, ErrorCode code, int32_t value) {
    if (condition == 0) return 0;
    if ((gRegister.code == 0 && ErrorIsNoted(code)) || condition == 2) {
        gRegister = ErrorRegister{code, module};
    }
    return value;
}

StrRef ErrorNoteStr(int condition, uint16_t module, ErrorCode code, StrRef text) {
    if (condition == 0) return text;
    ErrorNote(condition, module, code, 0);
    return StrError(code);
}

uint32_t ErrorLast() {
    return static_cast<uint32_t>(gRegister.code) | (static_cast<uint32_t>(gRegister.module) << 16);
}

StrRef ErrorDetail() {
    return DynGet(kListSettings, kSetErrorDetail);
}

// With append the detail keeps its earlier lines, cut back from the end
// below 1024 bytes first, and gains T on a new line.
ErrorCode ErrorSetText(ErrorCode code, StrRef text, int append) {
    constexpr uint16_t kDetailKeep = 1024;
    StrRef detail = ErrorDetail();
    if (!append || detail.len == 0) {
        DynSet(kListSettings, kSetErrorDetail, text);
        return code;
    }
    while (detail.len > kDetailKeep) {
        uint16_t cr = StrFindLast(detail, STR("\r"), kFindByte, 1);
        // A detail with no line break left is cut to the bound instead, so
        // the loop always ends.
        detail.len = cr != kNotFound ? cr : kDetailKeep;
    }
    uint16_t mark = AreaMark();
    DynSet(kListSettings, kSetErrorDetail, StrJoin(detail, STR("\r\n"), text));
    AreaRelease(mark);
    return code;
}

void ErrorClear() {
    ErrorNote(2, kModNone, 0, 0);
    DynSet(kListSettings, kSetErrorDetail, StrEmpty());
}

StrRef ErrorReportText(ErrorCode code) {
    if (code == kNotFound && gRegister.code != 0) code = gRegister.code;
    uint16_t mark = AreaMark();
    // The first message lookup may load the language module into the store,
    // so the detail's view is taken after it.
    StrRef prefix = MessageText(STR("0009"));
    StrRef detail = ErrorDetail();
    StrRef base;
    if (code == 0) {
        base = MessageText(STR("0005"));
    } else if (code <= kLastWarning) {
        base = MessageText(STR("0008"));
    } else if ((code == kErrUndefinedDetail || code == kErrBadUserData) && detail.len != 0) {
        base = detail;
    } else {
        base = ErrorName(code);
    }
    StrRef text = StrCopy(base);
    if (ErrorIsNoted(code)) {
        text = StrConcat(prefix, base);
        if (gRegister.module != kModNone) {
            StrRef module = StrConcat(STR("("), ErrorModuleName(gRegister.module));
            text = StrConcat(text, StrConcat(module, STR(")")));
        }
        if (detail.len != 0) text = StrConcat(text, StrConcat(STR(": "), detail));
    }
    return AreaKeep(mark, text);
}

// The detail is shown once: afterwards it is emptied. It is emptied in place
// rather than removed, since removing it would move the entries after it
// (the log file name) into its place.
ErrorCode ErrorShow(ErrorCode code) {
    bool serious = ErrorIsNoted(code);
    uint16_t mark = AreaMark();
    StrRef caption = MessageText(serious ? STR("0013") : STR("0012"));
    MessageShow(ErrorReportText(code), caption, serious ? kMsgFatal : kMsgInformation);
    AreaRelease(mark);
    if (DynCount(kListSettings) <= kSetErrorDetail) return 0;
    return DynSet(kListSettings, kSetErrorDetail, StrEmpty());
}
