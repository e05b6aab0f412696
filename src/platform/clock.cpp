// Local time with milliseconds, the millisecond tick count and sleeping.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Reads PELLINOR_DATE=YYYYMMDD into *date: 1 when it holds a calendar date,
// 0 when it is not set; a value that is not a date is said on standard
// error and counts as not set.
int ReadFixedDate(struct tm* date) {
    const char* text = std::getenv("PELLINOR_DATE");
    if (text == nullptr || text[0] == '\0') return 0;
    unsigned y = 0, m = 0, d = 0;
    if (std::strlen(text) == 8 && std::strspn(text, "0123456789") == 8 &&
        std::sscanf(text, "%4u%2u%2u", &y, &m, &d) == 3 && y >= 1900 && m >= 1 && m <= 12 &&
        d >= 1 && d <= 31) {
        struct tm t {};
        t.tm_year = static_cast<int>(y) - 1900;
        t.tm_mon = static_cast<int>(m) - 1;
        t.tm_mday = static_cast<int>(d);
        t.tm_hour = 12;
        struct tm check = t;
        // A day the month does not have (20240230) is moved on by timegm.
        if (timegm(&check) != static_cast<time_t>(-1) && check.tm_mday == t.tm_mday) {
            t.tm_wday = check.tm_wday;
            *date = t;
            return 1;
        }
    }
    std::fprintf(stderr, "PELLINOR_DATE=%s is not a date YYYYMMDD; today's date is used\n", text);
    return 0;
}

// The date a test run fixes with PELLINOR_DATE, so that what shows or
// stores today's date is the same on every day the run is repeated; the
// time of day keeps running. Read once; false when no date is fixed.
bool FixedDate(struct tm* date) {
    static int state = -1;  // -1 not read yet, 0 none, 1 fixed
    static struct tm fixed {};
    if (state < 0) state = ReadFixedDate(&fixed);
    *date = fixed;
    return state == 1;
}

}  // namespace

void PlatGetLocalTime(PlatSystemTime* time) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    struct tm fixed;
    if (FixedDate(&fixed)) {
        local.tm_year = fixed.tm_year;
        local.tm_mon = fixed.tm_mon;
        local.tm_mday = fixed.tm_mday;
        local.tm_wday = fixed.tm_wday;
    }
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
