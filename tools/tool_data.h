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
// Starts the platform with the root and the runtime with the application
// folder, and reads the dictionary of the application's prefix or of the one
// given from that folder alone. 0 or the error, not printed; stop with
// ToolDataStop either way, except after kToolNoPlatform: the platform did
// not start (it said why) and nothing is to be stopped.
constexpr uint16_t kToolNoPlatform = 0xffff;
uint16_t ToolDictStart(const ToolDataArgs& args);
// ToolDictStart, then the data files prepared. 0, or 1 after printing the
// error; 2 for a prefix that is not two characters.
int ToolDataStart(const ToolDataArgs& args);
// Stops the runtime, closing the data files still open: 1 when a close
// failed (the error has been shown), else 0.
int ToolDataStop();
// The file number of a name or number, or 0 after printing why not.
uint16_t ToolDataFile(const char* name);
// Prints "E code NAME: detail" on standard error.
void ToolDataError(uint16_t status);
