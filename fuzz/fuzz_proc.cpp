// The procedure compiler on arbitrary procedure text: each input is a
// procedure file in the application folder, loaded and compiled as a run
// loads it, its statements and entry points walked, and unloaded. Nothing
// is run: a procedure may loop for ever.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "fuzz_device_root.h"
#include "procedures/proc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictAsProgram, true);
    FuzzWrite("\\Pellinor\\FUZZ.PRC", data, size);
    uint16_t mark = AreaMark();
    uint16_t lines = DynCount(kListLines);
    uint16_t index = ProcLoad(STR("FUZZ.PRC"));
    if (index < kErrUserCanceled) {
        CompiledProc* proc = ProcAt(index);
        if (proc == nullptr) abort();
        for (uint16_t i = 0; i < proc->count; ++i) {
            const ProcStatement& s = proc->statements[i];
            if (s.target > proc->count) abort();  // a jump outside the procedure
            ProcKeywordName(s.command);
        }
        for (uint16_t e = 0; e < proc->entryCount; ++e) {
            if (proc->entryIndex[e] > proc->count) abort();
            uint16_t start = 0;
            ProcFind(ListItem(proc->entries, '\0', static_cast<uint16_t>(e + 1)), &start);
        }
        ProcUnload(index);
    }
    if (ProcLoadedCount() != 0) abort();         // a failed load leaves nothing loaded
    if (DynCount(kListLines) != lines) abort();  // the lines read are all taken
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
