// The application's entry: its process hook passes the maintenance requests
// on to the dispatcher until this build has them.
#include <gtest/gtest.h>

#include "process/process.h"
#include "startup/startup.h"
#include "startup_fixture.h"

namespace {

TEST_F(Startup, TheApplicationHookPassesMaintenanceOnUntilItExists) {
    ProcessSetHook(gAppEntry.hook);
    EXPECT_EQ(Run("/RUN='MantMain ITEMS'"), 163);
    EXPECT_EQ(Run("/RUN='MantMovs DOCS'"), 163);
    EXPECT_EQ(Run("/RUN='FileTrans x'"), 0);
}

}  // namespace
