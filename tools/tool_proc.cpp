// pellinor-tool proc: compiles and runs a procedure file in a runtime
// brought up as the program brings it up, from its first statement or from
// an entry point, and prints the value the run hands back, or its error, as
// eval prints values. Authors use it to try a procedure; tests use it to run
// the sample application's procedures end to end.
#include <cstdio>
#include <cstring>

#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"
#include "procedures/proc.h"
#include "tool.h"
#include "tool_data.h"
#include "tool_values.h"

namespace {

const char kProcUsage[] =
    "usage: pellinor-tool proc [--root DIR] [--app DIR] FILE [ENTRY] [--trace]\n";
constexpr int16_t kTraceStatements = 8;  // _TRACE bit of the statement trace

struct ProcArgs {
    const char* root = nullptr;
    const char* app = nullptr;
    const char* file = nullptr;
    const char* entry = nullptr;
    bool trace = false;
};

int ProcUsage() {
    std::fputs(kProcUsage, stderr);
    return 2;
}

// 0, or 2 for a usage error (reported on standard error).
int ParseProcArgs(int argc, char** argv, ProcArgs* out) {
    for (int i = 1; i < argc; i++) {
        if (ToolTakeOption(argc, argv, &i, "--root", &out->root) ||
            ToolTakeOption(argc, argv, &i, "--app", &out->app)) {
            continue;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            out->trace = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return ProcUsage();
        } else if (out->file == nullptr) {
            out->file = argv[i];
        } else if (out->entry == nullptr) {
            out->entry = argv[i];
        } else {
            return ProcUsage();
        }
    }
    if (out->file == nullptr || std::strlen(out->file) > 0xffff) return ProcUsage();
    if (out->entry != nullptr && std::strlen(out->entry) > 0xffff) return ProcUsage();
    return 0;
}

// Trace lines go to standard error, as they are.
void TraceToStderr(StrRef line) {
    std::fwrite(line.ptr, 1, line.len, stderr);
}

StrRef ArgText(const char* s) {
    return s != nullptr ? StrMake(s, static_cast<uint16_t>(std::strlen(s))) : StrEmpty();
}

}  // namespace

int ToolProc(int argc, char** argv) {
    ProcArgs args;
    int usage = ParseProcArgs(argc, argv, &args);
    if (usage != 0) return usage;
    // The runtime as the program brings it up, with its data files.
    int started = ToolDataStart(ToolDataArgs{args.root, args.app, nullptr});
    if (started != 0) return started;
    if (args.trace) {
        VarSysSetBits(kSysTrace, kTraceStatements);
        ProcSetTraceWriter(TraceToStderr);
    }
    ErrorClear();
    ErrorCode st = ProcRun(ArgText(args.entry), ArgText(args.file), kRunResult);
    std::string line;
    if (st != 0) {
        line = ToolErrorLine(st);
    } else {
        StrRef value = DynTop(kListResults);
        line = ProcResultKind() == 0 ? ToolNumberLine(value) : ToolTextLine(value);
        DynPop(kListResults);
    }
    std::printf("%s\n", line.c_str());
    ToolDataStop();
    return 0;
}
