// Local time, the tick count and sleeping.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/platform.h"

namespace {

TEST(ClockTest, LocalTimeAgreesWithTheCalendar) {
    // The same clock as the platform reads: time() follows a coarser clock
    // that may still show the previous second just after a boundary.
    struct timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    clock_gettime(CLOCK_REALTIME, &after);
    struct tm local;
    localtime_r(&before.tv_sec, &local);
    if (before.tv_sec == after.tv_sec) {
        EXPECT_EQ(t.year, local.tm_year + 1900);
        EXPECT_EQ(t.month, local.tm_mon + 1);
        EXPECT_EQ(t.day, local.tm_mday);
        EXPECT_EQ(t.dayOfWeek, local.tm_wday);
        EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second,
                  local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    }
    EXPECT_LT(t.milliseconds, 1000);
}

TEST(ClockTest, SleepAdvancesTheTickCount) {
    uint32_t start = PlatGetTickCount();
    PlatSleep(30);
    uint32_t elapsed = PlatGetTickCount() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 2000u);
}

}  // namespace
