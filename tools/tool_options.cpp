// Command-line options shared by the tool's commands.
#include <cstring>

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
