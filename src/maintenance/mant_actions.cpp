// The actions of a maintenance window over its data file: the action words,
// their reduction by "VOIDMODE%", the key 1 guard, the save, the move with
// the key 1 restriction, the statuses and the mode that follows.
#include <cassert>
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/records.h"
#include "expr/variables.h"
#include "maintenance/checks.h"
#include "maintenance/mant.h"
#include "screens/params.h"
#include "ui/buttons.h"

namespace {

// The word of each master action, in the order of kButtonMaster.
const uint16_t kActionWords[] = {
    0x0F01,         // NEW: save if changed, then a blank buffer
    0x0F24,         // TOP: save, then the first record
    0x0F16,         // PRV: save, then the previous record, accepting the first
    0,              // RLD: the last status shown again
    0x0F12,         // NXT: save, then the next record, accepting a clamped move
    0x0F20,         // BOT: save, then the last record
    0x0040,         // FND: the search form
    0x0F00,         // SVE: save
    0x0D00,         // INS: insert, testing emptiness first
    0x0642,         // DEL: delete, then read what followed
    0x0042,         // LST: read the current position again
    kMantNoAction,  // NLS
    0x0046,         // BLS: read the current position again, backward sense
    kMantNoAction,  // IMP
    kMantNoAction,  // MDE
    kMantNoAction,  // DDE
    kMantNoAction,  // PRN
    kMantNoAction,  // TSL
};
static_assert(sizeof kActionWords / sizeof kActionWords[0] == ListCountOf(kButtonMaster, ','));

// Whether key 1 of the current image differs from key 1 of the stored one.
bool Key1Edited(uint16_t file) {
    const KeyDef* key = DictKey(file, 1);
    const char* current = RecordImage(file, kHalfCurrent);
    const char* stored = RecordImage(file, kHalfStored);
    if (key == nullptr || current == nullptr || stored == nullptr) return false;
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        const KeySegment& g = key->segments[i];
        if (std::memcmp(current + g.start, stored + g.start, g.length) != 0) return true;
    }
    return false;
}

// Leaves the file with a blank buffer at "End of file".
uint16_t RestrictEnd(uint16_t file) {
    RecordMove(file, kMoveBlank);
    DataFileSlot(file)->lastStatus = kReadEnd;
    return kReadEnd;
}

// Keeps a move within the records whose key 1 begins with prefix. After a
// move to the first or last record the walk goes on one record at a time in
// the opposite direction; after any other move it goes on in the move's own
// sense, except under key 1, whose order holds the prefix's records
// together, so that leaving them means there are no more. A move that finds
// no record ends the walk: "End of file" with a blank buffer.
uint16_t RestrictMove(uint16_t file, uint16_t move, uint16_t status, StrRef prefix) {
    if (prefix.len == 0) return status;
    uint16_t step;
    switch (move & kMoveSelect) {
        case kMoveFirst:
            step = kMoveNext;
            break;
        case kMoveLast:
            step = kMovePrevious;
            break;
        default:
            step = (move & kMoveBackward) ? kMovePrevious : kMoveNext;
            break;
    }
    bool ends = (move & kMoveSelect) != kMoveFirst && (move & kMoveSelect) != kMoveLast &&
                FileKeyCurrent(file) == 1;
    for (;;) {
        if (status <= kReadNotFound && MantKey1Begins(file, prefix)) return status;
        if (status != kReadFound || ends) return RestrictEnd(file);
        status = RecordMove(file, step);
        if (ErrorIsFailure(status)) return status;
    }
}

}  // namespace

void MantKeyCopy(uint16_t file, uint16_t key, uint16_t from, uint16_t to) {
    const KeyDef* k = DictKey(file, key);
    char* target = RecordImage(file, to);
    const char* source = RecordImage(file, from);
    if (k == nullptr || target == nullptr || source == nullptr) return;
    for (uint16_t i = 0; i < k->segmentCount; ++i) {
        const KeySegment& g = k->segments[i];
        std::memcpy(target + g.start, source + g.start, g.length);
    }
}

bool MantKey1Begins(uint16_t file, StrRef prefix) {
    uint16_t mark = AreaMark();
    StrRef key = KeyValue(file, 1, RecordImage(file, kHalfCurrent));
    bool inside = key.ptr != nullptr && key.len >= prefix.len &&
                  std::memcmp(key.ptr, prefix.ptr, prefix.len) == 0;
    AreaRelease(mark);
    return inside;
}

uint16_t MantActionWord(uint16_t action) {
    if (action < 1 || action > kMantActionCount) return kMantNoAction;
    return kActionWords[action - 1];
}

uint16_t MantActionReduce(uint16_t word, uint16_t voidMode) {
    if (word == kMantNoAction) return word;
    uint16_t own = word & kMantWriteBits;
    uint16_t reduced = word & static_cast<uint16_t>(~voidMode);
    if (own == 0) return reduced;
    // Without the write bit the kind is broken: nothing is written and no
    // relational update runs, whatever else is left.
    if (voidMode & word & kSaveWrite) return reduced & kMantMoveBits;
    if (voidMode & word & (kSaveApply | kSaveRemove)) {
        reduced = static_cast<uint16_t>((reduced & ~kMantWriteBits) | own | kSaveNoUpdates);
    }
    assert((reduced & kMantWriteBits) == own);
    return reduced;
}

uint16_t MantRecordAction(const MantState* s, uint16_t action, uint16_t word, MantOutcome* out) {
    *out = MantOutcome{0, word, false, false, false, false};
    uint16_t file = s->file;
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr || RecordImage(file, kHalfCurrent) == nullptr) {
        out->result = kErrFileNotInit;
        return out->result;
    }
    const MantWindowSteps* w = s->steps;

    // A record's key 1 cannot be changed by editing: the change is undone
    // and the action goes on with nothing to save or move.
    if (action != kMantDel && slot->lastStatus <= kReadNotFound && Key1Edited(file)) {
        uint16_t mark = AreaMark();
        MessageShow(MessageText(STR(kMsgKeyCanceled)), StrEmpty(), kMsgInfoRequest);
        AreaRelease(mark);
        MantKeyCopy(file, 1, kHalfStored, kHalfCurrent);
        out->keyRestored = true;
        word = 0;
        out->word = 0;
    }
    if (w != nullptr && w->transfer != nullptr) w->transfer();

    uint16_t result = 0;
    uint16_t save = word & kMantSaveBits;
    if (slot->lastStatus >= kReadEnd && (save & kSaveRemove)) {
        // A new record has no previous values to remove.
        if (save & kSaveApply) {
            save &= static_cast<uint16_t>(~kSaveRemove);
        } else {
            result = kReadBadKey;
        }
    }
    if (result == 0 && save >= kSaveApply) {
        bool update = (save & (kSaveApply | kSaveRemove)) == (kSaveApply | kSaveRemove);
        bool insert = (save & kMantWriteBits) == kSaveInsert && FileIsEmpty(file, StrEmpty()) == 0;
        uint32_t records = insert ? StoreRecordCount(file) : 0;
        bool writes = !update || RecordChanged(file);
        if (writes) {
            // The record as the form saves it: a number in every number
            // field, zero where nothing was typed.
            result = RecordNumbersGiven(file, update);
            if (result == 0) result = FileSave(save, file, s->selection, StrEmpty());
            // Refused for another terminal's change: FileSave left the
            // record as it now is (or the typed one at the end, when gone).
            if (result == kReadChanged) out->gone = slot->lastStatus >= kReadEnd;
        }
        // The inserted record is the file's current one (the store put the
        // position on it), so that the next save updates it; also when what
        // came after the insert failed, or saving again would insert it a
        // second time and be refused as "Bad Key". After a whole save the
        // record as written is the stored one; after relational updates that
        // failed only its key is, so that saving again applies them.
        if (insert &&
            (result == 0 || result == kReadRepeated || StoreRecordCount(file) > records)) {
            slot->lastStatus = kReadFound;
            if (result == 0 || result == kReadRepeated) {
                RecordBufferCopy(file, kCopyCurrentToStored);
            } else {
                MantKeyCopy(file, 1, kHalfCurrent, kHalfStored);
            }
        }
        result = FileFlushWritable(result);
        out->saved = true;
        out->wrote = writes && result == 0;
        if (result == 0 && s->saved.len != 0) result = ExprCheck(s->saved);
    }

    uint16_t move = word & kMantMoveBits;
    if (result == kReadChanged) {
        // The record shows as it now is with what was typed kept, for a
        // second try; a record to delete that is gone already gives way
        // to the one that followed it, as a delete does.
        bool deleting = (save & kMantWriteBits) == kSaveDelete;
        if (deleting && out->gone && move != 0) {
            uint16_t st = RecordMove(file, move);
            if (ErrorIsFailure(st)) result = st;
        }
    } else if (result >= kReadBadKey && result < kErrUserCanceled) {
        // A refused insert keeps what was typed; otherwise the buffer is
        // blanked (NEW) or the record at the position read again.
        if (result != kReadBadKey) {
            uint16_t st = RecordMove(file, move & kMoveBlank);
            if (ErrorIsFailure(st)) result = st;
        }
    } else if (word == 0) {
        result = slot->lastStatus;
    } else if (ErrorIsFailure(result)) {
        // The record stays as it is, so that nothing typed is lost.
    } else if (move != 0) {
        // At "End of file" no record is shown while the position stays on
        // the last one: going back shows that record, not the one before it.
        if ((move & kMoveSelect) == kMovePrevious && slot->lastStatus == kReadEnd) {
            move = static_cast<uint16_t>((move & ~kMoveSelect) | kMoveLast);
        }
        result = RecordMove(file, move);
        if (!ErrorIsFailure(result)) result = RestrictMove(file, move, result, s->restriction);
        VarSysSet(kSysIer, static_cast<int16_t>(result));
    } else if (save != 0) {
        ErrorCode st = RecordBufferCopy(file, kCopyCurrentToStored);
        if (st != 0) result = st;
    }
    out->result = result;
    return result;
}

void MantConflictShow(const MantOutcome* out) {
    bool deleting = (out->word & kMantWriteBits) == kSaveDelete;
    const char* number = deleting ? (out->gone ? kMsgDeletedAlready : kMsgChangedBeforeDelete)
                                  : (out->gone ? kMsgDeletedMeanwhile : kMsgChangedMeanwhile);
    uint16_t mark = AreaMark();
    MessageShow(MessageText(StrFromC(number)), StrEmpty(), kMsgInformation);
    AreaRelease(mark);
}

void MantStatusShow(uint16_t status) {
    uint16_t mark = AreaMark();
    if (status >= 1 && status < kErrUserCanceled) {
        StrRef text = ListItem(MessageText(STR(kMsgMantStatuses)), ',', status);
        if (text.len != 0) MessageShow(StrCopy(text), StrEmpty(), kMsgInfoRequest);
    } else if (ErrorIsNoted(status) && status != kNotFound) {
        ErrorShow(status);
    }
    AreaRelease(mark);
}

uint16_t MantModeAfter(uint16_t action, uint16_t word, uint16_t result, uint16_t mode) {
    // A refused insert, a save refused for another terminal's change and a
    // failed save keep the mode, so that the record can be mended and
    // saved again.
    if (result == kReadBadKey || result == kReadChanged || ErrorIsFailure(result)) return mode;
    if (result == 0 && (word & (kMoveNext | kMoveLast))) return kMantModeEdit;
    return action == kMantNew ? kMantModeNew : kMantModeBrowse;
}

uint16_t MantActionRun(MantState* s, uint16_t action) {
    uint16_t word = MantActionReduce(MantActionWord(action), s->voidMode);
    if (word == kMantNoAction) return 0;
    const MantWindowSteps* w = s->steps;
    if (w != nullptr && w->fieldAction != nullptr && !w->fieldAction(action)) return 0;
    // DEL asks only while it still deletes, and only a record that passes
    // the screen's delete checks (ALARMDEL$, which say why not).
    if (action == kMantDel && (word & kMantWriteBits) == kSaveDelete) {
        uint16_t mark = AreaMark();
        uint32_t answered = 0;
        bool passed = ChecksRun(ParamOf(kParamAlarmDel, 0), &answered) == 0;
        int yes = passed && MessageConfirm(MessageText(STR(kMsgDeleteAsk)));
        AreaRelease(mark);
        if (!yes) return 0;
    }
    MantOutcome out{0, word, false, false, false, false};
    s->justSaved = false;
    if (action == kMantFnd) {
        if (w != nullptr && w->search != nullptr) out.result = w->search();
    } else {
        MantRecordAction(s, action, word, &out);
    }
    if (out.keyRestored && w != nullptr && w->showKeyFields != nullptr) w->showKeyFields();
    if (action == kMantNew && out.result != kReadBadKey && w != nullptr && w->prepareNew != nullptr)
        w->prepareNew();
    // The search shows its own status.
    if (out.result == kReadChanged) {
        MantConflictShow(&out);
    } else if (action != kMantFnd) {
        MantStatusShow(out.result);
    }
    if (w != nullptr && w->redraw != nullptr) w->redraw();
    s->mode = MantModeAfter(action, out.word, out.result, s->mode);
    // SVE says it saved also when nothing had changed; a move says so only
    // when it wrote the record it left. A delete shows the mode it leaves.
    s->justSaved =
        action != kMantDel && (out.wrote || (action == kMantSve && out.saved && out.result == 0));
    return out.result;
}

StrRef MantRestriction(StrRef ik1) {
    ErrorCode st = StrStatus(ik1);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef joined = StrCopy(StrEmpty());
    uint16_t count = ik1.len == 0 ? 0 : ListCount(ik1, ',');
    for (uint16_t i = 1; i <= count && joined.ptr != nullptr; ++i) {
        StrRef item = StrTrimBlank(ListItem(ik1, ',', i), kTrimBoth);
        if (item.len == 0) continue;
        joined = StrConcat(joined, ExprText(item));
    }
    return AreaKeep(mark, joined);
}
