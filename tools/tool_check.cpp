// pellinor-tool check: reads every definition file of the application
// folder as the runtime reads it (procedures compiled, menus, report
// documents loaded with their directives, help files read) and builds every
// screen it builds (each key of a layout file, each inline accept of a
// parameter file), so that an author finds the errors of a whole
// application at once. One line per error: the file, the statement, line
// number or screen key and the error with its detail text; exit code 1 when
// any fails. A parameter name that nothing reads (a likely typo) is warned
// about with the closest known name; a warning alone fails nothing.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
#include "tool_check_params.h"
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

// Reads the file of the application folder line by line, each line
// handed to onLine with its number (from 1), which answers whether the
// line is sound; the result is whether every line was. *readable is false
// when the file cannot be read (no line is then handed on).
template <typename OnLine>
bool EachLine(StrRef name, OnLine onLine, bool* readable) {
    uint16_t mark = AreaMark();
    uint16_t h = StreamOpen(PathJoin(FolderOf(APPPATH_DEFAULT), name),
                            kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    *readable = h >= kStreamFirstFile && h < kStreamSlots;
    bool sound = true;
    for (unsigned number = 1; *readable; ++number) {
        uint16_t m = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        if (line.ptr == nullptr) break;
        if (!onLine(number, line)) sound = false;
        AreaRelease(m);
    }
    if (*readable) StreamClose(h);
    AreaRelease(mark);
    return sound;
}

// The section parameters of a document line: the text after " /" past
// the line's marker, and the names its print text asks for in brackets
// ("[NAME]"), which the line's own parameters may give. False for a line
// without parameters.
bool SectionOf(const std::string& line, std::string* params, std::vector<std::string>* asked) {
    if (line.size() <= 5) return false;
    size_t marker = line.find_first_of(std::string{kMarkFooter, kMarkRelative, kMarkDetail}, 5);
    if (marker == std::string::npos) return false;
    size_t slash = line.find(" /", marker);
    if (slash == std::string::npos) return false;
    *params = line.substr(slash + 1);
    for (size_t open = line.find('['); open < marker; open = line.find('[', open + 1)) {
        size_t close = line.find(']', open);
        if (close == std::string::npos || close > marker) break;
        asked->push_back(line.substr(open + 1, close - open - 1));
    }
    return true;
}

// Warns about the section parameters of the document's lines that no line
// reads, line by line of the file itself (its includes are checked as
// documents of their own).
void CheckSections(StrRef name) {
    bool readable;
    EachLine(
        name,
        [name](unsigned number, StrRef line) {
            std::string params;
            std::vector<std::string> asked;
            if (SectionOf(std::string(line.ptr, line.len), &params, &asked)) {
                WarnUnknownNames(std::string(name.ptr, name.len) + ":" + std::to_string(number),
                                 params, SectionKnownNames(), asked, "section parameter", "");
            }
            return true;
        },
        &readable);
}

bool CheckDocument(StrRef name) {
    ErrorClear();
    ReportContext run{};
    run.document = name;
    ErrorCode st = ReportLoad(&run);
    ReportLinesFree(&run.lines);
    if (st == 0) CheckSections(name);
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

// The names a screen's fields give meaning to as parameters: each field's
// variable followed by "$" (its perform expression and dependents), by
// layout file and key, gathered while the layouts are built so that the
// parameter file of the same name is checked with them.
std::map<std::string, std::vector<std::string>> gFieldParams;

std::string ScreenKeyName(StrRef file, int32_t key) {
    std::string name;
    StrRef base = PathPart(file, kPathName);
    for (uint16_t i = 0; i < base.len; ++i) name += static_cast<char>(std::toupper(base.ptr[i]));
    return name + "," + std::to_string(key);
}

std::vector<std::string> FieldParamNames(const ScreenDef& def) {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < def.fieldCount; ++i) {
        StrRef v = ScreenItem(def, def.fields[i].variable);
        if (v.len != 0) names.push_back(std::string(v.ptr, v.len) + "$");
        // A field without an FD$ item has its default variable.
        names.push_back("_SCRF" + std::to_string(i + 1) + "$$");
        names.push_back("_SCRF" + std::to_string(i + 1) + "#$");
    }
    return names;
}

std::string KeyPlace(StrRef name, int32_t key) {
    return std::string(name.ptr, name.len) + ":" + std::to_string(key);
}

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
            gFieldParams[ScreenKeyName(name, keys[k])] = FieldParamNames(def);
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
        if (e == 0) {
            WarnUnknownNames(KeyPlace(name, keys[k]), std::string(params.ptr, params.len),
                             ParamKnownNames(), gFieldParams[ScreenKeyName(name, keys[k])],
                             "parameter name", "");
        }
        if (e == 0 && list.len != 0) {
            StrRef inlineParams = StrCopy(InlineParams(list));
            e = DynPush(kListProcessParams, inlineParams);
            if (e == 0) e = ScreenBuildInline(InlineFieldList(list), 0);
            if (e == 0 && inlineParams.ptr != nullptr) {
                WarnUnknownNames(KeyPlace(name, keys[k]),
                                 std::string(inlineParams.ptr, inlineParams.len), ParamKnownNames(),
                                 FieldParamNames(ScreenCurrent()), "parameter name",
                                 " in ACBOUND$");
            }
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
    bool readable;
    bool sound = EachLine(
        name,
        [name](unsigned number, StrRef line) {
            if (HelpLineReadable(line)) return true;
            std::printf("%.*s:%u: not a numbered help line: %.*s\n", name.len, name.ptr, number,
                        line.len, line.ptr);
            return false;
        },
        &readable);
    if (!readable) std::printf("%.*s: cannot be read\n", name.len, name.ptr);
    return sound && readable;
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
