// The application log and the assertion: dated records appended to a text
// file, and a failed internal check shown in a box and logged.
#include "core/log.h"

#include <cstdio>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "platform/platform.h"

namespace {

constexpr char kLogNameFormat[] = "%slog.txt";
constexpr char kAssertionLog[] = "assertions.log";
constexpr char kAssertionCaption[] = "Assertion Fail";
constexpr char kRecordHead[] = "*****************************\r\n Date:%s - Time:%s - User:%s\r\n";
constexpr char kRecordTail[] = "\r\n**********************\r\n\r\n";
// The user field of every record: there is no user on the device.
constexpr char kLogUser[] = "0";
constexpr uint16_t kRecordHeadMax = 128;

const LogStamp* gStamp = nullptr;

// The header's date and time from the platform's clock, day first.
StrRef ClockStamp(int part) {
    PlatSystemTime now{};
    PlatGetLocalTime(&now);
    char buffer[24];
    if (part == 0) {
        std::snprintf(buffer, sizeof buffer, "%02u-%02u-%04u", now.day, now.month, now.year);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u", now.hour, now.minute);
    }
    return StrCopy(StrFromC(buffer));
}

// The log file of the application: list 9 entry 10 when set, else the short
// name (first two characters of the identifier) before "log.txt".
StrRef LogFileName() {
    StrRef set = DynGet(kListSettings, kSetLogFile);
    if (set.ptr != nullptr && set.len != 0) return StrCopy(set);
    StrRef id = DynGet(kListGlobals, kGlobAppId);
    StrRef shortName = id.ptr == nullptr ? StrEmpty() : StrSub(id, 0, 2);
    return StrFormat(static_cast<uint16_t>(sizeof(kLogNameFormat) + 2), STR(kLogNameFormat),
                     shortName);
}

}  // namespace

void LogSetStamp(const LogStamp* stamp) {
    gStamp = stamp;
}

ErrorCode LogAppend(StrRef text, StrRef fileName) {
    uint16_t mark = AreaMark();
    StrRef name =
        (fileName.ptr != nullptr && fileName.len != 0) ? StrCopy(fileName) : LogFileName();
    if (StrStatus(name) != 0) {
        AreaRelease(mark);
        return ErrorSetText(kErrFileNotFound, fileName, 0);
    }
    StrRef date = gStamp != nullptr ? gStamp->date() : ClockStamp(0);
    StrRef time = gStamp != nullptr ? gStamp->time() : ClockStamp(1);
    StrRef head = StrFormat(kRecordHeadMax, STR(kRecordHead), date, time, STR(kLogUser));
    ErrorCode st = StrStatus(head);
    uint16_t h = st == 0 ? StreamOpen(name, kOpenAppend | kOpenQuiet) : kStreamNoHandle;
    if (h < kStreamFirstFile || h >= kStreamSlots) st = kErrFileNotFound;
    if (st == 0) {
        // The three pieces are written one after the other at the end, so a
        // text of any length needs no copy of the whole record.
        if (StreamWrite(h, kStreamAtEnd, head) == kNotFound ||
            (text.len != 0 && StreamWrite(h, kStreamAtEnd, text) == kNotFound) ||
            StreamWrite(h, kStreamAtEnd, STR(kRecordTail)) == kNotFound ||
            StreamFlush(h) != 0) {
            st = kErrFileNotFound;
        }
        StreamClose(h);
    }
    if (st != 0) {
        ErrorSetText(kErrFileNotFound, name, 0);
        AreaRelease(mark);
        return kErrFileNotFound;
    }
    AreaRelease(mark);
    return 0;
}

int Assert(int condition, StrRef text) {
    if (condition != 0) return condition;
    uint16_t mark = AreaMark();
    const char* shown = StrToC(text);
    PlatMessageBox(0, shown != nullptr ? shown : "", kAssertionCaption, kMbOk | kMbIconStop);
    AreaRelease(mark);
    return LogAppend(text, STR(kAssertionLog));
}
