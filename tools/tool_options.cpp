// Command-line options, the platform's start and the error line shared by
// the tool's commands.
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/text.h"
#include "platform/platform.h"
#include "tool.h"

int ToolTakeOption(int argc, char** argv, int* i, const char* name, const char** value) {
    size_t n = std::strlen(name);
    const char* a = argv[*i];
    if (std::strncmp(a, name, n) != 0) return 0;
    if (a[n] == '=') {
        *value = a + n + 1;
        return 1;
    }
    if (a[n] == '\0' && *i + 1 < argc) {
        *value = argv[++*i];
        return 1;
    }
    return 0;
}

int ToolPlatformStart(const char* root) {
    // The platform reads the root from a command line of its own, so the
    // tool hands it one that holds only the root option.
    std::string rootOption = root != nullptr ? std::string("--root=") + root : "";
    char program[] = "pellinor-tool";
    char* platArgs[] = {program, rootOption.data(), nullptr};
    return PlatStartup(root != nullptr ? 2 : 1, platArgs);
}

void ToolPrintError(std::FILE* out, uint16_t code) {
    StrRef name = ErrorName(code);
    StrRef detail = ErrorDetail();
    std::fprintf(out, "E %u %.*s: %.*s\n", code, name.ptr ? name.len : 0, name.ptr ? name.ptr : "",
                 detail.ptr ? detail.len : 0, detail.ptr ? detail.ptr : "");
}
