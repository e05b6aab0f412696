// Reading the data dictionary: the structures file and the relations file of
// an application, line by line, into the file, field and key tables, with
// includes of other applications' dictionaries and default keys.
#include "datafiles/dict.h"

#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/dict_internal.h"
#include "expr/variables.h"
#include "services/paths.h"

FileDictionary gDict;
uint32_t gDictChanges;

namespace {

constexpr uint16_t kPoolChunkSize = 4096;
constexpr uint16_t kIncludeDepthMax = 8;       // nested includes; deeper is taken as a loop
constexpr uint16_t kRecordLengthMax = 0x7fff;  // both halves of a buffer fit one text
constexpr char kDefaultKeyField[] = "N_LINE";

// Line kinds by K = (N - 1) div 30.
constexpr int kLineFileOrField = 0;
constexpr int kLineKey = 1;
constexpr int kLineRelation = 2;

// Field line columns (0-based).
constexpr uint16_t kFieldWidthAt = 9;
constexpr uint16_t kFieldWidthDigits = 3;
constexpr uint16_t kFieldTypeAt = 13;
constexpr uint16_t kFieldNameAt = 14;

// Key line groups: four digits of 1-based start, three of length.
constexpr uint16_t kKeyStartDigits = 4;
constexpr uint16_t kKeyGroupDigits = 7;

// The names and folders live in a chain of blocks that never move, so the
// views handed out stay valid until the dictionary is freed.
struct PoolChunk {
    PoolChunk* next;
    uint16_t used;
    char text[kPoolChunkSize - sizeof(PoolChunk*) - sizeof(uint16_t) - 2];
};

// Where the last read stopped.
char gErrorPath[kStreamNameMax + 1];
uint16_t gErrorPathLen;
uint16_t gErrorLine;

// The dictionary files being read, outermost first, for include loops.
struct ReadContext {
    StrRef folders;
    StrRef dataFolder;
    StrRef reading[kIncludeDepthMax];
    uint16_t depth;
};

StrRef PoolAdd(StrRef s) {
    PoolChunk* c = static_cast<PoolChunk*>(gDict.pool);
    if (c == nullptr || sizeof(c->text) - c->used < s.len) {
        PoolChunk* fresh = static_cast<PoolChunk*>(BlockNew(kOwnerDictionary, sizeof(PoolChunk)));
        if (fresh == nullptr) return StrError(kErrOutOfMemory);
        fresh->next = c;
        gDict.pool = fresh;
        c = fresh;
    }
    char* at = c->text + c->used;
    if (s.len != 0) std::memcpy(at, s.ptr, s.len);
    c->used = static_cast<uint16_t>(c->used + s.len);
    return StrMake(at, s.len);
}

// Grows a block-owned table of records so that one more fits.
bool TableRoom(void** table, uint16_t count, uint16_t* capacity, uint32_t recordSize) {
    if (count < *capacity) return true;
    uint32_t grown = *capacity == 0 ? 32u : *capacity * 2u;
    if (grown > 0xffff) grown = 0xffff;
    if (grown <= count) return false;
    void* fresh = BlockResize(kOwnerDictionary, *table, *capacity * recordSize, grown * recordSize);
    if (fresh == nullptr) return false;
    *table = fresh;
    *capacity = static_cast<uint16_t>(grown);
    return true;
}

bool AllDigits(StrRef s) {
    if (s.len == 0) return false;
    for (uint16_t i = 0; i < s.len; ++i) {
        if (s.ptr[i] < '0' || s.ptr[i] > '9') return false;
    }
    return true;
}

int DigitsValue(const char* p, uint16_t n) {
    int v = 0;
    for (uint16_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// Notes a reading error against DataFile, with the file and line as detail.
ErrorCode ReadError(ErrorCode code, StrRef path, uint16_t line) {
    uint16_t n = path.len > kStreamNameMax ? kStreamNameMax : path.len;
    std::memcpy(gErrorPath, path.ptr, n);
    gErrorPathLen = n;
    gErrorLine = line;
    uint16_t mark = AreaMark();
    ErrorNote(1, kModDataFile, code, 0);
    ErrorSetText(code, StrFormat(kStreamNameMax + 16, STR("%s:%i"), path, static_cast<int>(line)),
                 0);
    AreaRelease(mark);
    return code;
}

void RecomputeFirstKeys() {
    uint16_t at = 0;
    for (uint16_t f = 0; f < gDict.fileCount; ++f) {
        gDict.files[f].firstKey = at;
        at = static_cast<uint16_t>(at + gDict.files[f].keyCount);
    }
}

// Stores a key of file f in file order, after the keys it has already.
ErrorCode KeyInsert(uint16_t f, const KeyDef& key) {
    void* table = gDict.keys;
    if (!TableRoom(&table, gDict.keyCount, &gDict.keyCapacity, sizeof(KeyDef))) {
        return kErrOutOfMemory;
    }
    gDict.keys = static_cast<KeyDef*>(table);
    FileDef& fd = gDict.files[f - 1];
    uint16_t at = static_cast<uint16_t>(fd.firstKey + fd.keyCount);
    std::memmove(&gDict.keys[at + 1], &gDict.keys[at], (gDict.keyCount - at) * sizeof(KeyDef));
    gDict.keys[at] = key;
    ++gDict.keyCount;
    ++gDictChanges;
    ++fd.keyCount;
    RecomputeFirstKeys();
    return 0;
}

// One segment from byte 0 to the end of the file's field N_LINE when it has
// one, else to the end of its first field.
ErrorCode DefaultKey(uint16_t f) {
    KeyDef key{};
    key.segmentCount = 1;
    uint16_t n = FieldFind(f, STR(kDefaultKeyField));
    if (n == kNotFound) n = 1;
    const FieldDef* field = DictField(f, n);
    key.segments[0] =
        KeySegment{0, field != nullptr ? static_cast<uint16_t>(field->offset + field->width)
                                       : static_cast<uint16_t>(0)};
    return KeyInsert(f, key);
}

// Every file after the last one that received a key and before f (up to
// and including the last file when f is past it) gets a default key when it
// has none.
ErrorCode DefaultKeysBefore(uint16_t f) {
    for (uint16_t g = static_cast<uint16_t>(gDict.lastKeyedFile + 1); g < f && g <= gDict.fileCount;
         ++g) {
        if (gDict.files[g - 1].keyCount != 0) continue;
        ErrorCode st = DefaultKey(g);
        if (st != 0) return st;
    }
    return 0;
}

ErrorCode ReadDictionary(ReadContext* ctx, StrRef prefix);

// A file line: folder item 2, tag and name item 3; a folder holding "$"
// includes the dictionary of the application whose prefix the name begins
// with.
ErrorCode FileLine(ReadContext* ctx, StrRef line, uint16_t* base) {
    StrRef folder = StrTrimBlank(ListItem(line, '*', 2), kTrimTrailing);
    StrRef item = ListItem(line, '*', 3);
    if (item.len < 3 || !AllDigits(StrMake(item.ptr, 2))) return kErrBadInputData;
    StrRef name =
        StrTrimBlank(StrMake(item.ptr + 2, static_cast<uint16_t>(item.len - 2)), kTrimTrailing);
    if (name.len == 0) return kErrBadInputData;
    if (StrFindChar(folder, 0, '$', 1) != kNotFound) {
        if (name.len < 2) return kErrBadInputData;
        ErrorCode st = ReadDictionary(ctx, StrMake(name.ptr, 2));
        if (st == 0) *base = static_cast<uint16_t>(gDict.fileCount - 1);
        return st;
    }
    if (gDict.fileCount >= kDictMaxFiles) return kErrFileOutBound;
    uint16_t mark = AreaMark();
    StrRef stored = VarSysTest(kSysAuxStat, kAuxStatKeepCase) ? name : StrCase(name, 0);
    stored = PoolAdd(stored);
    StrRef place = PoolAdd(folder.len != 0 ? folder : ctx->dataFolder);
    AreaRelease(mark);
    if (stored.ptr == nullptr || place.ptr == nullptr) return kErrOutOfMemory;
    FileDef& fd = gDict.files[gDict.fileCount];
    fd = FileDef{};
    fd.number = static_cast<uint8_t>(gDict.fileCount + 1);
    fd.tag = static_cast<uint8_t>(DigitsValue(item.ptr, 2));
    fd.name = stored;
    fd.folder = place;
    fd.firstField = gDict.fieldCount;
    fd.firstKey = gDict.keyCount;
    ++gDict.fileCount;
    ++gDictChanges;
    if (gDict.fileDefined != nullptr) gDict.fileDefined(fd.number);
    return 0;
}

// A field line: width in columns 9 to 11, type in 13, name from 14.
ErrorCode FieldLine(StrRef line) {
    if (gDict.fileCount == 0 || gDict.fileCount >= kDictMaxFiles) return kErrFileOutBound;
    if (line.len <= kFieldTypeAt) return kErrBadInputData;
    StrRef digits = StrMake(line.ptr + kFieldWidthAt, kFieldWidthDigits);
    if (!AllDigits(digits)) return kErrBadInputData;
    FileDef& fd = gDict.files[gDict.fileCount - 1];
    uint16_t width = static_cast<uint16_t>(DigitsValue(digits.ptr, kFieldWidthDigits));
    if (fd.recordLength + width > kRecordLengthMax) return kErrDataOutBound;
    StrRef name = line.len > kFieldNameAt
                      ? StrTrimBlank(StrMake(line.ptr + kFieldNameAt,
                                             static_cast<uint16_t>(line.len - kFieldNameAt)),
                                     kTrimTrailing)
                      : StrEmpty();
    void* table = gDict.fields;
    if (!TableRoom(&table, gDict.fieldCount, &gDict.fieldCapacity, sizeof(FieldDef))) {
        return kErrOutOfMemory;
    }
    gDict.fields = static_cast<FieldDef*>(table);
    StrRef stored = PoolAdd(name);
    if (stored.ptr == nullptr) return kErrOutOfMemory;
    FieldDef& d = gDict.fields[gDict.fieldCount++];
    d.file = fd.number;
    d.number = ++fd.fieldCount;
    d.offset = fd.recordLength;
    d.width = width;
    d.type = line.ptr[kFieldTypeAt];
    d.name = stored;
    fd.recordLength = static_cast<uint16_t>(fd.recordLength + width);
    ++gDictChanges;
    return 0;
}

// A key line: after the first "<", up to five groups of seven digits, read
// while a group begins before the line's last character.
ErrorCode KeyLine(StrRef line, uint16_t file) {
    if (file < 1 || file > gDict.fileCount) return kErrFileOutBound;
    uint16_t at = StrFindChar(line, 0, '<', 1);
    if (at == kNotFound) return kErrBadInputData;
    KeyDef key{};
    for (uint16_t p = static_cast<uint16_t>(at + 1); p + 1 < line.len; p += kKeyGroupDigits) {
        if (key.segmentCount == kKeyMaxSegments) return kErrBadInputData;
        if (line.len - p < kKeyGroupDigits) return kErrBadInputData;
        if (!AllDigits(StrMake(line.ptr + p, kKeyGroupDigits))) return kErrBadInputData;
        int start = DigitsValue(line.ptr + p, kKeyStartDigits);
        int length = DigitsValue(line.ptr + p + kKeyStartDigits, kKeyGroupDigits - kKeyStartDigits);
        if (start == 0) return kErrBadInputData;
        key.segments[key.segmentCount++] =
            KeySegment{static_cast<uint16_t>(start - 1), static_cast<uint16_t>(length)};
    }
    if (key.segmentCount == 0) return kErrBadInputData;
    ErrorCode st = DefaultKeysBefore(file);
    if (st == 0) st = KeyInsert(file, key);
    if (st == 0) gDict.lastKeyedFile = file;
    return st;
}

// A relation line: ":" and the text after the line's first ":" are appended
// to the file's relation text.
ErrorCode RelationLine(StrRef line, uint16_t file) {
    if (file < 1 || file > gDict.fileCount) return kErrFileOutBound;
    uint16_t colon = StrFindChar(line, 0, ':', 1);
    if (colon == kNotFound) return kErrBadInputData;
    RelationText& r = gDict.relations[file - 1];
    uint32_t need = r.length + static_cast<uint32_t>(line.len - colon);
    if (need > 0xfffe) return kErrStringTooLong;
    if (need > r.capacity) {
        uint32_t grown = r.capacity == 0 ? 256u : r.capacity * 2u;
        while (grown < need) grown *= 2;
        if (grown > 0xfffe) grown = 0xfffe;
        void* fresh = BlockResize(kOwnerDictionary, r.text, r.length, grown);
        if (fresh == nullptr) return kErrOutOfMemory;
        r.text = static_cast<char*>(fresh);
        r.capacity = static_cast<uint16_t>(grown);
    }
    std::memcpy(r.text + r.length, line.ptr + colon, line.len - colon);
    r.length = static_cast<uint16_t>(need);
    return 0;
}

// One line of a dictionary file. The first two characters are N, 01 to 90;
// anything else is not a dictionary line and changes nothing.
ErrorCode DictLine(ReadContext* ctx, StrRef line, uint16_t* base) {
    if (line.len < 2 || !AllDigits(StrMake(line.ptr, 2))) return 0;
    int n = DigitsValue(line.ptr, 2);
    if (n == 0) return 0;
    int k = (n - 1) / 30;
    uint16_t file = static_cast<uint16_t>(*base + (n - 1) % 30 + 1);
    switch (k) {
        case kLineFileOrField:
            return StrFindChar(line, 0, '*', 1) != kNotFound ? FileLine(ctx, line, base)
                                                             : FieldLine(line);
        case kLineKey:
            return KeyLine(line, file);
        case kLineRelation:
            return RelationLine(line, file);
        default:
            return 0;
    }
}

// Reads one dictionary file found at path. 0 or the first error.
ErrorCode ReadFile(ReadContext* ctx, StrRef path, bool structures) {
    uint16_t h = StreamOpen(path, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h >= kStreamSlots) return ReadError(kErrFileOpening, path, 0);
    uint16_t base = 0;
    uint16_t lineNo = 0;
    ErrorCode st = 0;
    char buffer[kDictLineMax];
    for (;;) {
        uint16_t n = StreamRead(h, kStreamCurrent, kStreamOneLine, buffer, sizeof(buffer));
        if (n == kNotFound) break;
        ++lineNo;
        if (n >= kDictLineMax) {
            st = ReadError(kErrStringTooLong, path, lineNo);
            break;
        }
        uint16_t mark = AreaMark();
        st = DictLine(ctx, StrMake(buffer, n), &base);
        AreaRelease(mark);
        if (st != 0) break;
    }
    StreamClose(h);
    // Files left without a key line get their default key at the end of the
    // structures file, whatever kind of line came last.
    if (st == 0 && structures) st = DefaultKeysBefore(static_cast<uint16_t>(gDict.fileCount + 1));
    // An error inside an included dictionary has been placed there already.
    if (st != 0 && gErrorPathLen == 0) ReadError(st, path, lineNo);
    return st;
}

// Reads the structures file and then the relations file of one prefix.
ErrorCode ReadDictionary(ReadContext* ctx, StrRef prefix) {
    uint16_t mark = AreaMark();
    StrRef names[2] = {StrConcat(prefix, ListItem(STR(kDictFileNames), ',', kDictFileStructures)),
                       StrConcat(prefix, ListItem(STR(kDictFileNames), ',', kDictFileRelations))};
    StrRef paths[2] = {FindInFolders(ctx->folders, names[0]),
                       FindInFolders(ctx->folders, names[1])};
    for (const StrRef& p : paths) {
        if (StrStatus(p) != 0) {
            AreaRelease(mark);
            return StrStatus(p);
        }
    }
    if (paths[0].len == 0) {
        StrRef detail = StrConcat(names[0], StrConcat(STR("["), StrConcat(ctx->folders, STR("]"))));
        ErrorNote(1, kModDataFile, kErrFileNotFound, 0);
        ErrorSetText(kErrFileNotFound, detail, 0);
        gErrorLine = 0;
        uint16_t n = names[0].len > kStreamNameMax ? kStreamNameMax : names[0].len;
        std::memcpy(gErrorPath, names[0].ptr, n);
        gErrorPathLen = n;
        AreaRelease(mark);
        return kErrFileNotFound;
    }
    for (uint16_t i = 0; i < ctx->depth; ++i) {
        if (StrCompare(ctx->reading[i], paths[0]) == 0) {
            AreaRelease(mark);
            return kErrLoopFailure;
        }
    }
    if (ctx->depth == kIncludeDepthMax) {
        AreaRelease(mark);
        return kErrLoopFailure;
    }
    ctx->reading[ctx->depth++] = paths[0];
    ErrorCode st = ReadFile(ctx, paths[0], true);
    if (st == 0 && paths[1].len != 0) st = ReadFile(ctx, paths[1], false);
    --ctx->depth;
    AreaRelease(mark);
    return st;
}

// Every key must lie inside its record, since key values are read from
// record images of that length.
ErrorCode CheckKeys() {
    for (uint16_t f = 1; f <= gDict.fileCount; ++f) {
        const FileDef& fd = gDict.files[f - 1];
        for (uint16_t k = 0; k < fd.keyCount; ++k) {
            const KeyDef& key = gDict.keys[fd.firstKey + k];
            for (uint16_t s = 0; s < key.segmentCount; ++s) {
                if (key.segments[s].start + key.segments[s].length > fd.recordLength) {
                    uint16_t mark = AreaMark();
                    ErrorNote(1, kModDataFile, kErrBadInputData, 0);
                    ErrorSetText(kErrBadInputData,
                                 StrFormat(kDictLineMax, STR("%s, key %i"), fd.name,
                                           static_cast<int>(k + 1)),
                                 0);
                    AreaRelease(mark);
                    return kErrBadInputData;
                }
            }
        }
    }
    return 0;
}

}  // namespace

ErrorCode DictRead(StrRef folders, StrRef prefix, StrRef dataFolder) {
    DictFree();
    gErrorPathLen = 0;
    gErrorLine = 0;
    ErrorCode st = StrStatus(folders);
    if (st == 0) st = StrStatus(prefix);
    if (st == 0) st = StrStatus(dataFolder);
    if (st != 0) return st;
    if (prefix.len > kDictPrefixMax || dataFolder.len > kDictFolderMax) return kErrStringTooLong;
    if (prefix.len > 0) std::memcpy(gDict.prefix, prefix.ptr, prefix.len);
    gDict.prefixLength = prefix.len;
    if (dataFolder.len > 0) std::memcpy(gDict.dataFolder, dataFolder.ptr, dataFolder.len);
    gDict.dataFolderLength = dataFolder.len;
    ReadContext ctx{folders, dataFolder, {}, 0};
    st = ReadDictionary(&ctx, prefix);
    if (st == 0) st = CheckKeys();
    if (st == 0) DictInstallFieldAccess();
    if (st == 0) DictInstallFunctions();
    return st;
}

ErrorCode DictLoad(StrRef shortName, StrRef dataFolder) {
    if (StrStatus(shortName) != 0) return StrStatus(shortName);
    if (shortName.len < 2) return kErrLoadStr;
    uint16_t mark = AreaMark();
    ErrorCode st = DictRead(FolderOf(APPPATH_DEFAULT), StrMake(shortName.ptr, 2), dataFolder);
    AreaRelease(mark);
    return st;
}

uint16_t DictErrorLine(StrRef* path) {
    if (path != nullptr) *path = StrMake(gErrorPath, gErrorPathLen);
    return gErrorLine;
}

void DictFree() {
    DictRemoveTempFiles();
    DictReleaseBuffers();
    while (gDict.pool != nullptr) {
        PoolChunk* c = static_cast<PoolChunk*>(gDict.pool);
        gDict.pool = c->next;
        BlockFreePtr(kOwnerDictionary, c);
    }
    if (gDict.fields != nullptr) BlockFreePtr(kOwnerDictionary, gDict.fields);
    if (gDict.keys != nullptr) BlockFreePtr(kOwnerDictionary, gDict.keys);
    for (RelationText& r : gDict.relations) {
        if (r.text != nullptr) BlockFreePtr(kOwnerDictionary, r.text);
    }
    DictFileDefinedFn hook = gDict.fileDefined;
    gDict = FileDictionary{};
    gDict.fileDefined = hook;
    ++gDictChanges;
}
