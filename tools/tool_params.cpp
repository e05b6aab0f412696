// pellinor-tool params and lines: what the runtime reads from a keyed
// definition file. "params FILE KEY" prints the process parameters of a
// screen key of a "PPN" file, one NAME=value per line in the order they are
// written, with the values as a process reads them; "lines FILE KIND KEY"
// prints the texts of the lines of a key of a file of any kind. FILE is a
// device path; a name without folder is looked for in the application's
// folder, as the runtime does.
#include <cstdio>
#include <cstdlib>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "screens/params.h"
#include "startup/startup.h"
#include "tool.h"

namespace {

const char kParamsUsage[] = "usage: pellinor-tool params [--root DIR] [--app DIR] FILE KEY\n";
const char kLinesUsage[] = "usage: pellinor-tool lines [--root DIR] [--app DIR] FILE KIND KEY\n";
constexpr int kMaxWords = 3;

// The separators between the entries of a parameter text.
const char kEntrySeparators[] = ": &/";

struct DefinitionArgs {
    const char* root;
    const char* app;
    const char* words[kMaxWords];
    int count;
};

// The options and exactly want positional words; 0 on a usage error.
int ParseArgs(int argc, char** argv, int want, DefinitionArgs* out) {
    *out = DefinitionArgs{nullptr, nullptr, {nullptr, nullptr, nullptr}, 0};
    for (int i = 1; i < argc; i++) {
        if (ToolTakeOption(argc, argv, &i, "--root", &out->root)) continue;
        if (ToolTakeOption(argc, argv, &i, "--app", &out->app)) continue;
        if (argv[i][0] == '-' && argv[i][1] == '-') return 0;
        if (out->count == want) return 0;
        out->words[out->count++] = argv[i];
    }
    return out->count == want;
}

// A whole decimal number from a command-line word; 0 when it is not one.
int ParseNumber(const char* word, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || v < low || v > high) return 0;
    *out = v;
    return 1;
}

// Brings the runtime up as the program does; 0, or 1 after saying why not.
int StartRuntime(const DefinitionArgs& a) {
    if (ToolPlatformStart(a.root) != 0) return 1;
    ErrorCode started = RuntimeStartForTool(nullptr, a.app, nullptr, kToolDictOptional);
    if (started == 0) return 0;
    StrRef name = ErrorName(started);
    std::printf("E %u %.*s\n", started, name.ptr ? name.len : 0, name.ptr ? name.ptr : "");
    RuntimeStopForTool();
    return 1;
}

void PrintText(StrRef s) {
    if (s.ptr != nullptr) std::fwrite(s.ptr, 1, s.len, stdout);
    std::fputc('\n', stdout);
}

// Prints each parameter of the text once, in the order of the text, with
// the value ParamCopy gives a process. An entry with "=" names its
// parameter before it; an entry without one is a name in the colon form,
// whose value is the entry after it.
void PrintParams(StrRef params) {
    uint16_t mark = AreaMark();
    StrRef seen = StrCopy(StrEmpty());
    uint16_t at = 0;
    bool valueNext = false;
    while (at < params.len) {
        uint16_t end = StrFindAny(params, at, STR(kEntrySeparators), 0);
        if (end == kNotFound) end = params.len;
        StrRef entry = StrMake(params.ptr + at, static_cast<uint16_t>(end - at));
        at = static_cast<uint16_t>(end + 1);
        if (entry.len == 0) continue;
        if (valueNext) {
            valueNext = false;
            continue;
        }
        uint16_t eq = StrFindChar(entry, 0, '=', 0);
        StrRef name = StrSub(entry, 0, eq);
        if (eq == kNotFound) valueNext = true;
        if (name.len == 0 || ListIndex(seen, name, '\0') != 0) continue;
        seen = StrJoin(seen, StrMake(const_cast<char*>("\0"), 1), name);
        uint16_t m = AreaMark();
        if (ParamCopy(params, name) == 0) {
            std::printf("%.*s=", name.len, name.ptr);
            PrintText(AreaTop());
        }
        AreaRelease(m);
    }
    AreaRelease(mark);
}

}  // namespace

int ToolParams(int argc, char** argv) {
    DefinitionArgs a;
    long key = 0;
    if (!ParseArgs(argc, argv, 2, &a) || !ParseNumber(a.words[1], 0, 99999, &key)) {
        std::fputs(kParamsUsage, stderr);
        return 2;
    }
    if (StartRuntime(a) != 0) return 1;
    StrRef file = StrFromC(a.words[0]);
    uint16_t depth = DynCount(kListProcessParams);
    ErrorCode status = ScreenParams(file, static_cast<int32_t>(key));
    if (status == 0) PrintParams(DynTop(kListProcessParams));
    DynTruncate(kListProcessParams, depth);
    if (status != 0) {
        StrRef name = ErrorName(status);
        std::printf("E %u %.*s\n", status, name.ptr ? name.len : 0, name.ptr ? name.ptr : "");
    }
    RuntimeStopForTool();
    return status != 0 ? 1 : 0;
}

int ToolLines(int argc, char** argv) {
    DefinitionArgs a;
    long kind = 0;
    long key = 0;
    if (!ParseArgs(argc, argv, 3, &a) || !ParseNumber(a.words[1], 0, kDefinitionKinds - 1, &kind) ||
        !ParseNumber(a.words[2], 0, 99999, &key)) {
        std::fputs(kLinesUsage, stderr);
        return 2;
    }
    if (StartRuntime(a) != 0) return 1;
    uint16_t before = DynCount(kListLines);
    uint16_t count = DefinitionLines(StrFromC(a.words[0]), static_cast<uint16_t>(kind),
                                     static_cast<int32_t>(key), kListLines);
    int code = 0;
    if (count == kNotFound) {
        StrRef name = ErrorName(kErrFileNotFound);
        std::printf("E %u %.*s: %s\n", kErrFileNotFound, name.ptr ? name.len : 0,
                    name.ptr ? name.ptr : "", a.words[0]);
        code = 1;
    } else {
        for (uint16_t i = 0; i < count; ++i) PrintText(DynGet(kListLines, before + i));
    }
    RuntimeStopForTool();
    return code;
}
