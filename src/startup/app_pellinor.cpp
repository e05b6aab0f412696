// The application's entry of this build: the stock terminal "Pellinor".
#include "core/blocks.h"
#include "core/text.h"
#include "maintenance/lines.h"
#include "maintenance/mant.h"
#include "platform/platform.h"
#include "process/process.h"
#include "services/fonts.h"
#include "startup/startup.h"

namespace {

// The processes the application runs itself: record maintenance (MantMain,
// which opens with options 86 when item 7 of its arguments is 0 or absent)
// and document capture (MantMovs). A null handler is a maintenance window
// not part of this build; its requests go to the dispatcher, which answers
// "Process not defined".
struct AppProcess {
    uint16_t type;
    ProcessHook run;
};
const AppProcess kAppProcesses[] = {
    {kProcMantMain, MantMainProcess},
    {kProcMantMovs, MantMovsProcess},
};

// The application hook: looks only at the type.
ErrorCode AppProcessHook(uint32_t code, StrRef args) {
    for (const AppProcess& p : kAppProcesses) {
        if (p.type == ProcessCodeType(code) && p.run != nullptr) return p.run(code, args);
    }
    return ProcessDispatch(code, args);
}

}  // namespace

const AppEntryDef gAppEntry = {
    "PL0001",             // identifier
    "Pellinor",           // title
    "PLMENU",             // main menu
    kStartLoadConfig,     // flags
    512,                  // string area, kilobytes
    {26, 8, 0, 0, 0, 0},  // display defaults of the window layer
    nullptr,              // no lifecycle callback
    AppProcessHook,
};

int AppMain(void* instance) {
    MemorySetup(gAppEntry.areaSize, kNotFound);
    if (gRuntimeSteps.displayDefaults != nullptr) gRuntimeSteps.displayDefaults(gAppEntry.display);
    FontAdd(26, 9, kFontWeightBold, STR("Courier New"));
    ProcessSetHook(gAppEntry.hook);
    return RuntimeMain(instance, PlatGetCommandLine(), gAppEntry.identifier, gAppEntry.title,
                       gAppEntry.mainMenu, gAppEntry.flags, gAppEntry.lifecycle);
}
