// Procedures of any bytes, loaded and run from their first statement with
// their variables released after the run. The executor has no bound on the
// statements it runs, so inputs that could repeat statements are skipped:
// those naming a jump, a call, a loop or the sums function (any case), or
// EXEC$, which runs a procedure from within one. Trace lines go nowhere.
#include <strings.h>

#include "fuzz_runtime.h"
#include "procedures/proc.h"

namespace {

bool MayRepeat(const std::string& text) {
    for (const char* word : {"goto", "gosub", "call", "loop", "do", "while", "until", "for", "next",
                             "repeat", "acum", "exec"}) {
        if (strcasestr(text.c_str(), word) != nullptr) return true;
    }
    return false;
}

void NoTrace(StrRef) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // A line ends at its first NUL, so words after one are checked too.
    for (char& c : text) {
        if (c == '\0') c = '\n';
    }
    if (MayRepeat(text)) return 0;
    FuzzMark mark = FuzzBegin();
    ProcSetTraceWriter(NoTrace);
    uint16_t results = DynCount(kListResults);
    FuzzWrite("\\Pellinor\\FUZZ.PRC", data, size);
    ProcRun(StrEmpty(), STR("FUZZ.PRC"), kRunLocal | kRunResult);
    if (ProcLoadedCount() != 0) abort();  // the run unloads the file it loaded
    DynTruncate(kListResults, results);
    FuzzEnd(mark);
    return 0;
}
