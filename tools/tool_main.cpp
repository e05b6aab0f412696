// pellinor-tool: the authoring tool for application folders.
#include <cstdio>
#include <cstring>

#include "tool.h"

int ToolPrint(int argc, char** argv);
int ToolParams(int argc, char** argv);
int ToolLines(int argc, char** argv);
int ToolEval(int argc, char** argv);
int ToolDict(int argc, char** argv);
int ToolRecords(int argc, char** argv);
int ToolImport(int argc, char** argv);
int ToolProc(int argc, char** argv);
int ToolCheck(int argc, char** argv);
int ToolScreen(int argc, char** argv);
int ToolReport(int argc, char** argv);
int ToolGrid(int argc, char** argv);

namespace {

// The commands, in the order --help lists them. Add a command by writing
// tools/tool_<name>.cpp with its entry and listing it here.
const ToolCommand kCommands[] = {
    {"print", "print [--root DIR] [--app DIR] DEVICE [FILE]", ToolPrint},
    {"params", "params [--root DIR] [--app DIR] FILE KEY", ToolParams},
    {"lines", "lines [--root DIR] [--app DIR] FILE KIND KEY", ToolLines},
    {"eval", "eval [--root DIR] [--app DIR] [--lang XX] [--precis N] [--set NAME=VALUE]... EXPR...",
     ToolEval},
    {"dict", "dict [--root DIR] [--app DIR] [--prefix XX]", ToolDict},
    {"records",
     "records [--root DIR] [--app DIR] [--prefix XX] FILE [--key N] [--from VALUE] [--csv]",
     ToolRecords},
    {"import", "import [--root DIR] [--app DIR] [--prefix XX] FILE CSVFILE [--relupdates]",
     ToolImport},
    {"proc", "proc [--root DIR] [--app DIR] FILE [ENTRY] [--trace]", ToolProc},
    {"screen", "screen [--root DIR] [--app DIR] FILE KEY | --inline 'LIST[ /PARAMS]'", ToolScreen},
    {"check", "check [--root DIR] [--app DIR]", ToolCheck},
    {"report",
     "report [--root DIR] [--app DIR] DEVICE DOCUMENT [--file F] [--key K] [--from V] [--to V]",
     ToolReport},
    {"grid", "grid AW AH N [--columns C] [--rows R] [--cell WxH] [--flags G] | grid --picture TEXT",
     ToolGrid},
    {nullptr, nullptr, nullptr},
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: pellinor-tool COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  --help       show this text\n"
        "  --version    show the tool's version\n",
        out);
    for (const ToolCommand& c : kCommands) {
        if (c.name != nullptr) std::fprintf(out, "  %s\n", c.synopsis);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("pellinor-tool 0.1.0");
        return 0;
    }
    for (const ToolCommand& c : kCommands) {
        if (c.name != nullptr && std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "pellinor-tool: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
