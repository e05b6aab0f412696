// Records from CSV rows: the checks of every value, the record filled and
// written, the CSV rows of a device file, and the first start's sample data.
#include "datafiles/import.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/streams.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/csv.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_internal.h"
#include "datafiles/store_ops.h"
#include "expr/dates.h"
#include "expr/numbers.h"
#include "expr/records.h"
#include "platform/platform.h"
#include "services/paths.h"

namespace {

constexpr uint16_t kReasonRoom = 512;
constexpr uint16_t kRowFieldsMax = 64;    // fields of a row read here (a file has fewer)
constexpr size_t kRowMost = 0xffff;       // bytes of a row, as of a text
constexpr char kSampleFolder[] = "data";  // beside the dictionary
constexpr char kSampleExt[] = ".csv";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Refuses a value: kErrBadInputData with the reason "'value' what" as the
// error detail.
ErrorCode Refuse(StrRef value, const char* what) {
    uint16_t mark = AreaMark();
    StrRef reason = StrFormat(kReasonRoom, STR("'%s' %s"), value, StrFromC(what));
    ErrorSetText(kErrBadInputData, StrStatus(reason) == 0 ? reason : StrFromC(what), 0);
    AreaRelease(mark);
    return kErrBadInputData;
}

// A number as the CSV writes it: a sign, digits and one point; *decimals
// gets the number of digits after the point.
bool IsNumberText(StrRef v, int* decimals) {
    uint16_t i = v.ptr[0] == '-' || v.ptr[0] == '+' ? 1 : 0;
    bool digit = false, point = false;
    *decimals = 0;
    for (; i < v.len; ++i) {
        if (v.ptr[i] == '.' && !point) {
            point = true;
        } else if (IsDigit(v.ptr[i])) {
            digit = true;
            if (point) ++*decimals;
        } else {
            return false;
        }
    }
    return digit;
}

int32_t DigitsValue(StrRef v, uint16_t at, uint16_t n) {
    int32_t x = 0;
    for (uint16_t i = at; i < at + n; ++i) x = x * 10 + (v.ptr[i] - '0');
    return x;
}

// A date as stored: YYYYMMDD, or YYMMDD in a field of width 6.
bool IsDate(StrRef v, uint16_t width) {
    uint16_t y = width == 6 && v.len == 6 ? 2 : 4;
    if (v.len != y + 4) return false;
    for (uint16_t i = 0; i < v.len; ++i) {
        if (!IsDigit(v.ptr[i])) return false;
    }
    int32_t year = DigitsValue(v, 0, y), month = DigitsValue(v, y, 2),
            day = DigitsValue(v, y + 2, 2);
    if (y == 2) year += 2000;
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// The checks of a number field: its form, its decimals and its room.
ErrorCode NumberCheck(const FieldDef& d, StrRef v, StrRef* stored) {
    int decimals = 0;
    int allowed = d.type == 'N' ? 0 : d.type - '0';
    if (!IsNumberText(v, &decimals)) return Refuse(v, "is not a number");
    uint16_t mark = AreaMark();
    if (decimals > allowed) {
        StrRef what = StrFormat(64, STR("has more than %d decimals"), allowed);
        ErrorCode e = Refuse(v, StrToC(what));
        AreaRelease(mark);
        return e;
    }
    StrRef room = StrFormat(64, STR("does not fit in %d digits"), static_cast<int>(d.width));
    // The integer digits that the field's layout leaves room for.
    // Leading zeros take no place (⟨007.50⟩ is 7.50).
    int sign = v.ptr[0] == '-' || v.ptr[0] == '+' ? 1 : 0;
    uint16_t point = StrFindChar(v, 0, '.', 1);
    int end = point == kNotFound ? v.len : point;
    int lead = sign;
    while (lead < end && v.ptr[lead] == '0') ++lead;
    int digits = end - lead;
    int places = d.width - (allowed > 0 ? allowed + 1 : 0) - (v.ptr[0] == '-' ? 1 : 0);
    ErrorCode e = 0;
    if (digits > places) {
        e = Refuse(v, StrToC(room));
    } else {
        StrRef in = FieldInput(d.type, v, d.width);
        if (StrStatus(in) == 0 && in.len == d.width) {
            *stored = AreaKeep(mark, in);
            return 0;
        }
        e = Refuse(v, StrToC(room));
    }
    AreaRelease(mark);
    return e;
}

// The bytes of a CSV file read through the stream table: its lines as the
// stream table ends them (at CR, LF or CR LF), each but the last followed
// by an LF. A failed read ends the bytes and is kept in error.
struct LineSource {
    uint16_t handle;
    std::string line;
    size_t at;
    bool lineEnd;  // an LF follows the line
    ErrorCode error;
};

int LineByte(void* source) {
    LineSource* s = static_cast<LineSource*>(source);
    for (;;) {
        if (s->at < s->line.size()) return static_cast<unsigned char>(s->line[s->at++]);
        if (s->lineEnd) {
            s->lineEnd = false;
            return '\n';
        }
        if (s->error != 0 || StreamAtEnd(s->handle)) return -1;
        uint16_t mark = AreaMark();
        StrRef text = StreamReadLine(s->handle, kStreamCurrent, kStreamOneLine);
        s->error = StrStatus(text);
        s->line.assign(s->error == 0 && text.len != 0 ? text.ptr : "",
                       s->error == 0 ? text.len : 0);
        s->at = 0;
        s->lineEnd = s->error == 0 && !StreamAtEnd(s->handle);
        AreaRelease(mark);
        if (s->error != 0) return -1;
    }
}

// Notes a refused row in the application's log: the file, the line and why.
void NoteRefused(StrRef path, uint32_t line) {
    uint16_t mark = AreaMark();
    StrRef text = StrFormat(kReasonRoom, STR("%s:%s: %s"), path,
                            StrFormat(16, STR("%d"), static_cast<int>(line)), ErrorDetail());
    if (StrStatus(text) == 0) LogAppend(text, StrEmpty());
    AreaRelease(mark);
}

}  // namespace

ErrorCode ImportValueCheck(const FieldDef& d, StrRef v, StrRef* stored) {
    uint16_t mark = AreaMark();
    StrRef keep = v;
    ErrorCode e = 0;
    if (v.len != 0 && std::memchr(v.ptr, '\0', v.len) != nullptr) {
        // A NUL byte would end the value when it is read back.
        ErrorSetText(kErrBadInputData, STR("the value holds a NUL byte"), 0);
        e = kErrBadInputData;
    } else if (v.len == 0 || d.type == 'V') {
        // A blank field, or a field the import does not look into.
    } else if (d.type == 'L') {
        // A logical: 0 or 1 as stored, or the locale's letter for no or yes.
        char c = v.ptr[0] >= 'a' && v.ptr[0] <= 'z' ? static_cast<char>(v.ptr[0] - 32) : v.ptr[0];
        uint16_t k = v.len == 1 ? StrFindChar(LocaleLogicalLetters(), 0, c, 1) : kNotFound;
        if (v.len == 1 && (v.ptr[0] == '0' || v.ptr[0] == '1')) {
            keep = v;
        } else if (k == 1 || k == 2) {
            keep = k == 1 ? STR("0") : STR("1");
        } else {
            e = Refuse(v, "is not a logical value (0 or 1)");
        }
    } else if (FieldIsNumberType(d.type)) {
        e = NumberCheck(d, v, &keep);
    } else if ((d.type == 'D' || d.type == 'F') && !IsDate(v, d.width)) {
        e = Refuse(v, "is not a date (YYYYMMDD)");
    } else {
        for (uint16_t i = 0; i < v.len && e == 0 && (d.type == 'B' || d.type == 'C'); ++i) {
            if (!IsDigit(v.ptr[i]) && v.ptr[i] != ' ') e = Refuse(v, "is not made of digits");
        }
        if (e == 0 && v.len > d.width) {
            StrRef what =
                StrFormat(64, STR("is longer than %d characters"), static_cast<int>(d.width));
            e = Refuse(v, StrToC(what));
        }
        if (e == 0 && d.type == 'C') {
            // A code as a screen takes it: a short one filled with zeros on
            // the left (⟨1⟩ is ⟨000001⟩ in six places), so that it finds the
            // same record.
            StrRef code = FieldTyped(d.type, v, d.width);
            if (code.ptr != nullptr) keep = code;
        }
    }
    *stored = AreaKeep(mark, StrCopy(e == 0 ? keep : StrEmpty()));
    return e;
}

ErrorCode ImportRecordFill(uint16_t file, const uint16_t* columns, const StrRef* values,
                           uint16_t count, uint16_t* failed) {
    *failed = 0;
    RecordMove(file, kMoveBlank);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t mark = AreaMark();
        const FieldDef* d = DictField(file, columns[i]);
        StrRef stored;
        ErrorCode st = d == nullptr ? kErrBadInputData : ImportValueCheck(*d, values[i], &stored);
        if (st == kErrBadInputData && d != nullptr) {
            StrRef reason = StrJoin(d->name, STR(": "), ErrorDetail());
            ErrorSetText(st, StrStatus(reason) == 0 ? reason : d->name, 0);
        } else if (st == 0) {
            st = FieldSet(file, columns[i], stored);
        }
        AreaRelease(mark);
        if (st != 0) {
            *failed = i;
            return st;
        }
    }
    return 0;
}

bool ImportNamesField(const std::string& value, StrRef name) {
    if (value.size() != name.len) return false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(value[i])) !=
            std::toupper(static_cast<unsigned char>(name.ptr[i])))
            return false;
    }
    return true;
}

bool ImportIsFieldNameRow(uint16_t file, const std::vector<std::string>& row) {
    if (row.size() != FileFieldCount(file)) return false;
    for (uint16_t n = 1; n <= row.size(); ++n) {
        if (!ImportNamesField(row[n - 1], DictField(file, n)->name)) return false;
    }
    return true;
}

bool ImportKeyBlank(uint16_t file) {
    if (FileKeyCount(file) == 0) return false;
    uint16_t mark = AreaMark();
    StrRef k = KeyValue(file, 1, RecordImage(file, kHalfCurrent));
    bool blank = true;
    for (uint16_t i = 0; k.ptr != nullptr && i < k.len && blank; ++i) blank = k.ptr[i] == ' ';
    AreaRelease(mark);
    return blank;
}

bool ImportKeyTaken(uint16_t file) {
    uint16_t mark = AreaMark();
    StrRef k = KeyValue(file, 1, RecordImage(file, kHalfCurrent));
    SearchResult r;
    bool taken = k.ptr != nullptr && RecordSearch(file, 1, k, 0, &r) == kReadFound;
    AreaRelease(mark);
    return taken;
}

uint16_t ImportRecordWrite(uint16_t file, bool relUpdates) {
    return relUpdates ? FileSave(kSaveInsert, file, StrEmpty(), StrEmpty()) : RecordInsert(file);
}

ErrorCode ImportCsvFile(uint16_t file, StrRef path, uint32_t* imported, uint32_t* skipped) {
    *imported = 0;
    *skipped = 0;
    uint16_t h = StreamOpen(path, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) return ErrorSetText(kErrFileNotFound, path, 0);
    LineSource lines{h, std::string(), 0, false, 0};
    CsvReader csv;
    CsvReaderInit(&csv, LineByte, &lines);
    csv.fieldMost = kRowMost;
    csv.columnsMost = kRowFieldsMax;
    std::vector<std::string> row;
    ErrorCode st = 0;
    bool first = true;
    uint16_t columns[kRowFieldsMax];
    for (uint16_t n = 0; n < kRowFieldsMax; ++n) columns[n] = static_cast<uint16_t>(n + 1);
    while (st == 0 && CsvRead(&csv, &row)) {
        uint16_t mark = AreaMark();
        st = lines.error != 0 ? lines.error : csv.rowBytes > kRowMost ? kErrStringTooLong : 0;
        StrRef values[kRowFieldsMax];
        uint16_t count = static_cast<uint16_t>(row.size());
        if (st == 0 && csv.rowBytes != 0) {
            // A byte order mark, as spreadsheets write it, is no part of the data.
            if (first && row[0].compare(0, 3, "\xEF\xBB\xBF") == 0) row[0].erase(0, 3);
            for (uint16_t i = 0; i < count; ++i)
                values[i] = StrMake(row[i].data(), static_cast<uint16_t>(row[i].size()));
            bool header = first && ImportIsFieldNameRow(file, row);
            uint16_t failed = 0;
            if (header) {
                // The names in the dictionary's order: nothing to import.
            } else if (csv.unclosed) {
                ErrorSetText(kErrBadInputData, STR("a quoted field is not closed"), 0);
                NoteRefused(path, csv.rowLine);
                ++*skipped;
            } else if (count > FileFieldCount(file)) {
                ErrorSetText(kErrBadInputData, STR("more fields than the file has"), 0);
                NoteRefused(path, csv.rowLine);
                ++*skipped;
            } else if (ErrorCode e = ImportRecordFill(file, columns, values, count, &failed);
                       e != 0) {
                if (ErrorIsFailure(e) && e != kErrBadInputData) st = e;
                NoteRefused(path, csv.rowLine);
                ++*skipped;
            } else if (ImportKeyBlank(file)) {
                ErrorSetText(kErrBadInputData, STR("key 1 is blank (Bad Key)"), 0);
                NoteRefused(path, csv.rowLine);
                ++*skipped;
            } else if (ImportKeyTaken(file)) {
                ErrorSetText(kErrBadInputData, STR("key 1 is already in the file (Bad Key)"), 0);
                NoteRefused(path, csv.rowLine);
                ++*skipped;
            } else {
                uint16_t written = ImportRecordWrite(file, false);
                if (written == 0 || written == kReadRepeated) {
                    ++*imported;
                } else {
                    st = ErrorIsFailure(written) ? written : kErrFileIO;
                }
            }
        }
        first = false;
        AreaRelease(mark);
    }
    StreamClose(h);
    return st;
}

ErrorCode ImportSampleData() {
    uint16_t loaded = 0;
    return ImportSampleDataCounted(&loaded);
}

ErrorCode ImportSampleReset(uint16_t* loaded) {
    *loaded = 0;
    // The transaction log names records of the files about to go: it is
    // taken first (175 while another program writes), which puts back and
    // empties what a program that ended left in it, and kept until the
    // sample is in, so that none of its frames reaches the new files.
    bool files = StoreOfOpens() == &kFilesStore;
    ErrorCode st = files ? LogHold() : 0;
    if (st != 0) return st;
    for (uint16_t f = 1; f <= FileCount() && st == 0; ++f) {
        uint16_t mark = AreaMark();
        StrRef data = FilePathOf(f, kPathData);
        StrRef folder = PathPart(data, kPathFolder);
        StrRef names;
        if (FindFiles(PathJoin(folder, StrConcat(DictFile(f)->name, STR(".*"))), &names) == 0) {
            uint16_t n = ListCount(names, '\0');
            for (uint16_t k = 1; k <= n && st == 0; ++k) {
                StrRef name = ListItem(names, '\0', k);
                if (name.len == 0) continue;
                StrRef path = PathJoin(folder, name);
                if (!PlatDeleteFile(StrToC(path)) && PlatFileExists(StrToC(path)))
                    st = ErrorSetText(kErrPermissionDenied, path, 0);
            }
        }
        PlatDeleteFile(StrToC(FileLockName(f)));
        AreaRelease(mark);
    }
    if (st == 0) st = ImportSampleDataCounted(loaded);
    if (files) LogUnhold();
    return st;
}

ErrorCode ImportSampleDataCounted(uint16_t* loaded) {
    *loaded = 0;
    uint16_t count = FileCount();
    if (count == 0) return 0;
    uint16_t mark = AreaMark();
    // Data already (data files, or a database's tables): not a first start.
    for (uint16_t f = 1; f <= count; ++f) {
        uint16_t m = AreaMark();
        bool exists = StoreHasData(f);
        AreaRelease(m);
        if (exists) {
            AreaRelease(mark);
            return 0;
        }
    }
    StrRef folder = PathJoin(FolderOf(APPPATH_DEFAULT), STR(kSampleFolder));
    ErrorCode st = 0;
    if (PlatIsFolder(StrToC(folder))) MakeFolderPath(STR(kDataFolder));
    for (uint16_t f = 1; f <= count && st == 0 && PlatIsFolder(StrToC(folder)); ++f) {
        uint16_t m = AreaMark();
        StrRef name = StrCase(DictFile(f)->name, 0);
        StrRef csv = PathJoin(folder, StrConcat(name, STR(kSampleExt)));
        if (PlatFileExists(StrToC(csv))) {
            uint16_t opened = FileOpen(f, kOpenExclusive);
            if (opened > kReadEnd) {
                st = ErrorIsFailure(opened) ? opened : kErrFileOpening;
            } else {
                uint32_t imported = 0, skipped = 0;
                st = ImportCsvFile(f, csv, &imported, &skipped);
                ErrorCode closed = FileClose(f);
                if (st == 0) st = closed;
                if (st == 0) ++*loaded;
            }
        }
        AreaRelease(m);
    }
    AreaRelease(mark);
    return st;
}
