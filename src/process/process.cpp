// Parsing and dispatch of process requests.
#include "process/process.h"

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/textexpand.h"

namespace {

constexpr char kTypeNames[] =
    "Menu,Accept,AcceptRun,MantAux,MantMain,MantAuto,MantMovs,LnManMain,LnNavMain,PrcExec,"
    "Report,Reorg,Copy,FileTrans,Help,Perform,FontSet,WizzSelect,ExpEval";

// The highest type the dispatcher looks at; types above it are never run by
// it.
constexpr uint16_t kLastDispatched = kProcFontSet;

// Room ProcessText adds to the text's own length for the type name and the
// space.
constexpr uint32_t kProcessTextRoom = 390;

ProcessHook gHook = nullptr;
LifecycleCallback gLifecycle = nullptr;
// The request ProcessRun is running (as it came), so that a type not
// defined can be reported with the request that named it; empty outside.
StrRef gRunning = {nullptr, 0};
constexpr char kQuotingHint[] =
    "(a request keeps its case and its blanks only when quoted: \"/RUN='MantMain ITEMS'\")";
ProcessHook gHandlers[kProcTypeCount + 1] = {};

// The requests the dispatcher accepts and does nothing for.
ErrorCode ProcessNothing(uint32_t, StrRef) {
    return 0;
}

bool IsRegistrable(uint16_t type) {
    return type == kProcMenu || type == kProcAcceptRun || type == kProcReport ||
           type == kProcReorg || type == kProcHelp;
}

// The text a request is parsed from: the request with its bracketed parts
// expanded, brackets found by plain search.
StrRef ProcessSourceText(StrRef text) {
    return TextExpand(text, kExpandPlain);
}

// The detail of "Process not defined": the message, then the request as it
// came when one is running. Types keep their case, and an unquoted /RUN
// value is upper-cased and ends at a blank: a type that names a defined
// one but for its case gets the way to write it quoted. A new text.
StrRef NotDefinedText() {
    uint16_t mark = AreaMark();
    StrRef message = StrCopy(MessageText(STR(kMsgProcessNotDefined)));
    StrRef request = StrTrimBlank(gRunning, kTrimBoth);
    if (gRunning.ptr == nullptr || request.len == 0) return AreaKeep(mark, message);
    char sep = StrFindChar(request, 0, ' ', 0) != kNotFound ? ' ' : ',';
    StrRef typed = StrCase(ListItem(request, sep, 1), kCaseUpper);
    bool caseOnly = false;
    uint16_t n = ListCount(STR(kTypeNames), ',');
    for (uint16_t i = 1; i <= n && !caseOnly; i++) {
        StrRef name = ListItem(STR(kTypeNames), ',', i);
        caseOnly = StrCompare(StrCase(name, kCaseUpper), typed) == 0;
    }
    StrRef text = StrFormat(kProcessTextRoom, STR("%s: %s"), message, request);
    if (caseOnly) text = StrJoin(text, STR(" "), STR(kQuotingHint));
    if (StrStatus(text) != 0) return AreaKeep(mark, message);
    return AreaKeep(mark, text);
}

}  // namespace

StrRef ProcessTypeName(uint16_t type) {
    if (type < 1 || type > kProcTypeCount) return StrEmpty();
    return ListItem(STR(kTypeNames), ',', type);
}

ProcessRequest ProcessParse(StrRef text) {
    ProcessRequest r{kErrBadInputData, kProcUnknown, StrEmpty()};
    uint16_t mark = AreaMark();
    StrRef t = ProcessSourceText(text);
    if (StrStatus(t) != 0) {
        AreaRelease(mark);
        return r;
    }
    // A space outside quotes separates the type from the arguments; without
    // one the comma does.
    char sep = StrFindChar(t, 0, ' ', 0) != kNotFound ? ' ' : ',';
    uint16_t type = ListIndex(STR(kTypeNames), ListItem(t, sep, 1), ',');
    if (type == 0) {
        AreaRelease(mark);
        return r;
    }
    StrRef args = ListSet(t, StrEmpty(), sep, -1);
    if (StrStatus(args) != 0) {
        AreaRelease(mark);
        r.status = StrStatus(args);
        return r;
    }
    r.status = 0;
    r.type = type;
    r.args = AreaKeep(mark, args);
    if (r.args.ptr == nullptr) r = ProcessRequest{r.args.len, kProcUnknown, StrEmpty()};
    return r;
}

ErrorCode ProcessRun(StrRef text, ProcessHook defaultDispatcher) {
    if (gHook == nullptr) gHook = defaultDispatcher;
    uint16_t mark = AreaMark();
    ProcessRequest req = ProcessParse(text);
    StrRef outer = gRunning;
    gRunning = text;
    ErrorCode result = gHook != nullptr
                           ? gHook(ProcessCode(req.status, req.type), req.args)
                           : ProcessDispatch(ProcessCode(req.status, req.type), req.args);
    gRunning = outer;
    AreaRelease(mark);
    return result;
}

void ProcessSetHook(ProcessHook hook) {
    gHook = hook;
}
ProcessHook ProcessGetHook() {
    return gHook;
}

ErrorCode ProcessSetHandler(uint16_t type, ProcessHook handler) {
    if (!IsRegistrable(type)) return kErrBadInputData;
    gHandlers[type] = handler;
    return 0;
}

ErrorCode ProcessDispatch(uint32_t code, StrRef args) {
    uint16_t status = ProcessCodeStatus(code);
    uint16_t type = ProcessCodeType(code);
    ProcessHook handler = nullptr;
    if (status == 0 && type >= 1 && type <= kLastDispatched) {
        switch (type) {
            case kProcPrcExec:
            case kProcCopy:
            case kProcFileTrans:
            case kProcFontSet:
                handler = ProcessNothing;
                break;
            default:
                handler = gHandlers[type];
                break;
        }
    }
    if (handler == nullptr) {
        // The message is a view into the string lists, which setting the
        // detail text changes: it is copied first.
        uint16_t mark = AreaMark();
        ErrorSetText(kErrBadInputData, NotDefinedText(), 0);
        AreaRelease(mark);
        return kErrBadInputData;
    }
    ErrorCode result = handler(code, args);
    // The help window reports its own failures; the request itself succeeded.
    return type == kProcHelp ? 0 : result;
}

StrRef ProcessText(StrRef text, uint16_t type) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    ProcessRequest req = ProcessParse(text);
    AreaRelease(mark);
    if (req.status == 0) return StrCopy(text);
    uint32_t max = text.len + kProcessTextRoom;
    if (max > 0xfffe) max = 0xfffe;
    return StrFormat(static_cast<uint16_t>(max), STR("%s %s"), ProcessTypeName(type), text);
}

void ProcessSetLifecycle(LifecycleCallback callback) {
    gLifecycle = callback;
}
LifecycleCallback ProcessLifecycle() {
    return gLifecycle;
}
