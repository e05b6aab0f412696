// The lines list of a document: its columns over the lines screen's fields,
// its storage, and the moves between lines, the screen and the lines file's
// record.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/records.h"
#include "expr/variables.h"
#include "maintenance/lines.h"
#include "screens/accept.h"
#include "screens/screens.h"

namespace {

// Field modes of the moves between a line and the screen: shown and kept
// in the main file's record, with no perform and no dependents (the line
// already holds the fields that depend on others).
constexpr uint16_t kShowMode = kModeMainRecord | kModeAlways;

char* LineStart(const LinesList* list, uint16_t line) {
    return list->storage + static_cast<uint32_t>(line - 1) * list->lineWidth;
}

// Whether the lines file's field is one the document fills: a field of key
// 1 that the document key covers, or "N_LINE".
bool DocumentField(uint16_t file, uint16_t field, uint16_t keyWidth) {
    const FieldDef* d = DictField(file, field);
    if (d == nullptr) return false;
    if (d->name.len == sizeof kLineField - 1 &&
        std::memcmp(d->name.ptr, kLineField, d->name.len) == 0)
        return true;
    // The key's width is compared with a record offset, so this counts on the document key's
    // fields lying at the start of the record.
    return d->offset < keyWidth;
}

// The width of the leading part of the lines file's key 1 that the
// document key fills: the key's fields before "N_LINE".
uint16_t DocumentKeyWidth(uint16_t file) {
    uint16_t fields[kKeyMaxSegments];
    uint16_t count = 0;
    if (KeyFields(file, 1, fields, &count) != 0) return 0;
    uint16_t line = FieldFind(file, STR(kLineField));
    const FieldDef* d = line == kNotFound ? nullptr : DictField(file, line);
    const KeyDef* key = DictKey(file, 1);
    if (key == nullptr) return 0;
    uint16_t width = 0;
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        // With "N_LINE" at offset 8, segments 0-7 and 8-11 give 8 from the first, and the second
        // ends the loop adding nothing. A single segment 0-11 holding both parts also gives 8, by
        // the cut below. Without an "N_LINE" field the whole key is counted.
        const KeySegment& g = key->segments[i];
        // The key bytes up to the start of "N_LINE".
        if (d != nullptr && g.start + g.length > d->offset) {
            if (g.start < d->offset) width = static_cast<uint16_t>(width + d->offset - g.start);
            break;
        }
        width = static_cast<uint16_t>(width + g.length);
    }
    return width;
}

// Whether a column's text counts as blank: blanks only, or for a number
// its zero.
bool TextBlank(StrRef text, bool numeric) {
    if (numeric) return NumberTextIsZero(text);
    for (uint16_t i = 0; i < text.len; ++i) {
        if (text.ptr[i] != ' ') return false;
    }
    return true;
}

// Whether a range column is stored into the field.
bool RangeBound(const LinesList* list, uint16_t field) {
    // Reads rangeCount, which must therefore be set before the file's remaining fields are
    // considered. Columns bound to no field of the file hold 0 and match nothing, since field
    // numbers start at 1.
    for (uint16_t c = 0; c < list->rangeCount; ++c) {
        if (list->columns[c].fileField == field) return true;
    }
    return false;
}

ErrorCode AddColumn(LinesList* list, uint16_t width, uint16_t fileField, uint16_t screenField,
                    char type) {
    if (list->columnCount >= kLinesMaxColumns) return kErrDataOutBound;
    bool numeric = FieldNameSuffix(type) == '#';
    // The new column starts where the line ended so far, so columns are packed without gaps:
    // widths 10 and 5 give offsets 0 and 10 and a line width of 15.
    list->columns[list->columnCount++] =
        LinesColumn{list->lineWidth, width, fileField, screenField, numeric};
    list->lineWidth += width;
    return 0;
}

// Blanks the file's current image.
void BlankCurrent(uint16_t file) {
    char* image = RecordImage(file, kHalfCurrent);
    if (image != nullptr) std::memset(image, ' ', FileRecordLength(file));
}

}  // namespace

// Zero and negative values mean "not given" and take the default; values over the limit are cut to
// it rather than refused.
uint16_t LinesMaxClamp(int32_t value) {
    if (value <= 0) return kLinesDefaultMax;
    return value > kLinesMaxLimit ? kLinesMaxLimit : static_cast<uint16_t>(value);
}

uint16_t LinesNavigationOf(StrRef mode) {
    // The order must follow the words of kLinesModes, as the word's position picks the entry. The
    // assertion below compares only the counts, so a swapped pair would still compile.
    static const uint16_t kModes[] = {kLinesAlone, kLinesDocument, kLinesNavigation};
    static_assert(sizeof kModes / sizeof kModes[0] == ListCountOf(kLinesModes, ','));
    uint16_t mark = AreaMark();
    StrRef upper = StrCase(StrTrimBlank(mode, kTrimBoth), kCaseUpper);
    uint16_t item = upper.ptr == nullptr ? 0 : ListIndex(STR(kLinesModes), upper, ',');
    AreaRelease(mark);
    // Positions count from 1, and 0 stands for an unknown word or a failed conversion; both fall
    // back to the document mode.
    return item == 0 ? kLinesDocument : kModes[item - 1];
}

// Lays out the columns in two runs: first the screen's range fields, then the file's fields that
// neither the range nor the document key supplies. Other functions rely on that split at
// rangeCount. The list is overwritten at the start without freeing its storage, so a list already
// built must go through LinesListFree first.
ErrorCode LinesListBuild(LinesList* list, const ScreenDef* screen, uint16_t file, uint16_t maxLines,
                         uint16_t navigation) {
    *list = LinesList{};
    list->file = file;
    list->maxLines = LinesMaxClamp(maxLines);
    list->navigation = navigation;
    list->current = 1;
    if (screen == nullptr || DictFile(file) == nullptr) return kErrBadFileNumber;
    // A first bound of 0 means the screen sets no range, and then all its fields become columns.
    uint16_t first = screen->boundsFirst != 0 ? screen->boundsFirst : 1;
    uint16_t last = screen->boundsFirst != 0 ? screen->boundsLast : screen->fieldCount;
    if (last > screen->fieldCount) last = screen->fieldCount;
    ErrorCode st = 0;
    for (uint16_t n = first; n <= last && st == 0; ++n) {
        const ScreenField& f = screen->fields[n - 1];
        // A field of another file, or of none, still gets a column so that its text is kept, but
        // with file field 0, which LinesStore skips.
        st = AddColumn(list, f.displayWidth, f.file == file ? f.fileField : 0, n, f.type);
    }
    list->rangeCount = list->columnCount;
    uint16_t keyWidth = DocumentKeyWidth(file);
    uint16_t fields = FileFieldCount(file);
    for (uint16_t k = 1; k <= fields && st == 0; ++k) {
        if (RangeBound(list, k) || DocumentField(file, k, keyWidth)) continue;
        const FieldDef* d = DictField(file, k);
        st = AddColumn(list, d->width, k, 0, d->type);
    }
    // No columns, or only columns of no width, would ask for an empty block, so this is refused
    // before allocating.
    if (st == 0 && list->lineWidth == 0) st = kErrDataOutBound;
    if (st == 0) {
        // Sizes in 32 bits: 2000 lines of a wide screen pass 64 KB.
        uint32_t size = list->lineWidth * list->maxLines;
        list->storage = static_cast<char*>(BlockNew(kOwnerLines, size));
        if (list->storage == nullptr) {
            st = kErrMemoryAlloc;
        } else {
            std::memset(list->storage, ' ', size);
        }
    }
    if (st != 0) {
        *list = LinesList{};
        ErrorNote(1, kModLocalLists, st, 0);
        return st;
    }
    return 0;
}

// Resetting the list clears the storage pointer, so a second call frees nothing.
void LinesListFree(LinesList* list) {
    if (list->storage != nullptr) BlockFreePtr(kOwnerLines, list->storage);
    *list = LinesList{};
}

StrRef LinesCell(const LinesList* list, uint16_t line, uint16_t column) {
    // The bound is maxLines, not count, so a line past the last can be read too.
    if (list->storage == nullptr || line < 1 || line > list->maxLines || column < 1 ||
        column > list->columnCount)
        return StrEmpty();
    const LinesColumn& c = list->columns[column - 1];
    return StrMake(LineStart(list, line) + c.offset, c.width);
}

// Longer text is cut to the column's width and shorter text is padded with blanks. The list is
// marked changed even when the text is the same, and count is not raised for a line past the last.
ErrorCode LinesCellSet(LinesList* list, uint16_t line, uint16_t column, StrRef text) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return st;
    if (list->storage == nullptr || line < 1 || line > list->maxLines || column < 1 ||
        column > list->columnCount)
        return kErrDataOutBound;
    const LinesColumn& c = list->columns[column - 1];
    char* cell = LineStart(list, line) + c.offset;
    uint16_t n = text.len < c.width ? text.len : c.width;
    std::memset(cell, ' ', c.width);
    std::memcpy(cell, text.ptr, n);
    list->state |= kLinesChanged;
    return 0;
}

// Only the range columns decide; a line whose extra columns alone hold values still counts as
// blank.
bool LinesLineBlank(const LinesList* list, uint16_t line) {
    for (uint16_t c = 1; c <= list->rangeCount; ++c) {
        if (!TextBlank(LinesCell(list, line, c), list->columns[c - 1].numeric)) return false;
    }
    return true;
}

ErrorCode LinesInsert(LinesList* list, uint16_t at) {
    if (list->storage == nullptr || list->count >= list->maxLines || at < 1 || at > list->count + 1)
        return kErrBadInputData;
    char* start = LineStart(list, at);
    uint32_t moved = static_cast<uint32_t>(list->count - at + 1) * list->lineWidth;
    std::memmove(start + list->lineWidth, start, moved);
    std::memset(start, ' ', list->lineWidth);
    ++list->count;
    list->state |= kLinesChanged;
    PL_ASSERT(list->count <= list->maxLines);
    return 0;
}

ErrorCode LinesRemove(LinesList* list, uint16_t at) {
    // A line outside the list is not an error: nothing is removed and the changed mark stays as it
    // was.
    if (list->storage == nullptr || at < 1 || at > list->count) return 0;
    char* start = LineStart(list, at);
    uint32_t moved = static_cast<uint32_t>(list->count - at) * list->lineWidth;
    std::memmove(start, start + list->lineWidth, moved);
    // The last line's old place is blanked before count drops. LinesFromScreen can later raise
    // count over it, and its old text would then reappear.
    std::memset(LineStart(list, list->count), ' ', list->lineWidth);
    --list->count;
    list->state |= kLinesChanged;
    return 0;
}

void LinesExport(const LinesList* list) {
    VarSysSet(kSysLLst, static_cast<int16_t>(list->count));
    VarSysSet(kSysLNum, static_cast<int16_t>(list->current));
}

StrRef LinesCounter(const LinesList* list, bool editing) {
    uint16_t mark = AreaMark();
    int line = list->current;
    int lines = list->count;
    // On an empty list current is 1 and count is 0: editing shows 1 and 1, as the line being typed
    // is counted, while otherwise both show 0.
    if (editing && line > lines) lines = line;
    if (!editing && line > lines) line = lines;
    StrRef current = StrFormat(8, STR("%d"), line);
    StrRef count = StrFormat(8, STR("%d"), lines);
    return AreaKeep(mark, StrFormat(32, STR(kLinesCounterFormat), current, count));
}

// Inserts a line at the current place and fills it from the file's current record. The first item
// of readLins runs before the columns are filled and the second after. On a failure past the
// insert, the new line stays in the list and current does not move.
ErrorCode LinesMoveIn(LinesList* list, StrRef readLins, StrRef lnAssign) {
    uint16_t at = list->current;
    ErrorCode st = LinesInsert(list, at);
    if (st != 0) return st;
    // Set before any expression runs, so that the expressions see the number of the line being
    // filled.
    VarSysSet(kSysLNum, static_cast<int16_t>(at));
    uint16_t mark = AreaMark();
    StrRef before = StrTrimBlank(ListItem(readLins, ',', 1), kTrimBoth);
    if (before.len != 0) st = ExprCheck(before);
    uint16_t extra = 0;
    for (uint16_t c = 1; c <= list->columnCount && st == 0; ++c) {
        const LinesColumn& col = list->columns[c - 1];
        uint16_t m = AreaMark();
        StrRef text;
        if (col.screenField != 0) {
            // The field shown from the record, as the window shows it.
            StrRef value = FieldValue(kModeOpen, col.screenField);
            st = value.ptr == nullptr ? StrStatus(value)
                                      : FieldSetValue(kShowMode, col.screenField, value);
            text = st == 0 ? FieldValue(kModeCurrent, col.screenField) : StrEmpty();
        } else {
            // Items of lnAssign go to the extra columns in order: with 3 range columns, column 4
            // takes item 1 and column 5 item 2. A blank item still uses up its place and leaves
            // the column to the record's own field.
            StrRef item = StrTrimBlank(ListItem(lnAssign, ',', ++extra), kTrimBoth);
            text =
                item.len != 0 ? ExprText(item) : FieldGet(list->file, col.fileField, kHalfCurrent);
        }
        if (st == 0) st = StrStatus(text);
        if (st == 0) st = LinesCellSet(list, at, c, text);
        AreaRelease(m);
    }
    StrRef after = StrTrimBlank(ListItem(readLins, ',', 2), kTrimBoth);
    if (st == 0 && after.len != 0) st = ExprCheck(after);
    AreaRelease(mark);
    // Moving on lets the next call insert after this line, so that records read in turn keep their
    // order.
    if (st == 0) ++list->current;
    return st;
}

ErrorCode LinesFromScreen(LinesList* list, uint16_t line) {
    if (list->storage == nullptr || line < 1 || line > list->maxLines) return kErrDataOutBound;
    uint16_t mark = AreaMark();
    StrRef texts[kLinesMaxColumns];
    bool blank = true;
    // All texts are read before the list is touched, so a field that fails leaves the line and
    // count unchanged. The area mark is held until the end because the texts are still needed for
    // the comparison below.
    for (uint16_t c = 1; c <= list->rangeCount; ++c) {
        texts[c - 1] = FieldValue(kModeCurrent, list->columns[c - 1].screenField);
        ErrorCode st = StrStatus(texts[c - 1]);
        if (st != 0) {
            AreaRelease(mark);
            return st;
        }
        if (!TextBlank(texts[c - 1], list->columns[c - 1].numeric)) blank = false;
    }
    ErrorCode st = 0;
    if (line > list->count) {
        // A blank line past the last is no line; a typed one becomes the
        // last (after blank lines for any left between).
        if (blank) {
            AreaRelease(mark);
            return 0;
        }
        list->count = line;
        list->state |= kLinesChanged;
    }
    for (uint16_t c = 1; c <= list->rangeCount && st == 0; ++c) {
        StrRef old = LinesCell(list, line, c);
        // Equal text is skipped because LinesCellSet would mark the list changed even when nothing
        // was edited.
        if (old.len == texts[c - 1].len && std::memcmp(old.ptr, texts[c - 1].ptr, old.len) == 0)
            continue;
        st = LinesCellSet(list, line, c, texts[c - 1]);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode LinesToScreen(const LinesList* list, uint16_t line) {
    if (list->storage == nullptr) return kErrInternal;
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    // A line past the last clears the range fields, so nothing of the line shown before remains,
    // yet its number is still shown below.
    bool past = line > list->count;
    for (uint16_t c = 1; c <= list->rangeCount && st == 0; ++c) {
        StrRef text = past ? StrEmpty() : StrTrimBlank(LinesCell(list, line, c), kTrimTrailing);
        st = FieldSetValue(kShowMode, list->columns[c - 1].screenField, text);
    }
    // The field bound to "N_LINE", when the screen has one, shows the
    // line's number.
    uint16_t lineField = FieldFind(list->file, STR(kLineField));
    ScreenDef def = ScreenCurrent();
    for (uint16_t n = 1; n <= def.fieldCount && st == 0 && lineField != kNotFound; ++n) {
        const ScreenField& f = def.fields[n - 1];
        if (f.file != list->file || f.fileField != lineField) continue;
        StrRef number = StrFormat(8, STR("%d"), static_cast<int>(line));
        st = FieldSetValue(kShowMode, n, number);
    }
    AreaRelease(mark);
    return st;
}

// Prepares the current record from one line but does not write it to the file. The order matters:
// blank image, document key, line number, columns, zeros for empty numbers, and last the
// expression, which thus sees the finished record.
ErrorCode LinesStore(const LinesList* list, uint16_t line, StrRef docKey, uint16_t number,
                     StrRef writeLins) {
    uint16_t file = list->file;
    char* image = RecordImage(file, kHalfCurrent);
    const KeyDef* key = DictKey(file, 1);
    if (image == nullptr || key == nullptr) return kErrFileNotInit;
    // A blank image first, so that the line carries nothing of the record
    // last read (not even a deleted record's mark).
    BlankCurrent(file);
    uint16_t given = 0;
    for (uint16_t i = 0; i < key->segmentCount && given < docKey.len; ++i) {
        const KeySegment& g = key->segments[i];
        // The document key is dealt out over the segments in turn: 8 bytes over segments of 3 and
        // 5 fill both, while 6 bytes leave the last 2 of the second blank.
        uint16_t n = static_cast<uint16_t>(docKey.len - given);
        if (n > g.length) n = g.length;
        std::memcpy(image + g.start, docKey.ptr + given, n);
        given = static_cast<uint16_t>(given + n);
    }
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    uint16_t lineField = FieldFind(file, STR(kLineField));
    if (lineField != kNotFound) {
        st = FieldSet(file, lineField, StrFormat(8, STR("%d"), static_cast<int>(number)));
    }
    for (uint16_t c = 1; c <= list->columnCount && st == 0; ++c) {
        const LinesColumn& col = list->columns[c - 1];
        if (col.fileField == 0) continue;
        st = FieldSet(file, col.fileField, StrTrimBlank(LinesCell(list, line, c), kTrimBoth));
    }
    // A line holds a number in each number field, zero where none was typed.
    if (st == 0) st = RecordNumbersGiven(file);
    VarSysSet(kSysLNum, static_cast<int16_t>(number));
    if (st == 0 && writeLins.len != 0) st = ExprCheck(writeLins);
    AreaRelease(mark);
    return st;
}
