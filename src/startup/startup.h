// Start-up and shutdown: the application's entry of this build, RuntimeMain
// bringing the runtime up in its fixed order, the single request of the RUN
// option, the error box and the exit code; and the same start-up without
// windows, menus or RUN for pellinor-tool.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "process/process.h"

// Start-up flags of the entry.
constexpr uint16_t kStartLoadConfig = 2;    // load the application's configuration
constexpr uint16_t kStartMissingIsOk = 4;   // 156 or 164 from the load count as success
constexpr uint16_t kStartLoadOnChange = 8;  // load when the identifier changed

// Lifecycle events besides 16 x flags + 1 and 16 x flags + 2.
constexpr uint16_t kLifecycleShutdown = 3;

constexpr char kFontSettingsFile[] = "KVFONT.PPN";
constexpr char kBackupAppFolder[] = "\\Backup\\Korvex\\APPS";

// The display settings of the window layer the entry sets.
constexpr uint16_t kDisplaySettings = 6;

// An application's entry: what its program hands to the runtime.
struct AppEntryDef {
    const char* identifier;
    const char* title;
    const char* mainMenu;
    uint16_t flags;
    uint16_t areaSize;  // string area size in kilobytes
    uint16_t display[kDisplaySettings];
    LifecycleCallback lifecycle;
    ProcessHook hook;  // the application hook, registered before start-up
};

// The steps of start-up and running that belong to other subsystems, called
// through this table. A null entry is a step whose subsystem is not part of
// this build yet; start-up skips it (see gRuntimeSteps in startup.cpp).
struct RuntimeSteps {
    ErrorCode (*windowStart)(void* instance);
    void (*displayDefaults)(const uint16_t* settings);
    // The application's file structures and dictionary, for the short name,
    // from the application folder, with the given documents folder.
    ErrorCode (*loadDictionary)(StrRef shortName, StrRef docFolder);
    ErrorCode (*prepareDataFiles)();
    // The procedure runner put in its hook slot.
    void (*installProcedureRunner)();
    // The screens' field-variable provider and their hooks of the window
    // layer installed; and at shutdown every screen and window freed.
    void (*installScreens)();
    void (*releaseScreens)();
    // At shutdown: the data files closed and the dictionary freed.
    ErrorCode (*releaseDataFiles)();
    void (*useFonts)();
    ErrorCode (*runMenu)(StrRef name);
    int (*windowOpen)();
    void (*messageLoop)();
    // At shutdown: the front end stopped; 1 when a key script's check failed.
    int (*windowStop)();
};
extern RuntimeSteps gRuntimeSteps;

// The database of the run (database.cpp): when the DATABASE option or
// platform.cfg's database.name names one, connects to it and makes the
// data files the database store's, the connection in list 0 entry 11.
// Interactive, a failed connection shows its reason and the "Database
// access" form; the third failure (or a cancelled form) ends with the
// connection's error (162, "SQL Connection Fail"). 0 when none is named.
ErrorCode DatabaseStart(bool interactive);

// The application's entry of this build (app_pellinor.cpp).
extern const AppEntryDef gAppEntry;
int AppMain(void* instance);

// Brings the runtime up, runs the main menu or the RUN request, shuts down.
// Returns the program's exit code.
int RuntimeMain(void* instance, const char* commandLine, const char* identifier, const char* title,
                const char* mainMenu, uint16_t flags, LifecycleCallback lifecycle);

// The exit code of a run: the first non-zero of the three, 0 when that is
// 127 or below.
int RuntimeExitCode(ErrorCode run, ErrorCode callback, ErrorCode shutdown);

// How the authoring tool's start-up treats the application's dictionary.
enum ToolDictionary : uint16_t {
    // Loaded and its data files prepared as the program does, retried from
    // the backup application folder.
    kToolDictAsProgram,
    // Loaded from the application folder only: a folder without the
    // application's structures file has no data files, which is not an
    // error; any other failure stands, without the retry.
    kToolDictOptional,
    // Not loaded: the command reads a dictionary of its choice itself.
    kToolDictNone,
};

// The runtime brought up as the program brings it up, with no window layer,
// menu or RUN request, for the authoring tool. root (a Linux folder) sets the
// device root when given; appFolder (a device path) and lang (a language
// code), when given, are set before the first message is looked up, so the
// language module is looked for there; dict says what happens to the
// dictionary. Returns 0 or the start-up error, which is not shown; stop with
// RuntimeStopForTool either way.
ErrorCode RuntimeStartForTool(const char* root, const char* appFolder, const char* lang,
                              ToolDictionary dict = kToolDictAsProgram);
ErrorCode RuntimeStopForTool();
