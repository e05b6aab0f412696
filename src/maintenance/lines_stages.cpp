// The MantMovs process: the document capture's stage loop over maintenance
// windows (header, lines, summary) and the events each stage takes.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/records.h"
#include "expr/variables.h"
#include "maintenance/checks.h"
#include "maintenance/lines.h"
#include "maintenance/mant.h"
#include "screens/accept.h"
#include "screens/params.h"
#include "screens/screens.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/windows.h"

namespace {

constexpr uint16_t kParamFitClc = 35;
// The stage buttons: positions of the bar "NEW,TOP,PRV,NXT,BOT,FND,SVE,DEL".
const char* const kStageFilters[kLinesStages] = {"4,8", "3,4,8", "3,4"};
// The status texts of the stages: items of message 0027 ("Header
// Capture", "Line editing", "Summary editing").
const uint16_t kStageTexts[kLinesStages] = {1, 5, 6};

// The capture in progress. One runs at a time: each stage is a window that
// holds the input until it is left.
struct Capture {
    LinesDoc doc;
    uint16_t stage;
    bool newDocument;              // the header stage blanks the header when entered
    bool leftByEvent;              // the window was left by a stage event, not by Escape
    ErrorCode error;               // an error of 122 and above that ends the capture
    ScreenActionFn windowHandler;  // the lines window's own handler
    MantState* state;              // the window of the stage
};
Capture gCapture;

// ---- Helpers -------------------------------------------------------------------------

void Show(StrRef text) {
    uint16_t mark = AreaMark();
    MessageShow(text, StrEmpty(), kMsgInfoRequest);
    AreaRelease(mark);
}

bool Ask(const char* message) {
    uint16_t mark = AreaMark();
    int yes = MessageConfirm(MessageText(StrFromC(message)));
    AreaRelease(mark);
    return yes != 0;
}

// The box of a document that cannot be saved or deleted.
void ShowReadOnly() {
    uint16_t mark = AreaMark();
    Show(ListItem(MessageText(STR(kMsgLinesModes)), ',', kLinesReadOnlyText));
    AreaRelease(mark);
}

void Leave(MantState* s, uint16_t code) {
    gCapture.leftByEvent = true;
    MantLeave(s, code);
}

// Ends the capture with an error.
void Fail(MantState* s, ErrorCode error) {
    gCapture.error = error;
    Leave(s, kMantLeftClosed);
}

// The bottom line: the counter of the lines list in the short box at its
// start, where it fits, and the stage's text whole in the long box after
// it, so that neither covers the other.
void ShowStatusLine() {
    uint16_t mark = AreaMark();
    PlatHwnd top = WindowTop();
    StrRef text = ListItem(MessageText(STR(kMsgLinesModes)), ',', kStageTexts[gCapture.stage - 1]);
    StrRef counter = StrEmpty();
    if (gCapture.doc.hasList) {
        bool editing = gCapture.stage == kLinesStageLines;
        counter = StrTrimBlank(LinesCounter(&gCapture.doc.list, editing), kTrimBoth);
    }
    ControlTextSet(top, kIdStatusShort, StrCopy(counter));
    ControlTextSet(top, kIdStatusLong, StrCopy(text));
    AreaRelease(mark);
}

// Every stage runs in mode 0, in the window's state and in its screen
// record, whose mode the accept window's second handler reads: the
// maintenance window's browsing mode would send Shift+Tab back to the key
// entry instead of the previous field. The window's own Escape then leaves
// the stage at once, and the stage keeps the document's edits itself.
void StageMode(MantState* s) {
    s->mode = kMantModeClosed;
    ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr) w->mode = static_cast<uint8_t>(kMantModeClosed);
}

// The window's fields drawn again from the main file's record.
void Redraw() {
    FieldsRefresh(kModeOpen, 1, kNotFound);
}

// The first field in edit order becomes current.
void FocusFirst() {
    uint16_t seq[kScreenMaxFields];
    if (FieldEditSequence(seq, kScreenMaxFields) != 0) FieldFocusOn(seq[0]);
}

bool ListChanged() {
    return gCapture.doc.hasList && (gCapture.doc.list.state & kLinesChanged);
}

// Whether the document key now in the header differs from the key of the
// lines held: the change is refused ("Key Updated Canceled") and the held
// key put back, since the lines belong to it (saved or deleted under
// another key, the old document would stay and a copy appear, or the wrong
// one go). The entry goes back to the key.
bool KeyChangeRefused(StrRef key) {
    const LinesDoc* doc = &gCapture.doc;
    if (!doc->hasList || doc->keyLength == 0 || StrStatus(key) != 0) return false;
    if (key.len == doc->keyLength && std::memcmp(key.ptr, doc->key, key.len) == 0) return false;
    Show(MessageText(STR(kMsgKeyCanceled)));
    KeyToFields(doc->header, 1, StrMake(doc->key, doc->keyLength));
    Redraw();
    FocusFirst();
    return true;
}

// ---- Header --------------------------------------------------------------------------

ErrorCode HeaderEntered(MantState* s) {
    StageMode(s);
    gCapture.state = s;
    if (gCapture.newDocument) {
        RecordMove(gCapture.doc.header, kMoveBlank);
        ScreenPrepareNew();
        Redraw();
        gCapture.newDocument = false;
    } else {
        // The header as it is: the window may have prepared its fields for
        // a new record, since the header is not on file yet.
        Redraw();
    }
    ShowStatusLine();
    // The entry starts at the document key, also when coming back.
    FocusFirst();
    return 0;
}

// NXT: the document read by its key (found: its stored header shown, its
// lines loaded by the lines stage; not found: a new document with what was
// typed), the screen validated, then forward. A document already read
// keeps the header as edited; its key cannot change while its lines are
// held.
ErrorCode HeaderNext(MantState* s) {
    LinesDoc* doc = &gCapture.doc;
    if (FieldStoreTyped() != 0) return 0;
    uint16_t mark = AreaMark();
    StrRef key = LinesDocKey(doc);
    ErrorCode st = StrStatus(key);
    bool held = doc->hasList && doc->keyLength != 0;
    bool leave = false;
    if (st == 0 && LinesKeyBlank(key)) {
        MantStatusShow(kReadBadKey);
    } else if (st == 0 && KeyChangeRefused(key)) {
        // The list belongs to another document: the key was put back.
    } else if (st == 0) {
        if (!held) {
            uint16_t read = LinesDocRead(doc, key);
            if (ErrorIsFailure(read)) st = read;
            if (read == kReadFound) Redraw();
        }
        leave = st == 0 && ScreenValidate() == 0;
        if (leave) st = ScreenTransfer();
        if (st == 0 && leave) {
            std::memcpy(doc->key, key.ptr, key.len);
            doc->keyLength = key.len;
        }
    }
    AreaRelease(mark);
    if (ErrorIsFailure(st)) {
        Fail(s, st);
    } else if (st != 0) {
        MantStatusShow(st);
    } else if (leave) {
        Leave(s, kMantNxt);
    }
    return 0;
}

// PRV leaves the capture; a changed list is confirmed first.
ErrorCode HeaderPrevious(MantState* s) {
    if (ListChanged() && !Ask(kMsgDataLoss)) return 0;
    LinesDocListRelease(&gCapture.doc);
    Leave(s, kMantPrv);
    return 0;
}

// DEL: the document deleted, lines first, after the question; the header
// entered again blank.
ErrorCode HeaderDelete(MantState* s) {
    LinesDoc* doc = &gCapture.doc;
    if (FieldStoreTyped() != 0) return 0;
    ScreenTransfer();
    uint16_t mark = AreaMark();
    StrRef key = LinesDocKey(doc);
    bool blank = LinesKeyBlank(key);
    bool refused = !blank && KeyChangeRefused(key);
    AreaRelease(mark);
    if (blank) {
        MantStatusShow(kReadBadKey);
        return 0;
    }
    if (refused) return 0;
    if (doc->hasList && doc->list.readOnly) {
        ShowReadOnly();
        return 0;
    }
    if (!Ask(kMsgDeleteAsk)) return 0;
    uint16_t st = LinesDocDelete(doc);
    if (ErrorIsFailure(st)) {
        Fail(s, st);
        return 0;
    }
    if (st == kReadChanged) {
        // Another terminal changed it since it was read: the document as it
        // now is, its lines read again when the lines are entered.
        Show(MessageText(STR(kMsgDocChangedBeforeDelete)));
        LinesDocListRelease(doc);
        mark = AreaMark();
        LinesDocRead(doc, LinesDocKey(doc));
        AreaRelease(mark);
        Redraw();
        FocusFirst();
        return 0;
    }
    if (st != 0) MantStatusShow(st);
    LinesDocListRelease(doc);
    gCapture.newDocument = true;
    return HeaderEntered(s);
}

ErrorCode HeaderAction(MantState* s, uint16_t action, bool* handled) {
    if (action > kMantActionCount) return 0;  // help goes to the window
    *handled = true;
    switch (action) {
        case kMantNxt:
            return HeaderNext(s);
        case kMantPrv:
            return HeaderPrevious(s);
        case kMantDel:
            return HeaderDelete(s);
        default:
            return 0;
    }
}

ErrorCode HeaderConfirm(MantState* s) {
    return HeaderNext(s);
}

// ---- Lines -----------------------------------------------------------------------------

// The editable fields of the navigation range: the first and the last in
// edit order.
void RangeEnds(uint16_t* first, uint16_t* last) {
    *first = *last = 0;
    ScreenDef def = ScreenCurrent();
    uint16_t from = def.boundsFirst != 0 ? def.boundsFirst : 1;
    uint16_t to = def.boundsFirst != 0 ? def.boundsLast : def.fieldCount;
    uint16_t seq[kScreenMaxFields];
    uint16_t count = FieldEditSequence(seq, kScreenMaxFields);
    for (uint16_t i = 0; i < count; ++i) {
        if (seq[i] < from || seq[i] > to) continue;
        if (*first == 0) *first = seq[i];
        *last = seq[i];
    }
}

ErrorCode ShowLine(int step) {
    LinesList* list = &gCapture.doc.list;
    LinesExport(list);
    ErrorCode st = LinesToScreen(list, list->current);
    ShowStatusLine();
    uint16_t first = 0;
    uint16_t last = 0;
    RangeEnds(&first, &last);
    FieldFocusOn(step < 0 ? last : first);
    return st;
}

ErrorCode LinesMove(MantState* s, int step);

// The lines window's handler: the next field from the last field of the
// range is the next line, the previous field from its first the previous
// line; before Escape or the close box leave, the line on the screen is
// kept in the list, so that leaving asks before it is lost. Everything
// goes to the window then.
ErrorCode LinesHandler(uint16_t action) {
    uint16_t number = ActionNumber(action);
    ScreenWindow* w = WindowCurrentRecord();
    uint16_t c = w == nullptr ? 0 : w->currentField;
    if ((number == kActCancel || number == kActCloseBox) && gCapture.doc.hasList &&
        FieldStoreTyped() == 0) {
        LinesFromScreen(&gCapture.doc.list, gCapture.doc.list.current);
    }
    if ((number == kActNext || number == kActPrevious) && c != 0 && gCapture.doc.hasList &&
        gCapture.state != nullptr) {
        uint16_t first = 0;
        uint16_t last = 0;
        RangeEnds(&first, &last);
        bool wraps = number == kActNext ? c == last : c == first;
        if (wraps && FieldStoreTyped() == 0) {
            ErrorCode checked = FieldCheck(c);
            if (checked == 0) return LinesMove(gCapture.state, number == kActNext ? 1 : -1);
            // A field that fails its check stays and says why: the window
            // would wrap to the range's first field, and a move back checks
            // nothing.
            if (checked == kErrBadUserData) ActionDispatch(kActBadData);
            return 0;
        }
    }
    return gCapture.windowHandler != nullptr ? gCapture.windowHandler(action) : 0;
}

ErrorCode LinesEntered(MantState* s) {
    StageMode(s);
    gCapture.state = s;
    LinesDoc* doc = &gCapture.doc;
    ScreenDef def = ScreenCurrent();
    ErrorCode st = LinesDocListReady(doc, &def);
    if (st == 0 && !doc->loaded) {
        uint16_t loaded = LinesDocLoad(doc, StrMake(doc->key, doc->keyLength));
        if (ErrorIsFailure(loaded)) st = loaded;
        if (st == 0 && doc->list.readOnly) ShowReadOnly();
    }
    if (st == 0) st = ShowLine(1);
    if (ErrorIsFailure(st)) Fail(s, st);
    // The window's handler is wrapped, so that leaving the range past its
    // last field (or before its first) moves to the next (or previous) line.
    ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr && w->handler != LinesHandler) {
        gCapture.windowHandler = w->handler;
        w->handler = LinesHandler;
    }
    return 0;
}

// PRV and NXT: the screen into the current line, then the line before or
// after it; before line 1 back to the header, past the last line (or from
// a blank line past the stored ones) on to the summary.
ErrorCode LinesMove(MantState* s, int step) {
    LinesList* list = &gCapture.doc.list;
    ErrorCode st = FieldStoreTyped();
    if (st != 0) return 0;
    st = LinesFromScreen(list, list->current);
    if (ErrorIsFailure(st)) {
        Fail(s, st);
        return 0;
    }
    if (step < 0 && list->current <= 1) {
        Leave(s, kMantPrv);
        return 0;
    }
    if (step > 0 && (list->current >= list->maxLines || list->current > list->count)) {
        Leave(s, kMantNxt);
        return 0;
    }
    list->current = static_cast<uint16_t>(list->current + step);
    st = ShowLine(step);
    if (ErrorIsFailure(st)) Fail(s, st);
    return 0;
}

ErrorCode LinesDelete(MantState* s) {
    LinesList* list = &gCapture.doc.list;
    if (list->current <= list->count) LinesRemove(list, list->current);
    ErrorCode st = ShowLine(1);
    if (ErrorIsFailure(st)) Fail(s, st);
    return 0;
}

ErrorCode LinesAction(MantState* s, uint16_t action, bool* handled) {
    if (action > kMantActionCount) return 0;
    *handled = true;
    if (!gCapture.doc.hasList) {
        Fail(s, kErrInternal);
        return 0;
    }
    switch (action) {
        case kMantNxt:
            return LinesMove(s, 1);
        case kMantPrv:
            return LinesMove(s, -1);
        case kMantDel:
            return LinesDelete(s);
        default:
            return 0;
    }
}

ErrorCode LinesConfirm(MantState* s) {
    bool handled = false;
    return LinesAction(s, kMantNxt, &handled);
}

// ---- Summary -----------------------------------------------------------------------------

// The final calculations: "FITCLC$" once for every line, each stored into
// the lines file's record in turn.
ErrorCode SummaryEntered(MantState* s) {
    StageMode(s);
    gCapture.state = s;
    LinesDoc* doc = &gCapture.doc;
    if (!doc->hasList) return 0;
    uint16_t mark = AreaMark();
    StrRef fitClc = StrTrimBlank(LinesParam(doc, kParamFitClc, 0), kTrimBoth);
    StrRef key = StrMake(doc->key, doc->keyLength);
    ErrorCode st = 0;
    for (uint16_t i = 1; i <= doc->list.count && st == 0 && fitClc.len != 0; ++i) {
        st = LinesStore(&doc->list, i, key, i, fitClc);
    }
    AreaRelease(mark);
    if (st != 0) MantStatusShow(st);
    Redraw();
    ShowStatusLine();
    FocusFirst();
    return 0;
}

// The document's line checks ("ALARMLINS$", written as ALARM$ items) over
// every line that is not blank, in order, each stored into the lines file's
// record first as the final calculations store them (_LNUM its number in
// the list). A refusal or a question answered No stops at that line and the
// document is not saved; each question is asked once. true to save.
bool LinesChecked(LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef checks = StrTrimBlank(LinesParam(doc, kParamAlarmLins, 0), kTrimBoth);
    StrRef key = StrMake(doc->key, doc->keyLength);
    uint32_t answered = 0;
    ErrorCode st = 0;
    for (uint16_t i = 1; i <= doc->list.count && st == 0 && checks.len != 0; ++i) {
        if (LinesLineBlank(&doc->list, i)) continue;
        st = LinesStore(&doc->list, i, key, i, StrEmpty());
        if (st != 0) {
            MantStatusShow(st);
            break;
        }
        st = ChecksRun(checks, &answered);
    }
    AreaRelease(mark);
    return st == 0;
}

// Asks whether to try a failed step again, with the error's report.
bool AskRetry(ErrorCode error) {
    uint16_t mark = AreaMark();
    StrRef text = ErrorReportText(error);
    int answer = MessageShow(text.ptr != nullptr ? text : StrEmpty(), StrEmpty(), kMsgRetryCancel);
    AreaRelease(mark);
    return answer != 3;
}

// NXT: the document's line checks, then the document saved (a failure
// offers to try again and otherwise keeps the stage with everything as it
// was), "WRITE$", the print, then a new document.
ErrorCode SummaryNext(MantState* s) {
    LinesDoc* doc = &gCapture.doc;
    if (FieldStoreTyped() != 0) return 0;
    ScreenTransfer();
    if (doc->hasList && doc->list.readOnly) {
        ShowReadOnly();
        return 0;
    }
    uint16_t mark = AreaMark();
    bool refused = KeyChangeRefused(LinesDocKey(doc));
    AreaRelease(mark);
    if (refused || !LinesChecked(doc)) return 0;
    for (;;) {
        uint16_t st = LinesDocSave(doc);
        if (st == 0) break;
        if (st == kReadChanged) {
            Show(MessageText(STR(kMsgDocChanged)));
            return 0;
        }
        if (!ErrorIsFailure(st)) {
            MantStatusShow(st);
            return 0;
        }
        if (!AskRetry(st)) return 0;
    }
    mark = AreaMark();
    StrRef write = StrTrimBlank(LinesParam(doc, kParamWrite, 0), kTrimBoth);
    ErrorCode st = write.len != 0 ? ExprCheck(write) : 0;
    AreaRelease(mark);
    if (st != 0) MantStatusShow(st);
    for (;;) {
        ErrorCode printed = LinesDocPrint(doc);
        if (printed == 0 || !AskRetry(printed)) break;
    }
    LinesDocListRelease(doc);
    gCapture.newDocument = true;
    Leave(s, kMantNxt);
    return 0;
}

ErrorCode SummaryAction(MantState* s, uint16_t action, bool* handled) {
    if (action > kMantActionCount) return 0;
    *handled = true;
    switch (action) {
        case kMantNxt:
            return SummaryNext(s);
        case kMantPrv:
            Leave(s, kMantPrv);
            return 0;
        default:
            return 0;
    }
}

// Leaving the lines by Escape drops them, and leaving the header ends the
// capture: a changed list is confirmed first, over the stage's window. Kept,
// the stage's counter shows the line the handler took into the list.
bool StageLeaving(MantState*) {
    if (!ListChanged() || Ask(kMsgDataLoss)) return true;
    ShowStatusLine();
    return false;
}

const MantEvents kStageEvents[kLinesStages] = {
    {HeaderEntered, HeaderAction, HeaderConfirm, StageLeaving},
    {LinesEntered, LinesAction, LinesConfirm, StageLeaving},
    {SummaryEntered, SummaryAction, nullptr, nullptr},
};

}  // namespace

uint16_t LinesNextStage(uint16_t stage, uint16_t exitCode) {
    switch (exitCode) {
        case kMantLeftClosed:
        case 2:
        case kMantLeftEscape:
            return static_cast<uint16_t>(stage - 1);
        case kMantNxt:
            return stage >= kLinesStageSummary ? kLinesStageHeader
                                               : static_cast<uint16_t>(stage + 1);
        default:
            return stage;
    }
}

ErrorCode MantMovs(StrRef args) {
    uint16_t mark = AreaMark();
    MantArgs a;
    ErrorCode st = MantArgsParse(args, kLinesFirstFlags, &a);
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    gCapture = Capture{};
    gCapture.newDocument = true;
    LinesDoc* doc = &gCapture.doc;
    st = LinesDocBegin(doc, a.screen, a.screenNumber);

    uint16_t stage = kLinesStageHeader;
    uint16_t flags = a.flags;
    uint16_t first = a.screenNumber;
    while (st == 0 && stage != 0) {
        MantWindowSetup setup{};
        setup.args = a;
        setup.args.screenNumber = static_cast<uint16_t>(first + stage - 1);
        setup.args.flags = flags;
        setup.barFlags = kLinesBarFlags;
        setup.barFilter = StrFromC(kStageFilters[stage - 1]);
        setup.sharedFiles = true;
        setup.events = &kStageEvents[stage - 1];
        gCapture.stage = stage;
        gCapture.leftByEvent = false;
        uint16_t code = kMantLeftClosed;
        st = MantWindowRun(&setup, &code);
        gCapture.state = nullptr;
        if (st == 0) st = gCapture.error;
        if (ErrorIsFailure(st)) break;
        st = 0;
        bool back = code == kMantLeftClosed || code == kMantLeftEscape;
        // Left by Escape, the lines are dropped (the window asked first).
        if (back && !gCapture.leftByEvent && stage == kLinesStageLines) LinesDocListRelease(doc);
        uint16_t next = LinesNextStage(stage, code);
        flags = stage == kLinesStageSummary && next == kLinesStageHeader ? kLinesNewDocFlags
                                                                         : kLinesAgainFlags;
        stage = next;
    }
    ErrorCode ended = LinesDocEnd(doc);
    gCapture = Capture{};
    AreaRelease(mark);
    return st != 0 ? st : ended;
}

ErrorCode MantMovsProcess(uint32_t /*code*/, StrRef args) {
    return MantMovs(args);
}
