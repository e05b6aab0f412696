// pellinor-tool eval: evaluates expressions in a runtime brought up as the
// program brings it up, one line of output per expression, so that authors
// can try an expression and tests can check the engine end to end.
//
// Variables persist from one expression to the next. With no expressions
// on the command line, or "-", expressions are read from standard input,
// one a line, with a prompt when a person types them.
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
#include "platform/platform.h"
#include "tool.h"
#include "tool_values.h"

namespace {

constexpr int kMaxPrecis = 9;

struct EvalArgs {
    ToolPlace place;
    const char* lang = nullptr;
    const char* precisText = nullptr;
    int precis = -1;  // -1: as the runtime sets it
    bool strict = false;
    std::vector<const char*> sets;
    std::vector<const char*> exprs;
};

int ParseEvalArgs(int argc, char** argv, EvalArgs* out) {
    const ToolOption options[] = {
        {"--root", &out->place.root, nullptr, nullptr},
        {"--app", &out->place.app, nullptr, nullptr},
        {"--lang", &out->lang, nullptr, nullptr},
        {"--precis", &out->precisText, nullptr, nullptr},
        {"--set", nullptr, &out->sets, nullptr},
        {"--strict", nullptr, nullptr, &out->strict},
        {nullptr, nullptr, nullptr, nullptr},
    };
    int parsed = ToolParseArgs(argc, argv, options, &out->exprs);
    if (parsed != kToolRun) return parsed;
    if (out->precisText != nullptr) {
        const char* v = out->precisText;
        char* end = nullptr;
        long p = std::strtol(v, &end, 10);
        if (*v == '\0' || *end != '\0' || p < 0 || p > kMaxPrecis)
            return ToolUsageError(argv[0], "--precis takes 0 to %d", kMaxPrecis);
        out->precis = static_cast<int>(p);
    }
    for (const char* v : out->sets) {
        if (std::strchr(v, '=') == nullptr || v[0] == '=')
            return ToolUsageError(argv[0], "--set takes NAME=VALUE");
    }
    return kToolRun;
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

// Evaluates the expressions of standard input, one a line, printing each
// result as it comes; on a terminal with a prompt. Blank lines are skipped.
// The number of results that are errors.
int EvalLines() {
    bool prompt = PlatIsTerminal(stdin) != 0;
    int errors = 0;
    std::string text;
    for (bool more = true; more;) {
        if (prompt && text.empty()) {
            std::fputs("> ", stdout);
            std::fflush(stdout);
        }
        int c = std::getchar();
        if (c != '\n' && c != EOF) {
            text += static_cast<char>(c);
            continue;
        }
        more = c != EOF;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") != std::string::npos) {
            std::string line = EvalLine(text.c_str());
            if (line[0] == 'E') ++errors;
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        text.clear();
    }
    if (prompt) std::fputc('\n', stdout);
    return errors;
}

}  // namespace

int ToolEval(int argc, char** argv) {
    EvalArgs args;
    int parsed = ParseEvalArgs(argc, argv, &args);
    if (parsed != kToolRun) return parsed;
    // The application folder's dictionary, when it has one, gives the file
    // functions their data files.
    if (ToolStart(argv[0], args.place, args.lang, kToolDictOptional) != 0) return kToolFailed;
    if (ToolDatabaseConnect(argv[0]) != kToolOk) {
        ToolStop();
        return kToolFailed;
    }
    if (args.precis >= 0) VarSysSet(kSysPrecis, static_cast<int16_t>(args.precis));
    int errors = 0;
    for (const char* set : args.sets) {
        std::string line = EvalLine(set);
        if (line[0] != 'E') continue;
        std::fprintf(stderr, "pellinor-tool eval: --set %s: %s\n", set, line.c_str());
        ++errors;
    }
    if (args.exprs.empty()) errors += EvalLines();
    for (const char* expr : args.exprs) {
        if (std::strcmp(expr, "-") == 0) {
            errors += EvalLines();
            continue;
        }
        std::string line = EvalLine(expr);
        if (line[0] == 'E') ++errors;
        std::printf("%s\n", line.c_str());
    }
    int stopped = ToolStop();
    return args.strict && errors != 0 ? kToolFailed : stopped;
}
