// pellinor-tool: commands for application authors and for tests. Each
// command lives in its own file tools/tool_<name>.cpp and is listed in the
// command table of tool_main.cpp, with its one-line description and its help.
//
// Every command follows the same rules:
// - options may stand anywhere among the words until "--", after which
//   every argument is a word; "--name VALUE" and "--name=VALUE" are the
//   same; "--help" or "-h" prints the command's help on standard output;
// - exit code 0 on success, 1 when the command ran and something failed
//   (an error line was printed), 2 for a usage error (named on standard
//   error, with the command's usage line).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"
#include "startup/startup.h"

// A command's entry: argc and argv start at the command's own name.
// Returns the process exit code.
using ToolCommandFn = int (*)(int argc, char** argv);

struct ToolCommand {
    const char* name;
    const char* synopsis;  // the usage line, after "pellinor-tool "
    const char* summary;   // one line for the tool's --help
    const char* help;      // the arguments and options explained
    ToolCommandFn run;
};

// The database the data commands use: --host, --database and --user, taken
// out of the arguments before the command reads them (tool_db.cpp); files
// set keeps the data files in the files store whatever is named.
struct ToolDatabase {
    const char* host = nullptr;
    const char* database = nullptr;
    const char* user = nullptr;
    bool files = false;
};
extern ToolDatabase gToolDatabase;

// The exit codes of every command.
constexpr int kToolOk = 0;
constexpr int kToolFailed = 1;
constexpr int kToolUsage = 2;
// ToolParseArgs: the arguments are sound and the command is to run.
constexpr int kToolRun = -1;

// The command of that name in the table, or null.
const ToolCommand* ToolCommandNamed(const char* name);
// Prints the command's usage line and help on out.
void ToolPrintHelp(std::FILE* out, const ToolCommand& command);

// One option of a command. Exactly one of the targets is set: value for an
// option with a value (the last one given wins), values for one that may be
// repeated, flag for one without a value.
struct ToolOption {
    const char* name;  // with its dashes: "--key"
    const char** value;
    std::vector<const char*>* values;
    bool* flag;
};

// Reads the arguments of the command argv[0] against the options (ended by
// an entry with a null name), putting the other arguments in words in their
// order. kToolRun when the command is to run; otherwise the exit code, after
// the help was printed (kToolOk) or the fault named (kToolUsage): an
// unknown option, an option without its value.
int ToolParseArgs(int argc, char** argv, const ToolOption* options,
                  std::vector<const char*>* words);
// Names a usage fault of the command on standard error, with its usage line;
// returns kToolUsage.
__attribute__((format(printf, 2, 3))) int ToolUsageError(const char* command, const char* format,
                                                         ...);
// The words count check of a command: kToolRun when it is between least
// and most, else the usage error.
int ToolWordCount(const char* command, const std::vector<const char*>& words, size_t least,
                  size_t most);

// Where a command finds its application: the device root (a Linux folder)
// and the application folder, as a device path or a Linux folder inside the
// device root; null for the defaults.
struct ToolPlace {
    const char* root = nullptr;
    const char* app = nullptr;
};

// Starts the platform with the root and brings the runtime up as the program
// does, with the application folder of the place, the language when given,
// and the dictionary as dict says. 0; or kToolFailed after saying why on
// standard error, with the runtime stopped again.
int ToolStart(const char* command, const ToolPlace& place, const char* lang, ToolDictionary dict);
// Stops the runtime, closing the data files still open: kToolFailed when
// that failed, else kToolOk.
int ToolStop();

// Takes the database options out of argv (up to "--"), leaving the others
// in their order: kToolRun, or kToolUsage after naming an option without
// its value.
int ToolDatabaseArgs(int* argc, char** argv);
// Once the runtime is up: when a database is named (--database, or
// platform.cfg's database.name), connects to it and makes the data files
// the database store's. kToolOk, or kToolFailed after printing why.
int ToolDatabaseConnect(const char* command);

// The error line of code with the current error detail for a person: "E
// code NAME: " and the first line of the detail; every further line of the
// detail indented on a line of its own; and, when the detail names a device
// folder or path, a line with the Linux path it stands for. Ends with a line
// end.
std::string ToolDiagnostic(ErrorCode code);
void ToolPrintError(std::FILE* out, ErrorCode code);
// The Linux path a device path stands for under the device root.
std::string ToolLinuxPath(const std::string& devicePath);
