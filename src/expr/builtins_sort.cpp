// SORT$: sorted texts and sorted lists of fixed-width elements.
//
// A sorted list lives in a block of the block table (owner kOwnerSort) and
// is held by the application as a 24-byte descriptor text:
//   0-7    the block's address
//   8-9    its slot number in the block table
//   10-11  reserved, 0
//   12-13  key length: bytes compared when ordering
//   14-15  width: bytes per element
//   16-17  count of elements
//   18-19  position: the current element, 0-based
//   20     flags: 0x01 unique keys, 0x02 descending, 0x40 NUL separator
//          (sorting a text), 0x80 trailing blanks removed on output
//   21-23  reserved, 0
// Since the application can copy, keep or forge a descriptor, every use
// checks it against the block table first: the slot must hold a block of
// this owner at that address, large enough for count elements. A copy made
// before the block grew, or one of a killed list, gives 147 and touches
// nothing.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins_fns.h"
#include "expr/expr_internal.h"
#include "expr/records.h"
#include "expr/variables.h"

namespace {

constexpr uint16_t kSortDescriptorSize = 24;
constexpr uint32_t kSortInitialElements = 256;
constexpr uint32_t kSortMaxCount = 0xffff;

constexpr uint8_t kSortUnique = 0x01;
constexpr uint8_t kSortDescending = 0x02;
constexpr uint8_t kSortNulSeparator = 0x40;
constexpr uint8_t kSortTrimOutput = 0x80;

constexpr char kSortOperations[] = "NEW,ADD,MOVE,GET,KILL";
enum SortOperation { kSortText = 0, kSortNew, kSortAdd, kSortMove, kSortGet, kSortKill };

// The descriptor, decoded.
struct SortList {
    uint8_t* data;
    uint16_t slot;
    uint16_t keyLength;
    uint16_t width;
    uint16_t count;
    uint16_t position;
    uint8_t flags;
};

void Put16(char* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
uint16_t Get16(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// New: the 24-byte descriptor text of the list.
StrRef SortEncode(const SortList& s) {
    StrRef d = AreaAllocStr(kSortDescriptorSize, 0);
    if (d.ptr == nullptr) return d;
    std::memcpy(d.ptr, &s.data, sizeof(s.data));
    Put16(d.ptr + 8, s.slot);
    Put16(d.ptr + 12, s.keyLength);
    Put16(d.ptr + 14, s.width);
    Put16(d.ptr + 16, s.count);
    Put16(d.ptr + 18, s.position);
    d.ptr[20] = static_cast<char>(s.flags);
    return d;
}

// Decodes a descriptor and checks it against the block table: 147 for a
// text that is not a descriptor of a live list.
ErrorCode SortDecode(StrRef d, SortList* s) {
    if (d.ptr == nullptr || d.len != kSortDescriptorSize) return kErrSyntax;
    std::memcpy(&s->data, d.ptr, sizeof(s->data));
    s->slot = Get16(d.ptr + 8);
    s->keyLength = Get16(d.ptr + 12);
    s->width = Get16(d.ptr + 14);
    s->count = Get16(d.ptr + 16);
    s->position = Get16(d.ptr + 18);
    s->flags = static_cast<uint8_t>(d.ptr[20]);
    MemSlot* slot = nullptr;
    if (BlockSlot(s->slot, &slot) != 0 || slot->data == nullptr) return kErrSyntax;
    if (slot->owner != kOwnerSort || slot->data != s->data) return kErrSyntax;
    if (s->keyLength > s->width) return kErrSyntax;
    if (static_cast<uint32_t>(s->count) * s->width > slot->size) return kErrSyntax;
    return 0;
}

uint32_t SortBlockSize(const SortList& s) {
    MemSlot* slot = nullptr;
    return BlockSlot(s.slot, &slot) == 0 ? slot->size : 0;
}

// A new empty list with room for 256 elements.
ErrorCode SortNew(uint16_t width, uint16_t keyLength, uint8_t flags, SortList* s) {
    *s = SortList{nullptr, 0, keyLength, width, 0, 0, flags};
    uint32_t size = kSortInitialElements * width;
    if (size == 0) size = 1;
    uint16_t n = BlockAlloc(kOwnerSort, size, ' ');
    MemSlot* slot = nullptr;
    if (n == kNotFound || BlockSlot(n, &slot) != 0 || slot->data == nullptr) {
        return ErrorNote(1, kModSort, kErrOutOfMemory, kErrOutOfMemory);
    }
    s->slot = n;
    s->data = slot->data;
    return 0;
}

void SortFree(SortList* s) {
    if (s->data != nullptr) BlockFree(kOwnerSort, s->slot);
    s->data = nullptr;
}

// Makes room for one more element: the block grows to twice what the
// elements then need.
ErrorCode SortRoom(SortList* s) {
    if (s->count >= kSortMaxCount) return ErrorNote(1, kModSort, kErrOutOfMemory, kErrOutOfMemory);
    uint32_t need = (static_cast<uint32_t>(s->count) + 1) * s->width;
    if (need <= SortBlockSize(*s)) return 0;
    uint32_t size = 2 * need;
    uint16_t n = BlockAlloc(kOwnerSort, size, ' ');
    MemSlot* slot = nullptr;
    if (n == kNotFound || BlockSlot(n, &slot) != 0 || slot->data == nullptr) {
        return ErrorNote(1, kModSort, kErrOutOfMemory, kErrOutOfMemory);
    }
    std::memcpy(slot->data, s->data, static_cast<size_t>(s->count) * s->width);
    BlockFree(kOwnerSort, s->slot);
    s->slot = n;
    s->data = slot->data;
    return 0;
}

// Adds an element in order: 0, 5 when its key is present in a list of
// unique keys (nothing added), 163 when it is wider than the elements.
ErrorCode SortAdd(SortList* s, StrRef element) {
    if (element.ptr == nullptr) return StrStatus(element);
    if (element.len > s->width) return kErrBadInputData;
    const bool descending = (s->flags & kSortDescending) != 0;
    uint16_t mark = AreaMark();
    StrRef padded = AreaAllocStr(s->width, ' ');
    if (padded.ptr == nullptr) return StrStatus(padded);
    if (element.len != 0) std::memcpy(padded.ptr, element.ptr, element.len);
    uint16_t at = s->count;
    for (uint16_t i = 0; i < s->count; ++i) {
        const uint8_t* e = s->data + static_cast<size_t>(i) * s->width;
        int c = s->keyLength != 0 ? std::memcmp(e, padded.ptr, s->keyLength) : 0;
        if (c == 0) {
            if (s->flags & kSortUnique) {
                AreaRelease(mark);
                return kReadBadKey;
            }
            at = static_cast<uint16_t>(i + 1);
            break;
        }
        if (descending ? c < 0 : c > 0) {
            at = i;
            break;
        }
    }
    ErrorCode st = SortRoom(s);
    if (st == 0) {
        uint8_t* place = s->data + static_cast<size_t>(at) * s->width;
        std::memmove(place + s->width, place, static_cast<size_t>(s->count - at) * s->width);
        std::memcpy(place, padded.ptr, s->width);
        ++s->count;
    }
    AreaRelease(mark);
    return st;
}

// View of element i, its trailing blanks removed when the list says so.
StrRef SortElement(const SortList& s, uint16_t i) {
    StrRef e = StrMake(reinterpret_cast<char*>(s.data) + static_cast<size_t>(i) * s.width, s.width);
    return (s.flags & kSortTrimOutput) ? StrTrimBlank(e, kTrimTrailing) : e;
}

// Sorts the items of a list text; the empty text on any failure, or when
// the last item's addition did not give 0.
StrRef SortTextList(StrRef list, uint8_t flags) {
    uint16_t mark = AreaMark();
    const char sep = (flags & kSortNulSeparator) ? '\0' : ',';
    uint16_t width = ListItemLen(list, sep, 0);
    uint16_t items = ListCount(list, sep);
    SortList s;
    ErrorCode st = SortNew(width, width, flags, &s);
    for (uint16_t k = 1; k <= items && !ErrorIsNoted(st); ++k) {
        st = SortAdd(&s, StrUnquote(ListItem(list, sep, k)));
    }
    StrRef out = StrEmpty();
    if (st == 0) {
        uint32_t total = s.count > 0 ? s.count - 1u : 0;
        for (uint16_t i = 0; i < s.count; ++i) total += SortElement(s, i).len;
        out = total <= 0xfffe ? AreaAllocStr(static_cast<uint16_t>(total), kNoFill)
                              : StrError(kErrStringTooLong);
        char* p = out.ptr;
        for (uint16_t i = 0; i < s.count && p != nullptr; ++i) {
            if (i > 0) *p++ = sep;
            StrRef e = SortElement(s, i);
            std::memcpy(p, e.ptr, e.len);
            p += e.len;
        }
    }
    SortFree(&s);
    if (st != 0 || out.ptr == nullptr) out = StrEmpty();
    return AreaKeep(mark, StrCopy(out));
}

// The operation named by argument 1, looked at on the argument stack
// without taking it off.
int SortOperationOf(const uint16_t* kinds, uint16_t count) {
    if (count == 0 || kinds[0] != 1) return kSortText;
    StrRef first = DynGet(kListArgs, static_cast<uint16_t>(DynCount(kListArgs) - count));
    return ListIndex(STR(kSortOperations), first, ',');
}

// MOVE: the position moved as the action's move flags say; 2 when it had
// to be brought back into the list.
uint16_t SortMove(SortList* s, StrRef action) {
    int isDelete = 0;
    uint16_t flags = RecordActionFlags(action, &isDelete);
    int32_t p = s->position;
    switch (flags & kMoveSelect) {
        case kMoveFirst:
            p = 0;
            break;
        case kMoveLast:
            p = s->count - 1;
            break;
        case kMoveNext:
            ++p;
            break;
        case kMovePrevious:
            --p;
            break;
        default:
            break;
    }
    if (p < 0 || p >= s->count) {
        s->position = s->count > 0 ? static_cast<uint16_t>(s->count - 1) : 0;
        return kReadEnd;
    }
    s->position = static_cast<uint16_t>(p);
    return 0;
}

uint16_t NonNegative(int16_t v) {
    return v > 0 ? static_cast<uint16_t>(v) : 0;
}

}  // namespace

ErrorCode FnSort(ExprToken*, const uint16_t* kinds, uint16_t count) {
    uint16_t mark = AreaMark();
    int op = SortOperationOf(kinds, count);
    static const uint16_t kLow[] = {1, 2, 3, 3, 2, 2};
    static const uint16_t kHigh[] = {2, 4, 3, 3, 2, 2};
    if (count < kLow[op] || count > kHigh[op]) return kErrSyntax;

    if (op == kSortText) {
        int16_t flags = 0;
        ErrorCode st = ArgFetchInt(2, kinds, count, 0, &flags);
        StrRef list = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
        if (list.ptr == nullptr) return BuiltinText(mark, list);
        return BuiltinText(mark, SortTextList(list, static_cast<uint8_t>(flags)));
    }
    if (op == kSortNew) {
        int16_t flags = 0;
        int16_t key = 0;
        int16_t width = 0;
        ErrorCode st = ArgFetchInt(4, kinds, count, 0, &flags);
        if (st == 0) st = ArgFetchInt(3, kinds, count, 0, &key);
        if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &width);
        if (st != 0) return BuiltinText(mark, StrError(st));
        uint16_t w = NonNegative(width);
        uint16_t k = NonNegative(key);
        SortList s;
        st = SortNew(w > k ? w : k, w < k ? w : k, static_cast<uint8_t>(flags), &s);
        if (st != 0) return BuiltinText(mark, StrError(st));
        StrRef d = SortEncode(s);
        if (d.ptr == nullptr) SortFree(&s);
        return BuiltinText(mark, d);
    }

    // ADD, MOVE, GET and KILL work on a descriptor.
    StrRef third = count == 3 ? ArgFetchText(3, kinds, count, StrEmpty()) : StrEmpty();
    StrRef descriptor = ArgFetchText(2, kinds, count, StrEmpty());
    if (third.ptr == nullptr) return BuiltinText(mark, third);
    if (descriptor.ptr == nullptr) return BuiltinText(mark, descriptor);
    SortList s;
    ErrorCode st = SortDecode(descriptor, &s);
    if (st != 0) return BuiltinText(mark, StrError(st));
    switch (op) {
        case kSortAdd:
            st = SortAdd(&s, third);
            if (ErrorIsNoted(st)) return BuiltinText(mark, StrError(st));
            if (BuiltinText(mark, SortEncode(s)) != 0) return kErrOutOfMemory;
            return st;
        case kSortMove: {
            uint16_t status = SortMove(&s, third);
            VarSysSet(kSysIer, static_cast<int16_t>(status));
            return BuiltinText(mark, SortEncode(s));
        }
        case kSortGet:
            if (s.position >= s.count) return BuiltinText(mark, StrCopy(StrEmpty()));
            return BuiltinText(mark, StrCopy(SortElement(s, s.position)));
        default:
            SortFree(&s);
            return BuiltinText(mark, StrCopy(StrEmpty()));
    }
}
