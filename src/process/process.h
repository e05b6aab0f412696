// Process requests: a text that names a process type and carries its
// arguments (⟨Report stock.ppn⟩, ⟨MantMain,ITEMS⟩), its parsing, the process
// hook that runs parsed requests, and the default dispatcher that hands each
// type to the subsystem running it.
//
// A handler receives a 32-bit code (status in the low half, type in the high
// half) and the argument text, and returns an ErrorCode.
#pragma once

#include <cstdint>

#include "core/types.h"

// Process types, numbered as in the type list.
enum ProcessType : uint16_t {
    kProcUnknown = 0,
    kProcMenu = 1,
    kProcAccept,
    kProcAcceptRun,
    kProcMantAux,
    kProcMantMain,
    kProcMantAuto,
    kProcMantMovs,
    kProcLnManMain,
    kProcLnNavMain,
    kProcPrcExec,
    kProcReport,
    kProcReorg,
    kProcCopy,
    kProcFileTrans,
    kProcHelp,
    kProcPerform,
    kProcFontSet,
    kProcWizzSelect,
    kProcExpEval,  // 19
};
constexpr uint16_t kProcTypeCount = 19;

constexpr char kMsgProcessNotDefined[] = "0031";

// A parsed request. args is a StringArea entry above the caller's mark when
// status is 0, and the empty text otherwise.
struct ProcessRequest {
    uint16_t status;  // 0, or 163 when the type word is not a process type
    uint16_t type;    // 1 to 19; 0 when unknown
    StrRef args;      // the text without its type word and one separator
};

using ProcessHook = ErrorCode (*)(uint32_t code, StrRef args);
// The lifecycle callback an application may give to start-up: called with
// 16 x flags + 1 before the application is configured, 16 x flags + 2 after,
// and 3 at shutdown.
using LifecycleCallback = ErrorCode (*)(uint16_t event);

constexpr uint32_t ProcessCode(uint16_t status, uint16_t type) {
    return static_cast<uint32_t>(status) | (static_cast<uint32_t>(type) << 16);
}
constexpr uint16_t ProcessCodeStatus(uint32_t code) {
    return static_cast<uint16_t>(code);
}
constexpr uint16_t ProcessCodeType(uint32_t code) {
    return static_cast<uint16_t>(code >> 16);
}

// The type's name (view); empty outside 1 to 19.
StrRef ProcessTypeName(uint16_t type);
ProcessRequest ProcessParse(StrRef text);
// Registers the default dispatcher as the hook when none is registered,
// parses the text and calls the hook. The arguments are released afterwards.
ErrorCode ProcessRun(StrRef text, ProcessHook defaultDispatcher);
void ProcessSetHook(ProcessHook hook);  // replaces any previous hook
ProcessHook ProcessGetHook();
ErrorCode ProcessDispatch(uint32_t code, StrRef args);
// New: the text when it parses as a request, else ⟨type-name text⟩.
StrRef ProcessText(StrRef text, uint16_t type);

// The subsystems behind the dispatcher register their process here as they
// are started: Menu, AcceptRun, Report, Reorg and Help. Types without a
// registered handler answer "Process not defined" (163). Registering any
// other type is refused with 163.
ErrorCode ProcessSetHandler(uint16_t type, ProcessHook handler);

// The lifecycle callback slot, filled by start-up from the application's
// entry (null: none).
void ProcessSetLifecycle(LifecycleCallback callback);
LifecycleCallback ProcessLifecycle();
