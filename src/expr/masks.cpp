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

// The value being laid out: an internal number text without what follows
// its last digit.
struct NumberValue {
    char text[kValueMax + 2];
    int length;
    int point;     // its decimal point; -1 for none
    int decimals;  // digits after the point
};

int ValuePoint(const NumberValue* v) {
    for (int i = 0; i < v->length; i++) {
        if (v->text[i] == '.') return i;
    }
    return -1;
}

void ValueLoad(NumberValue* v, StrRef value) {
    v->length = value.len < kValueMax ? value.len : kValueMax;
    std::memcpy(v->text, value.ptr, v->length);
    while (v->length > 0 && !IsDigit(v->text[v->length - 1])) v->length--;
    v->point = ValuePoint(v);
    v->decimals = v->point < 0 ? 0 : v->length - v->point - 1;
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

// Too few integer positions for the value's integers: the separators become
// digit positions, then decimal positions are given up one by one.
void MaskWiden(NumberMask* m, int integers) {
    if (MaskIntegerPositions(m) >= integers) return;
    char* w = m->text;
    for (int i = m->first; i < m->last; i++) {
        if (w[i] == ',') w[i] = w[i + 1];
    }
    m->grouping = 0;
    int have = MaskIntegerPositions(m);
    while (have < integers && m->decimals > 0) {
        w[m->point] = w[m->point + 1];
        w[m->point + 1] = '.';
        m->point++;
        m->decimals--;
        have++;
    }
}

// More decimals than the mask shows: the value is rounded to the mask's
// decimals (and cut, for a mask with more decimals than _PRECIS).
void ValueRound(NumberValue* v, int decimals) {
    if (v->decimals <= decimals) return;
    int precis = VarPrecis();
    int32_t x = IntScale(NumberFromText(StrMake(v->text, static_cast<uint16_t>(v->length)), precis),
                         precis, decimals);
    StrRef rounded = NumberToText(x, precis);
    v->length = rounded.ptr == nullptr ? 0 : (rounded.len < kValueMax ? rounded.len : kValueMax);
    if (v->length > 0) std::memcpy(v->text, rounded.ptr, v->length);
    v->point = ValuePoint(v);
    v->decimals = v->point < 0 ? 0 : v->length - v->point - 1;
    if (v->decimals > decimals) {
        v->length -= v->decimals - decimals;
        v->decimals = decimals;
        if (v->decimals == 0) v->length = v->point;
    }
}

// A value laid out in a mask with a point gets a point of its own, and a
// "0" before it when it has no integer digit, kept after the sign (⟨-.5⟩
// shows ⟨-0.50⟩).
void ValueMeetPoint(NumberValue* v, const NumberMask* m) {
    if (m->point < 0 || v->length == 0) return;
    if (v->point < 0) {
        v->text[v->length++] = '.';
        v->point = v->length - 1;
    } else if (m->point > m->first) {
        int sign = v->text[0] == '-' ? 1 : 0;
        if (v->point == sign) {
            std::memmove(v->text + sign + 1, v->text + sign, v->length - sign);
            v->text[sign] = '0';
            v->length++;
            v->point++;
        }
    }
}

// Writes the value into the mask from its last decimal leftwards: decimal
// positions past the value's decimals show "0", the value's characters take
// the positions (its point and separators in the locale's characters), and
// the positions left over show blanks for "#" and their separators.
void MaskFill(NumberMask* m, const NumberValue* v, bool valueEmpty, char dp, char gs) {
    char* w = m->text;
    if (m->point >= 0) {
        for (int k = v->decimals + 1; k <= m->decimals; k++) w[m->point + k] = '0';
    }
    int start = m->point >= 0 ? m->point + v->decimals : m->last;
    int rest = v->length;
    for (int i = start; i >= m->first; i--) {
        char c = i == m->point ? '.' : w[i];
        if (rest > 0) {
            if (rest == 1 && v->text[0] == '-') {
                w[i] = '-';
                rest = 0;
            } else if (c == ',' && m->grouping) {
                w[i] = gs;
            } else {
                char ch = v->text[--rest];
                w[i] = ch == '.' ? dp : ch;
            }
            continue;
        }
        if (c == '#') {
            w[i] = ' ';
        } else if (c == ',' && i > m->first && w[i - 1] == '#') {
            w[i] = ' ';
        } else if (c == '.' && i > m->first && w[i - 1] == '#' && valueEmpty) {
            w[i] = ' ';
        } else if (c == '.') {
            w[i] = dp;
        } else if (c == ',') {
            w[i] = gs;
        }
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
    MaskWiden(&m, v.point < 0 ? v.length : v.point);
    ValueRound(&v, m.decimals);
    const bool valueEmpty = v.length == 0;
    ValueMeetPoint(&v, &m);
    MaskFill(&m, &v, valueEmpty, dp, gs);
    return AreaKeep(mark, StrMake(m.text, mask.len));
}

// ---- Text layout -------------------------------------------------------------------

StrRef MaskText(StrRef mask, StrRef value, char first) {
    if (mask.ptr == nullptr) return mask;
    if (value.ptr == nullptr) return value;
    uint16_t mark = AreaMark();
    char* w = CopyOf(mask);
    if (w == nullptr) return AreaKeep(mark, StrError(kErrOutOfMemory));
    const int len = mask.len;
    // A run of spaces between two backslashes is a run of text positions.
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
    return AreaKeep(mark, StrMake(w, mask.len));
}

StrRef MaskApply(StrRef mask, StrRef value, int mode) {
    if (mask.ptr == nullptr) return mask;
    if (value.ptr == nullptr) return value;
    uint16_t found = StrFindAny(mask, 0, STR("\\?#0"), 0);
    if (found == kNotFound) return StrCopy(mask);
    char c = mask.ptr[found];
    uint16_t mark = AreaMark();
    if (mode == kMaskNumeric || (mode != kMaskText && IsDigitPosition(c) &&
                                 StrKeep(value, STR(".-1234567890,D ")).len == value.len)) {
        return AreaKeep(mark,
                        MaskNumber(mask, StrTrimBlank(value, kTrimBoth), mode == kMaskNumeric));
    }
    if (c == kBackslash || c == '?' || StrFindAny(mask, 0, STR("\\?"), 1) != kNotFound) {
        return AreaKeep(mark, MaskText(mask, value, c));
    }
    return AreaKeep(mark, mask);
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

StrRef FieldFormat(char type, StrRef value, uint16_t width) {
    if (value.ptr == nullptr) return value;
    if (type == 'V') return AreaAllocStr(width, ' ');
    if (FieldIsTextStorage(type)) return PadRight(value, width);
    if ((type == 'D' || type == 'F') && width == 6 && value.len == 8) {
        return StrCopy(StrSub(value, 2, 6));
    }
    uint16_t mark = AreaMark();
    StrRef v = StrTrimBlank(value, kTrimBoth);
    if (v.len <= width) {
        StrRef out = AreaAllocStr(width, ' ');
        if (out.ptr == nullptr) return out;
        std::memcpy(out.ptr + width - v.len, v.ptr, v.len);
        return out;
    }
    // Wider than the field: only decimals may be rounded away.
    uint16_t point = StrFindChar(v, 0, '.', 1);
    if (point == kNotFound || point >= width) return StrError(kErrDataOutBound);
    int decimals = width - point - 1;
    if (decimals > 9) decimals = 9;
    StrRef mask = MaskDefault(decimals == 0 ? 'N' : static_cast<char>('0' + decimals), width);
    return AreaKeep(mark, MaskNumber(mask, v, 1));
}

StrRef FieldInput(char type, StrRef typed, uint16_t width) {
    if (typed.ptr == nullptr) return typed;
    uint16_t mark = AreaMark();
    StrRef r;
    switch (type) {
        case 'B':
        case 'C':
            r = StrKeep(typed, STR("0123456789 "));
            if (type == 'C' && r.ptr != nullptr) {
                if (width != kNoWidth) r = FieldFormat(type, r, width);
                if (r.ptr != nullptr && StrTrimBlank(r, kTrimBoth).len != 0) {
                    r = StrTranslate(r, " ", "0");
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
                StrRef clean = NumberInputClean(typed);
                uint16_t w = width == kNoWidth ? kNoWidthMask : width;
                r = MaskNumber(MaskDefault(type, w), clean, 1);
                if (width == kNoWidth) r = StrTrimBlank(r, kTrimBoth);
            } else {
                r = typed;
            }
            break;
    }
    if (r.ptr != nullptr && width != kNoWidth) r = FieldFormat(type, r, width);
    return AreaKeep(mark, r);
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
        r = MaskApply(MaskDefault(type, width), StrTrimBlank(stored, kTrimBoth), kMaskAuto);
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
