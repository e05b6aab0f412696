// Formatted text over typed arguments, integers to text, integer division
// with rounding and decimal scaling, and small record and cell helpers.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/text_internal.h"

namespace {

// One placeholder after its '%': flags, width, precision, conversion.
struct FmtPlaceholder {
    bool left;   // '-'
    bool zero;   // '0'
    bool plus;   // '+'
    bool space;  // ' '
    uint32_t width;
    int32_t precision;  // -1 when none was given
    char conversion;
};

// Reads a placeholder starting after '%' at *pos; *pos ends on the
// conversion byte, or at the end of the format when there is none.
FmtPlaceholder ParsePlaceholder(StrRef f, uint32_t* pos) {
    FmtPlaceholder ph{false, false, false, false, 0, -1, 0};
    uint32_t i = *pos;
    for (; i < f.len; ++i) {
        char c = f.ptr[i];
        if (c == '-') {
            ph.left = true;
        } else if (c == '0') {
            ph.zero = true;
        } else if (c == '+') {
            ph.plus = true;
        } else if (c == ' ') {
            ph.space = true;
        } else {
            break;
        }
    }
    // Widths and precisions past the longest text are held there; the
    // result is then too long anyway.
    for (; i < f.len && f.ptr[i] >= '0' && f.ptr[i] <= '9'; ++i) {
        ph.width = ph.width * 10 + static_cast<uint32_t>(f.ptr[i] - '0');
        if (ph.width > 0x10000) ph.width = 0x10000;
    }
    if (i < f.len && f.ptr[i] == '.') {
        ph.precision = 0;
        for (++i; i < f.len && f.ptr[i] >= '0' && f.ptr[i] <= '9'; ++i) {
            ph.precision = ph.precision * 10 + (f.ptr[i] - '0');
            if (ph.precision > 0x10000) ph.precision = 0x10000;
        }
    }
    for (int n = 0; n < 2 && i < f.len && (f.ptr[i] == 'l' || f.ptr[i] == 'h'); ++n) ++i;
    if (i < f.len) ph.conversion = f.ptr[i];
    *pos = i;
    return ph;
}

void PutPadded(TextOut* out, const FmtPlaceholder& ph, const char* text, uint32_t n) {
    uint32_t pad = ph.width > n ? ph.width - n : 0;
    if (!ph.left) TextOutFill(out, ' ', pad);
    TextOutPut(out, text, n);
    if (ph.left) TextOutFill(out, ' ', pad);
}

void PutInteger(TextOut* out, const FmtPlaceholder& ph, int64_t value) {
    const char conv = ph.conversion;
    const bool isSigned = conv == 'd' || conv == 'i';
    uint64_t magnitude;
    char sign = 0;
    if (isSigned) {
        magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) {
            sign = '-';
        } else if (ph.plus) {
            sign = '+';
        } else if (ph.space) {
            sign = ' ';
        }
    } else if (value < 0 && value >= INT32_MIN) {
        // An int argument read unsigned, as the C formatter would.
        magnitude = static_cast<uint32_t>(static_cast<int32_t>(value));
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    const unsigned base = conv == 'x' || conv == 'X' ? 16 : 10;
    const char* digitSet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    uint32_t n = 0;
    // A precision of 0 prints no digits for the value 0.
    if (magnitude != 0 || ph.precision != 0) {
        do {
            digits[n++] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    uint32_t precision = ph.precision > 0 ? static_cast<uint32_t>(ph.precision) : 0;
    uint32_t zeros = precision > n ? precision - n : 0;
    uint32_t body = (sign != 0 ? 1 : 0) + zeros + n;
    if (ph.zero && !ph.left && ph.precision < 0 && ph.width > body) {
        zeros += ph.width - body;
        body = ph.width;
    }
    uint32_t pad = ph.width > body ? ph.width - body : 0;
    if (!ph.left) TextOutFill(out, ' ', pad);
    if (sign != 0) TextOutByte(out, sign);
    TextOutFill(out, '0', zeros);
    while (n > 0) TextOutByte(out, digits[--n]);
    if (ph.left) TextOutFill(out, ' ', pad);
}

}  // namespace

// ---- J. Formatted text ------------------------------------------------------

// Each placeholder takes the next unused argument when that argument is of
// its kind; otherwise, and for unknown conversions, the placeholder is
// copied as it stands. Only the format's bytes and the given arguments are
// ever read.
StrRef StrFormatArgs(uint16_t max, StrRef format, const FmtArg* args, int count) {
    if (args == nullptr) count = 0;
    ErrorCode st = StrStatus(format);
    for (int a = 0; st == 0 && a < count; ++a) {
        if (args[a].kind == FmtArg::kText) st = StrStatus(args[a].s);
    }
    if (st != 0) return StrError(st);
    TextOut out = TextOutBegin();
    int next = 0;
    uint32_t i = 0;
    while (i < format.len) {
        const char* pct =
            static_cast<const char*>(std::memchr(format.ptr + i, '%', format.len - i));
        uint32_t literal = pct == nullptr ? format.len : static_cast<uint32_t>(pct - format.ptr);
        TextOutPut(&out, format.ptr + i, literal - i);
        if (pct == nullptr) break;
        uint32_t end = literal + 1;
        FmtPlaceholder ph = ParsePlaceholder(format, &end);
        bool done = false;
        const FmtArg* arg = next < count ? &args[next] : nullptr;
        switch (ph.conversion) {
            case '%':
                TextOutByte(&out, '%');
                done = true;
                break;
            case 's':
                if (arg != nullptr && arg->kind == FmtArg::kText) {
                    uint32_t n = arg->s.len;
                    if (ph.precision >= 0 && static_cast<uint32_t>(ph.precision) < n) {
                        n = static_cast<uint32_t>(ph.precision);
                    }
                    PutPadded(&out, ph, arg->s.ptr, n);
                    ++next;
                    done = true;
                }
                break;
            case 'c':
                if (arg != nullptr && arg->kind == FmtArg::kInt) {
                    char c = static_cast<char>(arg->i & 0xff);
                    PutPadded(&out, ph, &c, 1);
                    ++next;
                    done = true;
                }
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
                if (arg != nullptr && arg->kind == FmtArg::kInt) {
                    PutInteger(&out, ph, arg->i);
                    ++next;
                    done = true;
                }
                break;
            default:
                break;
        }
        uint32_t after = end < format.len ? end + 1 : format.len;
        if (!done) TextOutPut(&out, format.ptr + literal, after - literal);
        i = after;
    }
    if (out.error == 0 && out.len > max) {
        ErrorNote(1, kModFormatStrings, kErrStringTooLong, 0);
        return StrError(kErrStringTooLong);
    }
    return TextOutEnd(&out);
}

// ---- J. Numbers to text ---------------------------------------------------------

char* IntToText(int32_t v, int base, char* buf) {
    if (buf == nullptr) return nullptr;
    char* p = buf;
    if (base < 2 || base > 36) {
        *p = 0;
        return buf;
    }
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (v < 0) *p++ = '-';
    char digits[32];
    int n = 0;
    do {
        uint32_t d = magnitude % static_cast<uint32_t>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude != 0);
    while (n > 0) *p++ = digits[--n];
    *p = 0;
    return buf;
}

StrRef IntToTextPadded(int32_t v, uint16_t width, char fill, char* buf) {
    if (buf == nullptr) return StrEmpty();
    char text[kIntTextSize];
    IntToText(v, 10, text);
    uint16_t n = static_cast<uint16_t>(std::strlen(text));
    uint16_t pad = width > n ? static_cast<uint16_t>(width - n) : 0;
    std::memset(buf, fill, pad);
    std::memcpy(buf + pad, text, n);
    return StrMake(buf, static_cast<uint16_t>(pad + n));
}

// The entry is 20 bytes, enough for any 32-bit value; the text is its prefix.
StrRef IntToStr(int32_t v) {
    StrRef r = AreaPush(20);
    if (r.ptr == nullptr) return r;
    char text[kIntTextSize];
    IntToText(v, 10, text);
    uint16_t n = static_cast<uint16_t>(std::strlen(text));
    std::memcpy(r.ptr, text, n);
    return StrMake(r.ptr, n);
}

// ---- J. Integer arithmetic --------------------------------------------------------

// Division of the magnitudes, negated when exactly one operand is negative.
// A quotient of 2^31 (INT32_MIN / -1) is held at INT32_MAX; division by 0
// gives 0 with the remainder 0.
int32_t IntDivide(int32_t a, int32_t b, int32_t* remainder) {
    if (b == 0) {
        if (remainder != nullptr) *remainder = 0;
        return 0;
    }
    uint32_t ua = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    uint32_t ub = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
    uint32_t q = ua / ub;
    if (remainder != nullptr) *remainder = static_cast<int32_t>(ua % ub);
    if ((a < 0) != (b < 0)) return static_cast<int32_t>(0u - q);
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

// Half away from zero: the quotient moves one away from zero when twice the
// remainder reaches the divisor's magnitude, so 1/2 is 1 and -7/2 is -4.
int32_t IntDivRound(int32_t a, int32_t b) {
    if (b == 0) return 0;
    int32_t r = 0;
    int64_t q = IntDivide(a, b, &r);
    uint64_t ub = b < 0 ? 0 - static_cast<int64_t>(b) : b;
    if (2 * static_cast<uint64_t>(r) >= ub) q += (a < 0) != (b < 0) ? -1 : 1;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(q);
}

// Changes the number of decimals a value is held with. Going up multiplies;
// going down rounds to a multiple of the dropped power of ten and keeps the
// value in its own decimals. Results are held to the 32-bit range.
int32_t IntScale(int32_t v, int from, int to) {
    if (from == to || v == 0) return v;
    int64_t diff = static_cast<int64_t>(to) - from;
    int64_t magnitude = diff < 0 ? -diff : diff;
    if (diff > 0) {
        int64_t r = v;
        for (int64_t k = 0; k < magnitude; ++k) {
            r *= 10;
            if (r > INT32_MAX) return INT32_MAX;
            if (r < INT32_MIN) return INT32_MIN;
        }
        return static_cast<int32_t>(r);
    }
    // Dropping ten or more decimals rounds every 32-bit value to 0.
    if (magnitude >= 10) return 0;
    int32_t unit = 1;
    for (int64_t k = 0; k < magnitude; ++k) unit *= 10;
    int64_t r = static_cast<int64_t>(IntDivRound(v, unit)) * unit;
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// ---- K. Small utilities -------------------------------------------------------------

int16_t IntFirstNonZero(int16_t a, int16_t b) {
    return a != 0 ? a : b;
}

int16_t IntMax(int16_t a, int16_t b) {
    return a > b ? a : b;
}

int16_t IntMin(int16_t a, int16_t b) {
    return a < b ? a : b;
}

// With a 4-byte zero key this finds the first free slot of a pointer table.
uint16_t FindRecord(const void* array, uint16_t count, const void* key, uint16_t width) {
    if (array == nullptr || key == nullptr) return kNotFound;
    const char* p = static_cast<const char*>(array);
    for (uint16_t i = 0; i < count; ++i) {
        if (std::memcmp(p + static_cast<uint32_t>(i) * width, key, width) == 0) return i;
    }
    return kNotFound;
}

namespace {

// Byte offset of cell index in a block of size bytes, or -1 when the size is
// not a multiple of the cell width or the index lies outside.
int64_t CellOffset(const void* block, uint32_t size, int64_t index, uint32_t width) {
    if (block == nullptr || size % width != 0 || index < 0 || index >= size / width) return -1;
    return index * width;
}

template <typename Cell>
int32_t CellRead(const void* block, uint32_t size, int32_t index) {
    int64_t at = CellOffset(block, size, index, sizeof(Cell));
    if (at < 0) return 0;
    Cell v;
    std::memcpy(&v, static_cast<const char*>(block) + at, sizeof v);
    return v;
}

}  // namespace

int32_t Cell16Read(const void* block, uint32_t size, int32_t index) {
    return CellRead<int16_t>(block, size, index);
}

int32_t Cell32Read(const void* block, uint32_t size, int32_t index) {
    return CellRead<int32_t>(block, size, index);
}

// A negative index counts from the end of the block.
int32_t Cell16Write(void* block, uint32_t size, int32_t index, int16_t value) {
    int64_t i = index < 0 ? static_cast<int64_t>(size / 2) + index : index;
    int64_t at = CellOffset(block, size, i, 2);
    if (at < 0) return 0;
    std::memcpy(static_cast<char*>(block) + at, &value, 2);
    return value;
}
