// Error codes and their names, the error register with its detail text, the
// report text, the message tables (built-in English, or a language module)
// and the message boxes.
#pragma once

#include <cstdint>

#include "core/types.h"

// Named errors.
constexpr ErrorCode kErrUserCanceled = 122;
constexpr ErrorCode kErrNullExpression = 123;
constexpr ErrorCode kErrUndefWarning = 124;
constexpr ErrorCode kErrTypeWarning = 125;
constexpr ErrorCode kErrBadUserData = 126;
constexpr ErrorCode kErrOutOfData = 127;
constexpr ErrorCode kErrTypeMismatch = 128;
constexpr ErrorCode kErrLoopFailure = 129;
constexpr ErrorCode kErrDiskIO = 130;
constexpr ErrorCode kErrFileIO = 131;
constexpr ErrorCode kErrProcExecution = 132;
constexpr ErrorCode kErrProcStack = 133;
constexpr ErrorCode kErrTransUpdate = 134;
constexpr ErrorCode kErrVarHandle = 135;
constexpr ErrorCode kErrDiskRead = 136;
constexpr ErrorCode kErrDiskWrite = 137;
constexpr ErrorCode kErrDiskOpen = 138;
constexpr ErrorCode kErrNetAccess = 139;
constexpr ErrorCode kErrBadExpression = 140;
constexpr ErrorCode kErrInternal = 141;
constexpr ErrorCode kErrFarHeapInit = 142;
constexpr ErrorCode kErrScreenEnviron = 143;
constexpr ErrorCode kErrIndexCommand = 144;
constexpr ErrorCode kErrOutOfMemory = 145;
constexpr ErrorCode kErrStringTooLong = 146;
constexpr ErrorCode kErrSyntax = 147;
constexpr ErrorCode kErrFeatureRemoved = 148;
constexpr ErrorCode kErrDimStruct = 149;
constexpr ErrorCode kErrBadStringType = 150;
constexpr ErrorCode kErrBadFileNumber = 151;
constexpr ErrorCode kErrFormatFailure = 152;
constexpr ErrorCode kErrStrConcat = 153;
constexpr ErrorCode kErrMemoryAlloc = 154;
constexpr ErrorCode kErrExpCalc = 155;
constexpr ErrorCode kErrLoadStr = 156;
constexpr ErrorCode kErrVarName = 157;
constexpr ErrorCode kErrBadCommandLine = 158;
constexpr ErrorCode kErrStrOutBound = 159;
constexpr ErrorCode kErrMemTest = 160;
constexpr ErrorCode kErrFileOutBound = 161;
constexpr ErrorCode kErrSql = 162;
constexpr ErrorCode kErrBadInputData = 163;
constexpr ErrorCode kErrFileNotFound = 164;
constexpr ErrorCode kErrFileExist = 165;
constexpr ErrorCode kErrFileOpening = 166;
constexpr ErrorCode kErrChildExec = 167;
constexpr ErrorCode kErrDataOutBound = 168;
constexpr ErrorCode kErrFileNotInit = 169;
constexpr ErrorCode kErrCommonCtl = 170;
constexpr ErrorCode kErrDeviceTimeout = 171;
constexpr ErrorCode kErrDeviceIO = 172;
constexpr ErrorCode kErrSystemCmd = 173;
constexpr ErrorCode kErrUserCheckFail = 174;
constexpr ErrorCode kErrPermissionDenied = 175;
constexpr ErrorCode kErrStructMemory = 176;
constexpr ErrorCode kErrScreenStruct = 177;
constexpr ErrorCode kErrMemoryLeaks = 178;
constexpr ErrorCode kErrWindowsControl = 179;
constexpr ErrorCode kErrMemoryOverflow = 180;
constexpr ErrorCode kErrVariableScreenField = 181;
constexpr ErrorCode kErrDataAlreadyExist = 183;
constexpr ErrorCode kErrOnlyLocalAccess = 184;
constexpr ErrorCode kErrGraphicSupportLow = 185;
// What a table's slot setter (a hook, an extension function, a procedure
// command handler) answers for a slot its table does not have.
constexpr ErrorCode kErrNoSuchSlot = 255;

// What a status says. A code below 122 (0 among them) is success or a value
// (a count, a handle, a position); 122 and above is a failure: the call did
// not do its work (0xffff, "not found", is one too). From 128 up a failure is
// a noted error: the error register keeps it and its report starts with
// "Error "; 122 to 127 (canceled, null expression, the two warnings, bad user
// data, out of data) are failures the register does not keep.
constexpr bool ErrorIsFailure(ErrorCode code) {
    return code >= kErrUserCanceled;
}
constexpr bool ErrorIsNoted(ErrorCode code) {
    return code >= kErrTypeMismatch;
}

// Module numbers of the error register (1-based).
enum ErrorModule : uint16_t {
    kModNone = 0,
    kModStringInit = 1,
    kModStringAssign,
    kModStrConcat,
    kModVarNmAssign,
    kModSqlConnect,
    kModSqlExec,
    kModExecCompiler,
    kModMallocMemAcums,
    kModExecRunTime,
    kModVarStruct,
    kModExpExec,
    kModSort,
    kModBufferFld,
    kModDynStrings,
    kModStructFuncs,
    kModFormatStrings,
    kModStreams,
    kModDataFile,
    kModLocalLists,
    kModScreens,
    kModDevices,
    kModHtmlScan,  // 22
};

// Message box kinds of MessageShow.
enum MessageKind {
    kMsgInfoRequest = 0,  // OK, information icon
    kMsgInformation = 1,  // OK, exclamation icon
    kMsgOkCancel = 2,
    kMsgFatal = 3,  // OK, stop icon
    kMsgRetryCancel = 4,
    kMsgYesNo = 5,
    kMsgYesNoCancel = 6,
    kMsgYesNoDefaultNo = 7,  // a question whose answer No is the default
};

StrRef ErrorName(ErrorCode code);         // view of the name, or "Undefined"
StrRef ErrorModuleName(uint16_t module);  // view; empty for 0 or out of range
int32_t ErrorNote(int condition, uint16_t module, ErrorCode code, int32_t value);
StrRef ErrorNoteStr(int condition, uint16_t module, ErrorCode code, StrRef text);
uint32_t ErrorLast();  // code in the low half, module in the high half
ErrorCode ErrorSetText(ErrorCode code, StrRef text, int append);
StrRef ErrorDetail();  // view of the detail text (list 9 entry 9)
void ErrorClear();
StrRef ErrorReportText(ErrorCode code);  // new; 0xffff = the register's code
ErrorCode ErrorShow(ErrorCode code);

// Message texts by four-digit number, "NNNN" or "NNNN default text".
StrRef MessageText(StrRef number);  // view; empty when the message does not exist
// A loader called when no language module file is found: it pushes lines on
// list 37 and returns their number.
using LanguageLoader = int (*)(void* user, int a, int b, ErrorCode* error);
// 0 when a module was loaded; 0xffff when none was found or it was ignored
// (the built-in tables stay in use).
ErrorCode LanguageLoad(LanguageLoader loader, void* user);
int LanguageState();   // 0 not loaded, 1 built-in tables, 2 module loaded
void LanguageReset();  // back to 0, for a new start in the same process
StrRef LanguageFileName(StrRef name, uint16_t language);  // new; 0xffff = current
int MessageShow(StrRef text, StrRef caption, int kind);   // Y, N or 3
int MessageConfirm(StrRef text);                          // 1 for yes
// A question of a kind (kMsgYesNo, kMsgYesNoDefaultNo) under a caption
// (empty: the kind's own): 1 for yes, in any language.
int MessageAsk(StrRef text, StrRef caption, int kind);

// Replaceable view of the window layer, used by MessageShow: whether a
// window is open and which one owns a box. Null entries mean "no window".
struct MessageWindowHooks {
    int (*windowOpen)();
    uint32_t (*topWindow)();
    void (*drainQueue)();  // removes the pending messages of the queue
};
extern MessageWindowHooks gMessageWindowHooks;
