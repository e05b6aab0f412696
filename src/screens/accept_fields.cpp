// The field operations of a running screen: moving between the editable
// fields, checking, setting and reading values, recomputing dependents, the
// transfer of the values image and what the maintenance windows ask of a
// screen (validation, transfer to the targets, a new entry, the key prefix).
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "screens/accept.h"
#include "screens/accept_internal.h"
#include "screens/params.h"
#include "ui/controls.h"
#include "ui/windows.h"

namespace {

// Keeps the values of a running screen and carries a change through the fields that depend on it.
// The window record holds two character images, current and saved, with a fixed slot per field.
// FieldValue produces a value from the source the mode selects; FieldSetValue formats it, shows
// it, writes the slot and hands over to FieldChanged. That runs the perform expression and
// refreshes the dependents through the same two functions, with mode bits removed so that the
// recursion ends. FieldNext and FieldGoto move between the fields, and FieldCheck judges their
// values.
constexpr char kMsgBadFieldParams[] = "0017";
constexpr int16_t kScrStatWrapped = 16;  // navigation wrapped round the range
constexpr int16_t kAuxStatCheckBoxes = 16;

// The field's slot in a values image (view).
StrRef Slot(const char* image, const ScreenField& f) {
    // The result points into the image and is no copy, so a value that must outlive a later write
    // has to be copied, as FieldValue does.
    return StrMake(const_cast<char*>(image) + f.imageOffset, f.displayWidth);
}

// The type that formats a field's values: a password field holds text.
char ValueType(const ScreenField& f) {
    return f.type == 'P' ? 'A' : f.type;
}

bool InRange(const ScreenDef& def, uint16_t n) {
    // Both ends belong to the range, and a boundsFirst of 0 means that there is none.
    return def.boundsFirst != 0 && n >= def.boundsFirst && n <= def.boundsLast;
}

bool HasBothQuotes(StrRef s) {
    return StrFindChar(s, 0, '\'', 1) != kNotFound && StrFindChar(s, 0, '"', 1) != kNotFound;
}

// A field's value read from a data file's record buffer, in the form the
// field stores.
StrRef FileValue(const ScreenField& f) {
    uint16_t mark = AreaMark();
    StrRef raw = FieldGet(f.file, f.fileField, kHalfCurrent);
    if (raw.ptr == nullptr) return raw;
    return AreaKeep(mark, FieldFormat(ValueType(f), raw, f.displayWidth));
}

// The value of a field's ASSIGN$ text: a number computed for a number
// field is there even when it is zero (⟨0⟩, shown ⟨0.00⟩), never blank.
StrRef AssignedValue(StrRef expression, char type) {
    if (!FieldIsNumberType(type)) return ExprText(expression);
    uint16_t mark = AreaMark();
    ErrorCode kind = ExprEval(expression);
    if (ErrorIsFailure(kind)) {
        AreaRelease(mark);
        return StrError(kind);
    }
    if (kind == 1) return AreaKeep(mark, AreaTop());
    return AreaKeep(mark, NumberToTextKeepZero(AreaInt(), VarPrecis()));
}

bool Contains(const uint16_t* list, uint16_t count, uint16_t n) {
    for (uint16_t i = 0; i < count; ++i)
        if (list[i] == n) return true;
    return false;
}

// The dependents of field n as field numbers (names that are not fields are
// skipped); their count.
uint16_t Dependents(const ScreenDef& def, uint16_t n, uint16_t* out) {
    return FieldList(ScreenItem(def, def.fields[n - 1].dependents), out, kScreenMaxFields);
}

// Adds to out (without duplicates) the dependents of n and, for each of them
// that has dependents itself and is not in handed, that dependent's closure
// computed with handed extended by it. handed grows along one path only, so
// a cycle ends.
void Closure(const ScreenDef& def, uint16_t n, uint16_t* handed, uint16_t handedCount,
             uint16_t* out, uint16_t* count) {
    uint16_t deps[kScreenMaxFields];
    uint16_t k = Dependents(def, n, deps);
    for (uint16_t i = 0; i < k; ++i)
        if (!Contains(out, *count, deps[i]) && *count < kScreenMaxFields) out[(*count)++] = deps[i];
    for (uint16_t i = 0; i < k && handedCount < kScreenMaxFields; ++i) {
        uint16_t d = deps[i];
        // Example: 1 feeds 2, 2 feeds 3 and 3 feeds 1. From 1, with handed holding 1, the walk
        // adds 2, 3 and 1 and stops because 1 is already in handed. A field can thus be part of
        // its own closure.
        if ((def.fields[d - 1].flags & kFieldDependents) == 0 || Contains(handed, handedCount, d))
            continue;
        // Siblings reuse this place: handedCount is passed by value, so what a finished branch
        // wrote beyond it no longer counts.
        handed[handedCount] = d;
        Closure(def, d, handed, static_cast<uint16_t>(handedCount + 1), out, count);
    }
}

// The error detail a failed check leaves: its message.
void CheckDetail(StrRef check) {
    uint16_t mark = AreaMark();
    ErrorSetText(kErrBadUserData, CheckMessage(check), 0);
    AreaRelease(mark);
}

// Refuses a typed text: "Bad user data" shown with what was typed and,
// when the field's type asks for a form, that form: "Bad user data: 1,50
// (#######.##)".
ErrorCode RefuseTyped(StrRef text, const ScreenField* f = nullptr) {
    uint16_t mark = AreaMark();
    StrRef detail = StrConcat(StrConcat(ErrorName(kErrBadUserData), STR(": ")), text);
    // A date's form follows the columns it is shown in (⟨MM-DD-YYYY⟩ in
    // ten), a number's the value the field holds.
    char type = f == nullptr ? ' ' : ValueType(*f);
    uint16_t width = f == nullptr ? 0 : (type == 'D' || type == 'F' ? f->width : f->displayWidth);
    StrRef form = f == nullptr ? StrEmpty() : FieldTypedForm(type, width);
    if (StrStatus(form) == 0 && form.len != 0) {
        detail = StrConcat(StrConcat(StrConcat(detail, STR(" (")), form), STR(")"));
    }
    ErrorCode e = ErrorSetText(kErrBadUserData, StrStatus(detail) == 0 ? detail : text, 0);
    AreaRelease(mark);
    return e;
}

}  // namespace

// ---- Moving ---------------------------------------------------------------------------

uint16_t FieldNext(uint16_t c, int step) {
    ScreenDef def = ScreenCurrent();
    uint16_t all[kScreenMaxFields];
    uint16_t count = FieldEditSequence(all, kScreenMaxFields);
    if (count == 0) return kNotFound;
    if (c == 0) return all[0];
    bool inside = InRange(def, c);
    uint16_t seq[kScreenMaxFields];
    uint16_t n = 0;
    // From inside the range just its own fields take part; from outside, the whole edit sequence
    // does, including the fields of the range.
    for (uint16_t i = 0; i < count; ++i)
        if (!inside || InRange(def, all[i])) seq[n++] = all[i];
    if (n == 0) return kNotFound;
    // The position of c; a field that is not editable counts from the place
    // its number would take.
    int at = -1;
    for (uint16_t i = 0; i < n; ++i)
        if (seq[i] == c) at = i;
    int next;
    if (at >= 0) {
        next = at + step;
    } else {
        int before = 0;
        while (before < n && seq[before] < c) ++before;
        // With c = 4 and the sequence 2, 3, 6, before is 2: a step forward lands on index 2, field
        // 6, and a step back on index 1, field 3.
        next = step > 0 ? before : before - 1;
    }
    if (next >= 0 && next < n) return seq[next];
    // Outside a range the sequence simply ends. Inside, the move wraps and a status bit records
    // it: with 3, 5, 8, forward from 8 gives 3 and back from 3 gives 8.
    if (!inside) return kNotFound;
    VarSysSetBits(kSysScrStat, kScrStatWrapped);
    return next < 0 ? seq[n - 1] : seq[0];
}

void FieldFocusOn(uint16_t n) {
    if (n == 0 || n == kNotFound) return;
    FieldGoto(n);
    WindowRedraw();
}

ErrorCode FieldStoreTyped() {
    ScreenWindow* w = WindowCurrentRecord();
    uint16_t c = w == nullptr ? 0 : w->currentField;
    return c == 0 ? 0 : FieldControlStore(static_cast<uint16_t>(kIdFieldBase + c));
}

ErrorCode FieldGoto(uint16_t n) {
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) return kErrScreenStruct;
    uint16_t c = w->currentField;
    bool stays = false;
    // The check runs for a move to a higher field number; going back is free. A failure is
    // reported here and the function still returns 0, so callers do not report it twice.
    if (c != 0 && c < n && FieldCheck(c) != 0) {
        ActionDispatch(kActBadData);
        stays = true;
    }
    w = WindowCurrentRecord();
    if (!stays && w != nullptr) w->currentField = n;
    VarSysSet(kSysCurEdFld, static_cast<int16_t>(n));
    return 0;
}

bool FieldAddsUp(uint16_t n) {
    ScreenDef def = ScreenCurrent();
    if (n == 0 || n > def.fieldCount) return false;
    uint16_t deps[kScreenMaxFields];
    uint16_t count = Dependents(def, n, deps);
    return Contains(deps, count, n);
}

// ---- Checking -------------------------------------------------------------------------

StrRef CheckMessage(StrRef check) {
    uint16_t mark = AreaMark();
    StrRef message = check;
    if (check.len > 1 && (check.ptr[0] == '\'' || check.ptr[0] == '"')) {
        uint16_t close = StrFindChar(check, 1, check.ptr[0], 1);
        if (close != kNotFound && close + 1 < check.len && check.ptr[close + 1] == ';') {
            StrRef expanded =
                TextExpand(StrMake(check.ptr + 1, static_cast<uint16_t>(close - 1)), 0);
            if (expanded.ptr != nullptr) message = expanded;
        }
    }
    return AreaKeep(mark, StrCopy(message));
}

ErrorCode FieldCheck(uint16_t n) {
    ScreenDef def = ScreenCurrent();
    ScreenField f = FieldRecord(n);
    if (f.status != 0) return f.status;
    StrRef check = ScreenItem(def, f.check);
    if (check.len == 0) return 0;
    // ExprTruth answers 1 for true and 0 for false, so 0 must be turned into an error here; other
    // values are error codes already.
    ErrorCode r = ExprTruth(check);
    if (r == 1) return 0;
    if (r == 0) {
        CheckDetail(check);
        return kErrBadUserData;
    }
    ErrorSetText(r, ErrorName(r), 0);
    return r;
}

ErrorCode ScreenValidate() {
    uint16_t seq[kScreenMaxFields];
    uint16_t count = FieldEditSequence(seq, kScreenMaxFields);
    for (uint16_t i = 0; i < count; ++i) {
        ErrorCode r = FieldCheck(seq[i]);
        if (r == 0) continue;
        ScreenWindow* w = WindowCurrentRecord();
        // Set directly, since FieldGoto could check the field being left. It must come before
        // kActBadData, whose handling gives the focus to the current field.
        if (w != nullptr) w->currentField = seq[i];
        VarSysSet(kSysCurEdFld, static_cast<int16_t>(seq[i]));
        WindowRedraw();
        if (r == kErrBadUserData) ActionDispatch(kActBadData);
        return r;
    }
    return 0;
}

// ---- Values ---------------------------------------------------------------------------

void FieldShow(uint16_t n, StrRef stored) {
    ScreenWindow* w = WindowCurrentRecord();
    ScreenField f = FieldRecord(n);
    // Just the control is written here, neither the images nor the file record. A hidden field is
    // skipped, and a value that cannot be formatted leaves the control as it was.
    if (w == nullptr || f.status != 0 || f.editOrder == kEditHidden) return;
    uint16_t mark = AreaMark();
    StrRef shown = FieldDisplay(ValueType(f), stored, f.width);
    if (shown.ptr != nullptr) {
        if (f.type != 'F') shown = StrTrimBlank(shown, kTrimTrailing);
        PlatHwnd window = w->handle != 0 ? w->handle : WindowTop();
        FieldControlText(window, n, shown);
        if (f.type == 'L') FieldControlCheck(window, n, StrToLong(stored) != 0);
    }
    AreaRelease(mark);
}

ErrorCode FieldSetValue(uint16_t mode, uint16_t n, StrRef text) {
    ScreenField f = FieldRecord(n);
    if (f.status != 0) return f.status;
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) return kErrScreenStruct;
    ErrorCode st = StrStatus(text);
    if (st != 0) return st;
    // A text holding both quote characters could not be handed back in the
    // quoted values list: it is refused when it is typed.
    if (HasBothQuotes(text)) return RefuseTyped(text);
    uint16_t mark = AreaMark();
    uint16_t f1 = f.flags & mode;
    char type = ValueType(f);
    StrRef shown = StrEmpty();
    StrRef value = text;
    if ((f1 & kModeClear) == 0) {
        // A value typed or set from outside is read as the field's type
        // first: one that cannot be (a date that does not exist, a number
        // with letters or too wide for the field, a decimal comma where the
        // point is the language's) is refused, and the control keeps it for
        // correction; nothing is stored and no default takes its place.
        StrRef given = text;
        if ((mode & kModeTyped) == kModeTyped) {
            given = FieldTyped(type, text, f.displayWidth);
            if (given.ptr == nullptr) {
                AreaRelease(mark);
                return StrStatus(given) == kErrBadUserData ? RefuseTyped(text, &f)
                                                           : StrStatus(given);
            }
        }
        shown = FieldDisplay(type, given, f.width);
        value = shown.ptr == nullptr ? shown : FieldInput(type, shown, f.displayWidth);
        if (value.ptr == nullptr) {
            AreaRelease(mark);
            return StrStatus(value);
        }
    }
    bool ticked =
        type == 'L' && VarSysTest(kSysAuxStat, kAuxStatCheckBoxes) && StrToLong(value) != 0;
    if (type != 'F') shown = StrTrimBlank(shown, kTrimTrailing);
    if (f.editOrder != kEditHidden) {
        PlatHwnd window = w->handle != 0 ? w->handle : WindowTop();
        FieldControlText(window, n, shown);
        if (type == 'L') FieldControlCheck(window, n, ticked);
    }
    StrRef stored = FieldFormat(type, value, f.displayWidth);
    if (stored.ptr == nullptr) {
        AreaRelease(mark);
        return StrStatus(stored);
    }
    w = WindowCurrentRecord();
    StrRef slot = Slot(w->current, f);
    uint16_t len = stored.len < f.displayWidth ? stored.len : f.displayWidth;
    bool same = len == slot.len && std::memcmp(slot.ptr, stored.ptr, len) == 0;
    if (same && (mode & kModeAlways) == 0) {
        AreaRelease(mark);
        return 0;
    }
    std::memset(w->current + f.imageOffset, ' ', f.displayWidth);
    std::memcpy(w->current + f.imageOffset, stored.ptr, len);
    if (f1 & kModeMainRecord) st = FieldSet(f.file, f.fileField, value);
    AreaRelease(mark);
    if (st != 0) return st;
    if (f1 & (kModePerform | kModeDependents)) return FieldChanged(mode, n);
    return 0;
}

StrRef FieldValue(uint16_t mode, uint16_t n) {
    ScreenField f = FieldRecord(n);
    if (f.status != 0) return StrError(f.status);
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) return StrError(kErrScreenStruct);
    if (mode == kModeCurrent) return StrCopy(Slot(w->current, f));
    if (mode & kModeSaved) return StrCopy(Slot(w->saved, f));
    ScreenDef def = ScreenCurrent();
    uint16_t mark = AreaMark();
    uint16_t current = static_cast<uint16_t>(VarSys(kSysCurFil));
    StrRef assignment = StrEmpty();
    StrRef value;
    if ((f.flags & mode & kModeFromFile) && f.file == current && current != 0) {
        value = FileValue(f);
    } else if (f.flags & mode & kModeFromAssign) {
        assignment = ScreenItem(def, f.assignment);
        StrRef expanded = TextExpand(assignment, 0);
        value = expanded.ptr == nullptr ? expanded : AssignedValue(expanded, ValueType(f));
    } else if ((mode & kModeClear) || f.file == 0) {
        value = StrCopy(StrEmpty());
    } else if (f.file != current) {
        value = FileValue(f);
    } else {
        value = StrCopy(StrEmpty());
    }
    if (value.ptr != nullptr) return AreaKeep(mark, value);
    ErrorCode e = StrStatus(value);
    StrRef number = StrFormat(8, STR("%u"), static_cast<unsigned>(n));
    StrRef message = StrFormat(512, MessageText(STR(kMsgBadFieldParams)), number, assignment);
    MessageShow(message, StrEmpty(), kMsgInformation);
    AreaRelease(mark);
    return StrError(e);
}

ErrorCode FieldsRefreshList(uint16_t mode, const uint16_t* fields, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        // A mark per field keeps the area from growing with the list. Fields done before an error
        // keep their new values.
        uint16_t mark = AreaMark();
        StrRef v = FieldValue(mode, fields[i]);
        ErrorCode e = v.ptr == nullptr ? StrStatus(v) : FieldSetValue(mode, fields[i], v);
        AreaRelease(mark);
        if (e != 0) return e;
    }
    return 0;
}

ErrorCode FieldsRefresh(uint16_t mode, uint16_t first, uint16_t last) {
    uint16_t count = ScreenCurrent().fieldCount;
    // The end is clipped to the screen: 2 to 0xffff with five fields gives 2, 3, 4, 5. A first
    // beyond the last gives an empty list and 0.
    if (last == kNotFound || last > count) last = count;
    uint16_t list[kScreenMaxFields];
    uint16_t k = 0;
    for (uint16_t n = first == 0 ? 1 : first; n <= last && k < kScreenMaxFields; ++n) list[k++] = n;
    return FieldsRefreshList(mode, list, k);
}

ErrorCode FieldChanged(uint16_t mode, uint16_t n) {
    ScreenField f = FieldRecord(n);
    if (f.status != 0) return f.status;
    ScreenDef def = ScreenCurrent();
    uint16_t mark = AreaMark();
    StrRef perform = ScreenItem(def, f.perform);
    if (perform.len != 0) {
        // Runs before the dependents are refreshed, so their expressions can use variables it
        // sets. Errors that ErrorIsNoted does not pick out do not stop the work.
        StrRef expanded = TextExpand(perform, 0);
        ErrorCode e = expanded.ptr == nullptr ? StrStatus(expanded) : ExprCheck(expanded);
        AreaRelease(mark);
        if (ErrorIsNoted(e)) return e;
    }
    ErrorCode e = 0;
    if (mode & kModeDependents) {
        uint16_t deps[kScreenMaxFields];
        uint16_t k = Dependents(def, n, deps);
        // The direct dependents lose bit 64, so 118 becomes 54: they can still run their own
        // perform expressions but do not repeat this step.
        e = FieldsRefreshList(static_cast<uint16_t>(mode & ~kModeDependents), deps, k);
    }
    if (e != 0) return e;
    uint16_t closure[kScreenMaxFields];
    uint16_t count = 0;
    if (mode & kModeAlways) {
        for (uint16_t i = 1; i <= def.fieldCount && count < kScreenMaxFields; ++i)
            if (def.fields[i - 1].file != 0) closure[count++] = i;
    }
    uint16_t handed[kScreenMaxFields] = {n};
    Closure(def, n, handed, 1, closure, &count);
    // This pass drops the file, perform and dependents bits, so 118 becomes 20 and FieldSetValue
    // cannot call FieldChanged again; that ends the recursion.
    uint16_t rest = static_cast<uint16_t>(mode & ~(kModeFromFile | kModePerform | kModeDependents));
    return FieldsRefreshList(rest, closure, count);
}

// ---- The values image -------------------------------------------------------------------

ErrorCode ScreenSaveValue(StrRef value, int direction) {
    uint16_t mark = AreaMark();
    StrRef word = StrTrimBlank(ListItem(value, '=', 1), kTrimBoth);
    StrRef name = StrTrimBlank(ListItem(value, '=', 2), kTrimBoth);
    ScreenWindow* w = WindowCurrentRecord();
    ScreenDef def = ScreenCurrent();
    ErrorCode e = 0;
    // A value of another form, or a name that is no text variable, is passed over with 0 and not
    // treated as an error.
    if (w != nullptr && word.len == 7 && std::memcmp(word.ptr, "SCRBACK", 7) == 0 &&
        VarKindOf(name) == kKindText) {
        if (direction == 1) {
            StrRef image = StrCopy(StrMake(w->current, def.imageSize));
            e = image.ptr == nullptr ? StrStatus(image) : VarAssign(name, image);
        } else {
            e = VarRead(name);
            StrRef v = AreaTop();
            // A text longer than the image is ignored, as copying it would run past the image's
            // size; a shorter one replaces just the front.
            if (e == 0 && v.ptr != nullptr && v.len <= def.imageSize)
                std::memcpy(w->saved, v.ptr, v.len);
        }
    }
    AreaRelease(mark);
    return e;
}

ErrorCode ScreenSave(StrRef text, int direction) {
    uint16_t mark = AreaMark();
    StrRef value = ExprText(text);
    ErrorCode e = value.ptr == nullptr ? StrStatus(value) : ScreenSaveValue(value, direction);
    AreaRelease(mark);
    return e;
}

// ---- What the maintenance windows use -----------------------------------------------------

ErrorCode ScreenTransfer() {
    ScreenWindow* w = WindowCurrentRecord();
    if (w == nullptr) return kErrScreenStruct;
    ScreenDef def = ScreenCurrent();
    for (uint16_t n = 1; n <= def.fieldCount; ++n) {
        const ScreenField& f = def.fields[n - 1];
        StrRef name = ScreenItem(def, f.variable);
        // "_" names are the window's own fields, already holding the value.
        if (name.len == 0 || name.ptr[0] == '_') continue;
        uint16_t mark = AreaMark();
        StrRef v = StrCopy(Slot(w->current, f));
        int isText = VarKindOf(name) == kKindText;
        // The blanks that fill the slot are dropped for text variables; other kinds receive the
        // full slot.
        if (isText) v = StrTrimBlank(v, kTrimTrailing);
        ErrorCode e = VarAssignInput(name, v, isText);
        AreaRelease(mark);
        if (e != 0) return e;
    }
    return 0;
}

ErrorCode ScreenPrepareNew() {
    ErrorCode e = FieldsRefresh(kModeClear | kModeFromAssign, 1, kNotFound);
    ScreenWindow* w = WindowCurrentRecord();
    if (w != nullptr) {
        uint16_t first = FieldNext(0, 1);
        if (first != kNotFound) {
            // A field becomes current even when the refresh failed, and without a check of the one
            // before; the error is returned at the end.
            w->currentField = first;
            VarSysSet(kSysCurEdFld, static_cast<int16_t>(first));
        }
    }
    return e;
}

StrRef ScreenKeyPrefix() {
    ScreenDef def = ScreenCurrent();
    StrRef item = ScreenItem(def, def.indexKey);
    if (item.len == 0) return StrCopy(StrEmpty());
    uint16_t mark = AreaMark();
    StrRef v = ExprText(item);
    // An expression that fails counts as no restriction, and ScreenKeyInPrefix then accepts any
    // key.
    if (v.ptr == nullptr) v = StrCopy(StrEmpty());
    return AreaKeep(mark, v);
}

bool ScreenKeyInPrefix(StrRef keyValue) {
    uint16_t mark = AreaMark();
    StrRef prefix = ScreenKeyPrefix();
    // The length is tested first, so a short key is not read past its end. The prefix AB accepts
    // AB12 and refuses A and AC1; the comparison is by bytes, so case matters.
    bool in = prefix.len == 0 || (keyValue.len >= prefix.len &&
                                  std::memcmp(keyValue.ptr, prefix.ptr, prefix.len) == 0);
    AreaRelease(mark);
    return in;
}
