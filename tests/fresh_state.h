// The runtime's global state returned to what a program starts with, one
// function per layer, each also clearing the layers below it. Each test
// folder's test_main.cpp runs its tests through FreshMain with the function of
// its layer, which is called before and after every test, so that a test
// program passes run whole, shuffled and repeated, not only one test per
// process. Only the functions a program calls are compiled into it, so a
// test program links no layer above its own.
#pragma once

#include <gtest/gtest.h>

#include "core/blocks.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/streams.h"
#include "datafiles/control.h"
#include "datafiles/db.h"
#include "datafiles/store_ops.h"
#include "datafiles/dict.h"
#include "expr/builtins.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/tables.h"
#include "expr/variables.h"
#include "maintenance/help.h"
#include "maintenance/mant.h"
#include "maintenance/reorg.h"
#include "menus/menus.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "platform/window.h"
#include "procedures/proc.h"
#include "process/process.h"
#include "services/fonts.h"
#include "startup/startup.h"
#include "ui/actions.h"
#include "ui/geometry.h"
#include "ui/windows.h"

// What tests replace or open in the platform layer: the headless front end,
// serial ports, the message box handler and its queued answers, the command
// line, the window system, the settings read so far and the faults armed. The device root is
// left to the fixtures, which each make their own.
inline void FreshPlatform() {
    PlatHeadlessStop();
    for (uint16_t slot = 0; slot < kSerialSlots; ++slot) PlatSerialClose(slot);
    PlatSetMessageBoxHandler(nullptr);
    PlatDropMessageBoxAnswers();
    PlatSetCommandLine("");
    for (int kind : {kPlatFaultWrite, kPlatFaultSync, kPlatFaultRename})
        PlatFaultInject(kind, 0, 0);
    PlatCrashInject(0, 0, 0, 0);
    PlatWindowReset();
    PlatReloadSettings();
}

// The string lists, the string area and every block go with the block
// table; what lives outside it (open files, the error register, the loaded
// language, the log's stamp, the hooks and settings tests replace) is
// cleared here.
inline void FreshCore() {
    StreamCloseAll();
    ErrorNote(2, kModNone, 0, 0);
    LanguageReset();
    gMessageWindowHooks = MessageWindowHooks{};
    gInputHandleHook = nullptr;
    LogSetStamp(nullptr);
    BlockTableClose(1);
    MemorySetup(0, 0);
    FreshPlatform();
}

// The record tables of the variables go with the block table; the hooks
// and functions start-up and the data files install are put back to none.
inline void FreshExpr() {
    TablesFree();
    RuntimeHooks = RuntimeHookTable{};
    for (uint16_t slot = 0; slot < kBuiltinExtensionCount; ++slot)
        BuiltinSetExtension(slot, nullptr);
    for (uint16_t number = 1; number <= kBuiltinCount; ++number)
        BuiltinSetFunction(number, nullptr);
    ExprSetFieldAccess(nullptr);
    ArraySetIndexEvaluator(nullptr);
    ExprCacheEnable(1);  // on, and empty
    FreshCore();
}

// Every data file closed (its index written back to the test's root), the
// selection, the relational updates and the dictionary freed.
inline void FreshDataFiles() {
    DataFilesRelease();
    StoreChoose(nullptr);
    DbDisconnect();
    FreshExpr();
}

inline void FreshProcedures() {
    ProcSetTraceWriter(nullptr);
    for (uint16_t slot = 0; slot < kProcHandlerSlots; ++slot) ProcSetCommandHandler(slot, nullptr);
    FreshDataFiles();
}

// The process layer's hook, lifecycle callback and handlers, all emptied.
inline void ClearProcessHooks() {
    ProcessSetHook(nullptr);
    ProcessSetLifecycle(nullptr);
    for (uint16_t type = 0; type <= kProcTypeCount; ++type) ProcessSetHandler(type, nullptr);
}

inline void FreshProcess() {
    ClearProcessHooks();
    FreshExpr();
}

// The window layer: its window stack and classes, the geometry records, the
// screens' hooks, the font table the layer measures with, and every layer
// below.
inline void FreshUi() {
    WindowLayerReset();
    GeometryReset();
    gUiScreenHooks = UiScreenHooks{};
    FontReset();
    gFontWindowHooks = FontWindowHooks{};
    FreshProcess();
}

// The menu windows' records, with the window layer and every layer below.
inline void FreshMenus() {
    MenuWindowsReset();
    FreshUi();
}

// Start-up's steps as the program has them before any test replaced one,
// the font table and its window hooks, and every layer below.
inline void FreshStartup() {
    static const RuntimeSteps kSteps = gRuntimeSteps;
    gRuntimeSteps = kSteps;
    FontReset();
    gFontWindowHooks = FontWindowHooks{};
    ClearProcessHooks();
    MenuWindowsReset();
    WindowLayerReset();
    GeometryReset();
    gUiScreenHooks = UiScreenHooks{};
    FreshProcedures();
}

// The maintenance layer's replaceable options window, the window layer and
// everything start-up brings up.
inline void FreshMaintenance() {
    ReorgSetOptions(nullptr);
    HelpSetChooser(nullptr);
    MantWindowsReset();
    WindowLayerReset();
    GeometryReset();
    gUiScreenHooks = UiScreenHooks{};
    FreshStartup();
}

// Runs the program's tests with fresh() called before and after each one.
inline int FreshMain(int argc, char** argv, void (*fresh)()) {
    class Listener : public ::testing::EmptyTestEventListener {
       public:
        explicit Listener(void (*f)()) : fresh_(f) {}
        void OnTestStart(const ::testing::TestInfo&) override { fresh_(); }
        void OnTestEnd(const ::testing::TestInfo&) override { fresh_(); }

       private:
        void (*fresh_)();
    };
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(fresh));
    return RUN_ALL_TESTS();
}
