// Report selection: the Report process and its argument forms, the run with
// its repetition, the record range, the device chooser and the auxiliary
// load.
#include "reports/report.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "procedures/proc.h"
#include "reports/devices.h"
#include "reports/engine.h"
#include "screens/params.h"
#include "services/paths.h"

// Turns the arguments of a report process into runs of a document. ReportProcess picks the form: a
// definition screen, the accept window or a device and document pair. The screen and pair forms
// put a parameter text on kListProcessParams and call ReportRun, which sets up procedure, open set
// and auxiliary texts and then calls RangeRun to find the first matching record and start the
// document. Param reads the top text of that list, so it must be in place before ReportRun and
// come off afterwards. Both window hooks start null: limits forms are then skipped and the accept
// form is refused.
ReportWindows gReportWindows = {nullptr, nullptr};

namespace {

constexpr uint16_t kParamDocSets = 18;
constexpr uint16_t kParamAuxLoad = 96;
constexpr uint16_t kParamCond = 74;
constexpr int16_t kScrStatKept = 0x08;  // _SCRSTAT bit put back before each repetition
constexpr uint16_t kAuxLayouts = 7;     // layouts 0 to 6
constexpr char kPrinterVariable[] = "PRN$";
constexpr char kFileOption[] = "FILE";

// View of the parameter text of the running process.
StrRef Params() {
    StrRef p = DynTop(kListProcessParams);
    return p.ptr == nullptr ? StrEmpty() : p;
}

// New: parameter n of the running process, trimmed.
StrRef Param(uint16_t n) {
    uint16_t mark = AreaMark();
    StrRef v = ParamOf(n, 0);
    if (v.ptr == nullptr) return AreaKeep(mark, StrCopy(StrEmpty()));
    return AreaKeep(mark, StrCopy(StrTrimBlank(v, kTrimBoth)));
}

// New: a limit expression's value (evaluated when it is textual).
StrRef LimitValue(StrRef limits, uint16_t item) {
    uint16_t mark = AreaMark();
    // Item 1 is the "from" limit, item 2 the "to" limit. A missing or blank item and a null value
    // all count as an empty limit.
    StrRef e = StrTrimBlank(ExprArgText(limits, item), kTrimBoth);
    if (e.len == 0) return AreaKeep(mark, StrCopy(StrEmpty()));
    StrRef v = ExprTextIfText(e);
    if (v.ptr == nullptr) return AreaKeep(mark, StrCopy(StrEmpty()));
    return AreaKeep(mark, v);
}

// The range run: the first record at or after "from" by INDEX%, then the
// document. formRan says whether a limits form gave the values the default
// limits read. 0, 2 when no record matched, or the error (127 when no
// record is at or after "from").
ErrorCode RangeRun(StrRef device, StrRef document, StrRef settings, StrRef captured, bool formRan) {
    uint16_t mark = AreaMark();
    StrRef condition = CondJoin(captured, Param(kParamCond), STR("&&"));
    StrRef limits = Param(kParamLimits);
    // Without a form the default limits would read whatever accept ran
    // last: such a report takes empty limits.
    if (limits.len == 0 && formRan) limits = STR(kReportDefaultLimits);
    StrRef prefix = StrEmpty();
    ErrorCode st = StrStatus(condition);
    int16_t f = VarSys(kSysCurFil);
    bool current = f >= 1 && f <= FileCount() && DataFileSlot(static_cast<uint16_t>(f))->openFlags;
    uint16_t found = 0;
    if (st == 0 && current && !VarSysTest(kSysUpStat, kUpStatServer)) {
        uint16_t file = static_cast<uint16_t>(f);
        int32_t key = ParamNumber(kParamIndex, 0);
        if (key < 1 || key > FileKeyCount(file)) key = 1;
        StrRef from = LimitValue(limits, 1);
        uint16_t read = RecordRead(file, static_cast<uint16_t>(key), from, kReadNextGreater);
        if (ErrorIsFailure(read)) {
            st = read;
        } else if (read > kReadNotFound) {
            st = kErrOutOfData;
            ErrorSetText(st, StrEmpty(), 0);
        } else {
            prefix = LimitValue(limits, 2);
            found = FileSearch(file, 0, condition, prefix, nullptr, nullptr);
            if (found == kErrUserCanceled) found = kReadEnd;
            if (ErrorIsFailure(found)) st = found;
        }
    }
    if (st == 0 && found < kReadEnd) {
        st = ReportDocumentRun(device, nullptr, document, settings, condition, prefix, 0);
    } else if (st == 0 && current) {
        // Nothing in the range meets the conditions: nothing printed, and
        // said as for a range that starts past the last record.
        st = kErrOutOfData;
        ErrorSetText(st, StrEmpty(), 0);
    } else if (st == 0) {
        st = kReadEnd;
    }
    SelectionDrop();
    AreaRelease(mark);
    return st;
}

// After a print to a plain file (not a printer or serial port), a box names
// the file, so that the operator knows where the report went.
void TellFile(StrRef device) {
    uint16_t mark = AreaMark();
    StrRef name = StrTrimBlank(StrSub(device, 0, StrFind(device, STR(" /"), 0)), kTrimBoth);
    uint8_t kind = DeviceKind(name);
    if (name.len != 0 && (kind & ~kDevWrap) == kDevStream) {
        StrRef text = StrFormat(static_cast<uint16_t>(name.len + 32), STR(kReportPrintedTo), name);
        if (StrStatus(text) == 0) MessageShow(text, StrEmpty(), kMsgInfoRequest);
    }
    AreaRelease(mark);
}

// Whether an argument names a definition screen: a file with the extension
// of process parameters, or a name without extension whose parameter file
// exists (⟨PLREP⟩ for ⟨PLREP.PPN⟩).
bool IsParamsFile(StrRef name) {
    uint16_t mark = AreaMark();
    StrRef ext = StrCase(StrTrimBlank(PathPart(name, kPathExt), kTrimBoth), kCaseUpper);
    if (ext.len > 0 && ext.ptr[0] == '.') ext = StrSub(ext, 1, kNotFound);
    bool yes = StrCompare(ext, DefinitionExt(kDefFilePpn)) == 0;
    // Only a name without an extension is tried as a file; opening it is just the test, and the
    // handle is closed at once.
    if (!yes && ext.len == 0 && name.len > 0) {
        uint16_t h = DefinitionOpen(DefinitionFileName(name, kDefFilePpn));
        yes = h != kNotFound;
        if (yes) StreamClose(h);
    }
    AreaRelease(mark);
    return yes;
}

// The definition-screen form: the report's parameters from key of file.
ErrorCode ScreenReport(StrRef file, StrRef key) {
    uint16_t depth = DynCount(kListProcessParams);
    ErrorCode st = ScreenParams(file, StrToInt(StrTrimBlank(key, kTrimBoth)));
    if (st == 0) {
        uint16_t mark = AreaMark();
        StrRef set = ParamOf(kParamSet, 0);
        if (set.ptr != nullptr && set.len > 0) {
            StrRef expanded = TextExpand(set, 0);
            st = StrStatus(expanded);
            if (st == 0) st = ExprCheck(expanded);
        }
        StrRef device = ReportDeviceText(Param(kParamDevice));
        if (st == 0) {
            st = ReportRun(device, Param(kParamDocName), Param(kParamDocSets), Param(kParamOpen),
                           Param(kParamAcBound), kReportTellFile, ReportChooseDevice,
                           gReportWindows.form);
        }
        AreaRelease(mark);
    }
    DynTruncate(kListProcessParams, depth);
    return st;
}

// New: an item of the pair form, evaluated when it is an expression.
StrRef PairItem(StrRef item) {
    StrRef t = StrTrimBlank(item, kTrimBoth);
    if (t.len == 0) return StrCopy(t);
    uint16_t mark = AreaMark();
    StrRef v = ExprTextIfText(t);
    // A null value is not an error here: the item is then taken literally, so a plain name can
    // stand without quotes.
    if (v.ptr == nullptr) return AreaKeep(mark, StrCopy(t));
    return AreaKeep(mark, StrCopy(StrTrimBlank(v, kTrimBoth)));
}

// The device and document form, with its optional /FILE= open set.
ErrorCode PairReport(StrRef args) {
    uint16_t mark = AreaMark();
    uint16_t options = StrFind(args, STR(" /"), 0);
    StrRef pair = StrSub(args, 0, options);
    StrRef openSet = StrEmpty();
    if (options != kNotFound) {
        StrRef v = ParamValue(StrSub(args, static_cast<int16_t>(options + 1), kNotFound),
                              STR(kFileOption), kParamUnquote);
        if (v.ptr != nullptr) openSet = v;
    }
    uint16_t colon = StrFindChar(pair, 0, ':', 0);
    StrRef device = StrEmpty();
    StrRef document;
    if (colon == kNotFound) {
        document = PairItem(pair);
    } else {
        device = PairItem(StrSub(pair, 0, colon));
        document = PairItem(StrSub(pair, static_cast<int16_t>(colon + 1), kNotFound));
    }
    ErrorCode st = DynPush(kListProcessParams, StrEmpty());
    if (st == 0) {
        st = ReportRun(device, document, StrEmpty(), openSet, StrEmpty(), kReportTellFile,
                       ReportChooseDevice, gReportWindows.form);
        DynPop(kListProcessParams);
    }
    AreaRelease(mark);
    return st;
}

// Appends the auxiliary texts of AUXLOAD$ to the run's parameter text;
// *saved gets whether the top of list 31 was replaced.
ErrorCode AuxApply(bool* replaced) {
    *replaced = false;
    uint16_t mark = AreaMark();
    StrRef aux = Param(kParamAuxLoad);
    ErrorCode st = 0;
    if (aux.len > 0) {
        uint16_t count = 0;
        StrRef lines = ReportAuxLoad(aux, &count);
        st = StrStatus(lines);
        if (st == 0 && lines.len > 0) {
            StrRef text = StrJoin(StrCopy(Params()), STR(":"), lines);
            st = StrStatus(text);
            // The joined text goes on top of the old one instead of overwriting it, so a single
            // DynPop brings the old one back. ReportRun does that when *replaced is true.
            if (st == 0) st = DynPush(kListProcessParams, text);
            *replaced = st == 0;
        }
    }
    AreaRelease(mark);
    return st;
}

}  // namespace

StrRef ReportDeviceText(StrRef device) {
    ErrorCode st = StrStatus(device);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    uint16_t n = ListCount(device, ',');
    StrRef out = StrCopy(ListItem(device, ',', 1));
    // Items from the second on that read letters=value become options: "LP,2,WIDTH=80" gives "LP,2
    // /WIDTH=80". An item such as "A1=5" or "=5" stays in the comma list.
    for (uint16_t i = 2; i <= n && out.ptr != nullptr; ++i) {
        StrRef item = ListItem(device, ',', i);
        StrRef t = StrTrimBlank(item, kTrimBoth);
        uint16_t eq = StrFindChar(t, 0, '=', 1);
        bool option = eq != kNotFound && eq > 0;
        for (uint16_t k = 0; option && k < eq; ++k) {
            char c = t.ptr[k];
            option = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
        out = option ? StrConcat(StrConcat(out, STR(" /")), t) : StrJoin(out, STR(","), item);
        // An empty item still gets its comma, which keeps the positions of the items after it.
        if (!option && item.len == 0) out = StrConcat(out, STR(","));
    }
    return AreaKeep(mark, out);
}

StrRef ReportChooseDevice(StrRef device) {
    if (device.len > 0) return StrCopy(device);
    uint16_t mark = AreaMark();
    StrRef prn = ExprText(STR(kPrinterVariable));
    if (prn.ptr != nullptr && StrTrimBlank(prn, kTrimBoth).len > 0) {
        return AreaKeep(mark, StrCopy(StrTrimBlank(prn, kTrimBoth)));
    }
    AreaRelease(mark);
    mark = AreaMark();
    StrRef ask = StrFormat(64, STR(kReportProposalAsk), STR(kReportProposal));
    StrRef title = StrCopy(MessageText(STR(kMsgDeviceTitle)));
    bool yes = StrStatus(ask) == 0 && MessageAsk(ask, title, kMsgYesNo);
    AreaRelease(mark);
    if (!yes) return StrCopy(StrEmpty());
    return StrCopy(STR(kReportProposal));
}

StrRef ReportAuxLoad(StrRef text, uint16_t* count) {
    *count = 0;
    uint16_t mark = AreaMark();
    StrRef joined = StrCopy(StrEmpty());
    uint16_t items = ListCount(text, ',');
    for (uint16_t i = 1; i <= items && joined.ptr != nullptr; ++i) {
        StrRef item = ListItem(text, ',', i);
        StrRef file = StrTrimBlank(ListItem(item, ';', 1), kTrimBoth);
        int n = StrToInt(StrTrimBlank(ListItem(item, ';', 2), kTrimBoth));
        // Items read file;layout. "A;2" is loaded, while "B;7" is passed over because layouts end
        // at 6.
        if (file.len == 0 || n < 0 || n >= kAuxLayouts) continue;
        uint16_t before = DynCount(kListLines);
        uint16_t got = DefinitionLines(file, static_cast<uint16_t>(n), n, kListLines);
        // One missing definition marks the count for good, but the texts of the other items are
        // still joined.
        if (got == kNotFound) {
            *count = kNotFound;
            continue;
        }
        for (uint16_t k = 0; k < got && joined.ptr != nullptr; ++k) {
            joined = StrJoin(joined, STR(":"), StrCopy(DynGet(kListLines, before + k)));
        }
        // Deletes from the last down so the remaining indexes hold: with before 3 and got 2 it
        // removes 4, then 3. This runs even when joining failed, leaving kListLines as it was.
        for (uint16_t k = got; k > 0; --k)
            DynDelete(kListLines, static_cast<uint16_t>(before + k - 1));
        if (*count != kNotFound) *count = static_cast<uint16_t>(*count + got);
    }
    return AreaKeep(mark, joined);
}

ErrorCode ReportRun(StrRef device, StrRef document, StrRef settings, StrRef openSet,
                    StrRef limitsForm, uint16_t flags, ReportDeviceChooser chooser,
                    ReportFormRunner runner) {
    uint16_t mark = AreaMark();
    int16_t scrStat = VarSys(kSysScrStat) & kScrStatKept;
    StrRef docName = StrTrimBlank(ListItem(document, ';', 1), kTrimBoth);
    StrRef procName = StrTrimBlank(ListItem(document, ';', 2), kTrimBoth);
    if (docName.len == 0) {
        AreaRelease(mark);
        return ReportNoted(kErrFileNotFound, MessageText(STR(kMsgNotDefined)));
    }
    StrRef chosen =
        device.len > 0 ? device : (chooser != nullptr ? chooser(device) : STR(kReportConsole));
    if (chosen.ptr == nullptr || chosen.len == 0) {
        AreaRelease(mark);
        return 0;  // the user declined the proposal: nothing to print
    }
    uint16_t proc = kNotFound;
    ErrorCode st = 0;
    if (procName.len > 0) {
        proc = ProcLoad(procName);
        if (ErrorIsFailure(proc)) st = proc;
    }
    uint16_t depth = OpenSetDepth();
    if (st == 0 && openSet.len > 0) st = OpenSetApply(openSet);
    bool auxReplaced = false;
    if (st == 0) st = AuxApply(&auxReplaced);
    StrRef form = StrTrimBlank(limitsForm, kTrimBoth);
    bool repeat = form.len > 0 && runner != nullptr && !(flags & kReportOnce);
    while (st == 0) {
        VarSysSet(kSysScrStat,
                  static_cast<int16_t>((VarSys(kSysScrStat) & ~kScrStatKept) | scrStat));
        uint16_t round = AreaMark();
        StrRef captured = StrEmpty();
        if (repeat) {
            StrRef expanded = TextExpand(form, 0);
            st = StrStatus(expanded);
            if (st == 0) st = runner(MessageText(STR(kMsgLimitsTitle)), expanded, &captured);
            if (st == kErrUserCanceled) {
                st = 0;  // cancelling the form ends the repetition quietly
                AreaRelease(round);
                break;
            }
        }
        if (st == 0) st = RangeRun(chosen, docName, settings, captured, repeat);
        if (st == 0 && (flags & kReportTellFile)) TellFile(chosen);
        AreaRelease(round);
        if (st == kReadEnd || st == kReadNotFound) st = 0;
        if (!repeat) break;
    }
    if (auxReplaced) DynPop(kListProcessParams);
    ErrorCode restored = OpenSetRestoreTo(depth);
    if (st == 0) st = restored;
    if (proc != kNotFound && !ErrorIsFailure(proc)) ProcUnload(proc);
    AreaRelease(mark);
    return st;
}

ErrorCode ReportProcess(uint32_t /*code*/, StrRef args) {
    uint16_t mark = AreaMark();
    StrRef a = StrTrimBlank(args, kTrimBoth);
    uint16_t items = ListCount(a, ',');
    StrRef first = StrTrimBlank(ListItem(a, ',', 1), kTrimBoth);
    StrRef second = ListItem(a, ',', 2);
    ErrorCode st;
    // With "PLREP,3" the definition screen of PLREP supplies the parameters from key 3. The count
    // is tested first, so no file is probed for other argument counts.
    if (items == 2 && IsParamsFile(first)) {
        st = ScreenReport(DefinitionFileName(first, kDefFilePpn), second);
    } else if (items >= 5) {
        st = gReportWindows.accept != nullptr ? gReportWindows.accept(a)
                                              : ReportNoted(kErrFeatureRemoved, STR("AcceptRun"));
    } else if (StrTrimBlank(second, kTrimBoth).len > 0) {
        // Two to four items with a second one that is not blank fit none of the forms.
        st = ReportNoted(kErrSyntax, a);
    } else {
        // Passes on the first item alone, so the comma in "LP:STOCK," does not become part of the
        // document name.
        st = PairReport(StrSub(a, 0, ListItemSpan(a, ',', 1).len));
    }
    AreaRelease(mark);
    return st;
}
