// The application's entry: its process hook runs record maintenance in its
// window and passes the other requests on to the dispatcher. (The window
// itself is driven through the program in main_menu_test.cpp.)
#include <gtest/gtest.h>

#include "process/process.h"
#include "startup/startup.h"
#include "startup_fixture.h"

namespace {

TEST_F(Startup, TheApplicationHookRunsMaintenanceAndPassesTheRestOn) {
    SampleApplication();
    Folder("My Documents");
    ProcessSetHook(gAppEntry.hook);
    EXPECT_EQ(Run("/RUN='MantMain NOSUCH'"), 164) << "the maintenance window's screen is missing";
    EXPECT_EQ(Run("/RUN='MantMain ,1'"), 163) << "a request without a screen";
    EXPECT_EQ(Run("/RUN='MantMovs DOCS'"), 164) << "the capture's screens are missing";
    EXPECT_EQ(Run("/RUN='MantMovs ITEMS'"), 163) << "screens without a header and lines";
    EXPECT_EQ(Run("/RUN='FileTrans x'"), 0);
}

}  // namespace
