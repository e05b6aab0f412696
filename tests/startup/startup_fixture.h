// RuntimeMain run as the program runs it, on the sample dictionary, with
// what the runtime looked like at each lifecycle call, the boxes it showed
// and the steps it ran recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dynstrings.h"
#include "core/errors.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "process/process.h"
#include "core/runtime_fixture.h"
#include "startup/startup.h"
#include "ui/windows.h"

// RuntimeMain brings the store up itself.
class Startup : public RuntimeTest {
   protected:
    Startup() { startStore = false; }
    void SetUp() override {
        RuntimeTest::SetUp();
        SampleDictionary();
        seen = Seen{};
        // Runs in the test's process keep its message-box handler: the
        // window layer starts without a front end.
        gRuntimeSteps.windowStart = WindowLayerStart;
        gRuntimeSteps.windowStop = nullptr;
        PlatSetMessageBoxHandler(RecordBox);
    }

    int Run(const std::string& options, const char* menu = "PLMENU", uint16_t flags = 2) {
        std::string line = "\\Pellinor\\pellinor.exe" + (options.empty() ? "" : " " + options);
        return RuntimeMain(nullptr, line.c_str(), "PL0001", "Pellinor", menu, flags, Lifecycle);
    }

    // What the runtime looked like at the lifecycle calls and what it ran.
    struct Seen {
        std::vector<uint16_t> events;
        std::string appId, title, language, appFolder, helpFolder, menu;
        int16_t trace = 0, scrStat = 0;
        std::vector<std::string> boxes;
        int loads = 0;
        ErrorCode firstLoad = 0, laterLoads = 0;
    };
    static Seen seen;

    static std::string Global(uint16_t entry) { return S(DynGet(kListGlobals, entry)); }
    static ErrorCode Lifecycle(uint16_t event) {
        seen.events.push_back(event);
        if ((event & 15) == 2) {
            seen.appId = Global(kGlobAppId);
            seen.title = Global(kGlobTitle);
            seen.language = Global(kGlobLanguage);
            seen.appFolder = Global(kGlobAppFolder);
            seen.helpFolder = Global(kGlobHelpFolder);
            seen.trace = VarSys(kSysTrace);
        }
        if (event == kLifecycleShutdown) seen.scrStat = VarSys(kSysScrStat);
        return 0;
    }
    static int RecordBox(uint32_t, const char* text, const char* caption, uint32_t) {
        seen.boxes.push_back(std::string(caption) + "|" + text);
        return kIdOk;
    }
    static ErrorCode Load(StrRef, StrRef docFolder) {
        EXPECT_EQ(S(docFolder), "\\My Documents");
        return seen.loads++ == 0 ? seen.firstLoad : seen.laterLoads;
    }
    static ErrorCode Menu(StrRef name) {
        seen.menu = S(name);
        return 0;
    }
};
inline Startup::Seen Startup::seen;
