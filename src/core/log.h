// The application log and the assertion box. A log record is a dated header,
// the text and a closing line, appended to the application's log file (list
// 9 entry 10 when set, else the identifier's first two characters before
// "log.txt") or to a file named by the caller.
#pragma once

#include "core/types.h"

// Appends one record; 0, or 164 with the file's name as detail when the file
// cannot be opened or written. Leaves nothing on the area.
ErrorCode LogAppend(StrRef text, StrRef fileName);
// A failed check the user is shown: when condition is 0, a stop box with the
// text and a record in "assertions.log"; answers condition when it is not 0,
// else the log's status.
int Assert(int condition, StrRef text);

// The date (DD-MM-YYYY or MM-DD-YYYY) and time (HH:MM) of a record's header,
// each a new entry. The dates install theirs, which follow the locale's
// order of day and month; with none installed the header is dated from the
// platform's clock, day first.
struct LogStamp {
    StrRef (*date)();
    StrRef (*time)();
};
void LogSetStamp(const LogStamp* stamp);  // null: the platform's clock
