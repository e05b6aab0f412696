// pellinor-tool print: sends the lines of a file (or of standard input) to
// an output device, as a report would, and tells where the print position
// ended or why the device failed. Installers use it to check a printer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "reports/devices.h"
#include "tool.h"

namespace {

constexpr size_t kPrintChunk = 4096;

// The device's failure: its error, or the one noted while it failed; a
// device that refused without naming an error (settings it cannot take)
// is said to have refused.
void PrintError(ErrorCode status, const char *device) {
    ErrorCode code = status;
    ErrorCode noted = static_cast<ErrorCode>(ErrorLast() & 0xffff);
    if ((code == kNotFound || !ErrorIsFailure(code)) && noted != 0) code = noted;
    if (code == kNotFound || !ErrorIsFailure(code)) {
        std::printf(
            "pellinor-tool print: the device '%s' refused its settings (see "
            "docs/devices.md)\n",
            device);
        return;
    }
    ToolPrintError(stdout, code);
}

// Sends each line of in followed by CR LF; returns the device's status.
ErrorCode PrintLines(DeviceRecord *dev, FILE *in) {
    static char buffer[kPrintChunk + 2];
    while (dev->status == 0 && std::fgets(buffer, kPrintChunk, in) != nullptr) {
        size_t n = std::strlen(buffer);
        int lineEnd = n > 0 && buffer[n - 1] == '\n';
        if (lineEnd) n--;
        if (lineEnd && n > 0 && buffer[n - 1] == '\r') n--;
        if (lineEnd || std::feof(in)) {
            buffer[n++] = '\r';
            buffer[n++] = '\n';
        }
        uint16_t mark = AreaMark();
        DeviceText(dev, StrMake(buffer, static_cast<uint16_t>(n)));
        AreaRelease(mark);
    }
    return dev->status;
}

}  // namespace

int ToolPrint(int argc, char **argv) {
    ToolPlace place;
    const ToolOption options[] = {
        {"--root", &place.root, nullptr, nullptr},
        {"--app", &place.app, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char *> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 1, 2);
    if (parsed != kToolRun) return parsed;
    const char *file = words.size() > 1 ? words[1] : nullptr;
    FILE *in = stdin;
    if (file != nullptr && std::strcmp(file, "-") != 0) {
        in = std::fopen(file, "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "pellinor-tool print: cannot read %s: %s\n", file,
                         std::strerror(errno));
            return kToolFailed;
        }
    }
    if (ToolStart(argv[0], place, nullptr, kToolDictOptional) != 0) {
        if (in != stdin) std::fclose(in);
        return kToolFailed;
    }
    DeviceRecord dev{};
    ErrorClear();
    ErrorCode status = DeviceOpen(&dev, StrFromC(words[0]));
    if (status == 0) status = PrintLines(&dev, in);
    if (status == 0) status = DeviceFinish(&dev);
    ErrorCode closed = DeviceClose(&dev);
    if (status == 0) status = closed;
    if (in != stdin) std::fclose(in);
    if (status != 0) {
        PrintError(status, words[0]);
    } else {
        std::printf("page %u line %u column %u\n", dev.page, dev.line, dev.column);
    }
    int stopped = ToolStop();
    return status != 0 ? kToolFailed : stopped;
}
