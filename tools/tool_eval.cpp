// pellinor-tool eval: evaluates expressions in a runtime brought up as the
// program brings it up, one line of output per expression, so that authors
// can try an expression and tests can check the engine end to end.
//
// Variables persist from one expression to the next. With no expressions
// on the command line, expressions are read from standard input, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "startup/startup.h"
#include "tool.h"
#include "tool_values.h"

namespace {

const char kEvalUsage[] =
    "usage: pellinor-tool eval [--root DIR] [--app DIR] [--lang XX] [--precis N]\n"
    "                          [--set NAME=VALUE]... EXPR...\n";
const char kDefaultAppFolder[] = "\\Pellinor";
constexpr int kMaxPrecis = 9;

struct EvalArgs {
    const char* root = nullptr;
    const char* app = kDefaultAppFolder;
    const char* lang = nullptr;
    int precis = -1;  // -1: as the runtime sets it
    std::vector<const char*> sets;
    std::vector<const char*> exprs;
};

// 0, or 2 for a usage error (reported on standard error).
int ParseEvalArgs(int argc, char** argv, EvalArgs* out) {
    for (int i = 1; i < argc; i++) {
        const char* v = nullptr;
        if (ToolTakeOption(argc, argv, &i, "--root", &out->root) ||
            ToolTakeOption(argc, argv, &i, "--app", &out->app) ||
            ToolTakeOption(argc, argv, &i, "--lang", &out->lang)) {
            continue;
        } else if (ToolTakeOption(argc, argv, &i, "--precis", &v)) {
            char* end = nullptr;
            long p = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || p < 0 || p > kMaxPrecis) {
                std::fprintf(stderr, "pellinor-tool eval: --precis takes 0 to %d\n", kMaxPrecis);
                return 2;
            }
            out->precis = static_cast<int>(p);
        } else if (ToolTakeOption(argc, argv, &i, "--set", &v)) {
            if (std::strchr(v, '=') == nullptr || v[0] == '=') {
                std::fprintf(stderr, "pellinor-tool eval: --set takes NAME=VALUE\n");
                return 2;
            }
            out->sets.push_back(v);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fputs(kEvalUsage, stderr);
            return 2;
        } else {
            out->exprs.push_back(argv[i]);
        }
    }
    return 0;
}

std::string View(StrRef s) {
    return s.ptr != nullptr ? std::string(s.ptr, s.len) : std::string();
}

// The line for one evaluation: N, T or E.
std::string EvalLine(const char* expr) {
    ErrorClear();
    size_t n = std::strlen(expr);
    if (n > 0xffff) return "E 146 " + View(ErrorName(kErrStringTooLong)) + ":";
    uint16_t mark = AreaMark();
    ErrorCode st = ExprEval(StrMake(const_cast<char*>(expr), static_cast<uint16_t>(n)));
    std::string line;
    if (st == 0) {
        line = ToolNumberLine(NumberToText(AreaInt(), VarPrecis()));
    } else if (st == 1) {
        line = ToolTextLine(AreaTop());
    } else {
        line = ToolErrorLine(st);
    }
    AreaRelease(mark);
    return line;
}

}  // namespace

int ToolEval(int argc, char** argv) {
    EvalArgs args;
    int usage = ParseEvalArgs(argc, argv, &args);
    if (usage != 0) return usage;
    // The application folder's dictionary, when it has one, gives the file
    // functions their data files.
    ErrorCode st = RuntimeStartForTool(args.root, args.app, args.lang, kToolDictOptional);
    if (st != 0) {
        std::fprintf(stderr, "pellinor-tool eval: the runtime did not start (%u %s)\n", st,
                     View(ErrorName(st)).c_str());
        RuntimeStopForTool();
        return 1;
    }
    if (args.precis >= 0) VarSysSet(kSysPrecis, static_cast<int16_t>(args.precis));
    for (const char* set : args.sets) {
        std::string line = EvalLine(set);
        if (line[0] == 'E')
            std::fprintf(stderr, "pellinor-tool eval: --set %s: %s\n", set, line.c_str());
    }
    if (!args.exprs.empty()) {
        for (const char* expr : args.exprs) std::printf("%s\n", EvalLine(expr).c_str());
    } else {
        std::string text;
        int c;
        while ((c = std::getchar()) != EOF) {
            if (c != '\n') {
                text += static_cast<char>(c);
                continue;
            }
            if (!text.empty() && text.back() == '\r') text.pop_back();
            std::printf("%s\n", EvalLine(text.c_str()).c_str());
            std::fflush(stdout);
            text.clear();
        }
        if (!text.empty()) std::printf("%s\n", EvalLine(text.c_str()).c_str());
    }
    RuntimeStopForTool();
    return 0;
}
