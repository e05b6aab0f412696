// Lookups in the dictionary, field references, field access in record
// buffers, key values, the paths of a file's data and index files, and the
// record buffers themselves.
#include <cctype>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "datafiles/dict_internal.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/paths.h"

namespace {

constexpr char kFieldErrorFormat[] = "(File:%s, Field:%s)";
constexpr char kFieldRefErrorPrefix[] = "Field:";
// Extension handed to TempPath for kind 7. The reorganisation path of kind 4 and its neighbours
// take theirs from FileKindExt instead.
constexpr char kNewTempExt[] = "TMP";

// All record buffers live in one block, laid out in file order when the
// first file is opened, so that opening and closing files never allocates.
char* gBufferBlock;
// Compared with the dictionary's file count on every allocation. A difference makes
// RecordBufferAlloc drop the block and lay it out again.
uint16_t gBufferFiles;  // number of files the block was laid out for

// Names of the temporary files kind 7 has handed out, NUL-terminated one
// after the other.
char* gTempNames;
// Bytes in use, terminators included, so it is also the offset at which the next name goes.
uint32_t gTempUsed;
uint32_t gTempCapacity;

// Rejecting 0 here is what lets callers index the file arrays with file - 1.
bool FileValid(uint16_t file) {
    return file >= 1 && file <= gDict.fileCount;
}

// Raises an access error: the detail names the file and field, the register
// gets BADFILENUMBER against BufferFld, and the access's own code returns.
ErrorCode AccessError(ErrorCode code, uint16_t file, uint16_t field) {
    // The detail and the two number texts are area entries needed just for this report, so the
    // area is wound back to the mark before returning.
    uint16_t mark = AreaMark();
    ErrorNote(1, kModBufferFld, kErrBadFileNumber, 0);
    ErrorSetText(code,
                 StrFormat(sizeof(kFieldErrorFormat) + 16, STR(kFieldErrorFormat), IntToStr(file),
                           IntToStr(field)),
                 0);
    AreaRelease(mark);
    return code;
}

// The checked file of a record-level operation, or 0 after raising 168.
uint16_t RecordFile(uint16_t file) {
    // Resolving is no guarantee of a usable number: _CURFIL may itself be 0 or out of range, and a
    // negative value turns into a large unsigned one. Hence the check after it.
    uint16_t f = FileResolve(file);
    if (!FileValid(f)) {
        AccessError(kErrDataOutBound, f, 0);
        return 0;
    }
    return f;
}

// The file's buffer when it is open (twice the record length), else null.
RecordBuffer* OpenBuffer(uint16_t f) {
    // Indexes without a check, so f must already be a valid file number. The length test makes a
    // buffer that does not match the present record length count as unopened: a record of 100
    // bytes needs a length of 200.
    RecordBuffer* b = &gDict.buffers[f - 1];
    if (b->data == nullptr || b->length != 2u * gDict.files[f - 1].recordLength) return nullptr;
    return b;
}

// Folds just the wanted name, since stored names were already lowered when the dictionary was read
// with folding on. The cast to unsigned char matters because tolower is undefined for negative
// values other than EOF.
bool SameName(StrRef stored, StrRef wanted, bool fold) {
    if (stored.len != wanted.len) return false;
    for (uint16_t i = 0; i < wanted.len; ++i) {
        unsigned char c = static_cast<unsigned char>(wanted.ptr[i]);
        if (fold) c = static_cast<unsigned char>(std::tolower(c));
        if (static_cast<unsigned char>(stored.ptr[i]) != c) return false;
    }
    return true;
}

// The references resolved last, by text: a resolution depends on the
// dictionary (its change count), on whether names keep their case and, for
// a reference without a file ⟨FIELD{}⟩, on the current file. Only
// references that resolved are kept, since a bad one notes its error each
// time.
constexpr uint16_t kRefSlots = 32;  // a power of two
// A longer reference skips the slots and is resolved afresh at each use.
constexpr uint16_t kRefTextMax = 40;
// One entry of a direct-mapped cache: a reference that hashes to the same slot simply replaces the
// one there. The members beside ref are the conditions under which ref still holds.
struct RefSlot {
    uint16_t length;  // 0 for an empty slot
    bool keepCase;
    // Compared for all references, including those that name their file, so a change of current
    // file costs one new resolution per slot.
    int16_t currentFile;
    uint32_t changes;
    ExprFieldRef ref;
    char text[kRefTextMax];
};
// Static storage starts zeroed, so the slots begin with length 0, which no lookup matches because
// empty references are turned away first.
RefSlot gRefSlots[kRefSlots];

// Declared early because the cache calls it, while its body stands further down, after FileFind
// and FieldFind.
FieldRef ResolveRef(StrRef text, bool note);

// A reference resolved through the slots; note says whether a bad one
// notes its error (the quiet form only answers its status).
ExprFieldRef AccessResolveIn(StrRef reference, bool note) {
    RefSlot* slot = nullptr;
    bool keepCase = false;
    int16_t current = 0;
    if (reference.ptr != nullptr && reference.len > 0 && reference.len <= kRefTextMax) {
        // The hash starts from the length and wraps in 32 bits; its low five bits pick the slot.
        // For "A{1}" it runs 4, 189, 5982, 185491, 5750346, and 5750346 & 31 gives slot 10.
        uint32_t h = reference.len;
        for (uint16_t i = 0; i < reference.len; ++i)
            h = h * 31 + static_cast<unsigned char>(reference.ptr[i]);
        slot = &gRefSlots[h & (kRefSlots - 1)];
        keepCase = VarSysTest(kSysAuxStat, kAuxStatKeepCase);
        current = VarSys(kSysCurFil);
        // The text comparison comes last: by then the lengths are known to be equal and no more
        // than kRefTextMax, so memcmp stays inside the slot.
        if (slot->length == reference.len && slot->changes == gDictChanges &&
            slot->keepCase == keepCase && slot->currentFile == current &&
            std::memcmp(slot->text, reference.ptr, reference.len) == 0) {
            return slot->ref;
        }
    }
    FieldRef r = ResolveRef(reference, note);
    // Offset and width are dropped here. FieldGet and FieldSet look them up again from the file
    // and field numbers.
    ExprFieldRef out{r.file, r.field, r.type, r.status};
    if (slot != nullptr && r.status == 0) {
        slot->length = reference.len;
        slot->keepCase = keepCase;
        slot->currentFile = current;
        slot->changes = gDictChanges;
        slot->ref = out;
        std::memcpy(slot->text, reference.ptr, reference.len);
    }
    return out;
}

ExprFieldRef AccessParse(StrRef reference) {
    return AccessResolveIn(reference, true);
}

ExprFieldRef AccessResolve(StrRef reference) {
    return AccessResolveIn(reference, false);
}

// The dictionary's change count and the keep-case bit in the low bit.
uint32_t AccessChanges() {
    // Shifting leaves room for the case bit: a count of 5 gives 10 with folding and 11 with names
    // kept as written, so a change in either one alters the result.
    return (gDictChanges << 1) | (VarSysTest(kSysAuxStat, kAuxStatKeepCase) ? 1u : 0u);
}

// A whole-file reference such as {CLIENTS} has field 0 and reads as the file's number. A field is
// copied out of the record buffer, so that later writes to the buffer do not change the text
// already read.
StrRef AccessRead(const ExprFieldRef* ref) {
    if (ref->field == 0) return IntToStr(ref->file);
    return StrCopy(FieldGet(ref->file, ref->field, kHalfCurrent));
}

// A whole-file reference cannot be written: field 0 fails the lookup in FieldSet, which answers
// 168.
ErrorCode AccessWrite(const ExprFieldRef* ref, StrRef text) {
    return FieldSet(ref->file, ref->field, text);
}

// Has no special case for field 0, unlike AccessRead; such a reference gets the error text of
// FieldGet.
StrRef AccessStored(const ExprFieldRef* ref, uint16_t half) {
    return StrCopy(FieldGet(ref->file, ref->field, half));
}

// Filled by position, so the order must follow the members of ExprFieldAccess. The engine is given
// its address, which static storage keeps valid.
const ExprFieldAccess kFieldAccess = {AccessParse,  AccessRead,    AccessWrite,
                                      AccessStored, AccessResolve, AccessChanges};

ErrorCode RememberTemp(StrRef name) {
    // The extra byte is the terminator that DictRemoveTempFiles relies on to find the end of the
    // name.
    uint32_t need = gTempUsed + name.len + 1u;
    if (need > gTempCapacity) {
        // Capacity starts at 256 and doubles until the name fits. With 250 bytes used, a name of
        // 20 needs 271, so 256 becomes 512.
        uint32_t grown = gTempCapacity == 0 ? 256u : gTempCapacity * 2u;
        while (grown < need) grown *= 2;
        void* fresh = BlockResize(kOwnerDictionary, gTempNames, gTempUsed, grown);
        // The list's pointer and capacity are assigned after this test, so a failure leaves them
        // as they were.
        if (fresh == nullptr) return kErrOutOfMemory;
        gTempNames = static_cast<char*>(fresh);
        gTempCapacity = grown;
    }
    std::memcpy(gTempNames + gTempUsed, name.ptr, name.len);
    gTempNames[gTempUsed + name.len] = '\0';
    gTempUsed = need;
    return 0;
}

}  // namespace

void DictInstallFieldAccess() {
    ExprSetFieldAccess(&kFieldAccess);
}

// The buffers point into the block, so every one must be cleared along with it, or OpenBuffer
// would go on accepting pointers to freed memory.
void DictReleaseBuffers() {
    if (gBufferBlock != nullptr) BlockFreePtr(kOwnerRecordBuffer, gBufferBlock);
    gBufferBlock = nullptr;
    gBufferFiles = 0;
    for (RecordBuffer& b : gDict.buffers) b = RecordBuffer{nullptr, 0};
}

// Walks the packed list by string length. With "A.TMP" and "B.TMP" the names start at 0 and 6, and
// the walk ends at 12. The result of each deletion is ignored, so one failure does not keep the
// rest from being tried.
void DictRemoveTempFiles() {
    for (uint32_t at = 0; at < gTempUsed;) {
        uint16_t len = static_cast<uint16_t>(std::strlen(gTempNames + at));
        FileDelete(StrMake(gTempNames + at, len));
        at += len + 1u;
    }
    if (gTempNames != nullptr) BlockFreePtr(kOwnerDictionary, gTempNames);
    gTempNames = nullptr;
    gTempUsed = 0;
    gTempCapacity = 0;
}

// ---- Files, fields, keys -------------------------------------------------------

uint16_t FileCount() {
    return gDict.fileCount;
}

// The value of _CURFIL is returned unchecked, so callers test the result again, either with
// FileValid or through the null answer of DictFile.
uint16_t FileResolve(uint16_t file) {
    if (FileValid(file)) return file;
    return static_cast<uint16_t>(VarSys(kSysCurFil));
}

const FileDef* DictFile(uint16_t file) {
    return FileValid(file) ? &gDict.files[file - 1] : nullptr;
}

const FieldDef* DictField(uint16_t file, uint16_t field) {
    const FileDef* fd = DictFile(file);
    if (fd == nullptr || field < 1 || field > fd->fieldCount) return nullptr;
    // firstField is 0-based and field is 1-based: with firstField 12, field 3 is entry 14.
    return &gDict.fields[fd->firstField + field - 1];
}

const KeyDef* DictKey(uint16_t file, uint16_t key) {
    const FileDef* fd = DictFile(file);
    if (fd == nullptr || key < 1 || key > fd->keyCount) return nullptr;
    return &gDict.keys[fd->firstKey + key - 1];
}

uint16_t FileFieldCount(uint16_t file) {
    const FileDef* fd = DictFile(FileResolve(file));
    return fd != nullptr ? fd->fieldCount : 0;
}

uint16_t FileRecordLength(uint16_t file) {
    const FileDef* fd = DictFile(FileResolve(file));
    return fd != nullptr ? fd->recordLength : 0;
}

uint16_t FileKeyCount(uint16_t file) {
    const FileDef* fd = DictFile(FileResolve(file));
    return fd != nullptr ? fd->keyCount : 0;
}

StrRef RelationTextOf(uint16_t file) {
    if (!FileValid(file)) return StrEmpty();
    const RelationText& r = gDict.relations[file - 1];
    return r.text != nullptr ? StrMake(r.text, r.length) : StrEmpty();
}

// Takes the number as given: 0 yields an empty name, not that of the current file.
StrRef FileName(uint16_t file) {
    return FileValid(file) ? gDict.files[file - 1].name : StrEmpty();
}

uint16_t FileFind(StrRef text) {
    if (StrStatus(text) != 0) return 0;
    if (text.len == 0) return static_cast<uint16_t>(VarSys(kSysCurFil));
    // Digits, blanks and signs all sort at or below '@', so "3" gives 3 and "-1" gives 0. A name
    // starting with a digit can therefore not be found by name. The number is not compared with
    // the file count here; ResolveRef does that itself.
    if (static_cast<unsigned char>(text.ptr[0]) <= '@') {
        int n = StrToInt(text);
        return n > 0 && n <= 0xffff ? static_cast<uint16_t>(n) : 0;
    }
    bool fold = !VarSysTest(kSysAuxStat, kAuxStatKeepCase);
    for (uint16_t f = 0; f < gDict.fileCount; ++f) {
        if (SameName(gDict.files[f].name, text, fold)) return static_cast<uint16_t>(f + 1);
    }
    return 0;
}

// Compares case exactly, whatever _AUXSTAT says, and takes the first match if a name occurs twice.
// File 0 is not replaced by the current file.
uint16_t FieldFind(uint16_t file, StrRef name) {
    const FileDef* fd = DictFile(file);
    if (fd == nullptr || StrStatus(name) != 0) return kNotFound;
    for (uint16_t i = 0; i < fd->fieldCount; ++i) {
        const FieldDef& d = gDict.fields[fd->firstField + i];
        if (d.name.len == name.len && std::memcmp(d.name.ptr, name.ptr, name.len) == 0) {
            return d.number;
        }
    }
    return kNotFound;
}

FieldRef FieldRefParse(StrRef text) {
    return ResolveRef(text, true);
}

namespace {

// Splits the text at its braces, finds the file first because fields are searched within it, then
// tries the field part as a name and after that as a number. FieldRefParse and the cached access
// path both end here.
FieldRef ResolveRef(StrRef text, bool note) {
    FieldRef r{0, 0, 0, 0, ' ', 0};
    if (StrStatus(text) != 0) {
        r.status = StrStatus(text);
        return r;
    }
    uint16_t open = StrFindChar(text, 0, '{', 1);
    uint16_t close = StrFindChar(text, 0, '}', 1);
    // The closing brace must be the last character. In "NAME{2}" the braces are at 4 and 6 and the
    // length is 7, so it passes; "NAME{2}X" does not.
    bool formed = open != kNotFound && close != kNotFound && close + 1 == text.len && close > open;
    uint16_t field = 0;
    if (formed) {
        // Empty braces pass an empty text, which FileFind answers with the current file.
        uint16_t file =
            FileFind(StrMake(text.ptr + open + 1, static_cast<uint16_t>(close - open - 1)));
        if (!FileValid(file)) {
            r.status = kErrFileOutBound;
            return r;
        }
        r.file = static_cast<uint8_t>(file);
        // Nothing before the brace means the whole file: field and offset stay 0 and the width is
        // the full record length.
        if (open == 0) {
            r.width = gDict.files[file - 1].recordLength;
            return r;
        }
        StrRef name = StrMake(text.ptr, open);
        field = FieldFind(file, name);
        if (field == kNotFound) {
            // Reached after the name search fails, so a field actually named "5" wins over field
            // number 5. Zero, negative and unreadable numbers become 0 and end as a syntax error.
            int n = StrToInt(name);
            field = n > 0 && n < 0xffff ? static_cast<uint16_t>(n) : 0;
        }
    }
    // Badly formed text arrives here too, because field is still 0 when the braces did not match.
    if (field == 0) {
        if (note) {
            uint16_t mark = AreaMark();
            ErrorSetText(kErrSyntax, StrConcat(STR(kFieldRefErrorPrefix), text), 1);
            AreaRelease(mark);
        }
        r = FieldRef{0, 0, 0, 0, ' ', kErrSyntax};
        return r;
    }
    r.field = field;
    // A number beyond the file's fields still resolves with status 0, with width 0 and a blank
    // type. The range error appears when FieldGet or FieldSet is called with it.
    const FieldDef* d = DictField(r.file, field);
    if (d != nullptr) {
        r.offset = d->offset;
        r.width = d->width;
        r.type = d->type;
    }
    return r;
}

}  // namespace

StrRef FieldGet(uint16_t file, uint16_t field, uint16_t half) {
    const FieldDef* d = DictField(file, field);
    if (d == nullptr || (half != kHalfCurrent && half != kHalfStored)) {
        return StrError(AccessError(kErrDataOutBound, file, field));
    }
    RecordBuffer* b = OpenBuffer(file);
    if (b == nullptr) return StrError(AccessError(kErrFileNotInit, file, field));
    // The stored image follows the current one directly: with a record length of 100, a field at
    // offset 10 is read at 10 or at 110. The result is a view, so it changes with the buffer and
    // must not outlive it.
    uint16_t at = half == kHalfCurrent ? 0 : gDict.files[file - 1].recordLength;
    return StrMake(b->data + at + d->offset, d->width);
}

ErrorCode FieldSet(uint16_t file, uint16_t field, StrRef value) {
    // A value that is itself an error passes its own code on, without raising an access error for
    // the field.
    if (StrStatus(value) != 0) return StrStatus(value);
    const FieldDef* d = DictField(file, field);
    if (d == nullptr) return AccessError(kErrDataOutBound, file, field);
    RecordBuffer* b = OpenBuffer(file);
    if (b == nullptr) return AccessError(kErrFileNotInit, file, field);
    uint16_t mark = AreaMark();
    StrRef stored = FieldFormat(d->type, value, d->width);
    ErrorCode st = StrStatus(stored);
    // The formatted text must fill the field exactly. A shorter one would leave old bytes behind
    // it, and a longer one would run into the next field.
    if (st == 0 && stored.len != d->width) st = kErrDataOutBound;
    // Writes into the current half alone, which is how RecordChanged can later see the edit. The
    // copy must precede the release of the formatted text.
    if (st == 0) std::memcpy(b->data + d->offset, stored.ptr, d->width);
    AreaRelease(mark);
    return st == 0 ? 0 : AccessError(st, file, field);
}

// Whether a field's bytes lie in one of the segments of key 1.
static bool InKeyOne(uint16_t file, const FieldDef& d) {
    const KeyDef* k = DictKey(file, 1);
    for (uint16_t s = 0; k != nullptr && s < k->segmentCount && s < kKeyMaxSegments; ++s) {
        uint32_t start = k->segments[s].start, end = start + k->segments[s].length;
        // Overlap of two half-open ranges. A field at 10 of width 5 ends at 15: it meets a segment
        // starting at 14 but not one starting at 15.
        if (d.offset < end && d.offset + d.width > start) return true;
    }
    return false;
}

ErrorCode RecordNumbersGiven(uint16_t file, bool keepKey1) {
    uint16_t f = RecordFile(file);
    if (f == 0) return kErrDataOutBound;
    RecordBuffer* b = OpenBuffer(f);
    if (b == nullptr) return AccessError(kErrFileNotInit, f, 0);
    const FileDef& fd = gDict.files[f - 1];
    for (uint16_t i = 0; i < fd.fieldCount; ++i) {
        const FieldDef& d = gDict.fields[fd.firstField + i];
        if (!FieldIsNumberType(d.type) || (keepKey1 && InKeyOne(f, d))) continue;
        bool blank = true;
        // A single byte other than a space keeps the field as it is, even if it does not read as a
        // number.
        for (uint16_t k = 0; k < d.width && blank; ++k) blank = b->data[d.offset + k] == ' ';
        if (!blank) continue;
        ErrorCode st = FieldSet(f, d.number, STR("0"));
        // Stops at the first failure; fields already set to zero stay that way.
        if (st != 0) return st;
    }
    return 0;
}

StrRef FieldQualifiedName(uint16_t file, uint16_t field) {
    const FieldDef* d = DictField(file, field);
    if (d == nullptr) return StrError(AccessError(kErrDataOutBound, file, field));
    // The 8 covers the two braces and a file number of at most two digits, as there are no more
    // than 30 files.
    return StrFormat(static_cast<uint16_t>(d->name.len + 8), STR("%s{%i}"), d->name,
                     static_cast<int>(file));
}

// ---- Keys ----------------------------------------------------------------------------

uint16_t KeyBuild(const KeyDef* key, const char* image, char* out) {
    // Packs the segments without gaps or terminator. Segments of 2 bytes at 0 and 3 bytes at 6
    // fill out[0] to out[4], and 5 is returned.
    uint16_t n = 0;
    for (uint16_t s = 0; s < key->segmentCount && s < kKeyMaxSegments; ++s) {
        std::memcpy(out + n, image + key->segments[s].start, key->segments[s].length);
        n = static_cast<uint16_t>(n + key->segments[s].length);
    }
    return n;
}

StrRef KeyValue(uint16_t file, uint16_t key, const char* image) {
    uint16_t f = RecordFile(file);
    if (f == 0) return StrError(kErrDataOutBound);
    const KeyDef* k = DictKey(f, key);
    if (k == nullptr) return StrError(AccessError(kErrDataOutBound, f, 0));
    if (image == nullptr) return StrError(AccessError(kErrFileNotInit, f, 0));
    // No fill is needed because KeyBuild overwrites the whole entry: both functions add up the
    // same segments with the same limit.
    StrRef out = AreaAllocStr(KeyLength(f, key, 0), kNoFill);
    if (StrStatus(out) != 0) return out;
    KeyBuild(k, image, out.ptr);
    return out;
}

uint16_t KeyLength(uint16_t file, uint16_t key, uint16_t segments) {
    const KeyDef* k = DictKey(FileResolve(file), key);
    if (k == nullptr) return 0;
    // With segments of 2, 3 and 4 bytes, asking for 2 gives 5, while 0, 0xffff or 7 gives the full
    // 9.
    uint16_t n = segments == 0 || segments == kNotFound || segments > k->segmentCount
                     ? k->segmentCount
                     : segments;
    uint16_t len = 0;
    for (uint16_t s = 0; s < n && s < kKeyMaxSegments; ++s) {
        len = static_cast<uint16_t>(len + k->segments[s].length);
    }
    return len;
}

ErrorCode KeyFields(uint16_t file, uint16_t key, uint16_t fields[kKeyMaxSegments],
                    uint16_t* count) {
    *count = 0;
    uint16_t f = RecordFile(file);
    if (f == 0) return kErrDataOutBound;
    const KeyDef* k = DictKey(f, key);
    if (k == nullptr) return AccessError(kErrDataOutBound, f, 0);
    if (k->segmentCount > kKeyMaxSegments) return 0;
    const FileDef& fd = gDict.files[f - 1];
    for (uint16_t s = 0; s < k->segmentCount; ++s) {
        uint16_t found = 0;
        for (uint16_t i = 0; i < fd.fieldCount && found == 0; ++i) {
            const FieldDef& d = gDict.fields[fd.firstField + i];
            // The test is strict because a field ending at the start lies wholly before it. With
            // widths 5 and 10, a segment at 5 skips field 1, which ends at 5, and takes field 2,
            // which ends at 15.
            if (d.offset + d.width > k->segments[s].start) found = d.number;
        }
        if (found == 0) {
            *count = 0;
            return kErrInternal;
        }
        fields[(*count)++] = found;
    }
    return 0;
}

ErrorCode KeyToFields(uint16_t file, uint16_t key, StrRef value) {
    if (StrStatus(value) != 0) return StrStatus(value);
    uint16_t fields[kKeyMaxSegments];
    uint16_t count = 0;
    ErrorCode st = KeyFields(file, key, fields, &count);
    if (st != 0) return st;
    // FieldSet has no current-file default, so it needs the resolved number. KeyFields has already
    // checked that number and drawn the fields from its table, so DictField cannot return null
    // below.
    uint16_t f = FileResolve(file);
    uint16_t at = 0;
    for (uint16_t i = 0; i < count && at < value.len; ++i) {
        uint16_t width = DictField(f, fields[i])->width;
        // The last piece may be short: 7 bytes over widths 5 and 4 are taken as 5 and 2. Fields
        // past the end of the value keep their contents.
        uint16_t take = static_cast<uint16_t>(value.len - at < width ? value.len - at : width);
        st = FieldSet(f, fields[i], StrMake(value.ptr + at, take));
        if (st != 0) return st;
        at = static_cast<uint16_t>(at + take);
    }
    return 0;
}

// ---- Paths ---------------------------------------------------------------------------

StrRef FilePathOf(uint16_t file, uint16_t kind) {
    uint16_t f = RecordFile(file);
    if (f == 0) return StrError(kErrDataOutBound);
    const FileDef& fd = gDict.files[f - 1];
    uint16_t base = static_cast<uint16_t>(kind & ~kFileKindLower);
    uint16_t lower = static_cast<uint16_t>(kind & kFileKindLower);
    // Marks the area so that intermediate texts can be dropped while AreaKeep preserves the
    // finished path.
    uint16_t mark = AreaMark();
    if (base == kPathBareName) return StrCopy(fd.name);
    if (base == kPathNewTemp) {
        StrRef name = TempPath(STR(kNewTempExt));
        ErrorCode st = StrStatus(name);
        if (st == 0) st = RememberTemp(name);
        // If the name cannot be recorded for removal, the caller gets the error instead of the
        // name.
        return st == 0 ? AreaKeep(mark, name) : (AreaRelease(mark), StrError(st));
    }
    uint16_t ext;
    switch (base) {
        case kPathData:
            ext = kFileKindStruct;
            break;
        case kPathIndex:
            ext = VarSysTest(kSysCompat, kCompatNdxIndex) ? kFileKindIndex : kFileKindDir;
            break;
        case kPathNdx:
            ext = kFileKindIndex;
            break;
        case kPathTemp:
            ext = kFileKindTemp;
            break;
        case kPathText:
            ext = kFileKindText;
            break;
        default:
            return StrError(kErrBadInputData);
    }
    StrRef path = PathJoin(fd.folder, PathWithExt(fd.name, FileKindExt(ext | lower)));
    return AreaKeep(mark, path);
}

// ---- Record buffers --------------------------------------------------------------------

ErrorCode RecordBufferAlloc(uint16_t file) {
    uint16_t f = RecordFile(file);
    if (f == 0) return kErrDataOutBound;
    // Laying out anew unopens all files, so the block is reused as long as the file count is
    // unchanged.
    if (gBufferBlock == nullptr || gBufferFiles != gDict.fileCount) {
        DictReleaseBuffers();
        uint32_t total = 0;
        for (uint16_t g = 0; g < gDict.fileCount; ++g) total += 2u * gDict.files[g].recordLength;
        // Asks for at least one byte, so that an empty layout does not make a zero-size request.
        gBufferBlock = static_cast<char*>(BlockNew(kOwnerRecordBuffer, total != 0 ? total : 1));
        if (gBufferBlock == nullptr) return kErrOutOfMemory;
        gBufferFiles = gDict.fileCount;
    }
    uint32_t at = 0;
    // Offset of the file's pair of images. With record lengths 100, 50 and 80, file 3 starts at
    // 300 and its buffer is 160 bytes long.
    for (uint16_t g = 1; g < f; ++g) at += 2u * gDict.files[g - 1].recordLength;
    RecordBuffer& b = gDict.buffers[f - 1];
    b.data = gBufferBlock + at;
    b.length = static_cast<uint16_t>(2u * gDict.files[f - 1].recordLength);
    std::memset(b.data, ' ', b.length);
    return 0;
}

// Just marks the file as unopened. The memory belongs to the shared block, where the neighbouring
// files may still be open, and opening the file again gives it the same place.
void RecordBufferFree(uint16_t file) {
    uint16_t f = FileResolve(file);
    if (FileValid(f)) gDict.buffers[f - 1] = RecordBuffer{nullptr, 0};
}

StrRef RecordBufferOf(uint16_t file) {
    uint16_t f = RecordFile(file);
    if (f == 0) return StrError(kErrDataOutBound);
    RecordBuffer* b = OpenBuffer(f);
    if (b == nullptr) return StrError(AccessError(kErrFileNotInit, f, 0));
    return StrMake(b->data, b->length);
}

// Raises no error for a bad or unopened file, which lets RecordChanged use it as a quiet probe.
char* RecordImage(uint16_t file, uint16_t half) {
    uint16_t f = FileResolve(file);
    if (!FileValid(f) || (half != kHalfCurrent && half != kHalfStored)) return nullptr;
    RecordBuffer* b = OpenBuffer(f);
    if (b == nullptr) return nullptr;
    return half == kHalfCurrent ? b->data : b->data + gDict.files[f - 1].recordLength;
}

int RecordChanged(uint16_t file) {
    char* current = RecordImage(file, kHalfCurrent);
    char* stored = RecordImage(file, kHalfStored);
    // Testing one pointer is enough: both calls make the same checks, so the two are null
    // together.
    if (current == nullptr) return 0;
    return std::memcmp(current, stored, FileRecordLength(file)) != 0;
}

ErrorCode RecordBufferCopy(uint16_t file, int direction) {
    uint16_t f = RecordFile(file);
    if (f == 0) return kErrDataOutBound;
    char* current = RecordImage(f, kHalfCurrent);
    if (current == nullptr) return AccessError(kErrFileNotInit, f, 0);
    char* stored = RecordImage(f, kHalfStored);
    uint16_t len = gDict.files[f - 1].recordLength;
    if (direction == kCopyCurrentToStored) {
        std::memcpy(stored, current, len);
    } else if (direction == kCopyStoredToCurrent) {
        std::memcpy(current, stored, len);
    } else {
        // An unknown direction is refused with both halves untouched.
        return kErrBadInputData;
    }
    return 0;
}

// Needs an open file, whereas RecordBufferAlloc opens one. With both halves blank, RecordChanged
// then answers 0.
ErrorCode RecordBufferReset(uint16_t file) {
    uint16_t f = RecordFile(file);
    if (f == 0) return kErrDataOutBound;
    RecordBuffer* b = OpenBuffer(f);
    if (b == nullptr) return AccessError(kErrFileNotInit, f, 0);
    std::memset(b->data, ' ', b->length);
    return 0;
}
