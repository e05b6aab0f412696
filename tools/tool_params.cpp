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
#include "tool.h"

namespace {

// The separators between the entries of a parameter text.
const char kEntrySeparators[] = ": &/";

// The options and exactly want words; kToolRun, or the exit code.
int ParseArgs(int argc, char** argv, size_t want, ToolPlace* place,
              std::vector<const char*>* words) {
    const ToolOption options[] = {
        {"--root", &place->root, nullptr, nullptr},
        {"--app", &place->app, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    int parsed = ToolParseArgs(argc, argv, options, words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], *words, want, want);
    return parsed;
}

// A whole decimal number from a command-line word; 0 when it is not one.
int ParseNumber(const char* word, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || v < low || v > high) return 0;
    *out = v;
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
    ToolPlace place;
    std::vector<const char*> words;
    int parsed = ParseArgs(argc, argv, 2, &place, &words);
    if (parsed != kToolRun) return parsed;
    long key = 0;
    if (!ParseNumber(words[1], 0, 99999, &key))
        return ToolUsageError(argv[0], "KEY takes 0 to 99999, not '%s'", words[1]);
    if (ToolStart(argv[0], place, nullptr, kToolDictOptional) != 0) return kToolFailed;
    StrRef file = StrFromC(words[0]);
    uint16_t depth = DynCount(kListProcessParams);
    ErrorClear();
    // The parameters of a file that is not there are empty, as a process
    // finds them; the author is told the file is missing.
    uint16_t lines = DynCount(kListLines);
    ErrorCode status = 0;
    uint16_t mark = AreaMark();
    if (DefinitionLines(DefinitionFileName(file, kDefFilePpn), kDefParams,
                        static_cast<int32_t>(key), kListLines) == kNotFound) {
        ErrorSetText(kErrFileNotFound, file, 0);
        status = kErrFileNotFound;
    }
    AreaRelease(mark);
    DynTruncate(kListLines, lines);
    if (status == 0) status = ScreenParams(file, static_cast<int32_t>(key));
    if (status == 0) PrintParams(DynTop(kListProcessParams));
    DynTruncate(kListProcessParams, depth);
    if (status != 0) ToolPrintError(stdout, status);
    int stopped = ToolStop();
    return status != 0 ? kToolFailed : stopped;
}

int ToolLines(int argc, char** argv) {
    ToolPlace place;
    std::vector<const char*> words;
    int parsed = ParseArgs(argc, argv, 3, &place, &words);
    if (parsed != kToolRun) return parsed;
    long kind = 0;
    long key = 0;
    if (!ParseNumber(words[1], 0, kDefinitionKinds - 1, &kind))
        return ToolUsageError(argv[0], "KIND takes 0 to %u, not '%s'", kDefinitionKinds - 1,
                              words[1]);
    if (!ParseNumber(words[2], 0, 99999, &key))
        return ToolUsageError(argv[0], "KEY takes 0 to 99999, not '%s'", words[2]);
    if (ToolStart(argv[0], place, nullptr, kToolDictOptional) != 0) return kToolFailed;
    uint16_t before = DynCount(kListLines);
    ErrorClear();
    uint16_t count = DefinitionLines(StrFromC(words[0]), static_cast<uint16_t>(kind),
                                     static_cast<int32_t>(key), kListLines);
    int code = kToolOk;
    if (count == kNotFound) {
        ErrorSetText(kErrFileNotFound, StrFromC(words[0]), 0);
        ToolPrintError(stdout, kErrFileNotFound);
        code = kToolFailed;
    } else {
        for (uint16_t i = 0; i < count; ++i) PrintText(DynGet(kListLines, before + i));
    }
    if (ToolStop() != 0) code = kToolFailed;
    return code;
}
