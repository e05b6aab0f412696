// The variable store: names in DynStrings list 12, values in the record
// tables and list 13, arrays, the system variables, named constants and
// escapes, mark and release, and the runtime hook table.
#include "expr/variables.h"

#include <climits>
#include <cstring>
#include <iterator>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/hooks.h"
#include "expr/numbers.h"
#include "expr/tables.h"

// ---- Runtime hooks ------------------------------------------------------------------

RuntimeHookTable RuntimeHooks;

ErrorCode HookRegister(uint16_t slot, RuntimeHook fn) {
    if (slot >= kRuntimeHookSlots) return kErrNoSuchSlot;
    RuntimeHooks.slot[slot] = fn;
    return 0;
}

RuntimeHook HookGet(uint16_t slot) {
    return slot < kRuntimeHookSlots ? RuntimeHooks.slot[slot] : nullptr;
}

// ---- Fixed tables -----------------------------------------------------------------------

namespace {

// The system variables in creation order, with their initial values.
constexpr const char* kSystemVariables =
    "_AUXSTAT,_RELRES,_CURFIL,_CUREDFLD,_DEVHIG=24,_DEVWID=80,_DEVLIN,_DEVPOS,_DEVPAG,"
    "_CURROW,_STAT,_LASTKEY=4,_SGN,_UPSTAT=1,_IER,_SYSCOMPAT,_SQLSTK,_COUNT,_HCOUNT,"
    "_ADMSTAT,_COMPAT,_SCRSTAT,_LMAX,_LNUM,_LLST,_HNUM,_SAFE,_LB=128,_AUX,_KEYMAP,"
    "_TRACE=1,_PRECIS=2,_BYEAR=2000,_BKYEAR=80,_DX,_INHND,_OUTHND,_DATE,_DOCST,"
    "_WMAXROW,_USER01,_USER02,_USER03,_ACUM$,_ACUMX$,_LTEXT$";

constexpr char kConstantNames[] =
    "envron,lang,cmdline,apname,apdesc,langmodule,docpath,docroot,helppath,funclist,"
    "butlabels,maskparms,datem,datey,envvar,maincond,pdfhead,dialog,aux,scrbuf,fsel,wret,"
    "fnparm,usrfil,fileln,usrfif,top,next,previous,bottom";
constexpr int32_t kConstantValues[] = {0, 0, 1, 2,  3,  4,  5,  5,  7,  8,  9,  10, 100, 10000, 9,
                                       1, 3, 7, 31, 32, 33, 34, 35, 36, 37, 38, 36, 16,  20,    32};

constexpr char kEscapeNames[] = "lf$,tab$,pchr$,null$";
constexpr const char* kEscapeTexts[] = {"\r\n", "\t", "\\", ""};
static_assert(ListCountOf(kConstantNames, ',') == std::size(kConstantValues));
static_assert(ListCountOf(kEscapeNames, ',') == std::size(kEscapeTexts));

constexpr char kMissingArgument = 27;  // argument-stack entry of an omitted argument

ArrayIndexEvaluator gIndexEvaluator;

StrRef NameList(int16_t list) {
    return DynGet(kListVarNames, static_cast<uint16_t>(list));
}

// ---- Name cache ----
// Walking a comma list to find a name passes every name before it (the
// system variables come first), so found names are remembered in a fixed
// two-way table: the bucket of a name's hash holds, for the two names last
// stored there, the list, the index and the offset of the item in the list
// text.
//
// An entry is served only while its generation is its list's current one and
// the item at its offset is still exactly the name. Appending a name leaves
// every earlier item where it was, so entries stay good; cutting a list back
// or replacing it moves the list to a new generation, which forgets them all.
// The list's length is recorded at every change made here; a length found
// different at a lookup means a change made elsewhere, and also forgets.
constexpr uint16_t kNameCacheBuckets = 256;  // a power of two

struct NameCacheEntry {
    uint32_t generation;  // 0: empty
    uint16_t offset;      // first byte of the item in the list text
    uint16_t index;       // 0-based position in the list
    int16_t list;
};

struct NameCache {
    uint32_t generation[4];                      // current generation of each list, from 1
    uint16_t length[4];                          // each list's length at its last change here
    NameCacheEntry entry[kNameCacheBuckets][2];  // [0] is the newer
};

NameCache gNameCache;

// A new generation for the list and the length it now has. On the wrap of
// the counter every entry is cleared, so no old entry can match again.
void NameCacheForget(int16_t list, uint16_t length) {
    uint32_t& g = gNameCache.generation[list];
    if (++g == 0) {
        std::memset(gNameCache.entry, 0, sizeof gNameCache.entry);
        g = 1;
    }
    gNameCache.length[list] = length;
}

NameCacheEntry* NameCacheBucket(StrRef name) {
    uint32_t h = VarNameHash(name.ptr, name.len);
    return gNameCache.entry[(h ^ (h >> 16)) & (kNameCacheBuckets - 1)];
}

void NameCacheStore(StrRef name, int16_t list, uint16_t index, uint16_t offset) {
    NameCacheEntry* bucket = NameCacheBucket(name);
    bucket[1] = bucket[0];
    bucket[0] = NameCacheEntry{gNameCache.generation[list], offset, index, list};
}

// Whether the entry is current and names's item at its offset is name.
bool NameCacheHolds(const NameCacheEntry* e, StrRef name, int16_t list, StrRef names) {
    if (e->generation == 0 || e->generation != gNameCache.generation[list] || e->list != list) {
        return false;
    }
    uint32_t end = static_cast<uint32_t>(e->offset) + name.len;
    return end <= names.len && (end == names.len || names.ptr[end] == ',') &&
           (e->offset == 0 || names.ptr[e->offset - 1] == ',') &&
           std::memcmp(names.ptr + e->offset, name.ptr, name.len) == 0;
}

// The remembered index of a name in names (the current text of its list),
// or kNotFound when the cache cannot vouch for one.
uint16_t NameCacheFind(StrRef name, int16_t list, StrRef names) {
    if (names.len != gNameCache.length[list]) NameCacheForget(list, names.len);
    const NameCacheEntry* bucket = NameCacheBucket(name);
    if (NameCacheHolds(&bucket[0], name, list, names)) return bucket[0].index;
    if (NameCacheHolds(&bucket[1], name, list, names)) return bucket[1].index;
    return kNotFound;
}

// The only writer of the name lists: stores one list's text and keeps the
// cache true to it. appended says that the text is the old one with names
// added at its end.
ErrorCode NamesStore(int16_t list, StrRef text, int appended) {
    ErrorCode e = DynSet(kListVarNames, static_cast<uint16_t>(list), text);
    uint16_t length = NameList(list).len;
    if (e == 0 && appended) {
        gNameCache.length[list] = length;
    } else {
        NameCacheForget(list, length);
    }
    return e;
}

// Empties the name lists and forgets every cached name.
void NamesClear() {
    DynTruncate(kListVarNames, 0);
    for (int16_t k = 0; k < 4; k++) NameCacheForget(k, 0);
}

int16_t ListOfKind(int16_t kind) {
    switch (kind) {
        case kKindNumber:
            return kVarListNumbers;
        case kKindText:
            return kVarListTexts;
        case kKindArray:
            return kVarListArrays;
        default:
            return kVarListIntegers;
    }
}

ErrorCode PushNumber(int32_t v) {
    StrRef e = AreaPush(4);
    if (e.ptr == nullptr) return e.len;
    std::memcpy(e.ptr, &v, 4);
    return 0;
}

// A value entry read as a number, by the rule of AreaInt: 4 bytes are the
// number, an empty entry is 0, anything else -1.
int32_t EntryNumber(StrRef e) {
    if (e.ptr == nullptr || e.len == 0) return 0;
    if (e.len != 4) return -1;
    int32_t v;
    std::memcpy(&v, e.ptr, 4);
    return v;
}

ErrorCode StatusOf(StrRef s) {
    return s.ptr != nullptr ? 0 : StrStatus(s);
}

FieldVarProvider Provider(StrRef name) {
    if (name.len == 0 || name.ptr[0] != '_') return nullptr;
    return HookAs<FieldVarProvider>(kHookFieldVariables);
}

// Appends a new name to its kind's list; its index is the old item count.
// Names holding a separator or a quote could not be found again as one item,
// so they are refused like a full list.
ErrorCode VarCreateName(StrRef name, int16_t list, uint16_t* index) {
    if (StrFindAny(name, 0, STR(",'\""), 1) != kNotFound ||
        StrFindChar(name, 0, '\0', 1) != kNotFound) {
        return kErrVarName;
    }
    uint16_t mark = AreaMark();
    StrRef names = NameList(list);
    // A change made elsewhere since the last one here is forgotten first, so
    // the append below keeps only entries that match the list as it is.
    if (names.len != gNameCache.length[list]) NameCacheForget(list, names.len);
    uint16_t count = ListCount(names, ',');
    StrRef grown = ListSet(names, name, ',', 0);
    ErrorCode e = StatusOf(grown);
    if (e == 0) e = NamesStore(list, grown, 1);
    uint16_t length = grown.len;
    AreaRelease(mark);
    if (e != 0) return kErrVarName;
    *index = count;
    NameCacheStore(name, list, count, static_cast<uint16_t>(length - name.len));
    return 0;
}

// Integer value of an index as integer variables convert numbers.
int32_t IndexValue(int32_t number) {
    return static_cast<int16_t>(NumberToInt(number));
}

VarStruct* ArrayRecord(StrRef name, uint16_t* index) {
    VarLookup l = VarFind(name);
    if (l.kind != kKindArray || l.index == kNotFound) return nullptr;
    if (index != nullptr) *index = l.index;
    return static_cast<VarStruct*>(TableRecord(kTableArrays, l.index));
}

// The flat position of an element; 168 beyond the element count, 128 for an
// index given as a text.
ErrorCode ArrayPosition(const VarStruct* a, const ArrayIndexes* idx, uint16_t* position) {
    uint16_t n = idx->count < 4 ? idx->count : 4;
    if (idx->textMask & ((1u << n) - 1)) return kErrTypeMismatch;
    int64_t p = 0;
    int64_t stride = 1;
    for (int k = n - 1; k >= 0; k--) {
        p += IndexValue(idx->value[k]) * stride;
        stride *= k < 4 ? a->extents[k] : 0;
    }
    if (p < 0 || p >= a->count) return kErrDataOutBound;
    *position = static_cast<uint16_t>(p);
    return 0;
}

// Writes one element: integers get the number divided by the scale
// truncated toward zero, numbers their 4 bytes, texts the value's bytes from
// the start of the field (a longer text is cut to the width, a number is
// written as its text). A text into a number or integer element is 128.
ErrorCode ElementWrite(VarStruct* a, uint16_t position, StrRef value, int valueIsText) {
    uint8_t* at = a->data + static_cast<uint32_t>(position) * a->width;
    if (a->kind == kKindText) {
        uint16_t mark = AreaMark();
        StrRef t = valueIsText ? value : NumberText(EntryNumber(value));
        ErrorCode e = StatusOf(t);
        if (e == 0) std::memcpy(at, t.ptr, t.len < a->width ? t.len : a->width);
        AreaRelease(mark);
        return e;
    }
    if (valueIsText) return kErrTypeMismatch;
    int32_t number = EntryNumber(value);
    if (a->kind == kKindInteger) {
        int16_t v = static_cast<int16_t>(number / VarScale());
        std::memcpy(at, &v, 2);
    } else {
        std::memcpy(at, &number, 4);
    }
    return 0;
}

// Default index evaluator: each item of ⟨i;j⟩ is a number literal or the
// name of a scalar variable.
ErrorCode DefaultIndexes(StrRef list, ArrayIndexes* out) {
    *out = ArrayIndexes{0, 0, {0, 0, 0, 0}};
    uint16_t items = ListCount(list, ';');
    for (uint16_t k = 1; k <= items && out->count < 4; k++) {
        uint16_t mark = AreaMark();
        StrRef item = StrTrimBlank(ListItem(list, ';', k), kTrimBoth);
        char c = item.len > 0 ? item.ptr[0] : '0';
        int32_t v = 0;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            v = NumberFromText(item, VarPrecis());
        } else {
            ErrorCode e = VarRead(item);
            if (e != 0) {
                AreaRelease(mark);
                return e;
            }
            if (VarKindOf(item) == kKindText) {
                out->textMask = static_cast<uint16_t>(out->textMask | (1u << out->count));
            } else {
                v = EntryNumber(AreaTop());
            }
        }
        AreaRelease(mark);
        out->value[out->count++] = v;
    }
    return 0;
}

}  // namespace

// ---- Kinds and lookup -------------------------------------------------------------

// One pass over the name: "@" anywhere makes it invalid, else "(" anywhere
// an array, else "$" a text, else "#" a number.
int16_t VarKindOf(StrRef name) {
    if (name.ptr == nullptr || name.len == 0) return kKindInvalid;
    int seen = 0;  // bit 0 "#", bit 1 "$", bit 2 "("
    for (uint16_t i = 0; i < name.len; i++) {
        switch (name.ptr[i]) {
            case '@':
                return kKindInvalid;
            case '(':
                seen |= 4;
                break;
            case '$':
                seen |= 2;
                break;
            case '#':
                seen |= 1;
                break;
            default:
                break;
        }
    }
    if (seen & 4) return kKindArray;
    if (seen & 2) return kKindText;
    if (seen & 1) return kKindNumber;
    return kKindInteger;
}

namespace {

// The index of a valid name in its list, or kNotFound.
uint16_t IndexInList(StrRef name, int16_t list) {
    StrRef names = NameList(list);
    uint16_t index = NameCacheFind(name, list, names);
    if (index != kNotFound) return index;
    uint16_t n = ListIndex(names, name, ',');
    if (n == 0) return kNotFound;
    index = static_cast<uint16_t>(n - 1);
    NameCacheStore(name, list, index, ListItemSpan(names, ',', n).offset);
    return index;
}

}  // namespace

VarLookup VarFind(StrRef name) {
    int16_t kind = VarKindOf(name);
    int16_t list = ListOfKind(kind);
    return VarLookup{kind, list, kind == kKindInvalid ? kNotFound : IndexInList(name, list)};
}

// ---- Scale and system variables --------------------------------------------------

void VarSysSet(SysVar v, int16_t value) {
    // Devices set their five variables after every text they print, mostly
    // to what they hold already.
    int16_t* r = static_cast<int16_t*>(TableRecord(kTableIntegers, v));
    if (r != nullptr && *r == value) return;
    if (v < TableCount(kTableIntegers)) TableStore(kTableIntegers, v, &value);
}

int VarSysTest(SysVar v, int16_t bits) {
    return (VarSys(v) & bits) != 0;
}
void VarSysSetBits(SysVar v, int16_t bits) {
    VarSysSet(v, static_cast<int16_t>(VarSys(v) | bits));
}
void VarSysClearBits(SysVar v, int16_t bits) {
    VarSysSet(v, static_cast<int16_t>(VarSys(v) & ~bits));
}

// ---- Constants and escapes -------------------------------------------------------

int VarNamedConstant(StrRef term, int32_t* value) {
    if (term.ptr == nullptr || term.len < 2 || term.ptr[0] != '.' || term.ptr[1] < 'A') return 0;
    uint16_t k = ListIndex(StrFromC(kConstantNames), StrSub(term, 1, kNotFound), ',');
    if (k == 0) return 0;
    *value = kConstantValues[k - 1];
    return 1;
}

StrRef VarEscape(StrRef name) {
    if (name.ptr == nullptr || name.len < 2 || name.ptr[0] != '.') {
        return StrError(kErrBadInputData);
    }
    uint16_t k = ListIndex(StrFromC(kEscapeNames), StrSub(name, 1, kNotFound), ',');
    if (k == 0) return StrError(kErrBadInputData);
    return StrFromC(kEscapeTexts[k - 1]);
}

// ---- Scalars ------------------------------------------------------------------------

ErrorCode VarFromText(int16_t kind, StrRef text) {
    if (text.ptr == nullptr) return StrStatus(text);
    switch (kind) {
        case kKindInteger:
            return PushNumber(NumberFromIntText(text));
        case kKindText:
            return AreaCopy(text);
        case kKindNumber: {
            ErrorCode status = 0;
            int32_t v = NumberFromText(text, VarPrecis(), &status);
            return status != 0 ? status : PushNumber(v);
        }
        default:
            return kErrSyntax;
    }
}

ErrorCode VarRead(StrRef name) {
    if (name.ptr == nullptr) return StrStatus(name);
    uint16_t mark = AreaMark();
    int16_t kind = VarKindOf(name);
    if (FieldVarProvider provider = Provider(name)) {
        StrRef answer = provider(name, kFieldRead);
        if (answer.ptr != nullptr) {
            ErrorCode e = VarFromText(kind, answer);
            if (e != 0) {
                AreaRelease(mark);
                return e;
            }
            return StatusOf(AreaKeep(mark, AreaTop()));
        }
        AreaRelease(mark);
        ErrorCode status = StrStatus(answer);
        if (status != kErrBadInputData) return status;
    }
    VarLookup l = VarFind(name);
    ErrorCode e = 0;
    switch (kind) {
        case kKindInteger: {
            const int16_t* r = static_cast<const int16_t*>(TableRecord(kTableIntegers, l.index));
            e = PushNumber(r == nullptr ? 0 : NumberFromInt(*r));
            break;
        }
        case kKindNumber: {
            const int32_t* r = static_cast<const int32_t*>(TableRecord(kTableNumbers, l.index));
            e = PushNumber(r == nullptr ? 0 : *r);
            break;
        }
        case kKindText: {
            StrRef escape = VarEscape(name);
            if (escape.ptr != nullptr) {
                e = AreaCopy(escape);
            } else if (l.index == kNotFound) {
                e = AreaCopy(StrEmpty());
            } else {
                e = AreaCopy(DynGet(kListTextValues, l.index));
            }
            break;
        }
        default:
            e = kErrSyntax;
            break;
    }
    if (e != 0) {
        AreaRelease(mark);
        return e;
    }
    return StatusOf(AreaKeep(mark, AreaTop()));
}

ErrorCode VarAssign(StrRef name, StrRef value) {
    if (name.ptr == nullptr) return StrStatus(name);
    if (value.ptr == nullptr) return StrStatus(value);
    uint16_t mark = AreaMark();
    if (FieldVarProvider provider = Provider(name)) {
        ErrorCode e = AreaCopy(value);
        if (e != 0) return e;
        StrRef answer = provider(name, kFieldWrite);
        AreaRelease(mark);
        ErrorCode status = StatusOf(answer);
        if (status != kErrBadInputData) return status;
    }
    VarLookup l = VarFind(name);
    ErrorCode e = 0;
    if (l.kind != kKindInteger && l.kind != kKindNumber && l.kind != kKindText) {
        e = kErrSyntax;
    } else if (l.index == kNotFound) {
        e = VarCreateName(name, l.list, &l.index);
    }
    if (e == 0) {
        if (l.kind == kKindInteger) {
            int16_t v = NumberToInt(EntryNumber(value));
            e = TableStore(kTableIntegers, l.index, &v);
        } else if (l.kind == kKindNumber) {
            int32_t v = EntryNumber(value);
            e = TableStore(kTableNumbers, l.index, &v);
        } else {
            e = DynSet(kListTextValues, l.index, value);
        }
    }
    AreaRelease(mark);
    if (e != 0) ErrorNote(1, kModVarNmAssign, e, 0);
    return e;
}

// ---- Resolved scalars ----------------------------------------------------------

int VarResolve(StrRef name, VarSlot* slot) {
    *slot = VarSlot{0, 0, DynChanges(kListVarNames)};
    if (name.ptr == nullptr || name.len == 0 || name.ptr[0] == '_' || name.ptr[0] == '.') return 0;
    VarLookup l = VarFind(name);
    if ((l.kind != kKindInteger && l.kind != kKindNumber && l.kind != kKindText) ||
        l.index == kNotFound) {
        return 0;
    }
    slot->kind = l.kind;
    slot->index = l.index;
    return 1;
}

int VarSlotStale(const VarSlot* slot) {
    return slot->names == 0 || slot->names != DynChanges(kListVarNames);
}

// What VarRead does for a variable found in the store.
ErrorCode VarReadSlot(const VarSlot* slot) {
    if (slot->kind == 0 || VarSlotStale(slot)) return kNotFound;
    switch (slot->kind) {
        case kKindInteger: {
            const int16_t* r =
                static_cast<const int16_t*>(TableRecord(kTableIntegers, slot->index));
            return PushNumber(r == nullptr ? 0 : NumberFromInt(*r));
        }
        case kKindNumber: {
            const int32_t* r = static_cast<const int32_t*>(TableRecord(kTableNumbers, slot->index));
            return PushNumber(r == nullptr ? 0 : *r);
        }
        default:
            return AreaCopy(DynGet(kListTextValues, slot->index));
    }
}

// What VarAssign does for a variable found in the store.
ErrorCode VarAssignSlot(const VarSlot* slot, StrRef value) {
    if (slot->kind == 0 || VarSlotStale(slot)) return kNotFound;
    uint16_t mark = AreaMark();
    ErrorCode e;
    if (slot->kind == kKindInteger) {
        int16_t v = NumberToInt(EntryNumber(value));
        e = TableStore(kTableIntegers, slot->index, &v);
    } else if (slot->kind == kKindNumber) {
        int32_t v = EntryNumber(value);
        e = TableStore(kTableNumbers, slot->index, &v);
    } else {
        e = DynSet(kListTextValues, slot->index, value);
    }
    AreaRelease(mark);
    if (e != 0) ErrorNote(1, kModVarNmAssign, e, 0);
    return e;
}

ErrorCode VarAssignNumber(StrRef name, int32_t n) {
    ErrorCode e = PushNumber(NumberFromInt(n));
    if (e != 0) return e;
    return VarAssign(name, AreaTop());
}

ErrorCode VarAssignInput(StrRef name, StrRef input, int isValue) {
    if (name.ptr == nullptr) return StrStatus(name);
    if (input.ptr == nullptr) return StrStatus(input);
    uint16_t mark = AreaMark();
    ErrorCode e = 0;
    StrRef value = input;
    if (!isValue) {
        StrRef clean = NumberInputClean(input);
        e = StatusOf(clean);
        if (e == 0) e = PushNumber(NumberFromText(clean, VarPrecis()));
        if (e != 0) {
            AreaRelease(mark);
            return e;
        }
        value = AreaTop();
    }
    const int isText = isValue != 0;
    uint16_t open = StrFindChar(name, 0, '(', 1);
    int16_t kind = VarKindOf(name);
    if (open == kNotFound) {
        // A plain variable: the value must be of the variable's kind.
        if (kind == kKindInvalid || isText != (kind == kKindText)) {
            e = kErrTypeMismatch;
        } else {
            e = VarAssign(name, value);
        }
    } else if (open > 0 && name.ptr[name.len - 1] == ')' && kind != kKindInvalid) {
        StrRef arrayName = StrSub(name, 0, static_cast<uint16_t>(open + 1));
        StrRef list = StrSub(name, static_cast<int16_t>(open + 1),
                             static_cast<uint16_t>(name.len - open - 2));
        ArrayIndexes idx;
        e = ArrayIndexesFromText(list, &idx);
        if (e == 0) e = ArrayWrite(arrayName, &idx, value, isText);
    } else {
        e = kErrTypeMismatch;
    }
    AreaRelease(mark);
    return e;
}

// ---- Arrays -----------------------------------------------------------------------

const VarStruct* ArrayFind(StrRef name) {
    return ArrayRecord(name, nullptr);
}

void ArraySetIndexEvaluator(ArrayIndexEvaluator fn) {
    gIndexEvaluator = fn;
}

ErrorCode ArrayIndexesFromText(StrRef indexList, ArrayIndexes* out) {
    if (indexList.ptr == nullptr) return StrStatus(indexList);
    return gIndexEvaluator != nullptr ? gIndexEvaluator(indexList, out)
                                      : DefaultIndexes(indexList, out);
}

ErrorCode ArrayCreate(StrRef name, const int32_t* highest, uint16_t count) {
    if (name.ptr == nullptr) return StrStatus(name);
    VarLookup l = VarFind(name);
    if (l.kind != kKindArray) return kErrSyntax;
    if (l.index != kNotFound) return kErrVarName;
    ErrorCode e = VarCreateName(name, kVarListArrays, &l.index);
    if (e != 0) return e;
    // From here on the name stays listed, even when the array cannot be made.
    if (count > 4) return kErrDimStruct;
    VarStruct a{};
    a.kind = VarKindOf(StrSub(name, 0, static_cast<uint16_t>(name.len - 1)));
    if (a.kind != kKindInteger && a.kind != kKindNumber && a.kind != kKindText) {
        return kErrTypeMismatch;
    }
    uint16_t mark = AreaMark();
    StrRef initial = StrEmpty();
    if (a.kind == kKindText) {
        // The text's initial value and width are the top built-in argument.
        initial = DynCount(kListArgs) > 0 ? DynPopValue(kListArgs) : StrEmpty();
        if (initial.ptr == nullptr) initial = StrEmpty();
        if (initial.len == 1 && initial.ptr[0] == kMissingArgument) initial.len = 0;
        a.width = initial.len;
    } else {
        a.width = a.kind == kKindInteger ? 2 : 4;
    }
    a.dimensions = count;
    uint32_t elements = 1;
    int tooLarge = 0;
    for (uint16_t k = 0; k < count; k++) {
        int64_t extent = static_cast<int64_t>(highest[k]) + 1;
        if (extent < 1 || extent > 0xffff) {
            tooLarge = 1;
            break;
        }
        a.extents[k] = static_cast<uint16_t>(extent);
        elements *= static_cast<uint32_t>(extent);
        if (elements > 0xffff) tooLarge = 1;
        if (tooLarge) break;
    }
    if (!tooLarge && (elements == 1 || a.width == 0)) {
        AreaRelease(mark);
        return kErrSyntax;
    }
    // Counts and sizes must fit the descriptor's 16-bit fields.
    if (tooLarge || elements * a.width > 0xffff) {
        AreaRelease(mark);
        return kErrDimStruct;
    }
    a.count = static_cast<uint16_t>(elements);
    a.data = static_cast<uint8_t*>(BlockNew(kOwnerVarStruct, elements * a.width));
    if (a.data == nullptr) {
        AreaRelease(mark);
        return kErrOutOfMemory;
    }
    if (a.kind == kKindText) {
        for (uint32_t i = 0; i < elements; i++)
            std::memcpy(a.data + i * a.width, initial.ptr, a.width);
    }
    AreaRelease(mark);
    e = TableStore(kTableArrays, l.index, &a);
    if (e != 0) BlockFreePtr(kOwnerVarStruct, a.data);
    return e;
}

ErrorCode ArrayRead(StrRef name, const ArrayIndexes* indexes) {
    if (name.ptr == nullptr) return StrStatus(name);
    uint16_t n = indexes->count < 4 ? indexes->count : 4;
    if (indexes->textMask & ((1u << n) - 1)) return kErrTypeMismatch;
    VarLookup l = VarFind(name);
    if (l.kind != kKindArray) return kErrSyntax;
    if (l.index == kNotFound) {
        // The first reference makes the array, its indexes being the highest.
        int32_t highest[4];
        for (uint16_t k = 0; k < n; k++) highest[k] = IndexValue(indexes->value[k]);
        ErrorCode e = ArrayCreate(name, highest, indexes->count > 4 ? indexes->count : n);
        if (e != 0) return e;
    }
    VarStruct* a = ArrayRecord(name, nullptr);
    if (a == nullptr || a->data == nullptr) return kErrDataOutBound;
    uint16_t p;
    ErrorCode e = ArrayPosition(a, indexes, &p);
    if (e != 0) return e;
    const uint8_t* at = a->data + static_cast<uint32_t>(p) * a->width;
    if (a->kind == kKindText) return AreaCopy(StrMake(reinterpret_cast<const char*>(at), a->width));
    if (a->kind == kKindInteger) {
        int16_t v;
        std::memcpy(&v, at, 2);
        return PushNumber(NumberFromInt(v));
    }
    int32_t v;
    std::memcpy(&v, at, 4);
    return PushNumber(v);
}

ErrorCode ArrayWrite(StrRef name, const ArrayIndexes* indexes, StrRef value, int valueIsText) {
    if (name.ptr == nullptr) return StrStatus(name);
    if (value.ptr == nullptr) return StrStatus(value);
    uint16_t index;
    VarStruct* a = ArrayRecord(name, &index);
    if (VarFind(name).index == kNotFound) return kErrDimStruct;
    if (a == nullptr || a->data == nullptr) return kErrDataOutBound;
    uint16_t p;
    ErrorCode e = ArrayPosition(a, indexes, &p);
    if (e != 0) return e;
    return ElementWrite(a, p, value, valueIsText);
}

ErrorCode ArrayFill(StrRef name, StrRef value, int valueIsText, uint16_t first, uint16_t last) {
    if (name.ptr == nullptr) return StrStatus(name);
    if (value.ptr == nullptr) return StrStatus(value);
    VarStruct* a = ArrayRecord(name, nullptr);
    if (a == nullptr || a->data == nullptr) return kErrDataOutBound;
    for (uint32_t p = first; p < last && p < a->count; p++) {
        ErrorCode e = ElementWrite(a, static_cast<uint16_t>(p), value, valueIsText);
        if (e != 0) return e;
    }
    return 0;
}

ErrorCode ArrayAddNumber(StrRef name, uint16_t index, int32_t n, int add) {
    if (name.ptr == nullptr) return StrStatus(name);
    VarLookup l = VarFind(name);
    if (l.index == kNotFound) return kErrDimStruct;
    VarStruct* a = l.kind == kKindArray
                       ? static_cast<VarStruct*>(TableRecord(kTableArrays, l.index))
                       : nullptr;
    if (a == nullptr || a->data == nullptr || index >= a->count) return kErrDataOutBound;
    if (a->kind != kKindNumber) return kErrTypeMismatch;
    uint8_t* at = a->data + static_cast<uint32_t>(index) * 4;
    int32_t v = 0;
    if (add) std::memcpy(&v, at, 4);
    // A sum past the range is an error and leaves the element as it was:
    // a total never wraps round.
    int64_t sum = static_cast<int64_t>(v) + n;
    if (sum > INT32_MAX || sum < INT32_MIN) return kErrExpCalc;
    v = static_cast<int32_t>(sum);
    std::memcpy(at, &v, 4);
    return 0;
}

// ---- Screen codes -------------------------------------------------------------------

ErrorCode ScreenCodeVar(int32_t n, char* code, int32_t* number) {
    uint16_t mark = AreaMark();
    StrRef name = StrFormat(24, STR("_V%s$"), IntToStr(n));
    VarLookup l = VarFind(name);
    if (name.ptr == nullptr || l.index == kNotFound) {
        AreaRelease(mark);
        return kErrVariableScreenField;
    }
    StrRef text = DynGet(kListTextValues, l.index);
    *code = text.len > 0 ? text.ptr[0] : '\0';
    *number = StrToInt(StrSub(text, 1, kNotFound));
    AreaRelease(mark);
    return 0;
}

// ---- Mark and release ---------------------------------------------------------------

VarMarkRecord VarMark() {
    VarMarkRecord m{};
    for (int16_t k = 0; k < 4; k++) {
        StrRef names = NameList(k);
        m.nameLength[k] = names.len;
        m.nameCount[k] = ListCount(names, ',');
    }
    m.integers = TableCount(kTableIntegers);
    m.numbers = TableCount(kTableNumbers);
    m.texts = DynCount(kListTextValues);
    m.arrays = TableCount(kTableArrays);
    return m;
}

ErrorCode VarRelease(const VarMarkRecord* mark) {
    for (int16_t k = 0; k < 4; k++) {
        if (NameList(k).len < mark->nameLength[k]) return kErrInternal;
    }
    for (int16_t k = 0; k < 4; k++) {
        StrRef names = NameList(k);
        if (names.len == mark->nameLength[k]) continue;
        ErrorCode e = NamesStore(k, StrSub(names, 0, mark->nameLength[k]), 0);
        if (e != 0) return e;
    }
    while (TableCount(kTableIntegers) > mark->integers) {
        TableDelete(kTableIntegers, static_cast<uint16_t>(TableCount(kTableIntegers) - 1));
    }
    while (TableCount(kTableNumbers) > mark->numbers) {
        TableDelete(kTableNumbers, static_cast<uint16_t>(TableCount(kTableNumbers) - 1));
    }
    while (TableCount(kTableArrays) > mark->arrays) {
        uint16_t last = static_cast<uint16_t>(TableCount(kTableArrays) - 1);
        VarStruct* a = static_cast<VarStruct*>(TableRecord(kTableArrays, last));
        if (a->data != nullptr) BlockFreePtr(kOwnerVarStruct, a->data);
        TableDelete(kTableArrays, last);
    }
    for (uint16_t i = mark->texts; i < DynCount(kListTextValues); i++) {
        ErrorCode e = DynSet(kListTextValues, i, StrEmpty());
        if (e != 0) return e;
    }
    return 0;
}

// ---- Start-up and shutdown ----------------------------------------------------------

ErrorCode VarInitSystem() {
    ErrorCode e = 0;
    if (gMemory.slotCount == 0) e = DynInit();
    if (e == 0) e = TablesInit();
    if (e == 0) e = TableSetup(kTableIntegers, sizeof(int16_t));
    if (e == 0) e = TableSetup(kTableNumbers, sizeof(int32_t));
    if (e == 0) e = TableSetup(kTableArrays, sizeof(VarStruct));
    if (e != 0) return e;
    for (int16_t k = 0; k < 4; k++) NameCacheForget(k, NameList(k).len);
    // The list is walked once, item after item.
    StrRef rest = StrFromC(kSystemVariables);
    uint16_t items = ListCount(rest, ',');
    for (uint16_t k = 1; k <= items && e == 0; k++) {
        uint16_t mark = AreaMark();
        StrRef item = ListItem(rest, ',', 1);
        rest = ListRest(rest, ',');
        StrRef name = ListItem(item, '=', 1);
        e = VarFromText(VarKindOf(name), ListItem(item, '=', 2));
        if (e == 0) e = VarAssign(name, AreaTop());
        AreaRelease(mark);
    }
    return e;
}

ErrorCode VarAssignFileNumbers(uint16_t fileCount, VarFileNameFn bareName) {
    for (uint16_t i = 1; i <= fileCount; i++) {
        uint16_t mark = AreaMark();
        StrRef name = StrCase(bareName(i), 0);
        ErrorCode e = StatusOf(name);
        if (e == 0) e = VarAssignNumber(name, i);
        AreaRelease(mark);
        if (e != 0) return e;
    }
    return 0;
}

ErrorCode VarFreeAll() {
    for (uint16_t i = 0; i < TableCount(kTableArrays); i++) {
        VarStruct* a = static_cast<VarStruct*>(TableRecord(kTableArrays, i));
        if (a->data != nullptr) BlockFreePtr(kOwnerVarStruct, a->data);
    }
    TablesFree();
    // The names and text values go with the store; empty them so that a
    // later VarInitSystem starts from nothing.
    NamesClear();
    DynTruncate(kListTextValues, 0);
    return 0;
}
