// Help files on arbitrary bytes. An input is a number byte, a help request
// (up to the first NUL) and the bytes of the help file FUZZ.HLP. The help
// text of the number is read from the file, every line is checked as the
// authoring tool checks it, and the request is turned into a field's help
// request and a choice list.
#include "core/area.h"
#include "core/errors.h"
#include "core/streams.h"
#include "fuzz_device_root.h"
#include "maintenance/help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    if (size == 0) return 0;
    // Two-digit and four-digit numbers alike.
    int32_t number = data[0] < 128 ? data[0] % 100 : 100 + data[0] * 37 % 9900;
    std::vector<std::string> parts = FuzzParts(data + 1, size - 1, 2);
    FuzzWrite("\\Pellinor\\FUZZ.HLP", parts.size() > 1 ? parts[1] : std::string());

    uint16_t mark = AreaMark();
    StrRef title, body;
    HelpTextRead(STR("\\Pellinor\\FUZZ.HLP"), number, &title, &body);
    AreaRelease(mark);

    uint16_t h = StreamOpen(STR("\\Pellinor\\FUZZ.HLP"), kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h >= kStreamFirstFile && h < kStreamSlots) {
        for (;;) {
            uint16_t m = AreaMark();
            StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
            if (line.ptr == nullptr) break;
            HelpLineReadable(line);
            HelpLineMatches(line, number);
            AreaRelease(m);
        }
        StreamClose(h);
    }
    AreaRelease(mark);

    const std::string& request = parts[0];
    StrRef r = StrMake(request.data(),
                       static_cast<uint16_t>(request.size() > 4000 ? 4000 : request.size()));
    HelpRequestFor(r, static_cast<uint16_t>(number));
    HelpChoiceList(r, r);
    HelpFilePath(r);
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
