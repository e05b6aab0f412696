// What the data-file commands of pellinor-tool (records, import) share: the
// runtime brought up with the dictionary read for a prefix, and a file named
// as FileFind takes it.
#pragma once

#include <cstdint>

struct ToolDataArgs {
    const char* root;
    const char* app;
    const char* prefix;
};

// Takes --root, --app and --prefix at argv[*i]; 1 when one matched.
int ToolDataOption(int argc, char** argv, int* i, ToolDataArgs* args);
// Starts the runtime, reads the dictionary (the application's prefix or the
// one given) and prepares the data files. 0, or 1 after printing the error.
int ToolDataStart(const ToolDataArgs& args);
void ToolDataStop();
// The file number of a name or number, or 0 after printing why not.
uint16_t ToolDataFile(const char* name);
// Prints "E code NAME: detail" on standard error.
void ToolDataError(uint16_t status);
