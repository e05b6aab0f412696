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

struct ReportArgs {
    ToolDataArgs data;
    const char* device = nullptr;
    const char* document = nullptr;
    const char* file = nullptr;
    const char* key = nullptr;
    const char* from = nullptr;
    const char* to = nullptr;
};

int ParseReportArgs(int argc, char** argv, ReportArgs* out) {
    const ToolOption options[] = {
        {"--root", &out->data.place.root, nullptr, nullptr},
        {"--app", &out->data.place.app, nullptr, nullptr},
        {"--file", &out->file, nullptr, nullptr},
        {"--key", &out->key, nullptr, nullptr},
        {"--from", &out->from, nullptr, nullptr},
        {"--to", &out->to, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 2, 2);
    if (parsed != kToolRun) return parsed;
    out->device = words[0];
    out->document = words[1];
    return kToolRun;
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
    int parsed = ParseReportArgs(argc, argv, &a);
    if (parsed != kToolRun) return parsed;
    int started = ToolDataStart(argv[0], a.data);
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
    int stopped = ToolStop();
    return st != 0 ? kToolFailed : stopped;
}
