// What the data-file commands of pellinor-tool (dict, records, import,
// reorg, and proc and check when there is a dictionary) share: the runtime
// brought up with the dictionary read for a prefix, and a file named as
// FileFind takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "tool.h"

struct ToolDataArgs {
    ToolPlace place;
    const char* prefix = nullptr;
    // A folder without the prefix's structures file has no data files,
    // which is then not an error.
    bool dictOptional = false;
};

// Starts the runtime for the place and reads the dictionary of the
// application's prefix, or of the one given, from the application folder
// alone, its data files prepared. 0 or the error, not printed; stop with ToolStop either way, except
// after kToolNoPlatform: the runtime did not start (it was said why) and
// nothing is to be stopped.
constexpr uint16_t kToolNoPlatform = 0xffff;
// The database named could not be reached (it was said why); stop with
// ToolStop.
constexpr uint16_t kToolNoConnection = 0xfffe;
uint16_t ToolDictStart(const char* command, const ToolDataArgs& args);
// ToolDictStart with its error printed. 0, or kToolFailed after printing
// the error; kToolUsage for a prefix that is not two characters.
int ToolDataStart(const char* command, const ToolDataArgs& args);
// The file number of a name or number, or 0 after printing why not.
uint16_t ToolDataFile(const char* command, const char* name);
// The file numbers of the names given, or of every file of the dictionary
// when none is; kToolOk, or kToolFailed when a name is no file (its number
// is 0, and why was printed).
int ToolDataFiles(const char* command, const std::vector<const char*>& names,
                  std::vector<uint16_t>* files);
// Prints the error for a person on standard error.
void ToolDataError(uint16_t status);
