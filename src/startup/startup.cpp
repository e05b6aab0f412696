// RuntimeMain: start-up in its fixed order, the run, and shutdown.
#include "startup/startup.h"

#include <cstdio>
#include <initializer_list>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/db.h"
#include "datafiles/store_ops.h"
#include "datafiles/dict.h"
#include "datafiles/import.h"
#include "expr/dates.h"
#include "expr/variables.h"
#include "maintenance/help.h"
#include "maintenance/mant.h"
#include "maintenance/reorg.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "procedures/proc.h"
#include "reports/report.h"
#include "screens/accept.h"
#include "screens/screens.h"
#include "services/cmdline.h"
#include "services/fonts.h"
#include "services/paths.h"
#include "ui/geometry.h"
#include "ui/windows.h"

namespace {

// The limits form of a report: an inline accept whose condition is the
// result (a new entry) when it is confirmed.
ErrorCode ReportLimitsForm(StrRef title, StrRef form, StrRef* condition) {
    uint16_t mark = AreaMark();
    AcceptResult r = AcceptCollect(title, form);
    if (r.status != 0) {
        AreaRelease(mark);
        return r.status;
    }
    *condition = AreaKeep(mark, r.condition);
    return 0;
}

// A report request given as an accept window.
ErrorCode ReportAcceptForm(StrRef args) {
    return AcceptProcess(args, kAcceptRunOptions, kAcceptKindFromParams);
}

// The screens' hooks, and the accept windows the reports use.
void InstallScreens() {
    ScreenInstall();
    gReportWindows = ReportWindows{ReportLimitsForm, ReportAcceptForm};
}

}  // namespace

// The steps of other subsystems. A null entry would be a step whose
// subsystem is not in this build. The system variables' refresh after the
// locale parameters waits for the variables to offer one.
RuntimeSteps gRuntimeSteps = {
    WindowProgramStart,   // windowStart
    GeometryDefaultsSet,  // displayDefaults
    DictLoad,             // loadDictionary
    DataFilesPrepare,     // prepareDataFiles
    ProcInstallRunner,    // installProcedureRunner
    InstallScreens,       // installScreens
    ScreensFree,          // releaseScreens
    DataFilesRelease,     // releaseDataFiles
    WindowUseFonts,       // useFonts
    MenuRun,              // runMenu
    WindowAnyOpen,        // windowOpen
    WindowMessageLoop,    // messageLoop
    WindowProgramStop,    // windowStop
};

namespace {

// The processes of the dispatcher, registered at start.
struct DispatchedProcess {
    uint16_t type;
    ProcessHook run;
};
const DispatchedProcess kDispatchedProcesses[] = {
    {kProcMenu, MenuProcess},
    {kProcAcceptRun, AcceptRunProcess},
    {kProcReport, ReportProcess},
    {kProcReorg, ReorgProcess},
    {kProcHelp, HelpProcess},
};

constexpr char kMsgNumberFormat[] = "0019";
constexpr char kMsgDateTexts[] = "0117";
constexpr char kDefaultLanguage[] = "EN";
constexpr char kMenuSuffix[] = "MENU";
constexpr char kMenuExt[] = "PMT";
constexpr char kParamsExt[] = "PPN";
constexpr uint16_t kTraceAlways = 1;
constexpr int16_t kScrStatRun = 8;  // _SCRSTAT: the run is a single RUN request

bool gStartedForTool;

StrRef Global(uint16_t entry) {
    StrRef s = DynGet(kListGlobals, entry);
    return s.ptr == nullptr ? StrEmpty() : s;
}

// Sets a list 0 entry from a text that may be a view into the lists
// themselves: the value is copied to the area first.
ErrorCode SetGlobal(uint16_t entry, StrRef value) {
    uint16_t mark = AreaMark();
    StrRef copy = StrCopy(value);
    ErrorCode st = StrStatus(copy);
    if (st == 0) st = DynSet(kListGlobals, entry, copy);
    AreaRelease(mark);
    return st;
}

// Core start after the variables: the locale parameters (whose message
// lookups load the language module), then the command line.
ErrorCode StartLocaleAndCommandLine(StrRef commandLine) {
    uint16_t mark = AreaMark();
    StrRef locale = StrConcat(MessageText(STR(kMsgNumberFormat)), StrMake("\0", 1));
    locale = StrConcat(locale, MessageText(STR(kMsgDateTexts)));
    locale = StrConcat(locale, StrMake("\0 ", 2));
    ErrorCode st = StrStatus(locale);
    if (st == 0) st = DynSet(kListGlobals, kGlobLocale, locale);
    AreaRelease(mark);
    if (st != 0) return st;
    return CommandLineStore(commandLine);
}

// Folders, mode 1: the application folder from the program's folder and the
// help folder from it, where they are not set.
ErrorCode SetFoldersFirst() {
    ErrorCode st = 0;
    uint16_t mark = AreaMark();
    if (Global(kGlobAppFolder).len == 0) st = SetGlobal(kGlobAppFolder, FolderOf(APPPATH_RUNPATH));
    if (st == 0 && Global(kGlobHelpFolder).len == 0) {
        st = SetGlobal(kGlobHelpFolder, FolderOf(APPPATH_HELP));
    }
    AreaRelease(mark);
    return st;
}

// Folders, mode 2: the application folder becomes the backup application
// folder, or the DPATH option's folder; the help folder follows it.
ErrorCode SetFoldersBackup() {
    uint16_t mark = AreaMark();
    StrRef dpath = OptionValue(kOptDPath);
    ErrorCode st = SetGlobal(kGlobAppFolder, dpath.len != 0 ? dpath : STR(kBackupAppFolder));
    if (st == 0) st = SetGlobal(kGlobHelpFolder, StrEmpty());
    if (st == 0) st = SetGlobal(kGlobHelpFolder, FolderOf(APPPATH_HELP));
    AreaRelease(mark);
    return st;
}

// Whether the application folder holds the short name's structures file.
bool DictionaryInAppFolder(StrRef shortName) {
    uint16_t mark = AreaMark();
    StrRef name = StrConcat(shortName, ListItem(STR(kDictFileNames), ',', kDictFileStructures));
    StrRef hit = FindInFolders(FolderOf(APPPATH_DEFAULT), name);
    bool found = StrStatus(hit) == 0 && hit.len != 0;
    AreaRelease(mark);
    return found;
}

// The application's configuration, retried once from the backup folder;
// the tool's start-up may ask for less (dict).
ErrorCode LoadApplication(StrRef shortName, uint16_t flags, ToolDictionary dict) {
    if (gRuntimeSteps.loadDictionary == nullptr || dict == kToolDictNone) return 0;
    bool optional = dict == kToolDictOptional;
    if (optional && !DictionaryInAppFolder(shortName)) return 0;
    ErrorCode r = gRuntimeSteps.loadDictionary(shortName, STR(kDataFolder));
    if (r != 0 && !optional) {
        r = SetFoldersBackup();
        if (r == 0) r = gRuntimeSteps.loadDictionary(shortName, STR(kDataFolder));
    }
    if ((flags & kStartMissingIsOk) && (r == kErrLoadStr || r == kErrFileNotFound)) r = 0;
    if (r == 0 && gRuntimeSteps.prepareDataFiles != nullptr) r = gRuntimeSteps.prepareDataFiles();
    // The program connects here; a tool connects with its own options.
    if (r == 0 && !gStartedForTool) r = DatabaseStart(true);
    return r;
}

// The font settings file, as named or in the application folder.
void ReadFonts() {
    uint16_t mark = AreaMark();
    StrRef file = FindInFolders(FolderOf(APPPATH_DEFAULT), STR(kFontSettingsFile));
    if (StrStatus(file) == 0 && file.len != 0) FontReadSettings(file);
    AreaRelease(mark);
    if (gRuntimeSteps.useFonts != nullptr) gRuntimeSteps.useFonts();
}

// Configuration, from the lifecycle's first call to the fonts.
ErrorCode Configure(const char* identifier, const char* title, uint16_t flags,
                    ToolDictionary dict) {
    LifecycleCallback lifecycle = ProcessLifecycle();
    if (lifecycle != nullptr) {
        ErrorCode r = lifecycle(static_cast<uint16_t>(16 * flags + 1));
        if (r != 0) return r;
    }
    uint16_t mark = AreaMark();
    ErrorCode r = 0;
    if (Global(kGlobLanguage).len == 0) r = SetGlobal(kGlobLanguage, STR(kDefaultLanguage));

    if (r == 0) {
        int trace = StrToInt(OptionValue(kOptTrace)) | kTraceAlways;
        VarSysSet(kSysTrace, static_cast<int16_t>(trace));
    }

    StrRef previous = StrCopy(Global(kGlobAppId));
    if (r == 0) {
        StrRef id = OptionValue(kOptApName);
        if (StrStatus(id) != 0 || id.len == 0) id = StrFromC(identifier);
        id = StrToken(ListItem(id, ',', 1));
        r = StrStatus(id);
        if (r == 0) r = SetGlobal(kGlobAppId, id);
        StrRef t = StrFromC(title);
        if (r == 0 && t.ptr != nullptr && t.len != 0) r = SetGlobal(kGlobTitle, t);
    }
    if (r == 0) r = SetFoldersFirst();

    if (r == 0) {
        StrRef id = StrCopy(Global(kGlobAppId));
        bool changed = previous.len != id.len || StrCompare(previous, id) != 0;
        if ((flags & kStartLoadConfig) || ((flags & kStartLoadOnChange) && changed)) {
            ErrorClear();
            r = id.len < 2 ? kErrLoadStr : LoadApplication(StrSub(id, 0, 2), flags, dict);
            if (r == 0) ReadFonts();
        } else {
            ReadFonts();
        }
    }
    AreaRelease(mark);

    if ((r == 0 || r == kErrLoadStr) && lifecycle != nullptr) {
        r = lifecycle(static_cast<uint16_t>(16 * flags + 2));
    }
    if (r == 0) ErrorClear();
    return r;
}

// Core start and configuration; the first failure ends it.
ErrorCode StartRuntime(const char* commandLine, const char* identifier, const char* title,
                       uint16_t flags, const char* lang, const char* appFolder,
                       ToolDictionary dict) {
    ErrorCode r = VarInitSystem();
    if (r == 0) DateInstallLogStamp();
    if (r == 0) DictInstallFunctions();
    for (const DispatchedProcess& p : kDispatchedProcesses) {
        if (r == 0) r = ProcessSetHandler(p.type, p.run);
    }
    if (r == 0) r = HelpInstall();
    if (r == 0) MantInstall();
    if (r == 0 && gRuntimeSteps.installProcedureRunner != nullptr) {
        gRuntimeSteps.installProcedureRunner();
    }
    if (r == 0 && gRuntimeSteps.installScreens != nullptr) gRuntimeSteps.installScreens();
    if (r == 0 && lang != nullptr) r = SetGlobal(kGlobLanguage, StrFromC(lang));
    if (r == 0 && appFolder != nullptr) r = SetGlobal(kGlobAppFolder, StrFromC(appFolder));
    if (r == 0) r = StartLocaleAndCommandLine(StrFromC(commandLine != nullptr ? commandLine : ""));
    if (r == 0) r = Configure(identifier, title, flags, dict);
    return r;
}

// The main menu's name (new): the entry's when it gives one; otherwise the
// short name with MENU, or the APSTART option, when its menu or parameter
// file is in the application folder.
StrRef MainMenuName(const char* mainMenu) {
    StrRef given = StrFromC(mainMenu);
    if (given.ptr != nullptr && given.len != 0) return StrCopy(given);
    uint16_t mark = AreaMark();
    StrRef name = StrConcat(StrSub(Global(kGlobAppId), 0, 2), STR(kMenuSuffix));
    StrRef start = OptionValue(kOptApStart);
    if (StrStatus(start) == 0 && start.len != 0) name = start;
    StrRef first = ListItem(name, ',', 1);
    StrRef folder = FolderOf(APPPATH_DEFAULT);
    bool found = false;
    for (const char* ext : {kMenuExt, kParamsExt}) {
        StrRef file = PathJoin(folder, PathWithExt(first, StrFromC(ext)));
        StrRef hit = FindInFolders(StrEmpty(), file);
        found = found || (StrStatus(hit) == 0 && hit.len != 0);
    }
    return AreaKeep(mark, found ? name : StrEmpty());
}

// The main menu: the menu process with the menu's name.
ErrorCode RunMainMenu(StrRef name) {
    return gRuntimeSteps.runMenu != nullptr ? gRuntimeSteps.runMenu(name) : kErrBadInputData;
}

// Shutdown after a run: the lifecycle's last call (its result in
// *callback, or else the data files' close), the data files, the variables
// and the memory with its leak check, whose result is returned.
ErrorCode Shutdown(ErrorCode* callback) {
    LifecycleCallback lifecycle = ProcessLifecycle();
    *callback = lifecycle != nullptr ? lifecycle(kLifecycleShutdown) : 0;
    if (gRuntimeSteps.releaseScreens != nullptr) gRuntimeSteps.releaseScreens();
    // An index that could not be written back is shown and ends the run
    // with its code: the journal keeps the changes for the next open.
    ErrorCode closed =
        gRuntimeSteps.releaseDataFiles != nullptr ? gRuntimeSteps.releaseDataFiles() : 0;
    if (closed != 0) ErrorShow(closed);
    if (*callback == 0) *callback = closed;
    StoreChoose(nullptr);
    DbDisconnect();
    VarFreeAll();
    return MemoryShutdown();
}

// Stops the front end after a run that started it: a failed check of a key
// script makes a run that succeeded end with 1.
int WindowsStopped(int exitCode) {
    int failed = gRuntimeSteps.windowStop != nullptr ? gRuntimeSteps.windowStop() : 0;
    return exitCode == 0 && failed ? 1 : exitCode;
}

}  // namespace

int RuntimeExitCode(ErrorCode run, ErrorCode callback, ErrorCode shutdown) {
    ErrorCode first = run != 0 ? run : callback != 0 ? callback : shutdown;
    // Outcomes and the failures the register does not keep end quietly.
    return ErrorIsNoted(first) ? first : 0;
}

int RuntimeMain(void* instance, const char* commandLine, const char* identifier, const char* title,
                const char* mainMenu, uint16_t flags, LifecycleCallback lifecycle) {
    ProcessSetLifecycle(lifecycle);
    ErrorCode r = 0;
    if (gRuntimeSteps.windowStart != nullptr) r = gRuntimeSteps.windowStart(instance);
    if (r != 0) return r;
    r = StartRuntime(commandLine, identifier, title, flags, nullptr, nullptr, kToolDictAsProgram);
    if (ErrorIsFailure(r)) ErrorShow(r);  // an outcome is not shown as an error
    if (r != 0) return WindowsStopped(r);
    // The first start on a data folder without data files brings in the
    // application's sample data; a failure is shown, and the run goes on
    // with what was loaded.
    ErrorCode loaded = ImportSampleData();
    if (loaded != 0) ErrorShow(loaded);

    uint16_t mark = AreaMark();
    StrRef menu = MainMenuName(mainMenu);
    StrRef run = OptionValue(kOptRun);
    bool hasRun = StrStatus(run) == 0 && run.len != 0;
    if (!hasRun && menu.len == 0) {
        r = kErrBadInputData;
    } else if (!hasRun) {
        r = RunMainMenu(menu);
    } else {
        VarSysSetBits(kSysScrStat, kScrStatRun);
        r = ProcessRun(run, ProcessDispatch);
    }
    AreaRelease(mark);
    if (r != 0) {
        ErrorShow(r);
    } else if (gRuntimeSteps.windowOpen != nullptr && gRuntimeSteps.windowOpen() &&
               gRuntimeSteps.messageLoop != nullptr) {
        gRuntimeSteps.messageLoop();
    }

    ErrorCode callback = 0;
    ErrorCode shutdown = Shutdown(&callback);
    return WindowsStopped(RuntimeExitCode(r, callback, shutdown));
}

ErrorCode RuntimeStartForTool(const char* root, const char* appFolder, const char* lang,
                              ToolDictionary dict) {
    if (root != nullptr) PlatSetRoot(root);
    gStartedForTool = true;
    MemorySetup(gAppEntry.areaSize, kNotFound);
    if (gRuntimeSteps.displayDefaults != nullptr) gRuntimeSteps.displayDefaults(gAppEntry.display);
    if (ProcessGetHook() == nullptr) ProcessSetHook(gAppEntry.hook);
    ProcessSetLifecycle(gAppEntry.lifecycle);
    return StartRuntime(PlatGetCommandLine(), gAppEntry.identifier, gAppEntry.title,
                        gAppEntry.flags, lang, appFolder, dict);
}

ErrorCode RuntimeStopForTool() {
    ErrorCode callback = 0;
    ErrorCode shutdown = Shutdown(&callback);
    return callback != 0 ? callback : shutdown;
}
