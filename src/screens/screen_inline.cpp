// Inline field lists: ⟨'Kgs:':'26','Tot:':'26' /FD$="_SUM#,_TOT#"⟩. A comma
// list of field entries, each up to five ":" items (caption, type
// and width, variable or comparison, default, target), optionally followed
// by " /" and the screen's parameter text.
#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "screens/screens.h"

namespace {

// Turns the text of an inline field list into screen fields, captions and a screen name.
// InlineFieldList and InlineParams cut the text in two, and the other functions work on the list
// part. They bring it to one separator, split it at commas and strip the row and column markers
// from each entry. An entry with a single ":" item is a data-file reference and takes its type
// from FieldRefParse, while a longer one carries its own caption and type. InlineCaptionAt starts
// from a field that InlineFields has placed, so both must read the braces of a caption in the same
// way.
constexpr char kMsgComparisons[] = "0080";
// Comparison codes of a data-file reference: the operator written after
// the reference, and the code whose item (code - 8) of message 0080 is its
// caption. Two-byte operators first, so that ">=" is not read as ">".
struct Comparison {
    const char* op;
    // Codes run from 9 to 14, so code - 8 picks items 1 to 6 of the message: ">" takes item 1 and
    // "<>" takes item 6. "==" and "=" share code 11.
    uint16_t code;
};
const Comparison kComparisons[] = {
    {">=", 12}, {"<=", 13}, {"<>", 14}, {"==", 11}, {">", 9}, {"<", 10}, {"=", 11},
};
constexpr uint16_t kCodeFrom = 12;  // given to the first reference without a code
constexpr uint16_t kCodeTo = 13;    // and to the second

// The blank columns between a caption and its field.
constexpr uint16_t kCaptionGap = 1;

// The markers that set a field's row and column.
constexpr char kMarkerRow[] = "/ROW";
constexpr char kMarkerColumn[] = "/COL";
// Holds for both markers. MarkerNumber adds it to find the digits, so a marker of another length
// would be read from the wrong byte.
constexpr uint16_t kMarkerLength = 4;

// The comparison code written after a data-file reference (0 for none) and
// the reference without it (view).
uint16_t ReferenceComparison(StrRef entry, StrRef* reference) {
    *reference = entry;
    for (const Comparison& c : kComparisons) {
        StrRef op = StrFromC(c.op);
        // The entry must be strictly longer than the operator, so that at least one byte of
        // reference is left after the cut. "QTY>=" gives "QTY" and code 12.
        if (entry.len > op.len && MemCompare(entry.ptr + entry.len - op.len, op.ptr, op.len) == 0) {
            *reference = StrMake(entry.ptr, static_cast<uint16_t>(entry.len - op.len));
            return c.code;
        }
    }
    return 0;
}

// The comparison code of field entry i of the list: its own, else 12 and
// 13 for the first and second reference without one, else 0.
uint16_t ComparisonOf(StrRef list, uint16_t i) {
    uint16_t without = 0;
    uint16_t code = 0;
    // Each call counts again from entry 1, because a default depends on the references before it.
    // For QTY,DATE<>,QTY the codes are 12, 14 and 13: a reference with its own operator uses up no
    // default. Entry i must itself be a reference, which InlineCaption checks before it asks.
    for (uint16_t k = 1; k <= i; ++k) {
        StrRef entry = InlineEntryText(ListItem(list, ',', k), nullptr, nullptr);
        if (ListCount(entry, ':') != 1) continue;
        StrRef reference;
        code = ReferenceComparison(entry, &reference);
        if (code == 0) {
            ++without;
            code = without == 1 ? kCodeFrom : (without == 2 ? kCodeTo : 0);
        }
    }
    return code;
}

// The evaluated caption item (new): a quoted text as written, another
// expression evaluated.
StrRef CaptionValue(StrRef item) {
    StrRef inner = StrUnquote(item);
    // A moved pointer means that quotes were taken off. The same quote must not occur again
    // inside, otherwise 'A'+'B' would pass for one quoted text instead of being evaluated.
    if (inner.ptr != item.ptr && StrFindChar(inner, 0, item.ptr[0], 1) == kNotFound) {
        return StrCopy(inner);
    }
    if (item.len == 0) return StrCopy(item);
    return ExprText(item);
}

// Splits a caption into its ⟨{row,col}⟩ place (0 when none) and the text
// after the last "}" (view).
StrRef CaptionPlace(StrRef caption, uint16_t* row, uint16_t* column) {
    *row = 0;
    *column = 0;
    if (caption.len == 0 || caption.ptr[0] != '{') return caption;
    // "{3,10}Name" has its last brace at 5, so the inside is the four bytes "3,10" and the text
    // starts at 6. Without a closing brace the caption comes back unchanged, and callers recognise
    // that by the equal pointer.
    uint16_t last = StrFindLast(caption, STR("}"), kFindByte, 1);
    if (last == kNotFound) return caption;
    StrRef inside = StrSub(caption, 1, static_cast<uint16_t>(last - 1));
    int32_t r = StrToLong(ListItem(inside, ',', 1));
    int32_t c = StrToLong(ListItem(inside, ',', 2));
    *row = static_cast<uint16_t>(r < 0 ? 0 : r);
    *column = static_cast<uint16_t>(c < 0 ? 0 : c);
    return StrSub(caption, static_cast<int16_t>(last + 1), kNotFound);
}

// The number after a marker at pos and one separator byte.
uint16_t MarkerNumber(StrRef entry, uint16_t pos) {
    // In "/ROW=12" found at 0 the number starts at 5, after the marker and the "=". The separator
    // is skipped without a look at which byte it is.
    int32_t v = StrToLong(StrSub(entry, static_cast<int16_t>(pos + kMarkerLength + 1), kNotFound));
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xfffe ? 0xfffe : v));
}

}  // namespace

StrRef InlineFieldList(StrRef text) {
    // The first blank and slash ends the list wherever it stands, so a /ROW or /COL marker has to
    // follow its entry without a blank.
    uint16_t at = StrFind(text, STR(" /"), 0);
    return at == kNotFound ? text : StrSub(text, 0, at);
}

StrRef InlineParams(StrRef text) {
    uint16_t at = StrFind(text, STR(" /"), 0);
    // Without parameters the result is empty but keeps the pointer of the text, so it does not
    // look like a failed one. Otherwise both separator bytes are skipped.
    return at == kNotFound ? StrMake(text.ptr, 0)
                           : StrSub(text, static_cast<int16_t>(at + 2), kNotFound);
}

StrRef InlineNormal(StrRef list) {
    // Semicolons count as item separators only when the list has no colon at all. One colon
    // anywhere leaves the semicolons as ordinary text.
    if (StrFindChar(list, 0, ':', 0) == kNotFound && StrFindChar(list, 0, ';', 0) != kNotFound) {
        return StrReplace(list, STR(";"), STR(":"), 0);
    }
    return StrCopy(list);
}

// Either output may be null when the caller wants only the text. A marker with the number 0 gives
// the same result as no marker.
StrRef InlineEntryText(StrRef entry, uint16_t* row, uint16_t* column) {
    uint16_t atRow = StrFind(entry, STR(kMarkerRow), 0);
    uint16_t atColumn = StrFind(entry, STR(kMarkerColumn), 0);
    if (row != nullptr) *row = atRow == kNotFound ? 0 : MarkerNumber(entry, atRow);
    if (column != nullptr) *column = atColumn == kNotFound ? 0 : MarkerNumber(entry, atColumn);
    // The markers may come in either order and the earlier one ends the text. This works because
    // kNotFound is larger than a real position.
    uint16_t end = atRow < atColumn ? atRow : atColumn;
    return end == kNotFound ? entry : StrSub(entry, 0, end);
}

StrRef InlineCaption(StrRef list, uint16_t i) {
    uint16_t mark = AreaMark();
    StrRef entry = InlineEntryText(ListItem(list, ',', i), nullptr, nullptr);
    if (ListCount(entry, ':') != 1) {
        uint16_t row = 0;
        uint16_t column = 0;
        StrRef caption = CaptionValue(ListItem(entry, ':', 1));
        // A failed evaluation is passed on as it is, since its null text carries the error status.
        if (caption.ptr == nullptr) return AreaKeep(mark, caption);
        return AreaKeep(mark, StrCopy(CaptionPlace(caption, &row, &column)));
    }
    // A data-file reference: the field's name and its comparison caption.
    StrRef reference;
    // Only the reference is wanted here. The code comes from ComparisonOf, which also knows the
    // defaults.
    ReferenceComparison(entry, &reference);
    uint16_t code = ComparisonOf(list, i);
    StrRef name = StrSub(reference, 0, StrFindChar(reference, 0, '{', 1));
    StrRef comparison =
        code == 0 ? StrEmpty() : ListItem(MessageText(STR(kMsgComparisons)), ',', code - 8);
    return AreaKeep(mark, StrConcat(StrConcat(name, comparison), STR(":")));
}

StrRef InlineCaptionAt(StrRef list, uint16_t i, const ScreenField& f, uint16_t* row,
                       uint16_t* column) {
    uint16_t mark = AreaMark();
    StrRef l = InlineNormal(list);
    StrRef entry = InlineEntryText(ListItem(l, ',', i), nullptr, nullptr);
    *row = f.row;
    StrRef caption = InlineCaption(l, i);
    if (caption.ptr == nullptr) return AreaKeep(mark, caption);
    // The caption ends one blank before its field, where there is room, so
    // that its last character (the colon) is never under the field.
    uint16_t room = static_cast<uint16_t>(caption.len + kCaptionGap);
    *column = f.column >= room         ? static_cast<uint16_t>(f.column - room)
              : f.column > caption.len ? static_cast<uint16_t>(f.column - caption.len)
                                       : 0;
    if (ListCount(entry, ':') != 1) {
        StrRef value = CaptionValue(ListItem(entry, ':', 1));
        uint16_t braceRow = 0;
        uint16_t braceColumn = 0;
        if (value.ptr != nullptr && CaptionPlace(value, &braceRow, &braceColumn).ptr != value.ptr) {
            *row = braceRow;
            *column = braceColumn;
        }
    }
    return AreaKeep(mark, caption);
}

ErrorCode InlineFields(StrRef list, uint16_t options, ScreenField* fields, uint16_t count,
                       uint16_t* filled) {
    *filled = 0;
    uint16_t mark = AreaMark();
    StrRef l = InlineNormal(list);
    if (l.ptr == nullptr) return StrStatus(l);
    uint16_t n = ListCount(l, ',');
    if (n > count) {
        ErrorCode e = ErrorSetText(kErrDataOutBound, InlineScreenName(list), 0);
        AreaRelease(mark);
        return e;
    }
    const bool horizontal = (options & kAcceptHorizontal) != 0;
    uint16_t column = 1;
    if (!horizontal) {
        uint16_t longest = 0;
        for (uint16_t i = 1; i <= n; ++i) {
            uint16_t m = AreaMark();
            StrRef caption = InlineCaption(l, i);
            if (caption.ptr != nullptr && caption.len > longest) longest = caption.len;
            AreaRelease(m);
        }
        // The fields start one blank after the longest caption.
        if (longest != 0) column = static_cast<uint16_t>(longest + kCaptionGap);
    }
    ErrorCode result = 0;
    for (uint16_t i = 1; i <= n && result == 0; ++i) {
        uint16_t m = AreaMark();
        ScreenField* f = &fields[i - 1];
        *f = ScreenField{};
        uint16_t markRow = 0;
        uint16_t markColumn = 0;
        StrRef entry = InlineEntryText(ListItem(l, ',', i), &markRow, &markColumn);
        f->row = horizontal ? 1 : i;
        f->column = column;
        if (ListCount(entry, ':') != 1) {
            StrRef caption = CaptionValue(ListItem(entry, ':', 1));
            uint16_t braceRow = 0;
            uint16_t braceColumn = 0;
            StrRef shown =
                caption.ptr == nullptr ? caption : CaptionPlace(caption, &braceRow, &braceColumn);
            if (caption.ptr != nullptr && caption.ptr[0] == '{' && shown.ptr != caption.ptr) {
                f->row = braceRow;
                f->column = static_cast<uint16_t>(braceColumn + shown.len);
            }
        }
        if (markRow != 0) f->row = markRow;
        if (markColumn != 0) f->column = markColumn;
        f->editOrder = i;
        if (ListCount(entry, ':') == 1) {
            StrRef reference;
            ReferenceComparison(entry, &reference);
            FieldRef r = FieldRefParse(reference);
            if (r.status == 0 && r.field != 0) {
                FieldTypeSet(f, r.type, r.width);
                f->file = r.file;
                f->fileField = r.field;
            } else {
                FieldTypeSet(f, 'A', 0);
                f->editOrder = 0;
            }
        } else {
            StrRef typed = ExprText(ListItem(entry, ':', 2));
            if (typed.ptr == nullptr) {
                result = StrStatus(typed);
            } else {
                int32_t width = StrToLong(StrSub(typed, 1, kNotFound));
                FieldTypeSet(
                    f, typed.len == 0 ? 'A' : typed.ptr[0],
                    static_cast<uint16_t>(width < 0 ? 0 : (width > 0xfffe ? 0xfffe : width)));
            }
        }
        if (horizontal) column = static_cast<uint16_t>(column + f->entryWidth + 1);
        AreaRelease(m);
        if (result == 0) *filled = i;
    }
    AreaRelease(mark);
    return result;
}

StrRef InlineScreenName(StrRef list) {
    uint16_t mark = AreaMark();
    StrRef l = InlineNormal(list);
    if (l.ptr == nullptr) return l;
    uint16_t n = ListCount(l, ':');
    uint16_t fields = ListCount(l, ',');
    // The eight bytes are shared among the ":" items: three items give 2 bytes each, so two fields
    // make a name of at most 4. Above eight items the share is raised to 1.
    uint16_t piece = n == 0 ? 8 : static_cast<uint16_t>(8 / n);
    if (piece == 0) piece = 1;
    char name[8];
    uint16_t used = 0;
    for (uint16_t i = 1; i <= n && used < 8; ++i) {
        if (i > fields) continue;  // an empty caption
        uint16_t m = AreaMark();
        StrRef caption = InlineCaption(l, i);
        if (caption.ptr != nullptr) {
            for (uint16_t k = 0; k < piece && k < caption.len && used < 8; ++k) {
                name[used++] = caption.ptr[k];
            }
        }
        AreaRelease(m);
    }
    // The name is built in a local array, so it must be copied before the function returns.
    return AreaKeep(mark, StrCopy(StrMake(name, used)));
}
