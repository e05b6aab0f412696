// Masks (picture texts laying out numbers and texts) and the field types'
// storage, input and display forms.
#include "expr/masks.h"

#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/dates.h"
#include "expr/numbers.h"
#include "expr/variables.h"

namespace {

constexpr char kBackslash = '\\';
constexpr uint16_t kValueMax = 64;  // characters of a number value a mask reads
constexpr uint16_t kNoWidthMask = kNumberMaxDigits + 4;  // mask width for "no width"

int IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int IsDigitPosition(char c) {
    return c == '#' || c == '0';
}

// A writable copy of s as a new entry (same length).
char* CopyOf(StrRef s) {
    StrRef c = StrCopy(s);
    return c.ptr;
}

}  // namespace

// ---- Numeric layout --------------------------------------------------------------

namespace {

// The mask being filled: a working copy of its text, changed in place, and
// where its digit positions ("#" and "0") lie.
struct NumberMask {
    char* text;
    int first;     // the first digit position
    int last;      // the last digit position
    int point;     // the mask's decimal point between them; -1 for none
    int decimals;  // positions after the point
    int grouping;  // whether group separators (",") show
};

// The value being laid out: an internal number text without its sign and
// without what follows its last digit.
struct NumberValue {
    char text[kValueMax + 2];
    int length;
    int point;     // its decimal point; -1 for none
    int decimals;  // digits after the point
    int negative;  // it was written with a "-"
};

int ValuePoint(const NumberValue* v) {
    for (int i = 0; i < v->length; i++) {
        if (v->text[i] == '.') return i;
    }
    return -1;
}

void ValueSet(NumberValue* v, const char* text, int length) {
    v->length = length < kValueMax ? length : kValueMax;
    std::memcpy(v->text, text, v->length);
    while (v->length > 0 && !IsDigit(v->text[v->length - 1])) v->length--;
    v->point = ValuePoint(v);
    v->decimals = v->point < 0 ? 0 : v->length - v->point - 1;
}

void ValueLoad(NumberValue* v, StrRef value) {
    v->negative = value.len > 0 && value.ptr[0] == '-';
    ValueSet(v, value.ptr + v->negative, value.len - v->negative);
}

// The integer digits of the value, the sign not counted.
int ValueIntegers(const NumberValue* v) {
    return v->point < 0 ? v->length : v->point;
}

// Finds the digit positions, the point and the separators of the mask; false
// when it has no digit position.
bool MaskScan(NumberMask* m, int length) {
    m->first = -1;
    m->last = -1;
    for (int i = 0; i < length; i++) {
        if (IsDigitPosition(m->text[i])) {
            if (m->first < 0) m->first = i;
            m->last = i;
        }
    }
    if (m->first < 0) return false;
    m->point = -1;
    m->grouping = 0;
    for (int i = m->first; i <= m->last; i++) {
        if (m->text[i] == '.' && m->point < 0) m->point = i;
        if (m->text[i] == ',') m->grouping = 1;
    }
    m->decimals = m->point < 0 ? 0 : m->last - m->point;
    return true;
}

int MaskIntegerPositions(const NumberMask* m) {
    int n = 0;
    int end = m->point < 0 ? m->last + 1 : m->point;
    for (int i = m->first; i < end; i++) n += m->text[i] != ',';
    return n;
}

// The separators become digit positions (each takes the character after
// it) and grouping is off.
void MaskUngroup(NumberMask* m) {
    char* w = m->text;
    for (int i = m->first; i < m->last; i++) {
        if (w[i] == ',') w[i] = w[i + 1];
    }
    m->grouping = 0;
}

// Too few integer positions for the value's integers (its sign counted):
// the separators become digit positions, then decimal positions are given
// up one by one.
void MaskWiden(NumberMask* m, int integers) {
    if (MaskIntegerPositions(m) >= integers) return;
    MaskUngroup(m);
    char* w = m->text;
    int have = MaskIntegerPositions(m);
    while (have < integers && m->decimals > 0) {
        w[m->point] = w[m->point + 1];
        w[m->point + 1] = '.';
        m->point++;
        m->decimals--;
        have++;
    }
}

// Whether the value's integer digits, grouped by the mask's separators, keep
// the mask's grouping: the digits left of the last separator they reach are
// no more than the group on its right. ⟨####,##0⟩ cannot show 7050227 as
// grouped (⟨7050,227⟩ reads as another number); ⟨###,###⟩ shows 1234 as
// ⟨1,234⟩.
bool GroupingFits(const NumberMask* m, int integers) {
    int end = m->point < 0 ? m->last : m->point - 1;
    int placed = 0;  // digits placed right of the position
    int group = 0;   // digits since the last separator
    int last = -1;   // the group right of the last separator reached
    for (int i = end; i >= m->first && placed < integers; i--) {
        if (m->text[i] == ',') {
            last = group;
            group = 0;
            continue;
        }
        placed++;
        group++;
    }
    return last < 0 || integers - (placed - group) <= last;
}

// More decimals than the mask shows: the value is rounded to the mask's
// decimals, digit by digit, whatever _PRECIS is.
void ValueRound(NumberValue* v, int decimals) {
    if (v->decimals <= decimals) return;
    uint16_t mark = AreaMark();
    StrRef rounded = NumberLayout(StrMake(v->text, static_cast<uint16_t>(v->length)), decimals);
    if (rounded.ptr != nullptr) {
        ValueSet(v, rounded.ptr, rounded.len);
    } else {
        v->length -= v->decimals - decimals;
        v->decimals = decimals;
        if (v->decimals == 0) v->length = v->point;
    }
    AreaRelease(mark);
}

// A value laid out in a mask with a point gets a point of its own, and a
// "0" before it when it has no integer digit (⟨-.5⟩ shows ⟨-0.50⟩).
void ValueMeetPoint(NumberValue* v, const NumberMask* m) {
    if (m->point < 0 || v->length == 0) return;
    if (v->point < 0) {
        v->text[v->length++] = '.';
        v->point = v->length - 1;
    } else if (m->point > m->first && v->point == 0) {
        std::memmove(v->text + 1, v->text, v->length);
        v->text[0] = '0';
        v->length++;
        v->point++;
    }
}

// Writes the value into the mask from its last decimal leftwards: decimal
// positions past the value's decimals show "0" (blanks for "#" when there
// is no value), the value's characters take the positions (its point and
// separators in the locale's characters), and the positions left over show
// blanks for "#" and their separators. The sign comes before the value and
// any "0" fill (⟨-42⟩ in ⟨000000⟩ is ⟨-00042⟩, in ⟨####0⟩ ⟨  -42⟩), and
// takes the leftmost position itself when no blank is left for it: a
// number that does not fit loses a digit, never its sign.
void MaskFill(NumberMask* m, const NumberValue* v, bool valueEmpty, char dp, char gs) {
    char* w = m->text;
    if (m->point >= 0) {
        for (int k = v->decimals + 1; k <= m->decimals; k++) {
            char& c = w[m->point + k];
            c = valueEmpty && c == '#' ? ' ' : '0';
        }
    }
    int start = m->point >= 0 ? m->point + v->decimals : m->last;
    int rest = v->length;
    int leftmost = -1;  // the leftmost position the value or a fill took
    for (int i = start; i >= m->first; i--) {
        char c = i == m->point ? '.' : w[i];
        if (rest > 0) {
            if (c == ',' && m->grouping) {
                w[i] = gs;
            } else {
                char ch = v->text[--rest];
                w[i] = ch == '.' ? dp : ch;
            }
            leftmost = i;
            continue;
        }
        if (c == '#') {
            w[i] = ' ';
        } else if (c == ',' && i > m->first && w[i - 1] == '#') {
            w[i] = ' ';
        } else if (c == '.' && i > m->first && w[i - 1] == '#' && valueEmpty) {
            w[i] = ' ';
        } else {
            if (c == '.') w[i] = dp;
            if (c == ',') w[i] = gs;
            leftmost = i;
        }
    }
    if (!v->negative || valueEmpty || leftmost < 0) return;
    if (leftmost > m->first && w[leftmost - 1] == ' ') {
        w[leftmost - 1] = '-';
    } else {
        w[leftmost] = '-';
    }
}

}  // namespace

StrRef MaskNumber(StrRef mask, StrRef value, int pointFlag) {
    if (mask.ptr == nullptr) return mask;
    if (value.ptr == nullptr) return value;
    uint16_t mark = AreaMark();
    char dp = pointFlag ? '.' : LocaleDecimalPoint();
    char gs = pointFlag ? ',' : LocaleGroupSeparator();
    NumberMask m{};
    m.text = CopyOf(mask);
    if (m.text == nullptr) return AreaKeep(mark, StrError(kErrOutOfMemory));
    if (!MaskScan(&m, mask.len)) return AreaKeep(mark, StrMake(m.text, mask.len));
    NumberValue v;
    ValueLoad(&v, value);
    // Rounded to the mask's decimals before the integers are counted (a
    // carry may add one), and again when widening gave decimals up.
    ValueRound(&v, m.decimals);
    for (int pass = 0; pass < 3; ++pass) {
        MaskWiden(&m, ValueIntegers(&v) + v.negative);
        if (v.decimals <= m.decimals) break;
        ValueRound(&v, m.decimals);
    }
    if (m.grouping && !GroupingFits(&m, ValueIntegers(&v))) MaskUngroup(&m);
    const bool valueEmpty = v.length == 0;
    ValueMeetPoint(&v, &m);
    MaskFill(&m, &v, valueEmpty, dp, gs);
    return AreaKeep(mark, StrMake(m.text, mask.len));
}

// ---- Text layout -------------------------------------------------------------------

namespace {

// Marks in place the runs of text positions of a mask: a run of spaces
// between two backslashes becomes backslashes.
void MaskTextRuns(char* w, int len) {
    int pos = 0;
    while (pos < len) {
        int b = pos;
        while (b < len && w[b] != kBackslash) b++;
        if (b >= len) break;
        if (b + 1 >= len || w[b + 1] != ' ') {
            pos = b + 1;
            continue;
        }
        int close = b + 1;
        while (close < len && w[close] != kBackslash) close++;
        if (close >= len) break;
        int spaces = 1;
        for (int i = b + 1; i < close; i++) spaces &= w[i] == ' ';
        if (spaces) {
            for (int i = b + 1; i < close; i++) w[i] = kBackslash;
        }
        pos = b + 2;
    }
}

// Puts the value's characters into the text positions of a mask whose
// runs are marked.
void MaskTextFill(char* w, int len, StrRef value, char first) {
    const int samePosition = first == '?' || first == '0';
    int next = 0;
    for (int i = 0; i < len; i++) {
        if (w[i] == kBackslash || (w[i] == '?' && !samePosition)) {
            w[i] = next < value.len ? value.ptr[next] : ' ';
            next++;
        } else if (w[i] == '?') {
            w[i] = i < value.len ? value.ptr[i] : ' ';
        }
    }
}

// Whether every byte of the value is one a number text may hold, so that a
// mask whose first placeholder is a digit position lays it out as a number.
bool LooksNumeric(StrRef value) {
    for (uint16_t i = 0; i < value.len; i++) {
        char c = value.ptr[i];
        if (!IsDigit(c) && c != '.' && c != '-' && c != ',' && c != 'D' && c != ' ') return false;
    }
    return true;
}

}  // namespace

StrRef MaskText(StrRef mask, StrRef value, char first) {
    if (mask.ptr == nullptr) return mask;
    if (value.ptr == nullptr) return value;
    uint16_t mark = AreaMark();
    char* w = CopyOf(mask);
    if (w == nullptr) return AreaKeep(mark, StrError(kErrOutOfMemory));
    MaskTextRuns(w, mask.len);
    MaskTextFill(w, mask.len, value, first);
    return AreaKeep(mark, StrMake(w, mask.len));
}

StrRef MaskApply(StrRef mask, StrRef value, int mode) {
    if (mask.ptr == nullptr) return mask;
    if (value.ptr == nullptr) return value;
    uint16_t found = StrFindAny(mask, 0, STR("\\?#0"), 0);
    if (found == kNotFound) return StrCopy(mask);
    char c = mask.ptr[found];
    uint16_t mark = AreaMark();
    if (mode == kMaskNumeric || (mode != kMaskText && IsDigitPosition(c) && LooksNumeric(value))) {
        return AreaKeep(mark,
                        MaskNumber(mask, StrTrimBlank(value, kTrimBoth), mode == kMaskNumeric));
    }
    if (c == kBackslash || c == '?' || StrFindAny(mask, 0, STR("\\?"), 1) != kNotFound) {
        return AreaKeep(mark, MaskText(mask, value, c));
    }
    return AreaKeep(mark, mask);
}

bool MaskPrepare(StrRef mask, MaskPrepared* p) {
    p->length = 0;
    if (mask.ptr == nullptr || mask.len > kMaskPreparedMax) return false;
    p->length = mask.len;
    std::memcpy(p->mask, mask.ptr, mask.len);
    uint16_t found = StrFindAny(mask, 0, STR("\\?#0"), 0);
    p->first = found == kNotFound ? '\0' : mask.ptr[found];
    p->text = found != kNotFound && (p->first == kBackslash || p->first == '?' ||
                                     StrFindAny(mask, 0, STR("\\?"), 1) != kNotFound);
    std::memcpy(p->runs, mask.ptr, mask.len);
    MaskTextRuns(p->runs, mask.len);
    return true;
}

StrRef MaskApplyPrepared(const MaskPrepared* p, StrRef value) {
    if (value.ptr == nullptr) return value;
    StrRef mask = StrMake(const_cast<char*>(p->mask), p->length);
    if (p->first == '\0') return StrCopy(mask);
    if (IsDigitPosition(p->first) && LooksNumeric(value)) {
        uint16_t mark = AreaMark();
        return AreaKeep(mark, MaskNumber(mask, StrTrimBlank(value, kTrimBoth), 0));
    }
    if (!p->text) return StrCopy(mask);
    StrRef out = StrCopy(StrMake(const_cast<char*>(p->runs), p->length));
    if (out.ptr != nullptr) MaskTextFill(out.ptr, out.len, value, p->first);
    return out;
}

// ---- Default masks and masks in their short forms ---------------------------

StrRef MaskDefault(char type, uint16_t width) {
    char c;
    switch (type) {
        case 'A':
        case 'B':
        case 'D':
        case 'L':
            c = kBackslash;
            break;
        default:
            if (type == 'N' || (type >= '1' && type <= '9')) {
                c = '#';
                break;
            }
            return StrCopy(StrEmpty());
    }
    StrRef m = AreaAllocStr(width, static_cast<uint8_t>(c));
    if (m.ptr == nullptr) return m;
    if (type >= '1' && type <= '9') {
        int at = width - (type - '0') - 1;
        if (at >= 0) m.ptr[at] = '.';
    }
    return m;
}

// Rewrites the grouped shorthand ⟨0000000,.2⟩ into ⟨000,000.00⟩: from the
// first placeholder to the end of the decimals count, the positions are
// refilled from the right with the decimals, the point, then the integer
// positions with a separator every fourth place.
static StrRef MaskExpandGrouped(StrRef mask) {
    uint16_t at = StrFind(mask, STR(",."), 1);
    if (at == kNotFound || at == 0) return StrCopy(mask);
    uint16_t end = static_cast<uint16_t>(at + 2);
    while (end < mask.len && IsDigit(mask.ptr[end])) end++;
    uint16_t first = StrFindAny(mask, 0, STR("\\?#0"), 1);
    if (end == at + 2 || first == kNotFound || first >= at) return StrCopy(mask);
    uint16_t mark = AreaMark();
    int n = StrToInt(StrSub(mask, static_cast<int16_t>(at + 2), end - at - 2));
    StrRef parms = DynGet(kListGlobals, kGlobMaskParams);
    if (parms.len != 0) n = ListItemInt(parms, ',', static_cast<uint16_t>(n + 1));
    if (n < 0) n = 0;
    char fill = mask.ptr[at - 1];
    char lead = mask.ptr[first];
    char* w = CopyOf(mask);
    if (w == nullptr) return AreaKeep(mark, StrError(kErrOutOfMemory));
    int integer = 0;
    for (int i = end - 1, k = 0; i >= first; i--, k++) {
        if (k < n) {
            w[i] = fill;
        } else if (k == n && n > 0) {
            w[i] = '.';
        } else {
            integer++;
            if (integer == 1) {
                w[i] = fill;
            } else if (integer % 4 == 0 && i != first) {
                w[i] = ',';
            } else {
                w[i] = lead;
            }
        }
    }
    return AreaKeep(mark, StrMake(w, mask.len));
}

StrRef MaskFromShorthand(StrRef shorthand) {
    if (shorthand.ptr == nullptr) return shorthand;
    if (shorthand.len == 0) return StrCopy(shorthand);
    char c = shorthand.ptr[0];
    if (c == kBackslash || c == '?' || IsDigitPosition(c)) return MaskExpandGrouped(shorthand);
    int width = StrToInt(StrSub(shorthand, 1, kNotFound));
    if (width <= 0 || width > 0xfffe) return MaskExpandGrouped(shorthand);
    return MaskDefault(c, static_cast<uint16_t>(width));
}

// ---- Field types ----------------------------------------------------------------------

bool NumberTextIsZero(StrRef text) {
    for (uint16_t i = 0; i < text.len; ++i) {
        char c = text.ptr[i];
        if (c != '0' && c != '.' && c != ',' && c != '-' && c != '+' && c != ' ') return false;
    }
    return true;
}

int FieldIsNumberType(char type) {
    return type == 'N' || (type >= '1' && type <= '9');
}

int FieldDecimals(char type) {
    return type >= '1' && type <= '9' ? type - '0' : 0;
}

int FieldIsTextStorage(char type) {
    return type == 'A' || type == 'B' || type == 'C' || type == 'P';
}

// The text laid out in width bytes, left-aligned and space-padded, or cut.
static StrRef PadRight(StrRef s, uint16_t width) {
    StrRef out = AreaAllocStr(width, ' ');
    if (out.ptr == nullptr) return out;
    std::memcpy(out.ptr, s.ptr, s.len < width ? s.len : width);
    return out;
}

// The text right-aligned in width bytes (it fits).
static StrRef PadLeft(StrRef s, uint16_t width, char fill) {
    StrRef out = AreaAllocStr(width, static_cast<uint8_t>(fill));
    if (out.ptr == nullptr) return out;
    std::memcpy(out.ptr + width - s.len, s.ptr, s.len);
    return out;
}

StrRef FieldFormat(char type, StrRef value, uint16_t width) {
    if (value.ptr == nullptr) return value;
    if (type == 'V') return AreaAllocStr(width, ' ');
    if (FieldIsTextStorage(type)) return PadRight(value, width);
    if ((type == 'D' || type == 'F') && width == 6 && value.len == 8) {
        return StrCopy(StrSub(value, 2, 6));
    }
    uint16_t mark = AreaMark();
    StrRef v = StrTrimBlank(value, kTrimBoth);
    if (FieldIsNumberType(type) && v.len != 0) {
        // One stored form for a number, whoever writes it: the field's own
        // layout with its decimals (⟨8⟩, ⟨8.0⟩ and ⟨008.00⟩ are all ⟨8.00⟩ in
        // a field of two decimals, zero is ⟨0.00⟩). A number wider than the
        // field is refused whole, never stored with a digit less.
        StrRef laid = NumberLayout(v, FieldDecimals(type));
        if (laid.ptr != nullptr) {
            if (laid.len > width) return AreaKeep(mark, StrError(kErrDataOutBound));
            return AreaKeep(mark, PadLeft(laid, width, ' '));
        }
        // A text that is no number is kept as before, right-aligned.
        AreaRelease(mark);
    }
    if (v.len <= width) return AreaKeep(mark, PadLeft(v, width, ' '));
    // Wider than the field: only decimals may be rounded away.
    uint16_t point = StrFindChar(v, 0, '.', 1);
    if (point == kNotFound || point >= width) return StrError(kErrDataOutBound);
    int decimals = width - point - 1;
    if (decimals > 9) decimals = 9;
    StrRef mask = MaskDefault(decimals == 0 ? 'N' : static_cast<char>('0' + decimals), width);
    return AreaKeep(mark, MaskNumber(mask, v, 1));
}

namespace {

constexpr char kDigitsAndSpace[] = "0123456789 ";

bool AllDigits(StrRef s) {
    for (uint16_t i = 0; i < s.len; ++i) {
        if (!IsDigit(s.ptr[i])) return false;
    }
    return s.len != 0;
}

// Whether a typed date has a form a date is written in: six digits (day,
// month, two-digit year), eight (YYYYMMDD), or three numbers split by one
// of "-", ".", "/" whose year has two or four digits (first for a year
// written first, last otherwise).
bool TypedDateForm(StrRef t) {
    uint16_t at = StrFindAny(t, 0, STR("-./"), 1);
    if (at == kNotFound) return AllDigits(t) && (t.len == 6 || t.len == 8);
    char sep = t.ptr[at];
    if (ListCount(t, sep) != 3) return false;
    StrRef first = ListItem(t, sep, 1), second = ListItem(t, sep, 2), third = ListItem(t, sep, 3);
    if (!AllDigits(first) || !AllDigits(second) || !AllDigits(third)) return false;
    if (first.len == 4) return second.len <= 2 && third.len <= 2;
    return first.len <= 2 && second.len <= 2 && (third.len == 2 || third.len == 4);
}

// A date read as typed: its date text, or the empty text when it names no
// date (an impossible one, or digits that are no date text).
StrRef TypedDate(StrRef typed) {
    if (!TypedDateForm(typed)) return StrCopy(StrEmpty());
    uint16_t mark = AreaMark();
    StrRef r = DateParse(typed);
    if (r.ptr == nullptr) return r;
    bool digits = r.len == 8 && StrKeep(r, STR("0123456789")).len == 8;
    if (!digits || DateText(DateValue(r, kDateNumber)).len != 8) {
        return AreaKeep(mark, StrEmpty());
    }
    return AreaKeep(mark, r);
}

// A code typed shorter than its width, filled with zeros on the left
// (⟨3⟩ in six places is ⟨000003⟩); blanks inside become zeros too.
StrRef CodeFilled(StrRef t, uint16_t width) {
    uint16_t mark = AreaMark();
    StrRef digits = StrTranslate(t, " ", "0");
    if (digits.ptr == nullptr || width == kNoWidth) return AreaKeep(mark, digits);
    return AreaKeep(mark, PadLeft(digits, width, '0'));
}

StrRef Refused() {
    return StrError(kErrBadUserData);
}

}  // namespace

StrRef FieldInput(char type, StrRef typed, uint16_t width) {
    if (typed.ptr == nullptr) return typed;
    uint16_t mark = AreaMark();
    StrRef r;
    switch (type) {
        case 'B':
        case 'C':
            r = StrKeep(typed, STR(kDigitsAndSpace));
            if (type == 'C' && r.ptr != nullptr) {
                StrRef code = StrTrimBlank(r, kTrimBoth);
                if (code.len != 0 && (width == kNoWidth || code.len <= width)) {
                    r = CodeFilled(code, width);
                } else if (code.len != 0) {
                    r = StrTranslate(FieldFormat(type, r, width), " ", "0");
                }
            }
            break;
        case 'D':
        case 'F':
            r = DateParse(typed);
            break;
        case 'L': {
            static const char kLogical[] = {' ', '0', '1'};
            StrRef letters = LocaleLogicalLetters();
            char c = typed.len > 0 ? typed.ptr[0] : ' ';
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            uint16_t k = StrFindChar(letters, 0, c, 1);
            r = StrChar(k < 3 ? kLogical[k] : ' ');
            break;
        }
        default:
            if (FieldIsNumberType(type)) {
                // Blank when nothing is typed, never a zero of its own.
                StrRef clean = NumberInputClean(typed);
                r = clean.ptr == nullptr || clean.len == 0
                        ? clean
                        : NumberLayout(clean, FieldDecimals(type));
                if (r.ptr == nullptr) r = StrCopy(StrEmpty());
            } else {
                r = typed;
            }
            break;
    }
    if (r.ptr != nullptr && width != kNoWidth) r = FieldFormat(type, r, width);
    return AreaKeep(mark, r);
}

StrRef FieldTyped(char type, StrRef typed, uint16_t width) {
    if (typed.ptr == nullptr) return typed;
    uint16_t mark = AreaMark();
    StrRef t = StrTrimBlank(typed, kTrimBoth);
    StrRef r;
    switch (type) {
        case 'B':
            if (StrKeep(typed, STR(kDigitsAndSpace)).len != typed.len)
                return AreaKeep(mark, Refused());
            return AreaKeep(mark, FieldInput(type, typed, width));
        case 'C':
            if (StrKeep(t, STR(kDigitsAndSpace)).len != t.len) return AreaKeep(mark, Refused());
            if (width != kNoWidth && t.len > width) return AreaKeep(mark, Refused());
            r = t.len == 0 ? t : CodeFilled(t, width);
            break;
        case 'D':
        case 'F':
            if (t.len == 0) {
                // Nothing typed: no date, except that an empty "D" date is today.
                r = type == 'F' ? t : DateParse(t);
            } else {
                r = TypedDate(t);
                if (r.ptr != nullptr && r.len == 0) return AreaKeep(mark, Refused());
            }
            break;
        case 'L': {
            if (t.len == 0) {
                r = StrChar(' ');
                break;
            }
            char c = t.ptr[0];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            uint16_t k = StrFindChar(LocaleLogicalLetters(), 0, c, 1);
            if (c == '0' || c == '1') {
                r = StrChar(c);
            } else if (k == 1 || k == 2) {
                r = StrChar(k == 1 ? '0' : '1');
            } else {
                return AreaKeep(mark, Refused());
            }
            break;
        }
        default:
            if (!FieldIsNumberType(type)) return AreaKeep(mark, FieldInput(type, typed, width));
            if (t.len == 0) {
                r = t;
                break;
            }
            r = NumberLayout(t, FieldDecimals(type), LocaleDecimalPoint());
            if (r.ptr == nullptr) return AreaKeep(mark, Refused());
            {
                // Within the runtime's numbers, so that it can be computed
                // with (a code scanned into a quantity is not).
                ErrorCode range = 0;
                NumberFromText(r, VarPrecis(), &range);
                if (range != 0) return AreaKeep(mark, Refused());
            }
            break;
    }
    if (r.ptr != nullptr && width != kNoWidth) {
        r = FieldFormat(type, r, width);
        if (r.ptr == nullptr && StrStatus(r) == kErrDataOutBound) r = Refused();
    }
    return AreaKeep(mark, r);
}

StrRef FieldTypedForm(char type, uint16_t width) {
    uint16_t mark = AreaMark();
    if (FieldIsNumberType(type)) {
        StrRef mask = MaskDefault(type, width == kNoWidth ? kNumberMaxDigits : width);
        if (mask.ptr == nullptr) return mask;
        char point = LocaleDecimalPoint();
        for (uint16_t i = 0; i < mask.len; ++i) {
            if (mask.ptr[i] == '.') mask.ptr[i] = point;
        }
        return AreaKeep(mark, mask);
    }
    switch (type) {
        case 'D':
        case 'F': {
            const char* year = width == 10 ? "YYYY" : "YY";
            StrRef r = DateDayFirst() ? StrFormat(16, STR("DD-MM-%s"), StrFromC(year))
                                      : StrFormat(16, STR("MM-DD-%s"), StrFromC(year));
            return AreaKeep(mark, r);
        }
        case 'C':
            return AreaAllocStr(width == kNoWidth ? 1 : width, '0');
        case 'B':
            return AreaAllocStr(width == kNoWidth ? 1 : width, '#');
        case 'L': {
            StrRef no = StrTrimBlank(LocaleLogicalWord(1), kTrimBoth);
            StrRef yes = StrTrimBlank(LocaleLogicalWord(2), kTrimBoth);
            return AreaKeep(mark, StrConcat(StrConcat(no, STR("/")), yes));
        }
        default:
            return StrCopy(StrEmpty());
    }
}

StrRef FieldDisplay(char type, StrRef stored, uint16_t width) {
    if (stored.ptr == nullptr) return stored;
    uint16_t mark = AreaMark();
    StrRef r;
    if (type == 'D' || type == 'F') {
        // A stored date of spaces is no date.
        StrRef date = StrTrimBlank(stored, kTrimBoth);
        if ((width == 8 || width == 10) && (type == 'D' || date.len != 0)) {
            r = DateFormat(date, width == 8 ? kDateShort : kDateFull);
        } else {
            r = AreaAllocStr(width, ' ');
        }
    } else if (type == 'L') {
        char c = stored.len > 0 ? stored.ptr[0] : ' ';
        StrRef word = LocaleLogicalWord(c == ' ' ? 0 : (c == '1' ? 2 : 1));
        r = word.ptr == nullptr ? word : PadRight(word, width);
    } else if (FieldIsNumberType(type)) {
        // Blank when nothing is stored; otherwise the number in the field's
        // mask, whatever form it was stored in (⟨10⟩ shows ⟨10.00⟩, zero
        // ⟨0.00⟩).
        StrRef v = StrTrimBlank(stored, kTrimBoth);
        uint16_t w = width == kNoWidth ? static_cast<uint16_t>(v.len) : width;
        StrRef laid = v.len == 0 ? v : NumberLayout(v, FieldDecimals(type));
        if (v.len == 0) {
            r = AreaAllocStr(w, ' ');
        } else if (laid.ptr != nullptr) {
            r = MaskApply(MaskDefault(type, w), laid, kMaskAuto);
        } else {
            r = MaskApply(MaskDefault(type, w), v, kMaskAuto);
        }
    } else if (width != kNoWidth && width != stored.len) {
        r = PadRight(stored, width);
    } else {
        r = stored;
    }
    return AreaKeep(mark, r);
}

StrRef FieldNumberText(char type, StrRef value, uint16_t width) {
    if (type < '1' || type > '9') return FieldFormat(type, value, width);
    uint16_t mark = AreaMark();
    static const char kTypes[] = "123456789ABCDFLNTV";
    char text[8];
    char digits[34];
    text[0] = kTypes[type - '1'];
    uint16_t n = 1;
    for (const char* d = IntToText(width, 10, digits); *d != '\0' && n < sizeof text; d++) {
        text[n++] = *d;
    }
    StrRef shorthand = StrMake(text, n);
    StrRef mask = MaskFromShorthand(shorthand);
    return AreaKeep(mark, MaskNumber(mask, value, 1));
}
