// Browsing a maintenance window's file: its open set and relational
// updates, the quick find, the next key, the search and Escape.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/records.h"
#include "maintenance/mant.h"

// Notes the open set depth and the size of the relational update table before anything is opened,
// because MantFilesClose unwinds to exactly these two marks. Each later step runs only while the
// status is still 0. The slot is looked up after the open set is applied, as that may be what
// opens the file.
ErrorCode MantFilesOpen(MantState* s, StrRef openSet, uint16_t windowFlags) {
    s->depth = OpenSetDepth();
    s->updatesSize = RelUpdateTableSize();
    ErrorCode st = 0;
    if (openSet.len != 0) st = OpenSetApply(openSet);
    if (st == 0) st = RelUpdateLoad(s->file, s->selection);
    DataFileCtrl* slot = DataFileSlot(s->file);
    if (st == 0 && slot == nullptr) st = kErrBadFileNumber;
    if (st != 0) {
        // A partial open is undone here, so a failed call leaves the window closed and the first
        // error is the one returned.
        MantFilesClose(s);
        return st;
    }
    s->mode = MantStartMode(s->file, windowFlags);
    return 0;
}

uint16_t MantStartMode(uint16_t file, uint16_t windowFlags) {
    const DataFileCtrl* slot = DataFileSlot(file);
    // Without a record to show the window starts on a new one, whatever kMantFlagStartEdit says.
    if (slot == nullptr || slot->lastStatus >= kReadEnd) return kMantModeNew;
    return (windowFlags & kMantFlagStartEdit) ? kMantModeEdit : kMantModeBrowse;
}

// Relies on the marks set by MantFilesOpen. The open set is restored even when unloading the
// updates fails, and the earlier error wins.
ErrorCode MantFilesClose(MantState* s) {
    ErrorCode st = RelUpdateUnload(s->updatesSize);
    ErrorCode restored = OpenSetRestoreTo(s->depth);
    s->mode = kMantModeClosed;
    return st != 0 ? st : restored;
}

namespace {

// After a find that read nothing: the record shown (at position, kNoRecord
// when there was none) is the file's current one again, and the current
// key's fields give up the text typed for the search, so that a save
// neither writes that text as the key nor takes the record for a new one.
// Other edits stay.
void FindUndo(uint16_t file, uint32_t position) {
    char* current = RecordImage(file, kHalfCurrent);
    if (current == nullptr) return;
    if (position != kNoRecord) {
        uint16_t mark = AreaMark();
        // Copied out first, because the move below reads the record into this same buffer.
        StrRef typed = StrCopy(StrMake(current, FileRecordLength(file)));
        StorePositionInfo at{};
        if (typed.ptr != nullptr && StorePosition(file, position, &at) == 0 &&
            RecordMove(file, kMoveClamp) == kReadFound) {
            std::memcpy(RecordImage(file, kHalfCurrent), typed.ptr, typed.len);
        }
        AreaRelease(mark);
    }
    // Runs after the typed image is put back, so that only the current key's fields return to
    // their stored values.
    MantKeyCopy(file, FileKeyCurrent(file), kHalfStored, kHalfCurrent);
}

}  // namespace

uint16_t MantQuickFind(MantState* s, StrRef text) {
    if (StrTrimBlank(text, kTrimBoth).len == 0) {
        MantNextKey(s);
        return 0;
    }
    DataFileCtrl* slot = DataFileSlot(s->file);
    // The position is taken before the reads below move it.
    StorePositionInfo shown{kNoRecord, 0, 0, 0};
    if (slot == nullptr || slot->lastStatus > kReadNotFound ||
        StorePosition(s->file, kNoRecord, &shown) != 0) {
        shown.record = kNoRecord;
    }
    uint16_t st = RecordRead(s->file, kNotFound, text, 0);
    // The second read is a fallback for text that matches no key exactly: with keys AA and AC, a
    // find of AB goes on to AC. A failure is not retried.
    if (st != kReadFound && !ErrorIsFailure(st)) {
        st = RecordRead(s->file, kNotFound, text, kReadNextGreater);
    }
    if (st >= kReadEnd && !ErrorIsFailure(st)) {
        // The record field tells whether there is a place to return to; position alone cannot,
        // since it starts at 0.
        FindUndo(s->file, shown.record == kNoRecord ? kNoRecord : shown.position);
    }
    MantStatusShow(st);
    const MantWindowSteps* w = s->steps;
    // After anything but an exact find the key in the buffer may differ from the text typed on
    // screen.
    if (st != 0 && w != nullptr && w->showKeyFields != nullptr) w->showKeyFields();
    return st;
}

uint16_t MantNextKey(MantState* s) {
    uint16_t key = FileKeyCurrent(s->file);
    // Wraps round: with three keys the order is 1, 2, 3, 1.
    uint16_t next = key >= FileKeyCount(FileResolve(s->file)) ? 1 : static_cast<uint16_t>(key + 1);
    uint16_t now = FileKeySet(s->file, next);
    // The record shown is found again in the new key's order, so that the
    // moves go on from it; what was typed into it stays.
    DataFileCtrl* slot = DataFileSlot(s->file);
    char* current = RecordImage(s->file, kHalfCurrent);
    if (slot == nullptr || current == nullptr || slot->lastStatus > kReadNotFound) return now;
    uint16_t mark = AreaMark();
    StrRef typed = StrCopy(StrMake(current, FileRecordLength(s->file)));
    // The key value comes from the stored half, since an edited key field would lead to another
    // record or to none.
    StrRef value = StrCopy(KeyValue(s->file, now, RecordImage(s->file, kHalfStored)));
    if (typed.ptr != nullptr && value.ptr != nullptr &&
        RecordRead(s->file, now, value, 0) == kReadFound) {
        std::memcpy(RecordImage(s->file, kHalfCurrent), typed.ptr, typed.len);
    }
    AreaRelease(mark);
    return now;
}

StrRef MantKeyCaption(uint16_t key) {
    return StrFormat(16, STR("[ %d ]"), static_cast<int>(key));
}

StrRef MantSearchForm(uint16_t file) {
    uint16_t f = FileResolve(file);
    uint16_t count = FileFieldCount(f);
    if (count == 0) return StrError(kErrBadFileNumber);
    uint16_t mark = AreaMark();
    StrRef form = StrCopy(StrEmpty());
    for (uint16_t i = 1; i <= count && form.ptr != nullptr; ++i) {
        const FieldDef* d = DictField(f, i);
        if (d == nullptr) return AreaKeep(mark, StrError(kErrDataOutBound));
        char type[2] = {d->type, 0};
        // The name appears twice; the other 24 characters hold the 11 fixed ones, the type letter
        // and the width. A field QTY of type N and width 5 gives 'QTY:':'N5':QTY{}==.
        StrRef entry =
            StrFormat(static_cast<uint16_t>(2 * d->name.len + 24), STR("'%s:':'%s%d':%s{}=="),
                      d->name, StrFromC(type), static_cast<int>(d->width), d->name);
        if (i > 1) form = StrConcat(form, STR(","));
        form = StrConcat(form, entry);
    }
    return AreaKeep(mark, form);
}

// Item i of values belongs to field i, the order in which MantSearchForm lists them. Fields left
// blank or zero add no term, so an untouched form gives an empty condition, which MantSearch takes
// as nothing to do.
StrRef MantSearchCondition(uint16_t file, StrRef values) {
    ErrorCode st = StrStatus(values);
    if (st != 0) return StrError(st);
    uint16_t f = FileResolve(file);
    uint16_t count = FileFieldCount(f);
    uint16_t mark = AreaMark();
    StrRef condition = StrCopy(StrEmpty());
    for (uint16_t i = 1; i <= count && condition.ptr != nullptr; ++i) {
        const FieldDef* d = DictField(f, i);
        if (d == nullptr) break;
        StrRef value = StrToken(ListItem(values, ',', i));
        StrRef term;
        if (!FieldIsNumberType(d->type)) {
            if (StrTrimBlank(value, kTrimBoth).len == 0) continue;
            // Only trailing blanks are cut, because leading ones are part of the text compared.
            StrRef stored = FieldFormat(d->type, StrTrimBlank(value, kTrimTrailing), d->width);
            term = StrConcat(StrConcat(d->name, STR("{}==")), ExprQuoteValue(stored));
        } else {
            StrRef number = StrTrimBlank(value, kTrimBoth);
            if (NumberTextIsZero(number)) continue;
            term = StrConcat(StrConcat(d->name, STR("{}==")), number);
        }
        // QTY 5 and AGE 30 give QTY{}==5&&AGE{}==30, so a record must match every value entered.
        condition = condition.len == 0 ? term : StrJoin(condition, STR("&&"), term);
    }
    return AreaKeep(mark, condition);
}

uint16_t MantSearch(MantState* s, StrRef condition) {
    if (condition.ptr == nullptr || condition.len == 0) return 0;
    DataFileCtrl* slot = DataFileSlot(s->file);
    if (slot == nullptr) return kErrBadFileNumber;
    uint16_t moveFlags = kMoveNext;
    if (slot->lastStatus <= kReadNotFound) {
        moveFlags |= kSearchMoveFirst;  // past the record shown
    } else {
        // No record is shown, so the search starts at the first one and tests it too, hence no
        // kSearchMoveFirst.
        uint16_t st = RecordMove(s->file, kMoveFirst);
        if (ErrorIsFailure(st)) return st;
    }
    StrRef prefix = FileKeyCurrent(s->file) == 1 ? s->restriction : StrEmpty();
    uint16_t st = FileSearch(s->file, moveFlags, condition, prefix, nullptr, RecordMove);
    if (st != 0) {
        // Ending without a match returns to the first record, but the caller still gets the
        // search's own status.
        if (!ErrorIsFailure(st)) RecordMove(s->file, kMoveFirst);
        MantStatusShow(st);
    }
    const MantWindowSteps* w = s->steps;
    if (w != nullptr && w->redraw != nullptr) w->redraw();
    return st;
}

// Each call goes back one level: from editing to browsing, from browsing to closed, and only then
// does it tell the caller to close. Answering no to the data loss question changes neither mode
// nor buffer.
MantEscapeResult MantEscape(MantState* s, uint16_t request) {
    if (s->mode >= kMantModeEdit && (RecordChanged(s->file) || (request & kMantEscapeAsk))) {
        uint16_t mark = AreaMark();
        int yes = MessageConfirm(MessageText(STR(kMsgDataLoss)));
        AreaRelease(mark);
        if (!yes) return kMantEscapeStay;
        // Drops the abandoned edits; left in the buffer, they would count as changes and be
        // written by the next action that saves.
        RecordMove(s->file, kMoveBlank);
    }
    if (s->mode >= kMantModeEdit) {
        s->mode = kMantModeBrowse;
    } else if (s->mode == kMantModeBrowse) {
        s->mode = kMantModeClosed;
    } else {
        return kMantEscapeClose;
    }
    return kMantEscapeStepped;
}
