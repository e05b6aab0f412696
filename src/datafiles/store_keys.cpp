// The key orders over the image: comparisons of keys and key prefixes read
// straight from the records, the bounds of a prefix (a search over the
// groups' last entries, then the leaves' of one group, then inside one
// leaf), the position of a record in an order, the placing of a new record
// in every order, and searches.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "platform/platform.h"

// -1, 0, 1: value against the first len bytes of the key of the record.
// A record outside the data file compares as an empty key.
int StoreComparePrefix(const KeyDef* key, const char* record, const char* value, uint16_t len) {
    if (record == nullptr) return len > 0 ? 1 : 0;
    for (uint16_t i = 0; i < key->segmentCount && len > 0; ++i) {
        uint16_t take = key->segments[i].length < len ? key->segments[i].length : len;
        int c = std::memcmp(value, record + key->segments[i].start, take);
        if (c != 0) return c < 0 ? -1 : 1;
        value += take;
        len = static_cast<uint16_t>(len - take);
    }
    return 0;
}

bool StoreKeyDiffers(const KeyDef* key, const char* a, const char* b) {
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        const KeySegment& g = key->segments[i];
        if (std::memcmp(a + g.start, b + g.start, g.length) != 0) return true;
    }
    return false;
}

// Position of the record in the key's order, found through its key value
// in the image and narrowed by its number; kNoRecord when it is not there.
uint32_t StoreLocate(const StoreFile& s, uint16_t key, uint32_t record) {
    const KeyDef* kd = DictKey(s.file, key);
    const char* r = StoreRecordAt(s, record);
    if (r != nullptr && kd != nullptr) {
        uint16_t len = KeyBuild(kd, r, s.x->scratch);
        uint32_t hi = StoreUpperBound(s, key, s.x->scratch, len);
        for (uint32_t i = StoreLowerBound(s, key, s.x->scratch, len); i < hi; ++i) {
            if (OrderAt(s.x, key, i) == record) return i;
        }
    }
    for (uint32_t i = 0; i < s.x->n; ++i) {
        if (OrderAt(s.x, key, i) == record) return i;
    }
    return kNoRecord;
}

ErrorCode StorePlace(const StoreFile& s, uint32_t record, uint32_t* at) {
    ErrorCode st = IndexRoom(s.file, kRoomOrders);
    if (st != 0) return st;
    IndexCtrl* x = s.x;
    const char* r = StoreRecordAt(s, record);
    PL_ASSERT(r != nullptr);  // written before it is placed
    for (uint16_t k = 1; k <= s.def->keyCount; ++k) {
        const KeyDef* kd = DictKey(s.file, k);
        uint16_t len = KeyBuild(kd, r, x->scratch);
        // Keys given in ascending order (document and item numbers) go after
        // the last entry: one comparison instead of a search.
        uint32_t pos = x->n > 0 && StoreComparePrefix(kd, StoreRecordAt(s, OrderAt(x, k, x->n - 1)),
                                                      x->scratch, len) >= 0
                           ? x->n
                           : StoreUpperBound(s, k, x->scratch, len);
        OrderInsertAt(x, k, pos, record);
        if (at != nullptr && k == s.slot->currentKey) *at = pos;
    }
    ++x->n;
    --x->slackN;
    x->changed = 1;
    return 0;
}

uint16_t StoreKeyLength(const KeyDef* key) {
    uint32_t len = 0;
    for (uint16_t i = 0; i < key->segmentCount; ++i) len += key->segments[i].length;
    return static_cast<uint16_t>(len > 0xffff ? 0xffff : len);
}

namespace {

// True while the search must go on to the right of the record: its key's
// prefix sorts before the value (lower bound), or not after it (upper).
bool RightOf(const StoreFile& s, const KeyDef* kd, uint32_t record, const char* value, uint16_t len,
             bool upper) {
    int c = StoreComparePrefix(kd, StoreRecordAt(s, record), value, len);
    return c > 0 || (upper && c == 0);
}

// The entry at a row and offset of a group, as a record number.
uint32_t EntryOf(const StoreFile& s, const OrderGroup* g, uint32_t row, uint32_t offset) {
    uint32_t e = g->leaves[row][offset];
    const char* p = reinterpret_cast<const char*>(g->leaves[row]);
    bool shared = s.x->indexMap != nullptr && p >= s.x->indexMap &&
                  p < s.x->indexMap + s.x->indexMapSize;
    return shared ? StoreLittle(e) : e;
}

// Binary search for the first position whose key compares above the
// value's prefix (upper), or at or above it (lower): over the last entries
// of the groups, then of the leaves of the group found, then inside the
// leaf. The leaf found becomes the order's hint, so that reading the
// entry at the position costs no search.
uint32_t Bound(const StoreFile& s, uint16_t key, const char* value, uint16_t len, bool upper) {
    const KeyDef* kd = DictKey(s.file, key);
    OrderRoot* r = StoreRoot(s.x, key);
    uint32_t lo = 0, hi = r->groups;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const OrderGroup* g = r->group[mid];
        if (RightOf(s, kd, EntryOf(s, g, g->rows - 1, g->counts[g->rows - 1] - 1), value, len,
                    upper)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == r->groups) return s.x->n;
    uint32_t gi = lo;
    const OrderGroup* g = r->group[gi];
    lo = 0;
    hi = g->rows - 1;  // the last leaf is known to stop the search
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (RightOf(s, kd, EntryOf(s, g, mid, g->counts[mid] - 1), value, len, upper)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    uint32_t row = lo;
    lo = 0;
    hi = g->counts[row] - 1;  // the last entry is known to stop the search
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (RightOf(s, kd, EntryOf(s, g, row, mid), value, len, upper)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    uint32_t start = r->starts[gi];
    for (uint32_t i = 0; i < row; ++i) start += g->counts[i];
    r->hintGroup = gi;
    r->hintRow = row;
    r->hintStart = start;
    return start + lo;
}

}  // namespace

uint32_t StoreLowerBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len) {
    return Bound(s, key, value, len, false);
}

uint32_t StoreUpperBound(const StoreFile& s, uint16_t key, const char* value, uint16_t len) {
    return Bound(s, key, value, len, true);
}

int StoreKeyCompare(const KeyDef* key, const char* a, const char* b) {
    for (uint16_t i = 0; i < key->segmentCount; ++i) {
        const KeySegment& g = key->segments[i];
        int c = std::memcmp(a + g.start, b + g.start, g.length);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

uint16_t StoreSearch(uint16_t file, uint16_t key, StrRef value, int lastEqual, SearchResult* out) {
    StoreFile s;
    ErrorCode st = StoreBindIndexed(file, &s);
    if (st == 0 && StrStatus(value) != 0) st = StrStatus(value);
    const KeyDef* kd = DictKey(s.file, key);
    if (st == 0 && kd == nullptr) st = kErrBadInputData;
    if (st != 0) return st;
    uint16_t len = StoreKeyLength(kd);
    if (value.len < len) len = value.len;
    uint32_t n = s.x->n;
    uint32_t at;
    bool equal;
    if (lastEqual) {
        at = StoreUpperBound(s, key, value.ptr, len);
        equal = at > 0 && StoreComparePrefix(kd, StoreRecordAt(s, OrderAt(s.x, key, at - 1)),
                                             value.ptr, len) == 0;
        if (equal) --at;
    } else {
        at = StoreLowerBound(s, key, value.ptr, len);
        equal = at < n && StoreComparePrefix(kd, StoreRecordAt(s, OrderAt(s.x, key, at)), value.ptr,
                                             len) == 0;
    }
    out->position = at;
    out->record = at < n ? OrderAt(s.x, key, at) : kNoRecord;
    out->status = equal ? kReadFound : at < n ? kReadNotFound : kReadEnd;
    s.x->position = at;
    return out->status;
}
