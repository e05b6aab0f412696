// Numbers and number texts, the locale parameters, and the small
// conversions at the current scale. Masks and field types are in masks.cpp.
#include "expr/numbers.h"

#include <climits>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"

// ---- Locale parameters ----------------------------------------------------------

// List 0 entry 0 holds the number texts, a NUL, the date texts, a NUL and a
// space. A part that is missing or empty reads as the built-in English text,
// so that formatting works before start-up has loaded the messages.
static StrRef LocalePart(uint16_t item, const char* builtIn) {
    StrRef part = ListItem(DynGet(kListGlobals, kGlobLocale), '\0', item);
    if (part.ptr == nullptr || part.len == 0) return StrFromC(builtIn);
    return part;
}

StrRef LocaleNumbers() {
    return LocalePart(1, kLocaleNumbersBuiltIn);
}
StrRef LocaleDates() {
    return LocalePart(2, kLocaleDatesBuiltIn);
}

char LocaleDecimalPoint() {
    StrRef s = LocaleNumbers();
    return s.len >= 1 ? s.ptr[0] : '.';
}

char LocaleGroupSeparator() {
    StrRef s = LocaleNumbers();
    return s.len >= 2 ? s.ptr[1] : ',';
}

// Item n of the comma list that follows the two locale characters, unquoted.
static StrRef LocaleItem(uint16_t n) {
    StrRef s = LocaleNumbers();
    return StrToken(ListItem(StrSub(s, 2, kNotFound), ',', n));
}

StrRef LocaleInputChars() {
    return LocaleItem(1);
}
StrRef LocaleLogicalLetters() {
    return LocaleItem(2);
}

StrRef LocaleLogicalWord(int which) {
    uint16_t mark = AreaMark();
    StrRef words = LocaleItem(3);
    if (words.ptr == nullptr) return words;
    return AreaKeep(mark, ListItem(words, ',', static_cast<uint16_t>(which + 1)));
}

// ---- Number texts ------------------------------------------------------------------

static int IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The plain form [sign]digits[.digits] with at least one digit, short
// enough that no step can overflow, read in one pass as the general reader
// below reads it: 1 and *out, else 0 (the general reader answers).
static int PlainNumber(StrRef t, int decimals, int32_t* out) {
    if (t.len + decimals > 16) return 0;
    uint16_t p = 0;
    bool negative = false;
    if (t.ptr[0] == '-' || t.ptr[0] == '+') negative = t.ptr[p++] == '-';
    int64_t value = 0;
    int taken = -1;  // decimals read, -1 before the point
    bool digit = false, up = false;
    for (; p < t.len; ++p) {
        char c = t.ptr[p];
        if (c == '.' && taken < 0) {
            taken = 0;
            continue;
        }
        if (!IsDigit(c)) return 0;
        digit = true;
        if (taken < 0) {
            value = value * 10 + (c - '0');
        } else if (taken < decimals) {
            value = value * 10 + (c - '0');
            ++taken;
        } else if (taken == decimals) {
            up = c >= '5';  // the first decimal dropped rounds
            ++taken;
        }
    }
    if (!digit) return 0;
    for (int k = taken < 0 ? 0 : taken; k < decimals; ++k) value *= 10;
    if (up) ++value;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    *out = static_cast<int32_t>(value);
    return 1;
}

int32_t NumberFromText(StrRef text, int decimals, ErrorCode* status) {
    if (status != nullptr) *status = 0;
    if (text.ptr == nullptr) return 0;
    if (decimals < 0) decimals = 0;
    StrRef t = StrTrimBlank(text, kTrimBoth);
    if (t.len == 0) return 0;
    int32_t plain;
    if (PlainNumber(t, decimals, &plain)) return plain;

    // "D" followed by k stands for k zeros: ⟨5D2⟩ is ⟨500⟩.
    uint16_t exponentAt = StrFindChar(t, 0, 'D', 0);
    int zeros = 0;
    if (exponentAt != kNotFound) {
        zeros = StrToInt(StrSub(t, static_cast<int16_t>(exponentAt + 1), kNotFound));
        if (zeros < 0) zeros = 0;
        if (zeros > kNumberMaxDigits) zeros = kNumberMaxDigits + 1;  // caught below
        t.len = exponentAt;
    }
    // The digits of the number, in order: integer part, the written decimals,
    // the zeros of the exponent (they follow the last written digit).
    char digits[64];
    uint16_t n = 0;
    for (uint16_t i = 0; i < t.len && n < 40; i++) digits[n++] = t.ptr[i];
    for (int z = 0; z < zeros && n < 62; z++) digits[n++] = '0';
    StrRef all = StrMake(digits, n);

    uint16_t point = StrFindChar(all, 0, '.', 1);
    uint16_t intLen = point == kNotFound ? n : point;
    if (intLen > kNumberMaxDigits) {
        if (status != nullptr) *status = kErrInternal;
        return 0;
    }
    uint16_t p = 0;
    int negative = 0;
    if (p < n && (digits[p] == '-' || digits[p] == '+')) negative = digits[p++] == '-';

    // Integer part, then exactly `decimals` decimal digits; reading stops at
    // the first character that is not a digit.
    int64_t value = 0;
    int stopped = 0;
    for (; p < intLen; p++) {
        if (!IsDigit(digits[p])) {
            stopped = 1;
            break;
        }
        if (value < INT64_MAX / 100) value = value * 10 + (digits[p] - '0');
    }
    uint16_t d = point == kNotFound ? n : static_cast<uint16_t>(point + 1);
    for (int k = 0; k < decimals && !stopped; k++) {
        char c = '0';
        if (d < n) c = digits[d++];
        if (!IsDigit(c)) {
            stopped = 1;
            break;
        }
        if (value < INT64_MAX / 100) value = value * 10 + (c - '0');
    }
    // Further decimals round half away from zero, which depends only on the
    // first of them.
    if (!stopped && d < n && digits[d] >= '5' && digits[d] <= '9') value++;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) {
        if (status != nullptr) *status = kErrInternal;
        return value > 0 ? INT32_MAX : INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

StrRef NumberToText(int32_t n, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > kNumberMaxDigits) decimals = kNumberMaxDigits;
    // The digits of n, padded with zeros to at least `decimals` digits.
    char digits[32];
    int64_t v = n;
    int negative = v < 0;
    if (negative) v = -v;
    int len = 0;
    char reversed[24];
    do {
        reversed[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (len < decimals) reversed[len++] = '0';
    for (int i = 0; i < len; i++) digits[i] = reversed[len - 1 - i];
    int intDigits = len - decimals;
    int decDigits = decimals;
    while (decDigits > 0 && digits[intDigits + decDigits - 1] == '0') decDigits--;

    char out[40];
    int o = 0;
    if (negative) out[o++] = '-';
    for (int i = 0; i < intDigits; i++) out[o++] = digits[i];
    if (decDigits > 0) {
        out[o++] = '.';
        for (int i = 0; i < decDigits; i++) out[o++] = digits[intDigits + i];
    }
    return StrCopy(StrMake(out, static_cast<uint16_t>(o)));
}

StrRef NumberInputClean(StrRef typed) {
    if (typed.ptr == nullptr) return typed;
    uint16_t mark = AreaMark();
    StrRef accepted = LocaleInputChars();
    if (accepted.ptr == nullptr) return accepted;
    char point = LocaleDecimalPoint();
    StrRef t = StrTrimBlank(typed, kTrimBoth);
    char out[kNumberMaxDigits];
    uint16_t o = 0;
    for (uint16_t i = 0; i < t.len && o < kNumberMaxDigits; i++) {
        char c = t.ptr[i];
        if (c == '+' && i == 0) continue;  // a plus sign says nothing more
        int ok = c == '.' || (c == '-' ? i == 0 : StrFindChar(accepted, 0, c, 1) != kNotFound);
        if (!ok) break;
        if (c == '0' && o == 0) {
            // A leading zero goes unless it is the whole number or stands
            // before the decimal point.
            char next = i + 1 < t.len ? t.ptr[i + 1] : '\0';
            int nextAccepted = next != '\0' && next != '-' &&
                               (next == '.' || StrFindChar(accepted, 0, next, 1) != kNotFound);
            if (nextAccepted && next != point) continue;
        }
        out[o++] = c == point ? '.' : c;
    }
    return AreaKeep(mark, StrMake(out, o));
}

// ---- Number texts laid out by their digits -----------------------------------------

namespace {

constexpr uint16_t kLayoutMax = 64;  // characters of a laid-out number

}  // namespace

StrRef NumberLayout(StrRef text, int decimals, char point) {
    if (text.ptr == nullptr) return text;
    if (decimals < 0) decimals = 0;
    if (decimals > kNumberMaxDigits) decimals = kNumberMaxDigits;
    StrRef t = StrTrimBlank(text, kTrimBoth);
    uint16_t p = 0;
    int negative = 0;
    if (p < t.len && (t.ptr[p] == '-' || t.ptr[p] == '+')) negative = t.ptr[p++] == '-';
    // The digits in order, integers first; where the point falls among them.
    char digits[kLayoutMax + kNumberMaxDigits + 2];
    int count = 0;
    int pointAt = -1;
    int any = 0;
    for (; p < t.len; ++p) {
        char c = t.ptr[p];
        if (IsDigit(c)) {
            if (count >= kLayoutMax) return StrError(kErrBadInputData);
            if (count == 0 && c == '0' && pointAt < 0) {
                any = 1;  // leading zeros of the integer part are dropped
                continue;
            }
            digits[count++] = c;
            any = 1;
        } else if ((c == '.' || c == point) && pointAt < 0) {
            pointAt = count;
        } else {
            break;
        }
    }
    if (!any) return StrError(kErrBadInputData);
    // "D" followed by k stands for k zeros written after the last digit
    // (⟨5D2⟩ is ⟨500⟩, ⟨1.5D2⟩ is ⟨1.500⟩), as NumberFromText reads it.
    if (p < t.len && t.ptr[p] == 'D') {
        ++p;
        int k = 0;
        uint16_t kStart = p;
        for (; p < t.len && IsDigit(t.ptr[p]) && k <= kNumberMaxDigits; ++p) {
            k = k * 10 + (t.ptr[p] - '0');
        }
        if (p == kStart || k > kNumberMaxDigits || count + k > kLayoutMax) {
            return StrError(kErrBadInputData);
        }
        // Zeros before any other integer digit are leading zeros.
        if (count != 0 || pointAt >= 0) {
            for (int i = 0; i < k; ++i) digits[count++] = '0';
        }
    }
    if (pointAt < 0) pointAt = count;
    if (p != t.len) return StrError(kErrBadInputData);
    // Leading zeros that the point or the exponent left in front.
    int lead = 0;
    while (lead < pointAt && digits[lead] == '0') ++lead;
    int integers = pointAt - lead;
    int written = count - pointAt;  // decimals as written
    // Exactly `decimals` decimals: padded with zeros, or rounded half away
    // from zero on the first decimal dropped.
    char out[kLayoutMax + kNumberMaxDigits + 4];
    char* body = out + 2;  // room for a carry digit and the sign
    int n = 0;
    for (int i = 0; i < integers; ++i) body[n++] = digits[lead + i];
    for (int i = 0; i < decimals; ++i) body[n++] = i < written ? digits[pointAt + i] : '0';
    if (written > decimals && digits[pointAt + decimals] >= '5') {
        int i = n - 1;
        while (i >= 0 && body[i] == '9') body[i--] = '0';
        if (i >= 0) {
            body[i]++;
        } else {
            --body;
            body[0] = '1';
            ++n;
            ++integers;
        }
    }
    int zero = 1;
    for (int i = 0; i < n; ++i) zero &= body[i] == '0';
    // A "0" before the point when there is no integer digit; no sign for zero.
    char laid[kLayoutMax + kNumberMaxDigits + 6];
    int o = 0;
    if (negative && !zero) laid[o++] = '-';
    if (integers == 0) laid[o++] = '0';
    for (int i = 0; i < integers; ++i) laid[o++] = body[i];
    if (decimals > 0) {
        laid[o++] = '.';
        for (int i = 0; i < decimals; ++i) laid[o++] = body[integers + i];
    }
    return StrCopy(StrMake(laid, static_cast<uint16_t>(o)));
}

StrRef NumberToTextKeepZero(int32_t n, int decimals) {
    if (n != 0) return NumberToText(n, decimals);
    return StrCopy(STR("0"));
}

// ---- Small conversions -----------------------------------------------------------

int16_t NumberToInt(int32_t number) {
    return static_cast<int16_t>(IntDivRound(number, VarScale()));
}

int32_t NumberFromInt(int32_t value) {
    return static_cast<int32_t>(static_cast<int64_t>(value) * VarScale());
}

StrRef NumberText(int32_t number) {
    return NumberToText(number, VarPrecis());
}

int32_t NumberFromIntText(StrRef text) {
    return NumberFromInt(StrToInt(text));
}
