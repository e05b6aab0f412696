// The application's entry of this build: the stock terminal "Pellinor".
#include "core/blocks.h"
#include "core/text.h"
#include "platform/platform.h"
#include "process/process.h"
#include "startup/fonts.h"
#include "startup/startup.h"

namespace {

// Record maintenance opens with these options when item 7 of its arguments
// is 0 or absent.
constexpr uint16_t kMantMainOptions = 86;

// The application hook: record maintenance (MantMain) and document capture
// (MantMovs) are the application's; every other request goes to the
// runtime's dispatcher. The maintenance windows are not part of this build
// yet, so their requests reach the dispatcher too, which answers "Process
// not defined".
ErrorCode AppProcessHook(uint32_t code, StrRef args) {
    switch (ProcessCodeType(code)) {
        case kProcMantMain:
            (void)kMantMainOptions;
            return ProcessDispatch(code, args);
        case kProcMantMovs:
            return ProcessDispatch(code, args);
        default:
            return ProcessDispatch(code, args);
    }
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
