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

constexpr int16_t kTraceStatements = 8;  // _TRACE bit of the statement trace

struct ProcArgs {
    ToolDataArgs data;
    const char* file = nullptr;
    const char* entry = nullptr;
    bool trace = false;
};

int ParseProcArgs(int argc, char** argv, ProcArgs* out) {
    const ToolOption options[] = {
        {"--root", &out->data.place.root, nullptr, nullptr},
        {"--app", &out->data.place.app, nullptr, nullptr},
        {"--trace", nullptr, nullptr, &out->trace},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 1, 2);
    if (parsed != kToolRun) return parsed;
    out->file = words[0];
    if (words.size() > 1) out->entry = words[1];
    for (const char* w : words) {
        if (std::strlen(w) > 0xffff) return ToolUsageError(argv[0], "an argument is too long");
    }
    return kToolRun;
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
    int parsed = ParseProcArgs(argc, argv, &args);
    if (parsed != kToolRun) return parsed;
    // The runtime as the program brings it up, with the data files of the
    // dictionary when the application folder has one.
    args.data.dictOptional = true;
    int started = ToolDataStart(argv[0], args.data);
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
    int stopped = ToolStop();
    return st != 0 ? kToolFailed : stopped;
}
