// pellinor-tool check: reads every definition file of the application
// folder as the runtime reads it (procedures compiled, menus, report
// documents loaded with their directives), so that an author finds the
// errors of a whole application at once. One line per error: the file, the
// statement or line number and the error with its detail text; exit code 1
// when any fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "procedures/proc.h"
#include "reports/engine.h"
#include "startup/paths.h"
#include "tool.h"
#include "tool_data.h"

// The check of one menu file (tool_check_menus.cpp).
bool CheckMenu(StrRef name);

namespace {

// The procedure files of an application: its naming convention (the
// runtime itself takes procedure file names as they are given).
constexpr char kProcedurePattern[] = "*.PRC";
// Report documents, loaded with their directives followed.
constexpr char kDocumentPattern[] = "*.DOC";
constexpr char kMenuPattern[] = "*.PMT";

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
    std::printf("%.*s:%u: %s", name.len, name.ptr, ProcErrorStatement(),
                ToolDiagnostic(index).c_str());
    return false;
}

bool CheckDocument(StrRef name) {
    ErrorClear();
    ReportContext run{};
    run.document = name;
    ErrorCode st = ReportLoad(&run);
    ReportLinesFree(&run.lines);
    if (st == 0) return true;
    std::printf("%.*s:%u: %s", name.len, name.ptr, static_cast<unsigned>(ReportLoadErrorLine()),
                ToolDiagnostic(st).c_str());
    return false;
}

const DefinitionCheck kChecks[] = {
    {kProcedurePattern, CheckProcedure},
    {kDocumentPattern, CheckDocument},
    {kMenuPattern, CheckMenu},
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
    ToolDataArgs a;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr},
        {"--app", &a.place.app, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 0, 0);
    if (parsed != kToolRun) return parsed;
    // The runtime as the program brings it up: a dictionary that does not
    // read is reported as the program would report it; a folder without
    // one has no data files, which procedures may not need.
    a.dictOptional = true;
    int started = ToolDataStart(argv[0], a);
    if (started != 0) return started;
    int failed = 0;
    for (const DefinitionCheck& c : kChecks) failed += CheckFiles(c);
    int stopped = ToolStop();
    return failed != 0 ? kToolFailed : stopped;
}
