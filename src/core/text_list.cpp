// Separated lists addressed by 1-based item number, number ranges, and
// parameter texts of the form ⟨NAME:value⟩ or ⟨NAME=value⟩.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/text_internal.h"

namespace {

// Separators inside quotes do not split, except for the NUL separator,
// which is searched plainly.
uint16_t FindSeparator(StrRef list, uint32_t from, char sep) {
    if (from >= list.len) return kNotFound;
    return StrFindChar(list, static_cast<uint16_t>(from), sep, sep == 0);
}

// The item that starts at *pos; *pos moves past its separator, or to the
// end of the list when it is the last one.
StrSpan NextItem(StrRef list, uint32_t* pos, char sep) {
    uint32_t start = *pos;
    uint16_t f = FindSeparator(list, start, sep);
    uint32_t end = f == kNotFound ? list.len : f;
    *pos = f == kNotFound ? list.len : static_cast<uint32_t>(f) + 1;
    return StrSpan{static_cast<uint16_t>(start), static_cast<uint16_t>(end - start)};
}

StrRef SpanView(StrRef s, StrSpan span) {
    return StrMake(s.ptr + span.offset, span.len);
}

}  // namespace

// ---- E. Lists -------------------------------------------------------------

StrSpan ListItemSpan(StrRef list, char sep, uint16_t n) {
    ErrorCode st = StrStatus(list);
    if (st != 0) return StrSpan{kNotFound, st};
    uint32_t pos = 0;
    while (n > 1 && pos < list.len) {
        NextItem(list, &pos, sep);
        --n;
    }
    if (n != 1) return StrSpan{static_cast<uint16_t>(pos), 0};
    return NextItem(list, &pos, sep);
}

// An absent item (number 0 or past the last) is an empty view at the end.
StrRef ListItem(StrRef list, char sep, uint16_t n) {
    if (StrStatus(list) != 0) return list;
    if (n == 0) return StrMake(list.ptr + list.len, 0);
    return SpanView(list, ListItemSpan(list, sep, n));
}

StrRef ListRest(StrRef list, char sep) {
    if (StrStatus(list) != 0) return list;
    uint32_t pos = 0;
    NextItem(list, &pos, sep);
    return StrMake(list.ptr + pos, static_cast<uint16_t>(list.len - pos));
}

// A trailing separator (a plain test of the last byte) adds the empty item
// after it; every other item is one step through the list.
uint16_t ListCount(StrRef list, char sep) {
    if (StrStatus(list) != 0 || list.len == 0) return 0;
    uint16_t count = list.ptr[list.len - 1] == sep ? 1 : 0;
    uint32_t pos = 0;
    while (pos < list.len) {
        NextItem(list, &pos, sep);
        ++count;
    }
    return count;
}

// The scan stops once the remaining text is shorter than the item or empty,
// so an empty item at the very end is never found.
uint16_t ListIndex(StrRef list, StrRef item, char sep) {
    if (list.ptr == nullptr || item.ptr == nullptr || list.len < item.len) return 0;
    uint32_t pos = 0;
    for (uint16_t k = 1;; ++k) {
        if (pos >= list.len || list.len - pos < item.len) return 0;
        StrSpan span = NextItem(list, &pos, sep);
        if (span.len == item.len && std::memcmp(list.ptr + span.offset, item.ptr, item.len) == 0) {
            return k;
        }
        if (k == 0xffff) return 0;
    }
}

// n > 0 sets item n (adding empty items when the list is shorter), n = 0
// appends, n < 0 deletes item -n together with one separator.
StrRef ListSet(StrRef list, StrRef item, char sep, int16_t n) {
    ErrorCode st = StrStatus(list);
    if (st == 0 && n >= 0) st = StrStatus(item);
    if (st != 0) return StrError(st);
    const bool deleting = n < 0;
    if (deleting) item = StrEmpty();
    const uint16_t count = ListCount(list, sep);
    const int32_t e = n == 0 ? count + 1 : (n < 0 ? -static_cast<int32_t>(n) : n);
    const int32_t k = count == 0 ? 1 : count;
    if (deleting && e > k) return StrCopy(list);

    const int32_t added = deleting ? 0 : (e > k ? e - k : 0);
    uint32_t head = list.len;  // bytes of the list kept before the item
    uint32_t tail = list.len;  // where the rest of the list after the item starts
    if (e <= k) {
        StrSpan span = ListItemSpan(list, sep, static_cast<uint16_t>(e));
        head = span.offset;
        tail = static_cast<uint32_t>(span.offset) + span.len;
        if (deleting && k > 1) {
            if (e == 1) {
                ++tail;  // the separator after the first item
            } else {
                --head;  // the separator before any later item
            }
        }
    }
    TextOut out = TextOutBegin();
    TextOutPut(&out, list.ptr, head);
    TextOutFill(&out, sep, static_cast<uint32_t>(added));
    TextOutPut(&out, item.ptr, item.len);
    TextOutPut(&out, list.ptr + tail, list.len - tail);
    return TextOutEnd(&out);
}

// Mode 1: the shortest item, starting from the list's own length; mode 0:
// the longest, starting from 0. One pair of enclosing quotes is not counted.
uint16_t ListItemLen(StrRef list, char sep, int mode) {
    if (StrStatus(list) != 0) return 0;
    uint16_t result = mode == 1 ? list.len : 0;
    uint16_t count = ListCount(list, sep);
    uint32_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t len = StrUnquote(SpanView(list, NextItem(list, &pos, sep))).len;
        if (mode == 1 ? len < result : len > result) result = len;
    }
    return result;
}

// The array is one area entry, padded so that the views in it are aligned.
// On failure *items is null and the count is 0.
uint16_t ListSplit(StrRef list, char sep, StrRef** items) {
    *items = nullptr;
    if (StrStatus(list) != 0) return 0;
    uint16_t count = ListCount(list, sep);
    constexpr uint32_t kPad = alignof(StrRef) > 4 ? alignof(StrRef) - 4 : 0;
    uint32_t bytes = static_cast<uint32_t>(count) * sizeof(StrRef) + kPad;
    if (bytes > 0xffff) return 0;
    StrRef block = AreaPush(static_cast<uint16_t>(bytes));
    if (block.ptr == nullptr) return 0;
    uintptr_t at = reinterpret_cast<uintptr_t>(block.ptr);
    at = (at + alignof(StrRef) - 1) & ~static_cast<uintptr_t>(alignof(StrRef) - 1);
    StrRef* array = reinterpret_cast<StrRef*>(at);
    uint32_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) array[i] = SpanView(list, NextItem(list, &pos, sep));
    *items = array;
    return count;
}

// Union: a, then each item of b that a lacks. Difference: the items of a
// that b lacks. Empty items add nothing, and a separator goes between two
// non-empty pieces only.
StrRef ListMerge(StrRef a, char sepA, StrRef b, char sepB, int mode) {
    ErrorCode st = StrStatus(a);
    if (st == 0) st = StrStatus(b);
    if (st != 0) return StrError(st);
    const bool difference = mode == kListDifference;
    StrRef walked = difference ? a : b;
    char walkSep = difference ? sepA : sepB;
    StrRef lookedUp = difference ? b : a;
    char lookSep = difference ? sepB : sepA;

    TextOut out = TextOutBegin();
    if (!difference) TextOutPut(&out, a.ptr, a.len);
    uint16_t count = ListCount(walked, walkSep);
    uint32_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) {
        StrRef item = SpanView(walked, NextItem(walked, &pos, walkSep));
        if (ListIndex(lookedUp, item, lookSep) != 0) continue;
        if (out.len != 0 && item.len != 0) TextOutByte(&out, sepA);
        TextOutPut(&out, item.ptr, item.len);
    }
    return TextOutEnd(&out);
}

int ListItemInt(StrRef list, char sep, uint16_t n) {
    uint16_t mark = AreaMark();
    int v = StrToInt(StrToken(ListItem(list, sep, n)));
    AreaRelease(mark);
    return v;
}

// ⟨5⟩ holds 5 only; ⟨3-7⟩ holds 3 to 7. The bounds are the first and the last
// part of the item split at hyphens outside quotes.
int RangeContains(StrRef item, int32_t number) {
    if (StrStatus(item) != 0) return 0;
    uint16_t parts = ListCount(item, '-');
    int32_t low = StrToLong(ListItem(item, '-', 1));
    int32_t high = StrToLong(ListItem(item, '-', parts));
    return low <= number && high >= number ? 1 : 0;
}

uint16_t RangeListFind(StrRef list, int32_t number) {
    if (StrStatus(list) != 0) return 0;
    uint16_t count = ListCount(list, ',');
    uint32_t pos = 0;
    for (uint16_t k = 1; k <= count && k != 0; ++k) {
        if (RangeContains(SpanView(list, NextItem(list, &pos, ',')), number)) return k;
    }
    return 0;
}

// ---- F. Parameter texts -------------------------------------------------------

namespace {

constexpr char kParamSeparators[] = ": &/";

bool IsParamSeparator(char c) {
    return c != 0 && std::strchr(kParamSeparators, c) != nullptr;
}

// Position of the key (name + marker) where it starts an entry, or 0xffff.
uint16_t FindKey(StrRef text, StrRef key, bool nulForm) {
    uint32_t from = 0;
    for (;;) {
        uint16_t h = TextFindFrom(text, from, key, nulForm ? 1 : 0);
        if (h == kNotFound) return kNotFound;
        if (h == 0) return h;
        char before = text.ptr[h - 1];
        if (before == 0 || (!nulForm && IsParamSeparator(before))) return h;
        from = static_cast<uint32_t>(h) + 1;
    }
}

}  // namespace

// The colon form anywhere in the text wins over the equals form. Names are
// matched byte for byte.
StrSpan ParamFind(StrRef text, StrRef name, int flags) {
    ErrorCode st = StrStatus(text);
    if (st == 0) st = StrStatus(name);
    if (st != 0) return StrSpan{kNotFound, st};
    const bool nulForm = (flags & kParamNulForm) != 0;
    if (name.len == 0xffff) return StrSpan{kNotFound, kErrStringTooLong};
    uint16_t mark = AreaMark();
    StrRef key = AreaPush(static_cast<uint16_t>(name.len + 1u));
    if (key.ptr == nullptr) return StrSpan{kNotFound, key.len};
    std::memcpy(key.ptr, name.ptr, name.len);
    uint16_t h = kNotFound;
    static const char kMarkers[] = {':', '='};
    for (char marker : kMarkers) {
        key.ptr[name.len] = marker;
        h = FindKey(text, key, nulForm);
        if (h != kNotFound) break;
    }
    AreaRelease(mark);
    if (h == kNotFound) return StrSpan{kNotFound, kNotFound};

    uint32_t start = static_cast<uint32_t>(h) + key.len;
    uint16_t end = kNotFound;
    if (start < text.len) {
        end = nulForm ? StrFindChar(text, static_cast<uint16_t>(start), 0, 1)
                      : StrFindAny(text, static_cast<uint16_t>(start), STR(kParamSeparators), 0);
    }
    uint32_t stop = end == kNotFound ? text.len : end;
    return StrSpan{static_cast<uint16_t>(start), static_cast<uint16_t>(stop - start)};
}

StrRef ParamValue(StrRef text, StrRef name, int flags) {
    StrSpan span = ParamFind(text, name, flags);
    if (span.offset == kNotFound) {
        return span.len == kNotFound ? StrEmpty() : StrError(span.len);
    }
    StrRef value = StrMake(text.ptr + span.offset, span.len);
    if ((flags & (kParamUnquote | kParamToken)) == (kParamUnquote | kParamToken)) {
        return StrToken(value);
    }
    if (flags & kParamUnquote) return StrUnquote(value);
    return value;
}

// The value is unquoted unless the name holds '%' (integer parameters keep
// their text as written).
ErrorCode ParamCopy(StrRef text, StrRef name) {
    StrSpan span = ParamFind(text, name, 0);
    if (span.offset == kNotFound) return span.len;
    StrRef value = StrMake(text.ptr + span.offset, span.len);
    if (StrFindChar(name, 0, '%', 1) == kNotFound) value = StrUnquote(value);
    return AreaCopy(value);
}

StrRef ParamMake(StrRef name, StrRef value) {
    ErrorCode st = StrStatus(name);
    if (st == 0) st = StrStatus(value);
    if (st != 0) return StrError(st);
    if (name.len == 0 || value.len == 0) return StrError(kErrBadInputData);
    return StrJoin(name, STR("="), value);
}
