// A document of lines maintenance on disk: its key, reading its header and
// loading its lines, saving it whole, deleting it and printing it.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_ops.h"
#include "expr/expr.h"
#include "expr/records.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "maintenance/lines.h"
#include "maintenance/mant.h"
#include "reports/engine.h"
#include "reports/report.h"
#include "screens/params.h"
#include "screens/screens.h"

namespace {

// Document parameters by number (the process parameter groups).
constexpr uint16_t kParamDoc = 17;
constexpr uint16_t kParamDocSets = 18;
constexpr uint16_t kParamNumCab = 31;
constexpr uint16_t kParamWriteCab0 = 32;
constexpr uint16_t kParamWriteCabs = 33;
constexpr uint16_t kParamWriteLins = 34;
constexpr uint16_t kParamReadCabs = 37;
constexpr uint16_t kParamReadLins = 38;
constexpr uint16_t kParamMode = 44;
constexpr uint16_t kParamMaxLin = 48;

// Items of "WRITECABS$".
enum WriteCabsItem : uint16_t { kCabsFirst = 1, kCabsFurther, kCabsAfter, kCabsCondition };

StrRef Trimmed(StrRef s) {
    return StrTrimBlank(s, kTrimBoth);
}

// The value of an expression parameter as a whole number (its integer
// part, rounded); 0 when it fails.
int32_t ParamWhole(const LinesDoc* doc, uint16_t number) {
    uint16_t mark = AreaMark();
    StrRef text = LinesParam(doc, number, 0);
    int32_t held = 0;
    if (text.ptr != nullptr && Trimmed(text).len != 0) {
        ErrorCode kind = ExprEval(text);
        if (kind == 0) held = IntDivRound(AreaInt(), VarScale());
    }
    AreaRelease(mark);
    return held;
}

// Evaluates an expression that may be empty; the error of 128 and above.
ErrorCode Run(StrRef expression) {
    StrRef e = Trimmed(expression);
    return e.len == 0 ? 0 : ExprCheck(e);
}

// Runs work that reads other records of the header file into its buffer,
// keeping the edited image: it is put back afterwards.
template <typename Work>
ErrorCode KeepingHeader(uint16_t header, Work work) {
    char* current = RecordImage(header, kHalfCurrent);
    if (current == nullptr) return kErrFileNotInit;
    uint16_t length = FileRecordLength(header);
    uint16_t mark = AreaMark();
    StrRef edited = StrCopy(StrMake(current, length));
    ErrorCode st = StrStatus(edited);
    if (st == 0) {
        st = work();
        // The buffer may have moved with a reopened file: look it up again.
        current = RecordImage(header, kHalfCurrent);
        if (current != nullptr) std::memcpy(current, edited.ptr, length);
    }
    AreaRelease(mark);
    return st;
}

// The same with the header file's current image replaced by its stored
// image (the header as it was read or last written) while work runs: the
// old lines' relational updates are removed against the header they were
// applied with.
template <typename Work>
ErrorCode WithStoredHeader(uint16_t header, Work work) {
    return KeepingHeader(header, [&]() -> ErrorCode {
        char* current = RecordImage(header, kHalfCurrent);
        const char* stored = RecordImage(header, kHalfStored);
        if (current == nullptr || stored == nullptr) return kErrFileNotInit;
        std::memcpy(current, stored, FileRecordLength(header));
        return work();
    });
}

StrRef Selection(const LinesDoc* doc) {
    return LinesParam(doc, kParamRelOpt, 0);
}

// Inserts one header record; counts it.
uint16_t InsertHeader(const LinesDoc* doc, uint16_t* written) {
    uint16_t mark = AreaMark();
    uint16_t st = FileSave(kSaveInsert, doc->header, Selection(doc), StrEmpty());
    AreaRelease(mark);
    if (!ErrorIsFailure(st)) ++*written;
    return ErrorIsFailure(st) ? st : 0;
}

// The condition of numbered header record m: the parameter named
// "WRITECAB<m>$" after text expansion, or "WRITECAB0$" itself when that one
// is absent or empty.
StrRef NumberedCondition(const LinesDoc* doc, uint16_t m, StrRef fallback) {
    uint16_t mark = AreaMark();
    StrRef name = StrFormat(16, STR("WRITECAB%d$"), static_cast<int>(m));
    StrRef params = StrCopy(DynGet(kListProcessParams, doc->paramsEntry));
    StrRef value = StrEmpty();
    if (name.ptr != nullptr && params.ptr != nullptr && ParamCopy(params, name) == 0) {
        value = TextExpand(AreaTop(), 0);
    }
    if (value.ptr == nullptr || Trimmed(value).len == 0) value = StrCopy(fallback);
    return AreaKeep(mark, value);
}

// Writes the header records by the numbered form or the four-item form;
// with neither nothing is written. Statuses below 128 do not stop the
// loop; the first of 128 and above ends it.
uint16_t WriteHeaders(const LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef numbered = Trimmed(LinesParam(doc, kParamWriteCab0, 0));
    StrRef fourItems = Trimmed(LinesParam(doc, kParamWriteCabs, 0));
    uint16_t written = 0;
    ErrorCode st = 0;
    if (numbered.len != 0) {
        st = Run(numbered);
        int32_t count = ParamWhole(doc, kParamNumCab);
        if (count <= 0) count = 1;
        if (count > kDocHeaderMax) {
            st = kErrDataOutBound;
            ErrorSetText(st, STR("NUMCAB$"), 0);
        }
        for (uint16_t m = 1; st == 0 && m <= count; ++m) {
            VarSysSet(kSysHNum, static_cast<int16_t>(m));
            ErrorCode held = ExprTruth(NumberedCondition(doc, m, numbered));
            if (ErrorIsNoted(held)) st = held;
            if (st == 0 && (held == 1 || (m == count && written == 0))) {
                st = InsertHeader(doc, &written);
            }
        }
    } else if (fourItems.len != 0) {
        st = Run(ListItem(fourItems, ',', kCabsFirst));
        StrRef further = Trimmed(ListItem(fourItems, ',', kCabsFurther));
        StrRef after = ListItem(fourItems, ',', kCabsAfter);
        StrRef condition = Trimmed(ListItem(fourItems, ',', kCabsCondition));
        for (uint16_t m = 1; st == 0; ++m) {
            if (m > kDocHeaderMax) {
                st = kErrDataOutBound;
                ErrorSetText(st, STR("WRITECABS$"), 0);
                break;
            }
            VarSysSet(kSysHNum, static_cast<int16_t>(m));
            ErrorCode held = ExprTruth(condition);
            if (ErrorIsNoted(held)) st = held;
            if (st == 0 && (held == 1 || (m == 1 && written == 0))) {
                st = InsertHeader(doc, &written);
                if (st == 0) st = Run(after);
            }
            // Further records only while item 2 asks for them; an empty
            // item asks for none.
            if (st != 0 || further.len == 0) break;
            ErrorCode more = ExprTruth(further);
            if (ErrorIsNoted(more)) st = more;
            if (more != 1) break;
        }
    }
    AreaRelease(mark);
    return st;
}

// Stores every typed line into the lines record, numbered from 1, and
// with insert inserts it. The first error.
uint16_t StoreLines(const LinesDoc* doc, StrRef key, bool insert) {
    const LinesList* list = &doc->list;
    uint16_t mark = AreaMark();
    StrRef writeLins = Trimmed(LinesParam(doc, kParamWriteLins, 0));
    uint16_t number = 0;
    uint16_t st = 0;
    for (uint16_t i = 1; i <= list->count && st == 0; ++i) {
        if (LinesLineBlank(list, i)) continue;
        st = LinesStore(list, i, key, ++number, writeLins);
        if (st == 0 && insert) {
            st = FileSave(kSaveInsert, doc->lines, Selection(doc), StrEmpty());
            if (!ErrorIsFailure(st)) st = 0;
        }
    }
    AreaRelease(mark);
    return st;
}

// Shared refusals of save and delete.
uint16_t Refused(const LinesDoc* doc, StrRef key) {
    if (StrStatus(key) != 0) return StrStatus(key);
    if (LinesKeyBlank(key)) return kReadBadKey;
    if (doc->hasList && doc->list.readOnly) {
        ErrorSetText(kErrPermissionDenied,
                     ListItem(MessageText(STR(kMsgLinesModes)), ',', kLinesReadOnlyText), 0);
        return kErrPermissionDenied;
    }
    return 0;
}

// Whether the document key is the one the stamps were read under.
bool StampedFor(const LinesDoc* doc, StrRef key) {
    return doc->stamps.header && key.ptr != nullptr && key.len == doc->stamps.keyLength &&
           std::memcmp(key.ptr, doc->stamps.key, key.len) == 0;
}

// Whether the document on file is still the one this capture read: the
// stamps of the header records and lines that the deletes of a save just
// read, inside its transaction, against those noted when it was read. 7
// when another terminal changed it since; the stamps then become those
// read now, so that the clerk's second try replaces it.
uint16_t Unchanged(LinesDoc* doc, StrRef key, uint64_t header, uint64_t lines) {
    if (!StampedFor(doc, key) || doc->header == doc->lines) return 0;
    bool same =
        header == doc->stamps.headerSum && (!doc->stamps.lines || lines == doc->stamps.linesSum);
    doc->stamps.headerSum = header;
    doc->stamps.linesSum = lines;
    doc->stamps.lines = true;
    return same ? 0 : kReadChanged;
}

// Deletes the document on file, checking that it is the one this capture
// read: its lines with the header as it was saved (the stored image), then
// its header records (keeping the current image when keepingHeader is
// set). 0, 7 (changed since it was read) or the first error.
uint16_t DeleteOnFile(LinesDoc* doc, StrRef key, StrRef selection, bool keepingHeader) {
    uint64_t lines = 0;
    uint64_t headers = 0;
    uint16_t st = WithStoredHeader(
        doc->header, [&] { return LinesDeletePrefix(doc->lines, key, selection, &lines); });
    if (st == 0 && doc->header != doc->lines) {
        auto pass = [&]() -> ErrorCode {
            return LinesDeletePrefix(doc->header, key, selection, &headers);
        };
        st = keepingHeader ? KeepingHeader(doc->header, pass) : pass();
    }
    return st == 0 ? Unchanged(doc, key, headers, lines) : st;
}

// The main file of a screen from its parameters: the item of "FILEDEF$"
// after one item per field of the screen, as the screen itself reads it
// (its fields may keep their default variables, without "FD$").
uint16_t MainFileOf(StrRef params, uint16_t fields) {
    uint16_t mark = AreaMark();
    StrRef fileDef = ParamOf(kParamFileDef, 0, params);
    int32_t main = StrToLong(Trimmed(ListItem(fileDef, ',', fields + 1u)));
    AreaRelease(mark);
    return main >= 1 && main <= FileCount() ? static_cast<uint16_t>(main) : 0;
}

// Pushes the stage screens' parameters, joined, onto list 31 and finds the
// header and lines files.
ErrorCode ParamsLoad(LinesDoc* doc, StrRef screen, uint16_t first) {
    uint16_t depth = doc->paramsDepth;
    ErrorCode st = 0;
    uint16_t files[kLinesStages] = {};
    for (uint16_t i = 0; i < kLinesStages && st == 0; ++i) {
        st = ScreenParams(screen, first + i);
        if (st == 0) {
            files[i] = MainFileOf(DynTop(kListProcessParams),
                                  ScreenFieldCount(screen, static_cast<int32_t>(first + i)));
        }
    }
    uint16_t mark = AreaMark();
    StrRef joined = StrCopy(StrEmpty());
    for (uint16_t i = 0; i < kLinesStages && st == 0; ++i) {
        joined = StrJoin(joined, STR(":"), DynGet(kListProcessParams, depth + i));
        st = StrStatus(joined);
    }
    DynTruncate(kListProcessParams, depth);
    if (st == 0) st = DynPush(kListProcessParams, joined);
    AreaRelease(mark);
    doc->paramsEntry = depth;
    doc->header = files[0];
    doc->lines = files[1];
    if (st == 0 && (doc->header == 0 || doc->lines == 0)) {
        // No screen file at all, as the window would find; else screens
        // without their main files.
        uint16_t m = AreaMark();
        StrRef pan = DefinitionFileName(screen, kDefFilePan);
        uint16_t handle = DefinitionOpen(pan);
        if (handle != kNotFound) StreamClose(handle);
        st = handle == kNotFound ? kErrFileNotFound : kErrBadInputData;
        ErrorSetText(st, handle == kNotFound ? pan : screen, 0);
        AreaRelease(m);
    }
    return st;
}

}  // namespace

ErrorCode LinesDocBegin(LinesDoc* doc, StrRef screen, uint16_t first) {
    *doc = LinesDoc{};
    doc->paramsDepth = DynCount(kListProcessParams);
    doc->openDepth = OpenSetDepth();
    doc->updatesSize = RelUpdateTableSize();
    ErrorCode st = ParamsLoad(doc, screen, first);
    uint16_t mark = AreaMark();
    StrRef open = st == 0 ? Trimmed(LinesParam(doc, kParamOpen, 0)) : StrEmpty();
    if (st == 0 && open.len != 0) st = OpenSetApply(open);
    StrRef selection = st == 0 ? Selection(doc) : StrEmpty();
    if (st == 0) st = RelUpdateLoad(doc->header, selection);
    if (st == 0) st = RelUpdateLoad(doc->lines, selection);
    AreaRelease(mark);
    if (st == 0 &&
        (DataFileSlot(doc->header)->openFlags == 0 || DataFileSlot(doc->lines)->openFlags == 0)) {
        st = kErrFileNotInit;
        ErrorSetText(st, screen, 0);
    }
    if (st == 0) {
        FileKeySet(doc->header, 1);
        FileKeySet(doc->lines, 1);
    }
    return st;
}

ErrorCode LinesDocEnd(LinesDoc* doc) {
    LinesDocListRelease(doc);
    ErrorCode unloaded = RelUpdateUnload(doc->updatesSize);
    ErrorCode restored = OpenSetRestoreTo(doc->openDepth);
    DynTruncate(kListProcessParams, doc->paramsDepth);
    return unloaded != 0 ? unloaded : restored;
}

StrRef LinesParam(const LinesDoc* doc, uint16_t number, uint16_t item) {
    return ParamOf(number, item, DynGet(kListProcessParams, doc->paramsEntry));
}

StrRef LinesDocKey(const LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef key = KeyValue(doc->header, 1, RecordImage(doc->header, kHalfCurrent));
    if (key.ptr != nullptr && key.len > kDocKeyMax) {
        AreaRelease(mark);
        return StrError(kErrDataOutBound);
    }
    return key;
}

bool LinesKeyBlank(StrRef key) {
    return key.ptr == nullptr || Trimmed(key).len == 0;
}

uint16_t LinesDocRead(LinesDoc* doc, StrRef key) {
    uint16_t header = doc->header;
    uint16_t mark = AreaMark();
    StrRef cabs = LinesParam(doc, kParamReadCabs, 0);
    StrRef each = Trimmed(ListItem(cabs, ',', 1));
    StrRef typed = StrCopy(RecordBufferOf(header));
    uint16_t st = StrStatus(typed);
    uint64_t stamp = 0;
    if (st == 0 && each.len != 0) {
        // A header of several records: all of them through a selection.
        StrRef prefix = key;
        uint16_t lineField = FieldFind(header, STR(kLineField));
        const FieldDef* d = lineField == kNotFound ? nullptr : DictField(header, lineField);
        if (d != nullptr) prefix = StrConcat(key, StrRepeat(STR(" "), d->width));
        st = SelectionBuild(header, 1, prefix, 0, StrEmpty(), 0);
        if (st == 0) {
            uint32_t count = SelectionCount();
            st = SelectionRead(header, 0, 1);
            if (st == 0) stamp += StoreStamp(header);
            for (uint32_t i = 1; i < count && st == 0; ++i) {
                st = SelectionRead(header, i, 0);
                if (st == 0) stamp += StoreStamp(header);
                if (st == 0) st = Run(each);
            }
            if (st == 0) st = RecordBufferCopy(header, kCopyStoredToCurrent);
        }
        SelectionDrop();
    } else if (st == 0) {
        st = RecordRead(header, 1, key, 0);
        if (st == 0) stamp = StoreStamp(header);
    }
    if (!ErrorIsFailure(st) && key.ptr != nullptr && key.len <= kDocKeyMax) {
        doc->stamps.header = true;
        doc->stamps.lines = false;
        doc->stamps.headerSum = st == 0 ? stamp : 0;
        std::memcpy(doc->stamps.key, key.ptr, key.len);
        doc->stamps.keyLength = key.len;
    }
    if (st != 0 && !ErrorIsFailure(st)) {
        // Not on file: a new document, with what was typed kept.
        StrRef buffer = RecordBufferOf(header);
        if (buffer.ptr != nullptr && buffer.len == typed.len)
            std::memcpy(buffer.ptr, typed.ptr, typed.len);
    }
    if (st == 0) {
        ErrorCode after = Run(ListItem(cabs, ',', 2));
        if (after != 0) st = after;
    }
    AreaRelease(mark);
    return st;
}

uint16_t LinesDocLoad(LinesDoc* doc, StrRef key) {
    LinesList* list = &doc->list;
    if (list->storage == nullptr) return kErrInternal;
    uint16_t before = list->current;
    uint16_t free = static_cast<uint16_t>(list->maxLines - list->count);
    uint16_t mark = AreaMark();
    StrRef readLins = LinesParam(doc, kParamReadLins, 0);
    StrRef lnAssign = LinesParam(doc, kParamLnAssign, 0);
    uint16_t key0 = FileKeyCurrent(doc->lines);
    // One more than fits, to see whether the document has more lines.
    uint16_t st = SelectionBuild(doc->lines, key0, key, 0, StrEmpty(), free + 1u);
    if (st == 0) {
        uint32_t count = SelectionCount();
        if (count > free) {
            list->readOnly = true;
            count = free;
        }
        list->current = static_cast<uint16_t>(list->count + 1);
        uint64_t stamp = 0;
        for (uint32_t i = 0; i < count && st == 0; ++i) {
            st = SelectionRead(doc->lines, i, 1);
            if (st == 0) stamp += StoreStamp(doc->lines);
            if (st == 0) st = LinesMoveIn(list, readLins, lnAssign);
        }
        if (st == 0 && StampedFor(doc, key)) {
            doc->stamps.linesSum = stamp;
            doc->stamps.lines = true;
        }
    } else if (st == kReadEnd && StampedFor(doc, key)) {
        doc->stamps.linesSum = 0;
        doc->stamps.lines = true;
    }
    SelectionDrop();
    AreaRelease(mark);
    list->current = before;
    list->state &= static_cast<uint16_t>(~kLinesChanged);
    doc->loaded = true;
    VarSysSet(kSysIer, static_cast<int16_t>(st));
    LinesExport(list);
    return st;
}

ErrorCode LinesDeletePrefix(uint16_t file, StrRef key, StrRef selection, uint64_t* stamps) {
    uint16_t keyBefore = FileKeyCurrent(file);
    uint32_t bound = StoreRecordCount(file) + 1;
    uint16_t st = 0;
    for (uint32_t n = 0; n < bound && st == 0; ++n) {
        uint16_t read = RecordRead(file, 1, key, kReadNextGreater);
        if (ErrorIsFailure(read)) {
            st = read;
            break;
        }
        if (read >= kReadEnd || !MantKey1Begins(file, key)) break;
        if (stamps != nullptr) *stamps += StoreStamp(file);
        st = FileSave(kSaveDelete, file, selection, StrEmpty());
        if (!ErrorIsFailure(st)) st = 0;
    }
    FileKeySet(file, keyBefore);
    return st;
}

// The record buffers of the document's files, kept over a save that may
// be taken back: its header and lines then come back as they were typed
// and read, so that a second try removes the old lines against the same
// header.
namespace {

struct KeptBuffers {
    StrRef header;
    StrRef lines;
};

KeptBuffers KeepBuffers(const LinesDoc* doc) {
    return KeptBuffers{StrCopy(RecordBufferOf(doc->header)), StrCopy(RecordBufferOf(doc->lines))};
}

void PutBackBuffer(uint16_t file, StrRef copy) {
    StrRef buffer = RecordBufferOf(file);
    if (StrStatus(copy) == 0 && StrStatus(buffer) == 0 && buffer.len == copy.len) {
        std::memcpy(buffer.ptr, copy.ptr, copy.len);
    }
}

void PutBack(const LinesDoc* doc, const KeptBuffers& kept) {
    PutBackBuffer(doc->header, kept.header);
    PutBackBuffer(doc->lines, kept.lines);
}

}  // namespace

// A document is saved as one transaction: its old lines and header records
// removed, the new ones written, and every total they move, all or
// nothing. The old document stays whole on disk until the new one is.
uint16_t LinesDocSave(LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef key = LinesDocKey(doc);
    uint16_t st = Refused(doc, key);
    if (st == 0 && !doc->hasList) {
        st = kErrInternal;
        ErrorSetText(st, STR("LinesList"), 0);
    }
    // A dry pass: every line stored into the record, nothing written, so
    // that a bad field or a failing expression is found before anything is
    // written.
    if (st == 0) st = StoreLines(doc, key, false);
    StrRef selection = Selection(doc);
    KeptBuffers kept = st == 0 ? KeepBuffers(doc) : KeptBuffers{};
    if (st == 0) st = StrStatus(kept.header) != 0 ? StrStatus(kept.header) : StrStatus(kept.lines);
    // The header and every line are one transaction of the store, run
    // again from the buffers as they were when the store asks for it (it
    // met another terminal's save).
    bool began = false;
    for (bool again = st == 0; again; again = StoreRetry()) {
        PutBack(doc, kept);
        st = StoreBegin(kTxDocument);
        if (st != 0) break;
        began = true;
        st = DeleteOnFile(doc, key, selection, true);
        if (st == 0) {
            uint16_t lineField = FieldFind(doc->header, STR(kLineField));
            if (lineField != kNotFound) st = FieldSet(doc->header, lineField, StrEmpty());
        }
        if (st == 0) st = WriteHeaders(doc);
        // The header as written is what the lines now on disk were applied
        // with: a save that runs again removes them against it.
        if (st == 0) st = RecordBufferCopy(doc->header, kCopyCurrentToStored);
        if (st == 0) st = StoreLines(doc, key, true);
        st = StoreEnd(kTxDocument, st);
    }
    // The flush is the save's sync: when it fails the save is taken back.
    st = FileFlushWritable(st);
    if (began && (ErrorIsFailure(st) || st == kReadChanged)) PutBack(doc, kept);
    // Refused for another terminal's change: the header as typed over the
    // header as it now is on file, against which saving again takes the
    // lines now there off.
    if (st == kReadChanged) {
        KeepingHeader(doc->header, [&]() -> ErrorCode {
            uint16_t read = RecordRead(doc->header, 1, key, 0);
            if (read != kReadFound && !ErrorIsFailure(read)) {
                std::memset(RecordImage(doc->header, kHalfStored), ' ',
                            FileRecordLength(doc->header));
            }
            return 0;
        });
    }
    if (st == 0) {
        doc->list.state &= static_cast<uint16_t>(~kLinesChanged);
        st = Run(LinesParam(doc, kParamSaved, 0));
    }
    AreaRelease(mark);
    return st;
}

// The document's lines and header records go in one transaction, with the
// totals they had moved.
uint16_t LinesDocDelete(LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef key = LinesDocKey(doc);
    uint16_t st = Refused(doc, key);
    // The header as saved, so that the lines come off the stock it holds;
    // the document stays checked against what the capture read.
    LinesStamps noted = doc->stamps;
    if (st == 0) {
        uint16_t read = LinesDocRead(doc, key);
        if (ErrorIsFailure(read)) st = read;
    }
    doc->stamps = noted;
    StrRef selection = Selection(doc);
    KeptBuffers kept = st == 0 ? KeepBuffers(doc) : KeptBuffers{};
    if (st == 0) st = StrStatus(kept.header) != 0 ? StrStatus(kept.header) : StrStatus(kept.lines);
    for (bool again = st == 0; again; again = StoreRetry()) {
        PutBack(doc, kept);
        st = StoreBegin(kTxDocument);
        if (st != 0) break;
        st = StoreEnd(kTxDocument, DeleteOnFile(doc, key, selection, false));
    }
    st = FileFlushWritable(st);
    AreaRelease(mark);
    return st;
}

ErrorCode LinesDocPrint(LinesDoc* doc) {
    uint16_t mark = AreaMark();
    StrRef document = Trimmed(LinesParam(doc, kParamDoc, 0));
    if (document.len == 0) {
        AreaRelease(mark);
        return 0;
    }
    StrRef key = LinesDocKey(doc);
    ErrorCode st = StrStatus(key);
    if (st == 0) {
        uint16_t read = RecordRead(doc->header, 1, key, 0);
        if (ErrorIsFailure(read)) st = read;
    }
    StrRef device = ReportDeviceText(Trimmed(LinesParam(doc, kParamDevice, 0)));
    if (st == 0) st = StrStatus(device);
    int16_t current = VarSys(kSysCurFil);
    if (st == 0) {
        // The document walks the lines, within the document key.
        VarSysSet(kSysCurFil, static_cast<int16_t>(doc->lines));
        uint16_t first = RecordRead(doc->lines, 1, key, kReadNextGreater);
        if (ErrorIsFailure(first)) st = first;
        if (st == 0) {
            st = ReportDocumentRun(device, nullptr, document, LinesParam(doc, kParamDocSets, 0),
                                   StrEmpty(), key, 0);
        }
        VarSysSet(kSysCurFil, current);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode LinesDocListReady(LinesDoc* doc, const ScreenDef* screen) {
    if (doc->hasList) return 0;
    uint16_t mark = AreaMark();
    uint16_t maxLines = LinesMaxClamp(ParamWhole(doc, kParamMaxLin));
    uint16_t navigation = LinesNavigationOf(LinesParam(doc, kParamMode, 0));
    AreaRelease(mark);
    ErrorCode st = LinesListBuild(&doc->list, screen, doc->lines, maxLines, navigation);
    doc->hasList = st == 0;
    doc->loaded = false;
    return st;
}

void LinesDocListRelease(LinesDoc* doc) {
    LinesListFree(&doc->list);
    doc->hasList = false;
    doc->loaded = false;
    doc->keyLength = 0;
}
