// pellinor-tool check: reads every definition file of the application
// folder as the runtime reads it (procedures compiled, menus, report
// documents loaded with their directives, help files read) and builds every
// screen it builds (each key of a layout file, each inline accept of a
// parameter file), so that an author finds the errors of a whole
// application at once. One line per error: the file, the statement, line
// number or screen key and the error with its detail text; exit code 1 when
// any fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/variables.h"
#include "maintenance/help.h"
#include "procedures/proc.h"
#include "reports/engine.h"
#include "screens/params.h"
#include "screens/screens.h"
#include "services/paths.h"
#include "tool.h"
#include "tool_data.h"
#include "tool_values.h"

// The check of one menu file (tool_check_menus.cpp).
bool CheckMenu(StrRef name);

namespace {

// The procedure files of an application: its naming convention (the
// runtime itself takes procedure file names as they are given).
constexpr char kProcedurePattern[] = "*.PRC";
// Report documents, loaded with their directives followed.
constexpr char kDocumentPattern[] = "*.DOC";
constexpr char kMenuPattern[] = "*.PMT";
// Screen layouts and process parameters.
constexpr char kLayoutPattern[] = "*.PAN";
constexpr char kParamsPattern[] = "*.PPN";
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

// The keys of a keyed definition file, each once, in file order, into keys
// (at most max); their number.
uint16_t FileKeys(StrRef name, uint16_t kind, int32_t* keys, uint16_t max) {
    uint16_t before = 0;
    uint16_t lines = DefinitionQueue(name, kDefPlain, 0, &before);
    uint16_t count = 0;
    for (uint16_t i = 0; i < lines; ++i) {
        int32_t key = DefinitionKey(DynGet(kListLines, static_cast<uint16_t>(before + i)), kind);
        bool seen = false;
        for (uint16_t k = 0; k < count && !seen; ++k) seen = keys[k] == key;
        if (!seen && count < max) keys[count++] = key;
    }
    DefinitionUnqueue(before, lines);
    return count;
}

constexpr uint16_t kMaxKeys = 100;  // keys are two digits

void PrintScreenError(StrRef name, int32_t key, ErrorCode e) {
    std::printf("%.*s:%d: %s\n", name.len, name.ptr, static_cast<int>(key),
                ToolErrorLine(e).c_str());
}

// Every screen of a layout file, built as a window would build it (its
// captions queued instead of shown).
bool CheckLayout(StrRef name) {
    int32_t keys[kMaxKeys];
    uint16_t count = FileKeys(name, kDefScreen, keys, kMaxKeys);
    bool sound = true;
    StrRef base = PathPart(name, kPathName);
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t mark = AreaMark();
        ErrorClear();
        VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
        StrRef screenName = StrFormat(64, STR("%s,%d"), base, static_cast<int>(keys[k]));
        ErrorCode e =
            ScreenLoad(PathPart(name, kPathFolder | kPathName), screenName, keys[k], 0, StrEmpty());
        DynTruncate(kListCaptions, 0);
        if (e == 0) {
            // A field whose type could not be resolved keeps its error.
            ScreenDef def = ScreenCurrent();
            for (uint16_t i = 0; i < def.fieldCount; ++i) {
                if (def.fields[i].status == 0) continue;
                std::printf("%.*s:%d: field %u: %s\n", name.len, name.ptr,
                            static_cast<int>(keys[k]), i + 1u,
                            ToolErrorLine(def.fields[i].status).c_str());
                sound = false;
            }
            WindowClose(kNotFound);
        } else {
            PrintScreenError(name, keys[k], e);
            sound = false;
        }
        AreaRelease(mark);
    }
    return sound;
}

// Every inline accept of a parameter file (a key whose parameters give
// ACBOUND$), built from its field list.
bool CheckAccepts(StrRef name) {
    int32_t keys[kMaxKeys];
    uint16_t count = FileKeys(name, kDefParams, keys, kMaxKeys);
    bool sound = true;
    StrRef file = PathPart(name, kPathFolder | kPathName);
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t mark = AreaMark();
        ErrorClear();
        uint16_t depth = DynCount(kListProcessParams);
        ErrorCode e = ScreenParams(file, keys[k]);
        StrRef params = e == 0 ? StrCopy(DynTop(kListProcessParams)) : StrEmpty();
        StrRef list = ParamValue(params, ParamBareName(kParamAcBound), kParamUnquote);
        if (e == 0 && list.len != 0) {
            e = DynPush(kListProcessParams, InlineParams(list));
            if (e == 0) e = ScreenBuildInline(InlineFieldList(list), 0);
        }
        DynTruncate(kListProcessParams, depth);
        if (e != 0) {
            PrintScreenError(name, keys[k], e);
            sound = false;
        }
        AreaRelease(mark);
    }
    return sound;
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
    {kProcedurePattern, CheckProcedure}, {kDocumentPattern, CheckDocument},
    {kMenuPattern, CheckMenu},           {kLayoutPattern, CheckLayout},
    {kParamsPattern, CheckAccepts},      {kHelpPattern, CheckHelpFile},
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
