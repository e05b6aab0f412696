// RuntimeHooks: 25 replaceable function slots (0 to 24) through which
// subsystems reach behaviour installed later by others (the screens' field
// variables, the procedure runner, the accept-window result handlers...).
// A slot holds a plain function pointer; each slot's user casts it to the
// signature documented for that slot (HookAs).
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kRuntimeHookSlots = 25;

// Slots with an assigned meaning.
constexpr uint16_t kHookFieldVariables = 0;  // FieldVarProvider
constexpr uint16_t kHookProcedureRunner = 1;
constexpr uint16_t kHookArrayProvider = 2;  // ArrayProvider
constexpr uint16_t kHookRelationalFile = 3;
constexpr uint16_t kHookHelp = 22;

// Field-variable provider (slot 0). Modes: 1 read (and 2 read from the saved
// values), 5 write, the new value being the top StringArea entry (a number
// arrives as a 4-byte entry). Answers a text (a read's value, or any non-null
// text for a successful write), or a null StrRef whose length is the status:
// 163 means "this name is not a field".
using FieldVarProvider = StrRef (*)(StrRef name, int mode);
constexpr int kFieldRead = 1;
constexpr int kFieldReadSaved = 2;
constexpr int kFieldWrite = 5;

// Procedure runner (slot 1): runs the procedure from the entry point entry
// or, with no entry, from the first statement of file; flags 0x01 local
// variables, 0x02 the run's value pushed on DynStrings list 30.
using ProcedureRunner = ErrorCode (*)(StrRef entry, StrRef file, uint16_t flags);

// Array provider (slot 2) for array names beginning with "_": name with its
// "(", first index; answers a text or an error StrRef.
using ArrayProvider = StrRef (*)(StrRef name, int32_t firstIndex);

using RuntimeHook = void (*)();

struct RuntimeHookTable {
    RuntimeHook slot[kRuntimeHookSlots];
};
extern RuntimeHookTable RuntimeHooks;

// Installs fn in a slot (null empties it); 0, or kErrNoSuchSlot (255) for a slot above 24.
ErrorCode HookRegister(uint16_t slot, RuntimeHook fn);
// The slot's function; null when empty or when the slot is above 24.
RuntimeHook HookGet(uint16_t slot);

template <typename F>
F HookAs(uint16_t slot) {
    return reinterpret_cast<F>(HookGet(slot));
}
template <typename F>
ErrorCode HookInstall(uint16_t slot, F fn) {
    return HookRegister(slot, reinterpret_cast<RuntimeHook>(fn));
}
