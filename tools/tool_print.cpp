// pellinor-tool print: sends the lines of a file (or of standard input) to
// an output device, as a report would, and tells where the print position
// ended or why the device failed. Installers use it to check a printer.
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "reports/devices.h"
#include "startup/startup.h"
#include "tool.h"

namespace {

const char kPrintUsage[] = "usage: pellinor-tool print [--root DIR] [--app DIR] DEVICE [FILE]\n";
constexpr size_t kPrintChunk = 4096;

struct PrintArgs {
    const char *root;
    const char *app;
    const char *device;
    const char *file;
};

int ParsePrintArgs(int argc, char **argv, PrintArgs *out) {
    *out = PrintArgs{nullptr, nullptr, nullptr, nullptr};
    for (int i = 1; i < argc; i++) {
        if (ToolTakeOption(argc, argv, &i, "--root", &out->root)) continue;
        if (ToolTakeOption(argc, argv, &i, "--app", &out->app)) continue;
        if (argv[i][0] == '-' && argv[i][1] == '-') return 0;
        if (out->device == nullptr) {
            out->device = argv[i];
        } else if (out->file == nullptr) {
            out->file = argv[i];
        } else {
            return 0;
        }
    }
    return out->device != nullptr;
}

void PrintError(ErrorCode status) {
    ErrorCode code = status;
    ErrorCode noted = static_cast<ErrorCode>(ErrorLast() & 0xffff);
    if ((code == kNotFound || !ErrorIsFailure(code)) && noted != 0) code = noted;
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
    PrintArgs a;
    if (!ParsePrintArgs(argc, argv, &a)) {
        std::fputs(kPrintUsage, stderr);
        return 2;
    }
    FILE *in = stdin;
    if (a.file != nullptr) {
        in = std::fopen(a.file, "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "pellinor-tool print: cannot read %s\n", a.file);
            return 1;
        }
    }
    if (ToolPlatformStart(a.root) != 0) {
        if (in != stdin) std::fclose(in);
        return 1;
    }
    ErrorCode started = RuntimeStartForTool(nullptr, a.app, nullptr, kToolDictOptional);
    if (started != 0) {
        PrintError(started);
        RuntimeStopForTool();
        if (in != stdin) std::fclose(in);
        return 1;
    }
    DeviceRecord dev{};
    ErrorCode status = DeviceOpen(&dev, StrFromC(a.device));
    if (status == 0) status = PrintLines(&dev, in);
    if (status == 0) status = DeviceFinish(&dev);
    ErrorCode closed = DeviceClose(&dev);
    if (status == 0) status = closed;
    if (in != stdin) std::fclose(in);
    if (status != 0) {
        PrintError(status);
    } else {
        std::printf("page %u line %u column %u\n", dev.page, dev.line, dev.column);
    }
    RuntimeStopForTool();
    return status != 0 ? 1 : 0;
}
