// pellinor-tool report: prints a report document on a device without
// windows, as the Report process does, so that authors can try a document
// and tests can compare what it prints. The range is given on the command
// line instead of a limits form.
#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "reports/report.h"
#include "screens/params.h"
#include "tool.h"
#include "tool_data.h"

namespace {

const char kReportUsage[] =
    "usage: pellinor-tool report [--root DIR] [--app DIR] DEVICE DOCUMENT [--file F] [--key K] "
    "[--from V] [--to V]\n";

struct ReportArgs {
    ToolDataArgs data;
    const char* device;
    const char* document;
    const char* file;
    const char* key;
    const char* from;
    const char* to;
};

int ParseReportArgs(int argc, char** argv, ReportArgs* out) {
    *out = ReportArgs{};
    bool words = false;
    for (int i = 1; i < argc; i++) {
        if (!words) {
            if (std::strcmp(argv[i], "--") == 0) {
                words = true;
                continue;
            }
            if (ToolTakeOption(argc, argv, &i, "--root", &out->data.root) ||
                ToolTakeOption(argc, argv, &i, "--app", &out->data.app) ||
                ToolTakeOption(argc, argv, &i, "--file", &out->file) ||
                ToolTakeOption(argc, argv, &i, "--key", &out->key) ||
                ToolTakeOption(argc, argv, &i, "--from", &out->from) ||
                ToolTakeOption(argc, argv, &i, "--to", &out->to)) {
                continue;
            }
            if (argv[i][0] == '-' && argv[i][1] == '-') {
                std::fprintf(stderr, "pellinor-tool report: unknown option '%s'\n", argv[i]);
                return 0;
            }
        }
        if (out->device == nullptr) {
            out->device = argv[i];
        } else if (out->document == nullptr) {
            out->document = argv[i];
        } else {
            return 0;
        }
    }
    return out->document != nullptr;
}

// New: the report's parameter text: its key and its two limits, each
// written as a literal of its value.
StrRef RangeParams(const ReportArgs& a) {
    uint16_t mark = AreaMark();
    StrRef params = StrEmpty();
    if (a.key != nullptr) {
        params = ParamMake(STR("INDEX%"), StrFromC(a.key));
    }
    if (a.from != nullptr || a.to != nullptr) {
        StrRef from = ExprQuoteValue(StrFromC(a.from != nullptr ? a.from : ""));
        StrRef to = ExprQuoteValue(StrFromC(a.to != nullptr ? a.to : ""));
        StrRef limits = StrEnclose(StrJoin(from, STR(","), to), '"');
        params = StrJoin(params, STR(":"), StrConcat(STR("LIMITS$="), limits));
    }
    return AreaKeep(mark, StrCopy(params));
}

}  // namespace

int ToolReport(int argc, char** argv) {
    ReportArgs a;
    if (!ParseReportArgs(argc, argv, &a)) {
        std::fputs(kReportUsage, stderr);
        return 2;
    }
    int started = ToolDataStart(a.data);
    if (started != 0) return started;
    ErrorClear();
    uint16_t mark = AreaMark();
    ErrorCode st = DynPush(kListProcessParams, RangeParams(a));
    if (st == 0) {
        st = ReportRun(StrFromC(a.device), StrFromC(a.document), StrEmpty(),
                       StrFromC(a.file != nullptr ? a.file : ""), StrEmpty(), kReportOnce, nullptr,
                       nullptr);
        DynPop(kListProcessParams);
    }
    AreaRelease(mark);
    if (st != 0) ToolPrintError(stdout, st);
    ToolDataStop();
    return st != 0 ? 1 : 0;
}
