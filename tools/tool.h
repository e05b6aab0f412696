// pellinor-tool: commands for application authors and for tests. Each
// command lives in its own file tools/tool_<name>.cpp and is listed in the
// command table of tool_main.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

// A command's entry: argc and argv start at the command's own name.
// Returns the process exit code (2 for a usage error).
using ToolCommandFn = int (*)(int argc, char** argv);

struct ToolCommand {
    const char* name;
    const char* synopsis;  // one line for --help
    ToolCommandFn run;
};

// Takes "--name VALUE" or "--name=VALUE" at argv[*i] (advancing *i past a
// separate value); 1 when it matched.
int ToolTakeOption(int argc, char** argv, int* i, const char* name, const char** value);
// Starts the platform with the root as the program chooses it: root when
// given, else $PELLINOR_ROOT, device/ beside the executable, the per-user
// folder. 0, or nonzero after the platform said why it could not.
int ToolPlatformStart(const char* root);
// Prints "E code NAME: detail" and a line end on out.
void ToolPrintError(std::FILE* out, uint16_t code);
