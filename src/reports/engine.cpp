// Running a report document: the record loop, the body with its detail
// walks and page breaks, and the printing of one line.
#include "reports/engine.h"

#include <cstring>
#include <initializer_list>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/masks.h"
#include "expr/numbers.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "screens/params.h"

namespace {

ErrorCode NoWindow(StrRef) {
    return kErrFeatureRemoved;
}
ErrorCode NoCancel() {
    return kErrFeatureRemoved;
}

constexpr char kAccumulators[] = "_#(";
constexpr char kClearAccumulators[] = "_#('CLS')";
constexpr char kDefaultBrkEnd[] = "(KEY$()>'[$]~')";
constexpr char kDefaultBreak[] = "0";
constexpr char kDefaultNextDocument[] = "(IER()<2&&KEY$()<='[$]'+'z')";
constexpr char kDecimalsAsked[] = ",.#";
constexpr char kGrouped[] = ",.";
constexpr char kMarkers[] = "\x17\x18\x19";
constexpr uint16_t kLineRoom = 36;  // area entries a printed line may need
constexpr int32_t kNoEnd = 0x7fffffff;

// A document line taken apart (views into the line).
struct DocLine {
    uint16_t row;  // 0: conditional
    uint16_t column;
    StrRef condition;
    StrRef print;
    StrRef expressions;
    StrRef params;
    char marker;  // 0 when the line has none
    bool doubled;
};

DocLine LineParse(StrRef line) {
    DocLine d{};
    d.row = static_cast<uint16_t>(StrToInt(StrSub(line, 0, 2)));
    d.column = static_cast<uint16_t>(StrToInt(StrSub(line, 2, 3)));
    StrRef rest = line.len > 5 ? StrSub(line, 5, kNotFound) : StrEmpty();
    if (d.row == 0) {
        uint16_t tab = StrFindChar(rest, 0, '\t', 1);
        if (tab != kNotFound) {
            d.condition = StrTrimBlank(StrSub(rest, 0, tab), kTrimBoth);
            rest = StrSub(rest, static_cast<int16_t>(tab + 1), kNotFound);
        }
    }
    uint16_t m = StrFindAny(rest, 0, STR(kMarkers), 1);
    if (m == kNotFound) {
        d.print = rest;
        return d;
    }
    d.print = StrSub(rest, 0, m);
    d.marker = rest.ptr[m];
    d.doubled = m + 1 < rest.len && rest.ptr[m + 1] == d.marker;
    StrRef after = StrSub(rest, static_cast<int16_t>(m + 1 + (d.doubled ? 1 : 0)), kNotFound);
    uint16_t params = StrFind(after, STR(" /"), 0);
    d.expressions = StrSub(after, 0, params);
    if (params != kNotFound) d.params = StrSub(after, static_cast<int16_t>(params + 1), kNotFound);
    return d;
}

// A column of a line whose print text has nothing to expand: its layout
// and its expression (trimmed), views into the line, and the slot its mask
// is kept in.
struct LineColumn {
    StrRef layout;
    StrRef expression;
    uint16_t maskSlot;
};
constexpr uint16_t kColumnsKept = 16;  // lines with more are split every time

// A line as taken apart once per run, with the section values a printed
// line reads every time when they are plain numbers, and its columns when
// its layouts are fixed.
struct ParsedLine {
    bool parsed;
    bool sectionsRead;
    bool fixedLayouts;  // the print text has nothing to expand
    bool totalBaseKnown;
    bool widthKnown;
    bool columnsKept;  // columns holds the line's columns
    uint16_t columnCount;
    uint16_t layoutCount;
    uint16_t expressionCount;
    int32_t totalBase;
    int32_t width;
    DocLine d;
    LineColumn columns[kColumnsKept];
};

ParsedLine* ParsedAt(const ReportContext* run, uint32_t n) {
    if (n >= run->lines.count) return nullptr;
    auto* lines = static_cast<ParsedLine*>(run->parsed);
    if (lines == nullptr) {
        uint64_t bytes = static_cast<uint64_t>(run->lines.count) * sizeof(ParsedLine);
        if (bytes > 0xfffffff0ull) return nullptr;
        lines = static_cast<ParsedLine*>(BlockNew(kOwnerReportLines, static_cast<uint32_t>(bytes)));
        if (lines == nullptr) return nullptr;
        const_cast<ReportContext*>(run)->parsed = lines;
    }
    ParsedLine* p = &lines[n];
    if (!p->parsed) {
        p->d = LineParse(ReportLine(&run->lines, n));
        p->fixedLayouts = StrFindChar(p->d.print, 0, '[', 1) == kNotFound;
        p->parsed = true;
    }
    return p;
}

// The document's lines do not change while it runs: each is taken apart
// once (and again, each time, only when memory is short).
DocLine LineAt(const ReportContext* run, uint32_t n) {
    ParsedLine* p = ParsedAt(run, n);
    return p != nullptr ? p->d : LineParse(ReportLine(&run->lines, n));
}

void ParsedFree(ReportContext* run) {
    if (run->parsed != nullptr) BlockFreePtr(kOwnerReportLines, run->parsed);
    run->parsed = nullptr;
}

// Whether a section's text is empty (the default, def) or a whole number
// as written (what evaluating it gives every time), and its value.
bool PlainInteger(StrRef v, int32_t def, int32_t* out) {
    if (v.ptr != nullptr && v.len == 0) {
        *out = def;
        return true;
    }
    if (v.ptr == nullptr || v.len > 9) return false;
    int32_t n = 0;
    for (uint16_t i = 0; i < v.len; ++i) {
        if (v.ptr[i] < '0' || v.ptr[i] > '9') return false;
        n = n * 10 + (v.ptr[i] - '0');
    }
    *out = n;
    return true;
}

// The current file when it exists, else 0.
uint16_t CurrentFile() {
    int16_t f = VarSys(kSysCurFil);
    if (f < 1 || f > FileCount()) return 0;
    DataFileCtrl* slot = DataFileSlot(static_cast<uint16_t>(f));
    return slot != nullptr && slot->openFlags != 0 ? static_cast<uint16_t>(f) : 0;
}

// A condition's truth: 1, 0, or the error.
ErrorCode Truth(StrRef condition) {
    return condition.len == 0 ? 1 : ExprTruth(condition);
}

int32_t IntOf(StrRef text) {
    return text.len == 0 ? 0 : ExprInt(text);
}

// The layout of a column as a mask: the decimals asked by ",.#" filled in
// (_DX, or _PRECIS when _DX is 0) and the grouped shorthand expanded. A
// layout without the shorthand is its own mask, so that a heading such as
// ⟨H2⟩ is never read as a type and a width.
StrRef ColumnMaskMade(StrRef layout) {
    uint16_t mark = AreaMark();
    if (StrFind(layout, STR(kDecimalsAsked), 1) != kNotFound) {
        int decimals = VarSys(kSysDx) != 0 ? VarSys(kSysDx) : VarPrecis();
        layout = StrReplace(layout, STR(kDecimalsAsked), StrFormat(8, STR(",.%d"), decimals), 1);
    }
    if (StrFind(layout, STR(kGrouped), 1) == kNotFound) return AreaKeep(mark, StrCopy(layout));
    return AreaKeep(mark, MaskFromShorthand(layout));
}

// The masks of the column layouts met last, by layout, prepared, with the
// decimals and the scale they were made for: a report lays out the same
// few columns on every line.
constexpr uint16_t kMaskSlots = 32;  // a power of two
constexpr uint16_t kMaskTextMax = 64;
struct MaskSlot {
    uint16_t layoutLength;  // 0 for an empty slot
    int16_t dx;
    int16_t precis;
    uint32_t globals;  // list 0's change count: the mask parameters are there
    char layout[kMaskTextMax];
    MaskPrepared mask;
};
MaskSlot gMasks[kMaskSlots];
constexpr uint16_t kNoMaskSlot = 0xffff;

// The slot the mask of a layout is kept in, kNoMaskSlot for a layout that
// is not kept (empty or too long).
uint16_t MaskSlotOf(StrRef layout) {
    if (layout.ptr == nullptr || layout.len == 0 || layout.len > kMaskTextMax) return kNoMaskSlot;
    uint32_t h = layout.len;
    for (uint16_t i = 0; i < layout.len; ++i)
        h = h * 31 + static_cast<unsigned char>(layout.ptr[i]);
    return static_cast<uint16_t>(h & (kMaskSlots - 1));
}

// The prepared mask of the layout (ColumnMaskMade's) from its slot, made
// there when the slot holds another; null when it cannot be kept.
const MaskPrepared* ColumnMask(StrRef layout, uint16_t slotNumber) {
    if (slotNumber == kNoMaskSlot) return nullptr;
    MaskSlot& slot = gMasks[slotNumber];
    int16_t dx = VarSys(kSysDx);
    int16_t precis = static_cast<int16_t>(VarPrecis());
    uint32_t globals = DynChanges(kListGlobals);
    if (slot.layoutLength == layout.len && slot.dx == dx && slot.precis == precis &&
        slot.globals == globals && std::memcmp(slot.layout, layout.ptr, layout.len) == 0) {
        return &slot.mask;
    }
    uint16_t mark = AreaMark();
    StrRef mask = ColumnMaskMade(layout);
    bool made = MaskPrepare(mask, &slot.mask);
    AreaRelease(mark);
    if (!made) {
        slot.layoutLength = 0;
        return nullptr;
    }
    slot.layoutLength = layout.len;
    std::memcpy(slot.layout, layout.ptr, layout.len);
    slot.dx = dx;
    slot.precis = precis;
    slot.globals = globals;
    return &slot.mask;
}

// New: the text of a column: the value of its expression laid out by its
// layout (whose mask is kept in maskSlot), with a numeric value added to
// its accumulator.
StrRef ColumnText(StrRef layout, StrRef expression, int32_t accumulator, uint16_t maskSlot) {
    uint16_t mark = AreaMark();
    StrRef value = StrEmpty();
    if (expression.len > 0) {
        ErrorCode kind = ExprEval(expression);
        if (ErrorIsFailure(kind)) return AreaKeep(mark, StrError(kind));
        if (kind == 0) {
            int32_t n = AreaInt();
            if (accumulator >= 0 && accumulator <= kReportAccumulators) {
                ErrorCode st =
                    ArrayAddNumber(STR(kAccumulators), static_cast<uint16_t>(accumulator), n, 1);
                if (st != 0) return AreaKeep(mark, StrError(st));
            }
            // Zero is a number to lay out (⟨0.00⟩), not an empty column.
            value = NumberToTextKeepZero(n, VarPrecis());
        } else {
            value = AreaTop();
        }
    }
    if (layout.len == 0) return AreaKeep(mark, StrCopy(value));
    const MaskPrepared* prepared = ColumnMask(layout, maskSlot);
    if (prepared != nullptr) return AreaKeep(mark, MaskApplyPrepared(prepared, value));
    return AreaKeep(mark, MaskApply(ColumnMaskMade(layout), value));
}

// ---- The walk and the body ---------------------------------------------------------------

// Where the body stands: the device line and the layout row of the line
// printed last (0 before the first on a page), and the page prepared last.

// The device line of a row of the document.
int32_t RowLine(const ReportContext* run, int32_t row) {
    return run->body.origin > 1 ? row + run->body.origin - 1 : row;
}

// The device line a line is printed on.
uint16_t LineTarget(const ReportContext* run, const DocLine& d) {
    if (d.row == 0) return static_cast<uint16_t>(run->body.line + 1);
    if (d.marker == kMarkRelative && run->body.line != 0) {
        int rows = static_cast<int>(d.row) - run->body.rowNumber;
        return static_cast<uint16_t>(run->body.line + (rows < 1 ? 1 : rows));
    }
    return static_cast<uint16_t>(RowLine(run, d.row));
}

// Moves to target and prints line n there.
ErrorCode PrintAt(ReportContext* run, uint32_t n, const DocLine& d, uint16_t target) {
    DeviceRecord* dev = run->device;
    ErrorCode st = DeviceGoto(dev, target, d.column == 0 ? 1 : d.column);
    if (st == 0 && dev->page != run->body.preparedPage) {
        st = DevicePreparePage(dev);
        run->body.preparedPage = dev->page;
    }
    if (st == 0) st = ReportPrintLine(run, n);
    run->body.line = dev->line;
    run->body.rowNumber = d.row != 0 ? d.row : static_cast<uint16_t>(run->body.rowNumber + 1);
    return st;
}

// Prints line n where it belongs when its condition holds.
ErrorCode PrintPlaced(ReportContext* run, uint32_t n) {
    DocLine d = LineAt(run, n);
    ErrorCode held = Truth(d.condition);
    if (held != 1) return held == 0 ? 0 : held;
    return PrintAt(run, n, d, LineTarget(run, d));
}

// The value of a section parameter of line n as a number (def when empty).
int32_t SectionInt(ReportContext* run, uint32_t n, uint16_t param, int32_t def) {
    uint16_t mark = AreaMark();
    StrRef v = ReportSectionValue(run, n, param, 0);
    int32_t r = v.ptr != nullptr && v.len > 0 ? IntOf(v) : def;
    AreaRelease(mark);
    return r;
}

// A row limit given as a number: negative counts back from the page length.
int32_t RowLimit(const DeviceRecord* dev, int32_t v) {
    return v < 0 ? dev->linesPerPage + v : v;
}

// The last row of the detail area of the walk at line first whose detail
// lines end at last.
int32_t DetailEnd(ReportContext* run, uint32_t first, uint32_t last) {
    const DeviceRecord* dev = run->device;
    if (dev->linesPerPage == 0) return kNoEnd;
    uint16_t mark = AreaMark();
    StrRef given = ReportSectionValue(run, first, kSecMaxLine, 0);
    bool has = given.ptr != nullptr && given.len > 0;
    int32_t v = has ? IntOf(given) : 0;
    AreaRelease(mark);
    if (has) return RowLimit(dev, v);
    for (uint32_t k = last + 1; k < run->lines.count; ++k) {
        DocLine d = LineAt(run, k);
        if (d.marker == kMarkFooter && d.row > 0) return d.row - 2;
    }
    return dev->linesPerPage - 3;
}

// The rules of a detail walk, read once from its first line.
struct WalkRules {
    StrRef condition;  // new entries of the walk's mark
    StrRef atEnd;
    StrRef brkEnd;
    StrRef pageBreak;
    int32_t end;  // last row of the detail area
    int32_t lineStep;
    int32_t extraStep;
    int32_t pageLines;  // detail lines allowed on a page, 0 for any
};

// The page-break adjustment a header line's CONTINUE% makes on the pages a
// walk continues on: ⟨row:lines⟩, the last row of the detail area (negative
// counts back from the page length) and the detail lines allowed there.
void ContinueRule(ReportContext* run, uint32_t n, WalkRules* w) {
    uint16_t mark = AreaMark();
    StrRef v = ReportSectionValue(run, n, kSecContinue, 0);
    if (v.ptr != nullptr && v.len > 0) {
        StrRef row = ListItem(v, ':', 1);
        StrRef lines = ListItem(v, ':', 2);
        if (row.len > 0) w->end = RowLimit(run->device, IntOf(row));
        if (lines.len > 0) w->pageLines = IntOf(lines);
    }
    AreaRelease(mark);
}

// A page break in the walk of the detail lines first to last: the page
// footer (the later lines with a doubled marker, while they fit), a fresh
// page, and the lines before the walk again.
ErrorCode PageBreak(ReportContext* run, uint32_t first, uint32_t last, WalkRules* w) {
    DeviceRecord* dev = run->device;
    ErrorCode st = 0;
    for (uint32_t k = last + 1; k < run->lines.count && st == 0; ++k) {
        DocLine d = LineAt(run, k);
        if (!d.doubled) continue;
        uint16_t target = LineTarget(run, d);
        if (dev->linesPerPage != 0 && (target > dev->linesPerPage || target < run->body.line))
            break;
        st = PrintPlaced(run, k);
    }
    if (st == 0) st = DeviceNewDocument(dev);
    run->body =
        ReportBody{0, 0, run->body.preparedPage, dev->linesPerPage == 0 ? dev->line : uint16_t{1}};
    for (uint32_t k = 0; k < first && st == 0; ++k) {
        if (LineAt(run, k).marker == kMarkDetail) continue;
        st = PrintPlaced(run, k);
        if (st == 0) ContinueRule(run, k, w);
    }
    return st;
}

// Moves the file to the walk's next record: 1 when there is one, 0 when
// not, or the error.
ErrorCode WalkNext(ReportContext* run, const WalkRules* w) {
    if (w->atEnd.len > 0) return ExprTruth(w->atEnd);
    if (CurrentFile() == 0) return 0;  // no data file: one pass over the lines
    uint16_t st = FileSearch(0, kSearchMoveFirst, w->condition, run->prefix, nullptr, nullptr);
    if (ErrorIsFailure(st)) return st;
    return st == 0 ? 1 : 0;
}

// Prints the detail lines first to last for the current record, the first
// on device line row.
ErrorCode PrintRecord(ReportContext* run, uint32_t first, uint32_t last, int32_t row) {
    uint16_t baseRow = LineAt(run, first).row;
    ErrorCode st = 0;
    for (uint32_t k = first; k <= last && st == 0; ++k) {
        DocLine d = LineAt(run, k);
        ErrorCode held = Truth(d.condition);
        if (held != 1) {
            st = held == 0 ? 0 : held;
            continue;
        }
        int32_t offset = d.row > baseRow ? d.row - baseRow : (k == first ? 0 : 1);
        int32_t target = k == first ? row : (d.row > baseRow ? row + offset : run->body.line + 1);
        st = PrintAt(run, k, d, static_cast<uint16_t>(target));
    }
    return st;
}

ErrorCode WalkRulesRead(ReportContext* run, uint32_t first, uint32_t last, WalkRules* w) {
    StrRef cond = ReportSectionValue(run, first, kSecCond, 1);
    w->condition = CondJoin(run->recordCond, cond, STR("&&"));
    w->atEnd = ReportSectionValue(run, first, kSecAtEnd, 1);
    w->brkEnd = ReportSectionValue(run, first, kSecBrkEnd, 1);
    w->pageBreak = ReportSectionValue(run, first, kSecBreak, 1);
    for (StrRef t : {w->condition, w->atEnd, w->brkEnd, w->pageBreak}) {
        if (t.ptr == nullptr) return StrStatus(t);
    }
    w->end = DetailEnd(run, first, last);
    w->lineStep = SectionInt(run, first, kSecLineStep, run->device->step);
    w->extraStep = SectionInt(run, first, kSecExtraStep, 0);
    w->pageLines = 0;
    return 0;
}

// The detail walk of the detail lines that begin at line first; *resume
// gets the line after them.
ErrorCode DetailWalk(ReportContext* run, uint32_t first, uint32_t* resume) {
    uint32_t last = first;
    while (last + 1 < run->lines.count && LineAt(run, last + 1).marker == kMarkDetail) ++last;
    *resume = last + 1;
    uint16_t mark = AreaMark();
    WalkRules w{};
    ErrorCode st = WalkRulesRead(run, first, last, &w);
    uint16_t firstRow = LineAt(run, first).row;
    int32_t row = 0;
    int32_t step = 0;
    int32_t printed = 0;  // detail records printed since the page's headers
    while (st == 0) {
        ErrorCode meets = Truth(w.condition);
        if (ErrorIsFailure(meets)) {
            st = meets;
            break;
        }
        bool kept = false;
        bool printedNow = false;
        if (meets == 1) {
            int32_t target =
                printed == 0
                    ? (firstRow != 0 ? RowLine(run, firstRow) : run->body.line + 1) + w.extraStep
                    : row + step + w.extraStep;
            bool room = target <= w.end && (w.pageLines == 0 || printed < w.pageLines);
            // A page with no detail line yet takes the record even when it
            // does not fit: a page too short for one would break for ever.
            if (room || printed == 0) {
                st = PrintRecord(run, first, last, target);
                row = target;
                step = w.lineStep;
                printed++;
                printedNow = true;
            } else {
                kept = true;
            }
        }
        if (st != 0) break;
        bool due = kept;
        if (!kept) {
            ErrorCode next = WalkNext(run, &w);
            if (ErrorIsFailure(next)) {
                st = next;
                break;
            }
            if (next != 1) break;
            ErrorCode ends = Truth(w.brkEnd);
            if (ErrorIsFailure(ends)) {
                st = ends;
                break;
            }
            if (ends == 1) {
                run->atNext = 1;
                break;
            }
            if (printedNow) {
                ErrorCode brk = Truth(w.pageBreak);
                if (ErrorIsFailure(brk)) {
                    st = brk;
                    break;
                }
                due = brk == 1;
            }
            due = due || row + step + w.extraStep > w.end ||
                  (w.pageLines != 0 && printed >= w.pageLines);
        }
        if (due) {
            st = PageBreak(run, first, last, &w);
            printed = 0;
            step = 0;
        }
    }
    AreaRelease(mark);
    return st;
}

// Prints the document once for the current record.
ErrorCode BodyPrint(ReportContext* run) {
    DeviceRecord* dev = run->device;
    ErrorCode st = DeviceNewDocument(dev);
    if (st == 0) st = DeviceVariables(dev, 0);
    run->body = ReportBody{0, 0, 0, dev->linesPerPage == 0 ? dev->line : uint16_t{1}};
    for (uint32_t n = 0; n < run->lines.count && st == 0;) {
        if (AreaRoom(kLineRoom) != 0) {
            st = kErrOutOfMemory;
            ErrorNote(1, kModDevices, st, 0);
            break;
        }
        DocLine d = LineAt(run, n);
        if (d.marker == kMarkDetail) {
            ErrorCode held = Truth(d.condition);
            if (held == 1) {
                st = DetailWalk(run, n, &n);
            } else {
                st = held == 0 ? 0 : held;
                ++n;
            }
            continue;
        }
        st = PrintPlaced(run, n);
        ++n;
    }
    if (st == 0) st = DeviceEndDocument(dev);
    return st;
}

// ---- The record loop -------------------------------------------------------------------------

// Where a document started: its record and key value (cut to the room).
struct DocStart {
    uint32_t record;
    uint16_t length;
    char key[256];
};

void NoteStart(uint16_t file, DocStart* s) {
    s->record = kNoRecord;
    s->length = 0;
    if (file == 0) return;
    uint16_t mark = AreaMark();
    s->record = RecordNumberCurrent(file);
    StrRef key = KeyValue(file, FileKeyCurrent(file), RecordImage(file, kHalfCurrent));
    if (key.ptr != nullptr) {
        s->length = key.len < sizeof s->key ? key.len : static_cast<uint16_t>(sizeof s->key);
        std::memcpy(s->key, key.ptr, s->length);
    }
    AreaRelease(mark);
}

bool SameStart(const DocStart& a, const DocStart& b) {
    return a.record == b.record && a.length == b.length &&
           (a.length == 0 || MemCompare(a.key, b.key, a.length) == 0);
}

// Finds the run's next matching record, moving unless first: 0, or a
// status above 1 (no record left, an error).
uint16_t NextMatch(ReportContext* run, bool first) {
    return FileSearch(0, first ? 0 : kSearchMoveFirst, run->recordCond, run->prefix, nullptr,
                      nullptr);
}

// Prints the document copies + 1 times for the current record: 0 or the
// error.
ErrorCode DocumentPrint(ReportContext* run, uint16_t file, const DocStart& start) {
    ErrorCode st = 0;
    for (uint16_t copy = 0; st == 0 && copy <= run->copies; ++copy) {
        if (copy > 0 && file != 0) {
            uint16_t mark = AreaMark();
            uint16_t read =
                RecordRead(file, FileKeyCurrent(file),
                           StrMake(const_cast<char*>(start.key), start.length), kReadNextGreater);
            AreaRelease(mark);
            if (ErrorIsFailure(read)) return read;
            uint16_t found = NextMatch(run, true);
            if (ErrorIsFailure(found)) return found;
        }
        if (!VarSysTest(kSysAuxStat, kAuxStatKeepTotals)) st = ExprCheck(STR(kClearAccumulators));
        if (st == 0) st = BodyPrint(run);
    }
    return st;
}

ErrorCode RecordLoop(ReportContext* run) {
    uint16_t file = CurrentFile();
    DocStart previous{};
    DocStart start{};
    for (bool first = true;; first = false) {
        if (run->settings[1].len == 0 && file != 0) {
            uint16_t found = NextMatch(run, first || run->atNext);
            if (found > kReadNotFound) return ErrorIsFailure(found) ? found : 0;
        }
        NoteStart(file, &start);
        // A further document that would start where the last one did would
        // print the same again (a document that does not move the file).
        if (!first && SameStart(start, previous)) return 0;
        ErrorCode held = Truth(run->settings[1]);
        if (ErrorIsFailure(held)) return held;
        run->atNext = 0;
        if (held == 1) {
            ErrorCode st = DocumentPrint(run, file, start);
            if (st != 0) return st;
        }
        previous = start;
        if (run->stop || run->settings[2].len == 0) return 0;
        // Only a real cancel ends the run: 148 means there is no window.
        if (gReportProgress.cancelled != nullptr && gReportProgress.cancelled() == kErrUserCanceled)
            return 0;
        ErrorCode another = Truth(run->settings[2]);
        if (ErrorIsFailure(another)) return another;
        if (another != 1) return 0;
    }
}

}  // namespace

ReportProgress gReportProgress = {NoWindow, NoCancel};

ErrorCode ReportNoted(ErrorCode code, StrRef detail) {
    ErrorSetText(code, detail, 0);
    ErrorNote(1, kModDevices, code, 0);
    return code;
}

StrRef ReportSectionValue(ReportContext* run, uint32_t n, uint16_t param, int useDefault) {
    uint16_t mark = AreaMark();
    DocLine d = LineAt(run, n);
    StrRef value = StrEmpty();
    if (d.params.len > 0) {
        StrRef name = ParamName(param);
        if (name.ptr == nullptr) return AreaKeep(mark, name);
        value = ParamValue(d.params, name, kParamUnquote);
        if (value.ptr == nullptr) value = StrEmpty();
    }
    if (value.len > 0 || !useDefault) {
        if (param == kSecBrkEnd && value.len > 0) {
            StrRef put = ExprSubstituteQuoted(value, run->prefix);
            return AreaKeep(mark, TextExpand(put, 0));
        }
        return AreaKeep(mark, StrCopy(value));
    }
    switch (param) {
        case kSecBrkEnd:
            return AreaKeep(mark, ExprSubstituteQuoted(STR(kDefaultBrkEnd), run->prefix));
        case kSecBreak:
            return AreaKeep(mark, StrCopy(STR(kDefaultBreak)));
        case kSecLineStep:
            return AreaKeep(mark, IntToStr(run->device->step));
        case kSecTotalBase:
        case kSecExtraStep:
            return AreaKeep(mark, StrCopy(STR("0")));
        default:
            return AreaKeep(mark, StrCopy(StrEmpty()));
    }
}

namespace {

// The total base and the width of line n, read once when they are plain
// numbers.
void LineSections(ReportContext* run, uint32_t n, int32_t* base, int32_t* width) {
    ParsedLine* p = ParsedAt(run, n);
    if (p != nullptr && !p->sectionsRead) {
        uint16_t mark = AreaMark();
        p->totalBaseKnown =
            PlainInteger(ReportSectionValue(run, n, kSecTotalBase, 0), 0, &p->totalBase);
        p->widthKnown = PlainInteger(ReportSectionValue(run, n, kSecWidth, 0), -1, &p->width);
        AreaRelease(mark);
        p->sectionsRead = true;
    }
    *base = p != nullptr && p->totalBaseKnown ? p->totalBase : SectionInt(run, n, kSecTotalBase, 0);
    *width = p != nullptr && p->widthKnown ? p->width : SectionInt(run, n, kSecWidth, -1);
}

// The line's columns taken from its fixed print text and its expressions,
// once; null when it has more than are kept.
ParsedLine* LineColumns(ParsedLine* p) {
    if (!p->columnsKept) {
        StrRef layouts = p->d.print;
        StrRef exprs = p->d.expressions;
        uint16_t nLayouts = layouts.len > 0 ? ListCount(layouts, '|') : 0;
        uint16_t nExprs = exprs.len > 0 ? ListCount(exprs, ',') : 0;
        uint16_t columns = nLayouts > nExprs ? nLayouts : nExprs;
        if (columns > kColumnsKept) return nullptr;
        for (uint16_t i = 1; i <= columns; ++i) {
            LineColumn& c = p->columns[i - 1];
            c.layout = StrEmpty();
            c.expression = StrEmpty();
            if (i <= nLayouts) {
                c.layout = ListItem(layouts, '|', 1);
                layouts = ListRest(layouts, '|');
            }
            if (i <= nExprs) {
                c.expression = StrTrimBlank(ListItem(exprs, ',', 1), kTrimBoth);
                exprs = ListRest(exprs, ',');
            }
            c.maskSlot = MaskSlotOf(c.layout);
        }
        p->layoutCount = nLayouts;
        p->expressionCount = nExprs;
        p->columnCount = columns;
        p->columnsKept = true;
    }
    return p;
}

}  // namespace

ErrorCode ReportPrintLine(ReportContext* run, uint32_t n) {
    uint16_t mark = AreaMark();
    DeviceRecord* dev = run->device;
    DocLine d = LineAt(run, n);
    ParsedLine* p = ParsedAt(run, n);
    // A print text without brackets is its own expansion.
    StrRef layouts = p != nullptr && p->fixedLayouts ? d.print : TextExpandWith(d.print, d.params);
    ErrorCode st = StrStatus(layouts);
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    bool detail = d.marker == kMarkDetail;
    uint16_t file = detail ? CurrentFile() : 0;
    ParsedLine* kept = p != nullptr && p->fixedLayouts ? LineColumns(p) : nullptr;
    uint16_t nLayouts, nExprs, columns;
    if (kept != nullptr) {
        nLayouts = kept->layoutCount;
        nExprs = kept->expressionCount;
        columns = kept->columnCount;
    } else {
        nLayouts = layouts.len > 0 ? ListCount(layouts, '|') : 0;
        nExprs = d.expressions.len > 0 ? ListCount(d.expressions, ',') : 0;
        columns = nLayouts > nExprs ? nLayouts : nExprs;
    }
    int32_t base, width;
    LineSections(run, n, &base, &width);
    uint16_t deviceWidth = dev->width;
    StrRef out = StrCopy(StrEmpty());
    // The columns' layouts and expressions taken in turn, each list walked
    // once (or not at all when the line keeps its columns).
    StrRef layoutRest = layouts;
    StrRef exprRest = d.expressions;
    for (uint16_t i = 1; i <= columns && out.ptr != nullptr; ++i) {
        StrRef layout = StrEmpty();
        StrRef expr = StrEmpty();
        uint16_t maskSlot;
        if (kept != nullptr) {
            const LineColumn& c = kept->columns[i - 1];
            layout = c.layout;
            expr = c.expression;
            maskSlot = c.maskSlot;
        } else {
            if (i <= nLayouts) {
                layout = ListItem(layoutRest, '|', 1);
                layoutRest = ListRest(layoutRest, '|');
            }
            if (i <= nExprs) {
                expr = StrTrimBlank(ListItem(exprRest, ',', 1), kTrimBoth);
                exprRest = ListRest(exprRest, ',');
            }
            maskSlot = MaskSlotOf(layout);
        }
        if (expr.len == 0 && detail && file != 0 && i <= FileFieldCount(file)) {
            expr = FieldQualifiedName(file, i);
        }
        StrRef column = ColumnText(layout, expr, base > 0 ? base + i - 1 : -1, maskSlot);
        out = i == 1 ? column : StrConcat(StrConcat(out, STR(" ")), column);
    }
    st = StrStatus(out);
    if (st == 0) {
        if (width >= 0) dev->width = static_cast<uint16_t>(width);
        st = DeviceText(dev, out);
        dev->width = deviceWidth;
    }
    AreaRelease(mark);
    return st;
}

ErrorCode ReportDocumentRun(StrRef deviceText, DeviceRecord* device, StrRef document,
                            StrRef settings, StrRef condition, StrRef prefix, uint16_t copies) {
    uint16_t mark = AreaMark();
    if (ArrayFind(STR(kAccumulators)) == nullptr) {
        int32_t highest = kReportAccumulators;
        ErrorCode made = ArrayCreate(STR(kAccumulators), &highest, 1);
        if (made != 0) {
            VarSysClearBits(kSysAuxStat, kAuxStatRunBits);
            AreaRelease(mark);
            return made;
        }
    }
    int16_t aux = VarSys(kSysAux);
    VarSysSet(kSysAux, 0);

    ReportContext run{};
    run.document = StrTrimBlank(document, kTrimBoth);
    run.prefix = prefix.ptr != nullptr ? prefix : StrEmpty();
    run.copies = copies;
    for (uint16_t i = 0; i < 4; ++i) {
        run.settings[i] =
            StrTrimBlank(ListItem(settings, ',', static_cast<uint16_t>(i + 1)), kTrimBoth);
    }
    run.recordCond =
        CondJoin(condition.ptr != nullptr ? condition : StrEmpty(), run.settings[3], STR("&&"));
    uint16_t file = CurrentFile();
    if (run.settings[2].len == 0 && file != 0 && FieldFind(file, STR(kLineField)) != 0) {
        run.settings[2] = ExprSubstituteQuoted(STR(kDefaultNextDocument), run.prefix);
    }
    ErrorCode st = StrStatus(run.recordCond);
    if (st == 0) st = StrStatus(run.settings[2]);
    if (st == 0 && run.document.len == 0) {
        st = ReportNoted(kErrFileNotFound, MessageText(STR(kMsgNotDefined)));
    }
    // Each run filters by its own condition only.
    if (st == 0) st = FileSearchConditionSet(run.recordCond);
    if (st == 0) {
        ErrorCode held = Truth(run.settings[0]);
        st = held == 1 ? 0 : (held == 0 ? kErrOutOfData : held);
    }
    // The document is read whole before the device is opened, so a missing
    // one leaves the previous output in place.
    if (st == 0) st = ReportLoad(&run);
    DeviceRecord own{};
    run.device = device != nullptr ? device : &own;
    if (st == 0 && device == nullptr) st = DeviceOpen(&own, deviceText);
    if (st == 0) {
        if (gReportProgress.open != nullptr) gReportProgress.open(StrEmpty());
        st = RecordLoop(&run);
    }
    ReportLinesFree(&run.lines);
    ParsedFree(&run);
    if (device == nullptr && own.name.data != nullptr) {
        if (st == 0) st = DeviceFinish(&own);
        ErrorCode closed = DeviceClose(&own);
        if (st == 0) st = closed;
    } else if (device != nullptr) {
        DeviceVariables(device, 0);
    }
    VarSysSet(kSysAux, aux);
    VarSysClearBits(kSysAuxStat, kAuxStatRunBits);
    AreaRelease(mark);
    return st;
}
