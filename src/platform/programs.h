// Other programs run from this one, for the authoring tool: a program
// started with its arguments and its standard streams sent to files, waited
// for with a time limit, and the folder of the running executable, where the
// build puts the programs beside each other.
//
// Paths here are Linux paths, not device paths: these services are for the
// tools that stand outside the device.
#pragma once

#include <cstddef>
#include <cstdint>

// One run of a program.
struct PlatProgramRun {
    const char* const* argv;  // argv[0] the program's Linux path; null-ended
    // "NAME=value" entries put in the program's environment over the
    // running program's own, null-ended; null for none.
    const char* const* env;
    const char* input;   // Linux file for standard input; null: /dev/null
    const char* output;  // Linux file for standard output, created or emptied
    const char* errors;  // Linux file for standard error, created or emptied
    uint32_t timeoutMs;  // 0: no limit
};

// Outcomes of PlatRunProgram.
constexpr int kPlatRunEnded = 0;     // the program ended; *exitCode says how
constexpr int kPlatRunTimedOut = 1;  // killed at the time limit, with all it started
constexpr int kPlatRunNotStarted = -1;

// Runs the program and waits for its end. *exitCode gets its exit code, or
// 128 + the signal that ended it. The program gets a process group of its
// own, so that a program killed at the time limit takes the programs it
// started with it. Safe to call from several threads at once.
int PlatRunProgram(const PlatProgramRun& run, int* exitCode);

// The folder of the running executable (a Linux path, without a final
// slash unless it is "/"), written to out; null when it cannot be read or
// does not fit.
const char* PlatProgramFolder(char* out, size_t outSize);
