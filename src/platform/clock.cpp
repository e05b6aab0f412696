// Local time with milliseconds, the millisecond tick count and sleeping.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"

void PlatGetLocalTime(PlatSystemTime* time) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    time->year = static_cast<uint16_t>(local.tm_year + 1900);
    time->month = static_cast<uint16_t>(local.tm_mon + 1);
    time->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time->day = static_cast<uint16_t>(local.tm_mday);
    time->hour = static_cast<uint16_t>(local.tm_hour);
    time->minute = static_cast<uint16_t>(local.tm_min);
    // A leap second shows as the last second of its minute, as on the device.
    time->second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

// Milliseconds of the monotonic clock; the count wraps after 49.7 days, and
// callers measure intervals by unsigned subtraction as on the device.
uint32_t PlatGetTickCount() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms);
}

// Sleeps the whole interval even when signals interrupt it.
void PlatSleep(uint32_t milliseconds) {
    struct timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
