// Field types as screens use them, and the fixed-column records of the
// screen layout files.
#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"
#include "screens/screens.h"

namespace {

// The text types: their default variable names end in "$".
constexpr char kTextTypes[] = "ABCDF";

// Two-digit number of a record at pos (spaces read as 0, missing digits as
// nothing).
uint16_t RecordNumber(StrRef record, uint16_t pos) {
    // At most two characters are copied, fewer when the record ends early: " 7" becomes 07 and
    // gives 7, while "7 " gives 70.
    char digits[2];
    uint16_t n = 0;
    for (uint16_t i = pos; i < pos + 2 && i < record.len; ++i) {
        digits[n++] = record.ptr[i] == ' ' ? '0' : record.ptr[i];
    }
    int32_t v = StrToLong(StrMake(digits, n));
    // The cast alone would turn -5 into 65531.
    return v < 0 ? 0 : static_cast<uint16_t>(v);
}

// Columns of the two record types.
constexpr uint16_t kColRow = 1;
constexpr uint16_t kColColumn = 3;
constexpr uint16_t kColText = 5;
// The same columns begin the text of a '0' record, so the kind must be known before they are read.
constexpr uint16_t kColFile = 5;
constexpr uint16_t kColFileField = 7;
constexpr uint16_t kColWidth = 9;
constexpr uint16_t kColType = 11;

}  // namespace

uint16_t FieldShownWidth(char type, uint16_t width) {
    return type == 'D' && width > kDateShownWidth ? kDateShownWidth : width;
}

char FieldNameSuffix(char type) {
    for (const char* t = kTextTypes; *t != '\0'; ++t) {
        if (*t == type) return '$';
    }
    return '#';
}

// For 'V' the width is the number of a variable: 'V' with 12 reads _V12$, and a text "A30" there
// gives type 'A', width 30. On failure both values stay as passed in.
ErrorCode FieldTypeResolve(char* type, uint16_t* width) {
    if (*type != 'V' || VarSysTest(kSysCompat, kCompatNoIndirect)) return 0;
    uint16_t mark = AreaMark();
    ErrorCode e = kErrVariableScreenField;
    StrRef name = StrFormat(16, STR("_V%u$"), static_cast<unsigned>(*width));
    if (name.ptr != nullptr && VarRead(name) == 0) {
        // VarRead leaves the text as the top entry.
        StrRef text = AreaTop();
        // Resolved once: a text that names "V" again is not followed.
        if (text.len != 0 && text.ptr[0] != 'V') {
            // Limited while still signed, before the cast: "A2000" gives 999.
            int32_t w = StrToLong(StrSub(text, 1, kNotFound));
            *type = text.ptr[0];
            *width = static_cast<uint16_t>(w < 0 ? 0 : (w > kFieldMaxWidth ? kFieldMaxWidth : w));
            e = 0;
        }
    }
    AreaRelease(mark);
    return e;
}

void FieldTypeSet(ScreenField* field, char type, uint16_t width) {
    if (width > kFieldMaxWidth) width = kFieldMaxWidth;
    // Resolving can change both local values, so it comes before they are stored. A resolved "D10"
    // gives width and entry width 10 but display width 8.
    field->status = FieldTypeResolve(&type, &width);
    field->type = type;
    field->width = width;
    field->displayWidth = FieldShownWidth(type, width);
    field->entryWidth = width;
}

// "1 510 2 325D" gives row 5, column 10, file 2, file field 3, width 25 and type 'D'. For
// kRecordOther the outputs are left untouched.
int ScreenRecordRead(StrRef record, uint16_t* row, uint16_t* column, StrRef* text,
                     ScreenField* field) {
    if (record.ptr == nullptr || record.len == 0) return kRecordOther;
    char kind = record.ptr[0];
    if (kind != '0' && kind != '1') return kRecordOther;
    *row = RecordNumber(record, kColRow);
    *column = RecordNumber(record, kColColumn);
    if (kind == '0') {
        *text = StrSub(record, kColText, kNotFound);
        return kRecordText;
    }
    *text = StrMake(record.ptr + record.len, 0);
    if (field != nullptr) {
        field->row = *row;
        field->column = *column;
        field->file = static_cast<uint8_t>(RecordNumber(record, kColFile));
        field->fileField = RecordNumber(record, kColFileField);
        // A record that ends before the type column gives type 'A'.
        char type = record.len > kColType ? record.ptr[kColType] : 'A';
        FieldTypeSet(field, type, RecordNumber(record, kColWidth));
    }
    return kRecordField;
}

// "00101<1>Menu" gives the title "Menu". Only the "<" is checked, not the two bytes after it, and
// *title is set only when the answer is 1.
int ScreenTitleOf(StrRef record, StrRef* title) {
    uint16_t row = 0;
    uint16_t column = 0;
    StrRef text;
    if (ScreenRecordRead(record, &row, &column, &text, nullptr) != kRecordText) return 0;
    if (row != 1 || column != 1 || text.len == 0 || text.ptr[0] != '<') return 0;
    *title = StrSub(text, 3, kNotFound);
    return 1;
}
