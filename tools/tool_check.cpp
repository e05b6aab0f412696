// pellinor-tool check: compiles every definition file of the application
// folder that the runtime compiles, and reads its help files, so that an
// author finds the errors of a whole application at once. One line per
// error: the file, the statement or line number and the error with its
// detail text; exit code 1 when any fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "maintenance/help.h"
#include "procedures/proc.h"
#include "startup/paths.h"
#include "tool.h"
#include "tool_data.h"
#include "tool_values.h"

namespace {

const char kCheckUsage[] = "usage: pellinor-tool check [--root DIR] [--app DIR]\n";

// The procedure files of an application: its naming convention (the
// runtime itself takes procedure file names as they are given).
constexpr char kProcedurePattern[] = "*.PRC";
constexpr char kHelpPattern[] = "*.HLP";

// One kind of definition file: the pattern of its names in the application
// folder and the check of one file, which prints its errors and answers
// whether the file is sound.
struct DefinitionCheck {
    const char* pattern;
    bool (*check)(StrRef name);
};

bool CheckProcedure(StrRef name) {
    ErrorClear();
    uint16_t index = ProcLoad(name);
    if (!ErrorIsFailure(index)) {
        ProcUnload(index);
        return true;
    }
    std::printf("%.*s:%u: %s\n", name.len, name.ptr, ProcErrorStatement(),
                ToolErrorLine(index).c_str());
    return false;
}

// A help file: every line that is neither blank nor numbered in one of the
// help layouts is one that no help text shows.
bool CheckHelpFile(StrRef name) {
    uint16_t mark = AreaMark();
    uint16_t h = StreamOpen(PathJoin(FolderOf(APPPATH_DEFAULT), name),
                            kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) {
        std::printf("%.*s: cannot be read\n", name.len, name.ptr);
        AreaRelease(mark);
        return false;
    }
    bool sound = true;
    for (unsigned number = 1;; ++number) {
        uint16_t m = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        if (line.ptr == nullptr) break;
        if (!HelpLineReadable(line)) {
            std::printf("%.*s:%u: not a numbered help line: %.*s\n", name.len, name.ptr, number,
                        line.len, line.ptr);
            sound = false;
        }
        AreaRelease(m);
    }
    StreamClose(h);
    AreaRelease(mark);
    return sound;
}

const DefinitionCheck kChecks[] = {
    {kProcedurePattern, CheckProcedure},
    {kHelpPattern, CheckHelpFile},
};

// Checks every file of the folder matching the pattern; the number that
// failed.
int CheckFiles(const DefinitionCheck& c) {
    uint16_t mark = AreaMark();
    StrRef names;
    int failed = 0;
    if (FindFiles(PathJoin(FolderOf(APPPATH_DEFAULT), StrFromC(c.pattern)), &names) == 0) {
        uint16_t n = ListCount(names, '\0');
        for (uint16_t k = 1; k <= n; ++k) {
            if (!c.check(ListItem(names, '\0', k))) ++failed;
        }
    }
    AreaRelease(mark);
    return failed;
}

}  // namespace

int ToolCheck(int argc, char** argv) {
    ToolDataArgs a{nullptr, nullptr, nullptr};
    for (int i = 1; i < argc; i++) {
        if (!ToolTakeOption(argc, argv, &i, "--root", &a.root) &&
            !ToolTakeOption(argc, argv, &i, "--app", &a.app)) {
            std::fputs(kCheckUsage, stderr);
            return 2;
        }
    }
    // The runtime as the program brings it up: a dictionary that does not
    // read is reported as the program would report it.
    int started = ToolDataStart(a);
    if (started != 0) return started;
    int failed = 0;
    for (const DefinitionCheck& c : kChecks) failed += CheckFiles(c);
    ToolDataStop();
    return failed != 0 ? 1 : 0;
}
