// The cache of prepared expressions: a fixed table of the texts evaluated
// before, each with what preparing and scanning it produced, so that a text
// seen again goes straight to evaluation.
//
// What an entry holds and what each part depends on:
// - the text as written (the key) and its prepared text: nothing else;
// - the scans of its terms (class flags, operator, precedence, positions,
//   function number), each for the start and end it was scanned between:
//   the function list in list 0 (an application may append names), so they
//   are kept with list 0's change count; field references depend on the
//   dictionary and the open set and are never kept;
// - number literals as read: the scale and the locale (list 0);
// - quoted literals found to be the bytes between their quotes: nothing;
// - where a variable's value lives: the variable names (list 12);
// - for a text of literals and operators only, its value: the scale, list 0
//   and the wildcard bit of _AUXSTAT.
// A part whose dependencies changed is forgotten when it is next looked at.
// An entry in use by an evaluation is pinned and never replaced, since the
// scanner's tokens point into its prepared text.
//
// A text is let in on its second sighting; the table is 64 sets of 4
// entries, and a new text replaces the least used unpinned entry of its set.
#include <cstdint>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/invariant.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/variables.h"

namespace {

constexpr uint16_t kWays = 4;           // entries per set
constexpr uint16_t kSets = 64;          // a power of two
constexpr uint16_t kPreparedMax = 255;  // prepared texts longer than this are not kept
constexpr uint16_t kTermsMax = 48;      // scans kept per entry
constexpr uint16_t kValueMax = 32;      // longest value kept
constexpr int16_t kAuxStatNoWildcards = 128;

enum : uint8_t { kValueUnknown = 0, kValueKept, kValueNever };

struct CachedTerm {
    uint16_t start;  // where the term begins in the prepared text
    uint16_t end;    // the end of the text it was scanned in
    uint16_t op;
    uint16_t flags;
    uint16_t termLength;
    uint16_t next;  // in the prepared text
    uint16_t argLength;
    uint16_t precedence;
    uint16_t function;
    int16_t literalPrecis;  // the scale of literal, -1 when none is kept
    int32_t literal;        // the literal's held value
    uint32_t literalStamp;  // list 0's change count when it was read
    VarSlot slot;           // a variable's place, names 0 until it is resolved
    bool quotedInner;       // a quoted literal whose value is the text inside its quotes
};

struct CacheEntry {
    bool used;
    uint8_t valueState;  // kValueUnknown, kValueKept or kValueNever
    uint8_t valueIsText;
    uint8_t valueWild;  // the wildcard bit of _AUXSTAT the value was computed with
    uint16_t keyLength;
    uint16_t preparedLength;
    uint16_t pins;       // evaluations running on the prepared text
    uint16_t uses;       // hits, halved whenever its set takes a new text
    uint32_t lastUse;    // the clock at its last hit or its storing
    uint32_t scanStamp;  // list 0's change count the scans were made under
    uint16_t termCount;
    uint16_t valueLength;
    uint32_t valueStamp;
    int16_t valuePrecis;
    char value[kValueMax];
    char key[kExprCacheTextMax];
    char prepared[kPreparedMax];
    uint8_t termAt[kPreparedMax];  // by start position: index + 1 in terms, 0 for none
    CachedTerm terms[kTermsMax];
};

// The tags of the entries (hash with its low bit set, 0 for an empty
// entry) apart from them, so that looking a text up reads one line.
struct Cache {
    uint32_t tag[kSets * kWays];
    CacheEntry entry[kSets * kWays];
};

Cache gCache;

constexpr uint32_t kSeenBits = 16384;  // a power of two
struct SeenTexts {
    uint64_t bits[kSeenBits / 64];
    uint32_t count;  // bits set
};
SeenTexts gSeen;
bool gEnabled = true;
bool gImpure = false;  // the evaluation being watched read more than literals
ExprCacheCounts gCounts;
uint32_t gClock;  // counts lookups, to order the entries by their last use

uint32_t ListStamp() {
    return DynChanges(kListGlobals);
}

uint8_t WildBit() {
    return VarSysTest(kSysAuxStat, kAuxStatNoWildcards) ? 1 : 0;
}

// A hash of the text eight bytes at a time.
uint32_t TextHash(StrRef s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.len;
    uint16_t i = 0;
    for (; i + 8 <= s.len; i = static_cast<uint16_t>(i + 8)) {
        uint64_t w;
        std::memcpy(&w, s.ptr + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    if (i < s.len) std::memcpy(&w, s.ptr + i, s.len - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

// The term scanned last: its value is looked up right after the scan, so
// the lookup starts here. Emptied whenever an entry's scans are.
struct LastTerm {
    const char* text;  // the token's text
    uint16_t start;    // the term's start in it
    uint16_t length;   // the token's length
    CachedTerm* term;
};
LastTerm gLast;

void ForgetScans(CacheEntry* e) {
    gLast.term = nullptr;
    std::memset(e->termAt, 0, sizeof e->termAt);
    e->termCount = 0;
    e->scanStamp = ListStamp();
}

// The entry found last, where the terms of one evaluation are looked up
// one after the other.
CacheEntry* gCurrent;

// The entry whose prepared text p points into (or just past), with p's
// offset in it; null for any other text.
CacheEntry* EntryOf(const char* p, uint16_t* base) {
    if (gCurrent != nullptr && p >= gCurrent->prepared &&
        p <= gCurrent->prepared + gCurrent->preparedLength) {
        *base = static_cast<uint16_t>(p - gCurrent->prepared);
        return gCurrent;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(gCache.entry);
    if (at < lo || at >= lo + sizeof gCache.entry) return nullptr;
    CacheEntry* e = &gCache.entry[(at - lo) / sizeof(CacheEntry)];
    const uintptr_t text = reinterpret_cast<uintptr_t>(e->prepared);
    if (at < text || at > text + e->preparedLength) return nullptr;
    *base = static_cast<uint16_t>(at - text);
    gCurrent = e;
    return e;
}

// The kept scan of the token's term (started at position start of its
// text), or null.
CachedTerm* TermOf(const ExprToken* t, uint16_t start, CacheEntry** entry) {
    uint16_t base;
    CacheEntry* e = EntryOf(t->text, &base);
    if (e == nullptr) return nullptr;
    if (e->scanStamp != ListStamp()) {
        ForgetScans(e);
        return nullptr;
    }
    *entry = e;
    uint32_t at = static_cast<uint32_t>(base) + start;
    if (at >= kPreparedMax || e->termAt[at] == 0) return nullptr;
    PL_ASSERT(e->termAt[at] <= e->termCount);
    CachedTerm* c = &e->terms[e->termAt[at] - 1];
    return c->end == base + t->length ? c : nullptr;
}

void NoteLast(const ExprToken* t, CachedTerm* c) {
    gLast = LastTerm{t->text, t->termStart, t->length, c};
}

// The kept scan of the token's term for its value (literal, slot, quoting):
// the last one scanned when it is this term, else looked up.
CachedTerm* ValueTermOf(const ExprToken* t) {
    if (gLast.term != nullptr && gLast.text == t->text && gLast.start == t->termStart &&
        gLast.length == t->length) {
        return gLast.term;
    }
    CacheEntry* e;
    return TermOf(t, t->termStart, &e);
}

// The entry for a new text in the set: an empty one, else the least used
// one no evaluation is running on, of those the one unused the longest.
// Every new text halves the uses of the set, so a text used often long ago
// gives way in time while texts seen once replace each other. Null when all
// are pinned.
CacheEntry* Victim(CacheEntry* set) {
    CacheEntry* v = nullptr;
    for (uint16_t k = 0; k < kWays; ++k) {
        CacheEntry* e = &set[k];
        if (!e->used) return e;
        if (e->pins != 0) continue;
        if (v == nullptr || e->uses < v->uses ||
            (e->uses == v->uses && static_cast<int32_t>(e->lastUse - v->lastUse) < 0)) {
            v = e;
        }
    }
    if (v != nullptr) {
        for (uint16_t k = 0; k < kWays; ++k) set[k].uses = static_cast<uint16_t>(set[k].uses >> 1);
    }
    return v;
}

// Whether a text not in the cache is let in: only on its second sighting,
// so that texts evaluated once (statements with values expanded into them)
// cost little more than without the cache and push out no hot text. The
// texts seen are noted by two bits each in a bitmap, which is emptied once
// a quarter of it is set (so that few texts pass on a first sighting).
bool Admitted(uint32_t h) {
    const uint32_t bits[2] = {(h >> 7) & (kSeenBits - 1), (h >> 19 ^ h << 5) & (kSeenBits - 1)};
    bool seen = true;
    for (uint32_t bit : bits) {
        uint64_t& word = gSeen.bits[bit / 64];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (word & mask) continue;
        seen = false;
        word |= mask;
        ++gSeen.count;
    }
    if (gSeen.count >= kSeenBits / 4) gSeen = SeenTexts{};
    return seen;
}

ExprPreparedText Uncached(StrRef text) {
    return ExprPreparedText{ExprPrepare(text), kNotFound};
}

uint16_t IndexOf(const CacheEntry* e) {
    return static_cast<uint16_t>(e - gCache.entry);
}

}  // namespace

int ExprCacheEnable(int on) {
    int was = gEnabled ? 1 : 0;
    // Entries in use keep their text until their evaluations end; the rest
    // are emptied.
    gSeen = SeenTexts{};
    for (uint16_t i = 0; i < kSets * kWays; ++i) {
        if (gCache.entry[i].pins == 0) {
            gCache.entry[i].used = false;
            gCache.tag[i] = 0;
        }
    }
    gEnabled = on != 0;
    return was;
}

ExprCacheCounts ExprCacheCountsNow() {
    return gCounts;
}

ExprPreparedText ExprCachePrepare(StrRef text) {
    if (!gEnabled || text.ptr == nullptr || text.len > kExprCacheTextMax) return Uncached(text);
    const uint32_t h = TextHash(text) | 1u;
    ++gClock;
    const uint16_t first = static_cast<uint16_t>((h >> 1 & (kSets - 1)) * kWays);
    CacheEntry* set = &gCache.entry[first];
    for (uint16_t k = 0; k < kWays; ++k) {
        if (gCache.tag[first + k] != h) continue;
        CacheEntry* e = &set[k];
        if (e->keyLength == text.len && std::memcmp(e->key, text.ptr, text.len) == 0) {
            if (e->uses != 0xffff) ++e->uses;
            e->lastUse = gClock;
            ++e->pins;
            ++gCounts.hits;
            return ExprPreparedText{StrMake(e->prepared, e->preparedLength), IndexOf(e)};
        }
    }
    if (!Admitted(h)) return Uncached(text);
    uint16_t mark = AreaMark();
    StrRef prepared = ExprPrepare(text);
    if (prepared.ptr == nullptr || prepared.len > kPreparedMax) return {prepared, kNotFound};
    CacheEntry* e = Victim(set);
    if (e == nullptr) return {prepared, kNotFound};
    e->used = true;
    gCache.tag[IndexOf(e)] = h;
    e->keyLength = text.len;
    std::memcpy(e->key, text.ptr, text.len);
    e->preparedLength = prepared.len;
    std::memcpy(e->prepared, prepared.ptr, prepared.len);
    AreaRelease(mark);
    e->pins = 1;
    e->uses = 1;
    e->lastUse = gClock;
    ++gCounts.stored;
    e->valueState = kValueUnknown;
    ForgetScans(e);
    return ExprPreparedText{StrMake(e->prepared, e->preparedLength), IndexOf(e)};
}

void ExprCacheDone(const ExprPreparedText* p) {
    if (p->entry == kNotFound) return;
    CacheEntry* e = &gCache.entry[p->entry];
    PL_ASSERT(e->pins > 0);
    if (e->pins > 0) --e->pins;
}

int ExprCacheValue(const ExprPreparedText* p, uint16_t* isText) {
    if (p->entry == kNotFound) return 0;
    const CacheEntry* e = &gCache.entry[p->entry];
    if (e->valueState != kValueKept || e->valueStamp != ListStamp() ||
        e->valuePrecis != VarPrecis() || e->valueWild != WildBit()) {
        return 0;
    }
    if (AreaCopy(StrMake(const_cast<char*>(e->value), e->valueLength)) != 0) return 0;
    *isText = e->valueIsText;
    ++gCounts.values;
    return 1;
}

void ExprCacheKeepValue(const ExprPreparedText* p, int impure, uint16_t isText) {
    if (p->entry == kNotFound) return;
    CacheEntry* e = &gCache.entry[p->entry];
    StrRef v = AreaTop();
    if (impure) {
        // Which classes of terms a text holds does not change.
        e->valueState = kValueNever;
        return;
    }
    if (e->valueState == kValueNever || v.ptr == nullptr || v.len > kValueMax) return;
    std::memcpy(e->value, v.ptr, v.len);
    e->valueLength = v.len;
    e->valueIsText = static_cast<uint8_t>(isText);
    e->valueStamp = ListStamp();
    e->valuePrecis = static_cast<int16_t>(VarPrecis());
    e->valueWild = WildBit();
    e->valueState = kValueKept;
}

void ExprCacheImpure() {
    gImpure = true;
}

int ExprCacheWatchBegin() {
    int outer = gImpure ? 1 : 0;
    gImpure = false;
    return outer;
}

int ExprCacheWatchEnd(int outer) {
    int impure = gImpure ? 1 : 0;
    gImpure = outer != 0 || impure != 0;
    return impure;
}

int ExprCacheScanned(ExprToken* t) {
    CacheEntry* e;
    CachedTerm* c = TermOf(t, t->next, &e);
    if (c == nullptr) return 0;
    const uint16_t base = static_cast<uint16_t>(c->start - t->next);
    t->op = c->op;
    t->flags = c->flags;
    t->termStart = t->next;
    t->termLength = c->termLength;
    t->next = static_cast<uint16_t>(c->next - base);
    t->argLength = c->argLength;
    t->precedence = c->precedence;
    t->function = c->function;
    t->status = 0;
    t->fieldFile = 0;
    t->fieldNumber = 0;
    t->fieldType = 0;
    NoteLast(t, c);
    return 1;
}

void ExprCacheKeepScan(const ExprToken* t) {
    // A failed scan has set an error detail, and a field reference is
    // resolved against the dictionary each time: neither is kept.
    if (t->status != 0 || (t->flags & kTermField)) return;
    CacheEntry* e = nullptr;
    if (TermOf(t, t->termStart, &e) != nullptr || e == nullptr) return;
    uint16_t base = 0;
    EntryOf(t->text, &base);
    uint32_t at = static_cast<uint32_t>(base) + t->termStart;
    if (at >= kPreparedMax || e->termAt[at] != 0 || e->termCount == kTermsMax) return;
    CachedTerm& c = e->terms[e->termCount++];
    c = CachedTerm{static_cast<uint16_t>(at),
                   static_cast<uint16_t>(base + t->length),
                   t->op,
                   t->flags,
                   t->termLength,
                   static_cast<uint16_t>(base + t->next),
                   t->argLength,
                   t->precedence,
                   t->function,
                   -1,
                   0,
                   0,
                   VarSlot{0, 0, 0},
                   false};
    e->termAt[at] = static_cast<uint8_t>(e->termCount);
    NoteLast(t, &c);
}

int ExprCacheLiteral(const ExprToken* t, int32_t* value) {
    const CachedTerm* c = ValueTermOf(t);
    if (c == nullptr || c->literalPrecis != VarPrecis() || c->literalStamp != ListStamp()) return 0;
    *value = c->literal;
    return 1;
}

void ExprCacheKeepLiteral(const ExprToken* t, int32_t value) {
    CachedTerm* c = ValueTermOf(t);
    if (c == nullptr) return;
    c->literal = value;
    c->literalPrecis = static_cast<int16_t>(VarPrecis());
    c->literalStamp = ListStamp();
}

int ExprCacheSlot(const ExprToken* t, VarSlot* slot) {
    const CachedTerm* c = ValueTermOf(t);
    if (c == nullptr) return 0;
    *slot = c->slot;
    return 1;
}

void ExprCacheKeepSlot(const ExprToken* t, const VarSlot* slot) {
    CachedTerm* c = ValueTermOf(t);
    if (c != nullptr) c->slot = *slot;
}

int ExprCacheQuoted(const ExprToken* t) {
    const CachedTerm* c = ValueTermOf(t);
    return c != nullptr && c->quotedInner ? 1 : 0;
}

void ExprCacheKeepQuoted(const ExprToken* t) {
    CachedTerm* c = ValueTermOf(t);
    if (c != nullptr) c->quotedInner = true;
}
