// What every command of the tool shares: its arguments read by one rule,
// the runtime brought up for a place, and errors printed for a person.
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/text.h"
#include "platform/platform.h"
#include "tool.h"

namespace {

bool IsHelpWord(const char* a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

// The option of the table an argument names, as "--name" or "--name=value";
// *inlineValue gets what follows the "=", or null.
const ToolOption* FindOption(const ToolOption* options, const char* a, const char** inlineValue) {
    *inlineValue = nullptr;
    for (const ToolOption* o = options; o->name != nullptr; ++o) {
        size_t n = std::strlen(o->name);
        if (std::strncmp(a, o->name, n) != 0) continue;
        if (a[n] == '\0') return o;
        if (a[n] == '=') {
            *inlineValue = a + n + 1;
            return o;
        }
    }
    return nullptr;
}

}  // namespace

int ToolParseArgs(int argc, char** argv, const ToolOption* options,
                  std::vector<const char*>* words) {
    const char* command = argv[0];
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // A lone "-" is a word (standard input); so is any argument after
        // "--", and one with a single dash ("-1+2" is an expression).
        if (optionsEnded || a[0] != '-' || a[1] == '\0' || (a[1] != '-' && !IsHelpWord(a))) {
            words->push_back(a);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (IsHelpWord(a)) {
            const ToolCommand* c = ToolCommandNamed(command);
            if (c != nullptr) ToolPrintHelp(stdout, *c);
            return kToolOk;
        }
        const char* value = nullptr;
        const ToolOption* o = FindOption(options, a, &value);
        if (o == nullptr) {
            std::string name(a, std::strcspn(a, "="));
            return ToolUsageError(command, "unknown option %s", name.c_str());
        }
        if (o->flag != nullptr) {
            if (value != nullptr) return ToolUsageError(command, "%s takes no value", o->name);
            *o->flag = true;
            continue;
        }
        if (value == nullptr) {
            if (i + 1 >= argc) return ToolUsageError(command, "%s needs a value", o->name);
            value = argv[++i];
        }
        if (o->values != nullptr) {
            o->values->push_back(value);
        } else {
            *o->value = value;
        }
    }
    return kToolRun;
}

int ToolUsageError(const char* command, const char* format, ...) {
    std::fprintf(stderr, "pellinor-tool %s: ", command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    const ToolCommand* c = ToolCommandNamed(command);
    if (c != nullptr) {
        std::fprintf(stderr, "usage: pellinor-tool %s\n", c->synopsis);
        std::fprintf(stderr, "Try 'pellinor-tool help %s' for more.\n", c->name);
    }
    return kToolUsage;
}

int ToolWordCount(const char* command, const std::vector<const char*>& words, size_t least,
                  size_t most) {
    if (words.size() < least) return ToolUsageError(command, "missing arguments");
    if (words.size() > most)
        return ToolUsageError(command, "unexpected argument '%s'", words[most]);
    return kToolRun;
}

namespace {

// The platform reads the root from a command line of its own, so the tool
// hands it one that holds only the root option.
int PlatformStart(const char* root) {
    std::string rootOption = root != nullptr ? std::string("--root=") + root : "";
    char program[] = "pellinor-tool";
    char* platArgs[] = {program, rootOption.data(), nullptr};
    return PlatStartup(root != nullptr ? 2 : 1, platArgs);
}

// The device path of the application folder: a name with a slash, or "."
// or "..", is a Linux folder, which must lie inside the device root; any
// other is a device path as the runtime takes it. false after saying why not.
bool AppDevicePath(const char* command, const char* app, std::string* out) {
    bool linuxFolder = std::strchr(app, '/') != nullptr || std::strcmp(app, ".") == 0 ||
                       std::strcmp(app, "..") == 0;
    if (!linuxFolder) {
        *out = app;
        return true;
    }
    char device[PATH_MAX];
    int found = PlatDevicePathOf(app, device, sizeof device);
    if (found == 1) {
        *out = device;
        return true;
    }
    if (found == 0) {
        std::fprintf(stderr, "pellinor-tool %s: --app %s: no such folder\n", command, app);
    } else {
        std::fprintf(stderr,
                     "pellinor-tool %s: --app %s: the folder is outside the device root %s\n",
                     command, app, PlatRoot());
    }
    return false;
}

}  // namespace

int ToolStart(const char* command, const ToolPlace& place, const char* lang, ToolDictionary dict) {
    if (PlatformStart(place.root) != 0) return kToolFailed;
    std::string app;
    if (place.app != nullptr && !AppDevicePath(command, place.app, &app)) return kToolFailed;
    ErrorCode st =
        RuntimeStartForTool(nullptr, place.app != nullptr ? app.c_str() : nullptr, lang, dict);
    if (st == 0) return 0;
    std::fprintf(stderr, "pellinor-tool %s: the runtime did not start\n", command);
    ToolPrintError(stderr, st);
    RuntimeStopForTool();
    return kToolFailed;
}

int ToolStop() {
    ErrorCode st = RuntimeStopForTool();
    if (st == 0) return kToolOk;
    StrRef name = ErrorName(st);
    std::fprintf(stderr, "pellinor-tool: the runtime did not stop cleanly (E %u %.*s)\n", st,
                 name.ptr != nullptr ? name.len : 0, name.ptr != nullptr ? name.ptr : "");
    return kToolFailed;
}

std::string ToolLinuxPath(const std::string& devicePath) {
    char mapped[PATH_MAX];
    if (PlatMapPath(devicePath.c_str(), mapped, sizeof mapped, 1)) return mapped;
    // A folder on the way is missing: the path as it would be made.
    std::string path = PlatRoot();
    for (char c : devicePath) path += c == '\\' ? '/' : c;
    return path;
}

namespace {

// The device path a detail names: the folder in brackets after a file name
// ("PLDICC.DAT[\Pellinor]"), or a detail that is itself an absolute device
// path, with or without a line number. Empty when it names none.
std::string DevicePathIn(const std::string& detail) {
    size_t open = detail.find("[\\");
    if (open != std::string::npos) {
        size_t close = detail.find(']', open);
        if (close != std::string::npos) return detail.substr(open + 1, close - open - 1);
    }
    if (detail.empty() || detail[0] != '\\' || detail.find_first_of("\r\n") != std::string::npos)
        return std::string();
    // A line number after the path ("\Pellinor\PLDICC.DAT:2") is not part of it.
    size_t colon = detail.rfind(':');
    if (colon != std::string::npos && colon + 1 < detail.size() &&
        detail.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        return detail.substr(0, colon);
    return detail;
}

}  // namespace

std::string ToolDiagnostic(ErrorCode code) {
    StrRef name = ErrorName(code);
    StrRef d = ErrorDetail();
    std::string detail = d.ptr != nullptr ? std::string(d.ptr, d.len) : std::string();
    std::string out = "E " + std::to_string(code) + " ";
    if (name.ptr != nullptr) out.append(name.ptr, name.len);
    out += ":";
    // One line of the detail per line of output: the first after the name
    // (unless it is empty), the others indented.
    bool first = true;
    size_t at = 0;
    while (at <= detail.size()) {
        size_t end = detail.find_first_of("\r\n", at);
        if (end == std::string::npos) end = detail.size();
        std::string line = detail.substr(at, end - at);
        if (!line.empty()) out += (first ? " " : "\n  ") + line;
        if (end < detail.size() || !line.empty()) first = false;
        at = end + 1;
        if (end + 1 < detail.size() && detail[end] == '\r' && detail[end + 1] == '\n') ++at;
    }
    std::string device = DevicePathIn(detail);
    if (!device.empty()) out += "\n  (Linux path: " + ToolLinuxPath(device) + ")";
    return out + "\n";
}

void ToolPrintError(std::FILE* out, ErrorCode code) {
    std::fputs(ToolDiagnostic(code).c_str(), out);
}
