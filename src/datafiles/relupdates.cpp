// Relational updates: expressions that a file's saves run on other files
// (stock totals kept by movement lines), read from the application's
// "RELUP.DAT" (or "RELUPSQL.DAT") into one table shared by all files, each
// loaded file owning a block of entries from its update base on; and the
// emptiness test of a record.
//
// A line of the updates file: two digits of the file number, two digits of
// the update number NN, then the expression; the expressions of one update
// are joined with ";" into entry base + NN.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

// Room for entries grows in fixed steps, 0, 32, 64 and so on, so the 33rd entry causes the second
// resize.
constexpr uint16_t kTableGrowth = 32;
constexpr uint32_t kPoolGrowth = 1024;
constexpr char kDefaultOne[] = "1";
constexpr char kDefaultLines[] = "1+(N_LINE{}>0)";

// Holds an offset rather than a pointer because a resize may move the pool; the text is not
// terminated, so length is needed to read it.
struct RelEntry {
    uint32_t offset;  // in the pool
    uint16_t length;
};

// The RelUpdateTable: entries, their texts in one pool, and the number of
// entries each file's block holds.
struct RelUpdateTable {
    RelEntry* entries;
    uint16_t count;
    uint16_t room;
    char* pool;
    uint32_t used;
    uint32_t poolRoom;
    // Indexed by file number minus 1; meaningful together with the updateBase of the file's slot,
    // which says where the block starts.
    uint16_t blockCount[kDictMaxFiles];
};
RelUpdateTable gRel;

// Reads n characters without looking for an end, so callers check the length of the line first.
bool Digits(const char* p, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// Makes room in both arrays before it writes or counts anything, so a failed resize leaves count
// and used as they were. An empty text still takes an entry, which keeps the later entries of a
// block at their numbers.
ErrorCode TableAdd(StrRef text) {
    if (gRel.count == gRel.room) {
        uint16_t room = static_cast<uint16_t>(gRel.room + kTableGrowth);
        void* fresh = BlockResize(kOwnerRelUpdates, gRel.entries, gRel.room * sizeof(RelEntry),
                                  room * sizeof(RelEntry));
        if (fresh == nullptr) return kErrOutOfMemory;
        gRel.entries = static_cast<RelEntry*>(fresh);
        gRel.room = room;
    }
    if (gRel.used + text.len > gRel.poolRoom) {
        // Grows by the text plus a reserve, so one step is enough for a text of any length: with
        // 1000 used of 1024 and a text of 100, the new room is 1024 + 100 + 1024 = 2148.
        uint32_t room = gRel.poolRoom + text.len + kPoolGrowth;
        void* fresh = BlockResize(kOwnerRelUpdates, gRel.pool, gRel.used, room);
        if (fresh == nullptr) return kErrOutOfMemory;
        gRel.pool = static_cast<char*>(fresh);
        gRel.poolRoom = room;
    }
    if (text.len > 0) std::memcpy(gRel.pool + gRel.used, text.ptr, text.len);
    gRel.entries[gRel.count++] = RelEntry{gRel.used, text.len};
    gRel.used += text.len;
    return 0;
}

// The updates file of the application, looked for as the dictionary is.
StrRef UpdatesPath() {
    StrRef id = DynGet(kListGlobals, kGlobAppId);
    StrRef prefix = StrSub(id.ptr != nullptr ? id : StrEmpty(), 0, 2);
    uint16_t item =
        VarSysTest(kSysAuxStat, kAuxStatSql) ? kDictFileRelUpdatesSql : kDictFileRelUpdates;
    StrRef name = StrConcat(prefix, ListItem(STR(kDictFileNames), ',', item));
    return FindInFolders(FolderOf(APPPATH_DEFAULT), name);
}

// The lines of the file's updates, joined with ";" per update number, added
// to the table from its end on. *count receives the number of entries.
ErrorCode LoadBlock(uint16_t file, StrRef text, uint16_t* count) {
    char head[3];
    head[0] = static_cast<char>('0' + file / 10);
    head[1] = static_cast<char>('0' + file % 10);
    head[2] = '\0';
    uint16_t lines = ListCount(text, '\n');
    // Stays -1 when no line belongs to the file; the second loop then adds nothing and the block
    // is empty.
    int highest = -1;
    for (uint16_t i = 1; i <= lines; ++i) {
        StrRef line = ListItem(text, '\n', i);
        // The length test comes first, since the file number and update number are read from the
        // first four characters.
        if (line.len >= 4 && std::memcmp(line.ptr, head, 2) == 0 && Digits(line.ptr + 2, 2)) {
            int nn = (line.ptr[2] - '0') * 10 + (line.ptr[3] - '0');
            if (nn > highest) highest = nn;
        }
    }
    *count = 0;
    // Gaps in the numbering become empty entries. With only "0301..." and "0303..." for file 3,
    // highest is 3 and four entries are added, 0 and 2 being empty, so that base + NN holds.
    for (int nn = 0; nn <= highest; ++nn) {
        uint16_t mark = AreaMark();
        StrRef joined = StrEmpty();
        // The lines are scanned again for each number, so they need not be sorted; expressions of
        // one number keep their order in the text.
        for (uint16_t i = 1; i <= lines; ++i) {
            StrRef line = ListItem(text, '\n', i);
            if (line.len < 4 || std::memcmp(line.ptr, head, 2) != 0 || !Digits(line.ptr + 2, 2) ||
                (line.ptr[2] - '0') * 10 + (line.ptr[3] - '0') != nn) {
                continue;
            }
            StrRef expression = StrTrimBlank(StrMake(line.ptr + 4, line.len - 4), kTrimLeading);
            joined = StrJoin(joined, STR(";"), expression);
        }
        ErrorCode st = StrStatus(joined);
        if (st == 0) st = TableAdd(joined);
        // TableAdd has copied the text into the pool, so the joined string can go before the next
        // number is built.
        AreaRelease(mark);
        if (st != 0) return st;
        ++*count;
    }
    return 0;
}

}  // namespace

ErrorCode RelUpdateLoad(uint16_t file, StrRef selection) {
    uint16_t f = FileResolve(file);
    DataFileCtrl* slot = DataFileSlot(f);
    if (slot == nullptr) return kErrBadFileNumber;
    if (StrCompare(StrTrimBlank(selection, kTrimBoth), STR(kUpdatesNone)) == 0) return 0;
    // An updateBase of -1 means no block is loaded; a file that has one keeps it, and its entries
    // are not added twice.
    if (slot->updateBase != -1) return 0;
    uint16_t mark = AreaMark();
    StrRef path = UpdatesPath();
    StrRef text = StrStatus(path) == 0 && path.len > 0 ? FileLoadText(path, STR("\n")) : StrEmpty();
    // A text that cannot be found or read counts as empty: the load succeeds with a block of no
    // entries.
    if (StrStatus(text) != 0) text = StrEmpty();
    uint16_t base = gRel.count;
    uint16_t count = 0;
    ErrorCode st = LoadBlock(f, text, &count);
    AreaRelease(mark);
    if (st != 0) {
        // Takes back the entries LoadBlock added before it failed; the slot has not been given its
        // base yet.
        RelUpdateUnload(base);
        return st;
    }
    slot->updateBase = static_cast<int16_t>(base);
    gRel.blockCount[f - 1] = count;
    return 0;
}

uint16_t RelUpdateTableSize() {
    return gRel.count;
}

// Cuts the table back to size entries, which drops the blocks loaded last. Pass a size taken from
// RelUpdateTableSize before the loads to be undone: a block that starts below size keeps its base
// and count.
ErrorCode RelUpdateUnload(uint16_t size) {
    if (size >= gRel.count) return 0;
    // Texts lie in the pool in entry order, so the first dropped entry marks the new end. With
    // offsets 0, 10 and 15, a size of 1 sets used to 10.
    gRel.used = gRel.entries[size].offset;
    gRel.count = size;
    for (uint16_t f = 1; f <= FileCount() && f <= kDictMaxFiles; ++f) {
        if (gDataFileCtrl[f - 1].updateBase >= static_cast<int16_t>(size)) {
            gDataFileCtrl[f - 1].updateBase = -1;
            gRel.blockCount[f - 1] = 0;
        }
    }
    if (size == 0) {
        if (gRel.entries != nullptr) BlockFreePtr(kOwnerRelUpdates, gRel.entries);
        if (gRel.pool != nullptr) BlockFreePtr(kOwnerRelUpdates, gRel.pool);
        gRel.entries = nullptr;
        gRel.pool = nullptr;
        gRel.room = 0;
        gRel.poolRoom = 0;
        gRel.used = 0;
    }
    return 0;
}

uint16_t RelUpdateCount(uint16_t file) {
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr || slot->updateBase < 0) return 0;
    return gRel.blockCount[FileResolve(file) - 1];
}

// The result points into the shared pool and is not a copy, so it must not be kept across a load
// or unload.
StrRef RelUpdateEntry(uint16_t file, uint16_t number) {
    DataFileCtrl* slot = DataFileSlot(file);
    if (slot == nullptr || slot->updateBase < 0 || number >= RelUpdateCount(file)) {
        return StrEmpty();
    }
    const RelEntry& e = gRel.entries[slot->updateBase + number];
    return StrMake(gRel.pool + e.offset, e.length);
}

// Builds the list from entry 0, followed by the entries whose numbers the selection, or a default
// for an empty selection, evaluates to.
StrRef RelUpdateSelect(uint16_t file, StrRef selection) {
    uint16_t f = FileResolve(file);
    uint16_t mark = AreaMark();
    uint16_t count = RelUpdateCount(f);
    if (count == 0 || StrCompare(StrTrimBlank(selection, kTrimBoth), STR(kUpdatesNone)) == 0) {
        return AreaKeep(mark, StrCopy(StrEmpty()));
    }
    StrRef chosen = StrEmpty();
    if (selection.ptr != nullptr && selection.len > 0) {
        chosen = selection;
    } else if (count <= 2) {
        chosen = STR(kDefaultOne);
    } else if (FieldFind(f, STR(kLineField)) != kNotFound) {
        chosen = STR(kDefaultLines);
    }
    StrRef numbers = StrEmpty();
    if (chosen.len > 0) {
        int16_t was = VarSys(kSysCurFil);
        VarSysSet(kSysCurFil, static_cast<int16_t>(f));
        numbers = ExprText(chosen);
        // Restored before the status is tested, so a failed expression does not leave another file
        // current.
        VarSysSet(kSysCurFil, was);
        if (StrStatus(numbers) != 0) return AreaKeep(mark, numbers);
    }
    StrRef list = StrCopy(RelUpdateEntry(f, 0));
    uint16_t items = numbers.len > 0 ? ListCount(numbers, ',') : 0;
    for (uint16_t i = 1; i <= items; ++i) {
        int n = StrToInt(StrTrimBlank(ListItem(numbers, ',', i), kTrimBoth));
        // Entry 0 already heads the list, and numbers past the block are ignored: with count 4,
        // "2,0,9,3" adds entries 2 and 3.
        if (n <= 0 || n >= count) continue;
        list = StrJoin(list, STR(";"), RelUpdateEntry(f, static_cast<uint16_t>(n)));
    }
    return AreaKeep(mark, list);
}

ErrorCode RelUpdateApply(uint16_t file, StrRef expressions, int sign) {
    if (!VarSysTest(kSysUpStat, kUpStatApply)) return 0;
    if (expressions.ptr == nullptr || expressions.len == 0) return 0;
    uint16_t f = FileResolve(file);
    uint16_t length = FileRecordLength(f);
    char* current = RecordImage(f, kHalfCurrent);
    if (current == nullptr) return kErrFileNotInit;
    uint16_t mark = AreaMark();
    StrRef kept = StrEmpty();
    if (sign < 0) {
        // The expressions see the record as it was read.
        kept = StrCopy(StrMake(current, length));
        // Tested before the current half is overwritten, because kept is the only way back to its
        // contents.
        if (StrStatus(kept) != 0) {
            AreaRelease(mark);
            return kErrOutOfMemory;
        }
        // The stored half follows the current one directly, length bytes further on.
        std::memcpy(current, current + length, length);
    }
    VarSysSet(kSysSgn, static_cast<int16_t>(sign < 0 ? -1 : 1));
    if (VarSysTest(kSysAuxStat, kAuxStatSql)) {
        VarSysSetBits(kSysUpStat, kUpStatSetMode);
    } else {
        VarSysClearBits(kSysUpStat, kUpStatSetMode);
    }
    // The status is held until the sign, the mode bit and the current half are put back; returning
    // early would leave the stored values in the current half.
    ErrorCode st = ExprCheck(expressions);
    VarSysSet(kSysSgn, 0);
    VarSysClearBits(kSysUpStat, kUpStatSetMode);
    if (sign < 0) std::memcpy(current, kept.ptr, length);
    AreaRelease(mark);
    return st;
}

// Returns 1 for empty, 0 for not empty, otherwise an error code. A blank first key is enough for
// empty; with a key present, the emptiness expression is evaluated on a blanked record and on the
// real one, and equal results mean empty.
ErrorCode FileIsEmpty(uint16_t file, StrRef emptiness) {
    uint16_t f = FileResolve(file);
    char* current = RecordImage(f, kHalfCurrent);
    if (current == nullptr) return kErrFileNotInit;
    uint16_t mark = AreaMark();
    StrRef key = KeyValue(f, 1, current);
    bool blank = true;
    for (uint16_t i = 0; i < key.len && blank; ++i) blank = key.ptr[i] == ' ';
    if (StrStatus(key) != 0) {
        AreaRelease(mark);
        return StrStatus(key);
    }
    ErrorCode result = blank ? 1 : 0;
    if (!blank && emptiness.ptr != nullptr && emptiness.len > 0) {
        uint16_t length = FileRecordLength(f);
        StrRef real = StrCopy(StrMake(current, length));
        if (StrStatus(real) != 0) {
            AreaRelease(mark);
            return StrStatus(real);
        }
        std::memset(current, ' ', length);
        StrRef onBlank = ExprText(emptiness);
        // Put back before the second evaluation, which needs the real values; this also leaves the
        // record intact whichever result follows.
        std::memcpy(current, real.ptr, length);
        StrRef onReal = ExprText(emptiness);
        // A kNotFound status is not treated as a failure here, so the comparison still decides.
        if (ErrorIsFailure(StrStatus(onBlank)) && StrStatus(onBlank) != kNotFound) {
            result = StrStatus(onBlank);
        } else if (ErrorIsFailure(StrStatus(onReal)) && StrStatus(onReal) != kNotFound) {
            result = StrStatus(onReal);
        } else {
            result = StrCompare(onBlank, onReal) == 0 ? 1 : 0;
        }
    }
    AreaRelease(mark);
    return result;
}
