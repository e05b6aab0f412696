// Output devices: opening by device text, writing with position keeping,
// wrapping and translation, moving forward, finishing and closing, and the
// serial ports as the runtime sees them.
#include "reports/devices.h"

#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "services/cmdline.h"
#include "services/paths.h"

namespace {

// The name used when a device text has no name.
const char kDefaultDevice[] = "CON";
const char* const kDeviceOptions[] = {"/LP", "/WD", "/ST", "/VW"};
const char kPrinterPorts[] = "LPT1,LPT2,LPT3,LPT4,LPT5,LPT6";
const char kPrinterBases[] = "LPT,lp,usb";
// Printer names of other systems; their output goes to one file at the root.
const char kUnixPrinters[] = "lp0,lp1,lp2,usb0,usb1,usb2,usb3,usb4";
const char kUnixPrinterFile[] = "unixprn.txt";
const char kAppendedExtensions[] = "log,out";
const char kSettingsFile[] = "KVPRNP00.DAT";
const char kModeList[] = "ADMIN,PRNTOFILE";
constexpr uint16_t kModePrintToFile = 2;

// The control bytes of printers, in the order of the settings fields that
// replace them.
const char kControlBytes[] = "\x0F\x12\x0E\x14\x10\x11\x1C\x1D\x1E\x1F";
constexpr uint16_t kControlCount = 10;
// Sent when a printer is opened and closed, in this order.
const uint16_t kResetFields[] = {1, 3, 5, 7, 9};
constexpr uint16_t kFinishField = 1;

// Letters of the Windows-1252 texts as the printers' code page 437 has them:
// º Ñ ñ á é í ó ú.
const char kLettersFrom[] = "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA";
const char kLettersTo[] = "\xA7\xA5\xA4\xA0\x82\xA1\xA2\xA3";
// Shift bytes that only printers understand; other devices get spaces.
const char kShiftBytes[] = "\x0E\x0F\x12";

constexpr uint16_t kNoHandle = kStreamNoHandle;  // a stream's or a serial port's slot

// Settings record 0: no sequences, width 80, 72 lines per page. Used by every
// device that is not a printer port with a record of its own.
struct BuiltInRecord {
    char bytes[kDevSettingRecordSize];
    constexpr BuiltInRecord() : bytes() {
        bytes[kDevSettingWidth * kDevSettingFieldSize] = 80;
        bytes[kDevSettingLines * kDevSettingFieldSize] = 72;
    }
};
constexpr BuiltInRecord kRecordZero;
// At most the LPT1 to LPT6 records are kept after record 0.
constexpr uint16_t kSettingRecordsMax = 7;

int PrintToFile() {
    return OptionIndex(kOptMode, STR(kModeList)) == kModePrintToFile;
}

int IsSerialName(StrRef n) {
    return n.len >= 5 && n.ptr[0] == 'C' && n.ptr[1] == 'O' && n.ptr[2] == 'M' && n.ptr[4] == ':';
}

int NameIs(StrRef n, const char* literal) {
    return StrCompare(n, StrFromC(literal)) == 0;
}

// Notes a device error with its detail text and returns the code.
ErrorCode DeviceError(ErrorCode code, StrRef detail) {
    ErrorSetText(code, detail, 0);
    ErrorNote(1, kModDevices, code, 0);
    return code;
}

// The settings table (record 0, then the file's records), loading it into
// list 9 entry 0 on first use. A view; empty when the store cannot hold it.
StrRef SettingsTable() {
    StrRef table = DynGet(kListSettings, kSetDevices);
    if (table.ptr != nullptr && table.len >= kDevSettingRecordSize) return table;
    uint16_t mark = AreaMark();
    StrRef records = StrEmpty();
    StrRef path = FindInFolders(DynGet(kListGlobals, kGlobAppFolder), STR(kSettingsFile));
    if (path.ptr != nullptr && path.len > 0 && FileSize(path) > kDevSettingHeaderSize) {
        StrRef file = FileLoad(path, kDevSettingHeaderSize, -1);
        if (file.ptr != nullptr) {
            uint16_t count = file.len / kDevSettingRecordSize;
            if (count > kSettingRecordsMax - 1) count = kSettingRecordsMax - 1;
            records = StrMake(file.ptr, count * kDevSettingRecordSize);
        }
    }
    StrRef whole =
        StrConcat(StrMake(const_cast<char*>(kRecordZero.bytes), kDevSettingRecordSize), records);
    ErrorCode rc = whole.ptr != nullptr ? DynSet(kListSettings, kSetDevices, whole) : whole.len;
    AreaRelease(mark);
    if (rc != 0) return StrEmpty();
    return DynGet(kListSettings, kSetDevices);
}

// Bytes written to the device as they are, without translation or position
// keeping. Sets the record's status on failure and returns it.
ErrorCode DeviceWrite(DeviceRecord* r, StrRef bytes) {
    if (bytes.len == 0) return r->status;
    if (r->kind & kDevSerial) {
        uint32_t start = PlatGetTickCount();
        uint16_t rc = SerialWrite(r->handle, bytes);
        if (rc == 0 && PlatGetTickCount() - start > kSerialWriteLimitMs) rc = kErrDeviceTimeout;
        if (rc == kErrDeviceTimeout) {
            DeviceError(rc, StrMake(r->name.data, r->name.used));
        }
        r->status = rc;
    } else {
        uint16_t written = StreamWrite(r->handle, kStreamAtEnd, bytes);
        if (written != bytes.len) r->status = written;
    }
    return r->status;
}

// Hands a stream's buffered output to the file or port; a write that
// comes short there is the record's status, as a short write is.
ErrorCode DeviceFlush(DeviceRecord* r) {
    if (r->status == 0 && (r->kind & kDevStream) && StreamFlush(r->handle) != 0) {
        r->status = kNotFound;
    }
    return r->status;
}

// Sends the settings fields listed, for printer control devices.
ErrorCode DeviceSendFields(DeviceRecord* r, const uint16_t* fields, uint16_t count) {
    if (!(r->kind & kDevControl)) return r->status;
    for (uint16_t i = 0; i < count && r->status == 0; i++) {
        uint16_t mark = AreaMark();
        StrRef seq = StrCopy(DeviceSetting(fields[i], r->printer));
        if (seq.ptr != nullptr) DeviceWrite(r, seq);
        AreaRelease(mark);
    }
    return r->status;
}

// New text: the character translation and the control bytes replaced by
// the printer's sequences (printer control devices) or removed (others).
// Each byte of the text is looked at once, so a sequence is sent as the
// settings give it even when it holds control bytes itself.
StrRef DeviceTranslate(const DeviceRecord* r, StrRef text) {
    int control = (r->kind & kDevControl) != 0;
    StrRef fields[kControlCount];
    for (uint16_t i = 0; i < kControlCount; i++) {
        fields[i] = control ? DeviceSetting(i, r->printer) : StrEmpty();
    }
    StrRef letters = control ? STR(kLettersFrom) : STR(kShiftBytes);
    const char* to = control ? kLettersTo : "   ";
    StrRef controls = StrMake(const_cast<char*>(kControlBytes), kControlCount);

    uint32_t size = 0;
    for (uint16_t i = 0; i < text.len; i++) {
        uint16_t k = StrFindChar(letters, 0, text.ptr[i], 1);
        char c = k != kNotFound ? to[k] : text.ptr[i];
        uint16_t j = StrFindChar(controls, 0, c, 1);
        size += j != kNotFound ? fields[j].len : 1;
    }
    if (size > 0xfffe) return StrError(kErrStringTooLong);
    StrRef out = AreaPush(static_cast<uint16_t>(size));
    if (out.ptr == nullptr) return out;
    uint16_t n = 0;
    for (uint16_t i = 0; i < text.len; i++) {
        uint16_t k = StrFindChar(letters, 0, text.ptr[i], 1);
        char c = k != kNotFound ? to[k] : text.ptr[i];
        uint16_t j = StrFindChar(controls, 0, c, 1);
        if (j == kNotFound) {
            out.ptr[n++] = c;
        } else {
            for (uint16_t b = 0; b < fields[j].len; b++) out.ptr[n++] = fields[j].ptr[b];
        }
    }
    return out;
}

// One line further down, turning the page past the page length.
void DeviceNewLine(DeviceRecord* r) {
    r->line++;
    r->column = 1;
    if (r->linesPerPage != 0 && r->line > r->linesPerPage) {
        r->page++;
        r->line = 1;
    }
}

// Moves the position over a text that was written. A byte that lands past
// the width is printed at the start of the next line.
void DeviceAdvance(DeviceRecord* r, StrRef text) {
    // Most texts end no line and fit in what is left of the width.
    if ((r->width == 0 || r->column + text.len <= r->width + 1u) &&
        std::memchr(text.ptr, '\r', text.len) == nullptr) {
        r->column = static_cast<uint16_t>(r->column + text.len);
        return;
    }
    for (uint16_t i = 0; i < text.len; i++) {
        if (text.ptr[i] == '\r' && i + 1 < text.len && text.ptr[i + 1] == '\n') {
            DeviceNewLine(r);
            i++;
            continue;
        }
        if (r->width != 0 && r->column > r->width) DeviceNewLine(r);
        r->column++;
    }
}

// Whether the translation leaves the text as it is: every byte the
// translation replaces is a control byte or lies above 0x7F, so printable
// ASCII and line ends pass unchanged.
bool DevicePlain(StrRef text) {
    // Eight bytes at a time while none of them is below 0x20 or above 0x7F;
    // the bytes from the first such word on are looked at one by one.
    uint16_t i = 0;
    for (; i + 8u <= text.len; i = static_cast<uint16_t>(i + 8)) {
        uint64_t w;
        std::memcpy(&w, text.ptr + i, 8);
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        if (((w - kOnes * 0x20) | w) & kHigh) break;
    }
    for (; i < text.len; i++) {
        unsigned char c = static_cast<unsigned char>(text.ptr[i]);
        if ((c < 0x20 && c != '\r' && c != '\n') || c > 0x7F) return false;
    }
    return true;
}

// Where the first line end (CR LF) of the text is, kNotFound when none.
uint16_t LineEndIn(StrRef text) {
    const char* from = text.ptr;
    const char* end = text.ptr + text.len;
    while (from < end) {
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', end - from));
        if (cr == nullptr || cr + 1 >= end) return kNotFound;
        if (cr[1] == '\n') return static_cast<uint16_t>(cr - text.ptr);
        from = cr + 1;
    }
    return kNotFound;
}

// Writes a piece that needs no cutting: translated, written, position moved;
// a line filled to the width is ended on wrapping devices.
ErrorCode DevicePiece(DeviceRecord* r, StrRef piece) {
    uint16_t mark = AreaMark();
    StrRef bytes = piece;
    if (!(r->kind & kDevPdf) && !DevicePlain(piece)) bytes = DeviceTranslate(r, piece);
    if (bytes.ptr == nullptr) {
        r->status = StrStatus(bytes);
    } else if (DeviceWrite(r, bytes) == 0) {
        DeviceAdvance(r, piece);
        if (r->width != 0 && r->column > r->width && (r->kind & kDevWrap)) {
            DevicePiece(r, STR("\r\n"));
        }
    }
    AreaRelease(mark);
    return r->status;
}

// Whether a device of this kind opens and writes at all in this build;
// otherwise the feature-removed answer with the operation's name.
ErrorCode DeviceRemoved(const DeviceRecord* r, const char* consoleName, const char* pdfName) {
    if (r->kind == kDevPlatformPrinter) return DeviceError(kErrFeatureRemoved, StrEmpty());
    if (r->kind & kDevConsole) return DeviceError(kErrFeatureRemoved, StrFromC(consoleName));
    if (r->kind & kDevPdf) return DeviceError(kErrFeatureRemoved, StrFromC(pdfName));
    return 0;
}

// The option value of a device text as an integer; *present tells whether
// the option was given with a value.
int DeviceOption(StrRef text, const char* name, int* present) {
    uint16_t mark = AreaMark();
    StrRef v = ParamValue(text, StrFromC(name), kParamUnquote | kParamToken);
    *present = v.ptr != nullptr && v.len > 0;
    int value = *present ? StrToInt(v) : 0;
    AreaRelease(mark);
    return value;
}

// Whether the /VW option asks for the output to be shown: its first byte is
// one of the "yes" letters of the language.
int DeviceViewOption(StrRef text) {
    uint16_t mark = AreaMark();
    StrRef v = ParamValue(text, STR("VW"), kParamUnquote | kParamToken);
    int on = 0;
    if (v.ptr != nullptr && v.len > 0) {
        StrRef yes = ListItem(MessageText(STR("0011")), ',', 1);
        on = StrFindChar(yes, 0, v.ptr[0], 1) != kNotFound;
    }
    AreaRelease(mark);
    return on;
}

// Opens a stream kind; returns the handle (128 or more on failure).
uint16_t DeviceOpenStream(DeviceRecord* r, StrRef name) {
    uint16_t mark = AreaMark();
    StrRef target = name;
    if (r->kind == (kDevStream | kDevWrap)) {
        StrRef ext = StrCase(PathPart(name, kPathExt), 0);
        if (ListIndex(STR(kAppendedExtensions), ext, ',') == 0) FileDelete(name);
    }
    if (ListIndex(STR(kUnixPrinters), name, ',') != 0 ||
        ((r->kind & kDevControl) && PrintToFile())) {
        target = STR(kUnixPrinterFile);
    }
    // A port can be sent elsewhere by the text variable named after it.
    if (r->kind & kDevControl) {
        StrRef var = StrConcat(name, STR("$"));
        if (var.ptr != nullptr && VarRead(var) == 0) {
            StrRef value = AreaTop();
            if (value.ptr != nullptr && value.len > 0) target = value;
        }
    }
    uint16_t handle = StreamOpen(target, kOpenUpdate);
    AreaRelease(mark);
    return handle;
}

}  // namespace

uint8_t DeviceKind(StrRef name) {
    if (name.ptr == nullptr) return kDevStream | kDevWrap;
    uint16_t n = name.len;
    while (n > 0 && static_cast<uint8_t>(name.ptr[n - 1]) < 0x3A) n--;
    StrRef base = StrMake(name.ptr, n);

    uint8_t kind;
    if (NameIs(ListItem(name, ' ', 1), kDefaultDevice)) {
        kind = kDevConsole;
    } else if (ListIndex(STR(kPrinterBases), base, ',') != 0) {
        kind = kDevStream | kDevPrinterPort | kDevControl;
    } else if (IsSerialName(name)) {
        kind = PrintToFile() ? (kDevStream | kDevControl) : (kDevSerial | kDevControl);
    } else {
        uint16_t mark = AreaMark();
        StrRef ext = StrCase(PathPart(name, kPathExt), kCaseUpper);
        kind = NameIs(ext, "PDF") ? kDevPdf : kDevStream;
        AreaRelease(mark);
    }
    if (VarSysTest(kSysSysCompat, 0x80) && (kind & kDevStream) && !(kind & kDevSerial) &&
        NameIs(name, "WINPRN")) {
        return kDevPlatformPrinter;
    }
    return static_cast<uint8_t>(kind | kDevWrap);
}

StrRef DeviceSetting(uint16_t field, uint16_t printer) {
    if (field >= kDevSettingFields) return StrEmpty();
    StrRef table = SettingsTable();
    const char* record = kRecordZero.bytes;
    if (table.ptr != nullptr && table.len >= kDevSettingRecordSize) {
        uint32_t at = static_cast<uint32_t>(printer) * kDevSettingRecordSize;
        record = table.ptr + (at + kDevSettingRecordSize <= table.len ? at : 0);
    }
    const char* p = record + field * kDevSettingFieldSize;
    uint16_t n = kDevSettingFieldSize;
    while (n > 0 && p[n - 1] == '\0') n--;
    return StrMake(const_cast<char*>(p), n);
}

ErrorCode DeviceOpen(DeviceRecord* r, StrRef text) {
    *r = DeviceRecord{};
    r->handle = kNoHandle;
    if (text.ptr == nullptr) text = StrEmpty();
    uint16_t mark = AreaMark();

    uint16_t end = text.len;
    for (const char* option : kDeviceOptions) {
        uint16_t at = StrFind(text, StrFromC(option), 1);
        if (at < end) end = at;
    }
    StrRef name = StrTrimBlank(StrMake(text.ptr, end), kTrimBoth);
    if (name.len == 0) name = STR(kDefaultDevice);

    r->kind = DeviceKind(name);
    r->printer = ListIndex(STR(kPrinterPorts), name, ',');
    r->page = r->line = r->column = 1;
    r->view = static_cast<uint8_t>(DeviceViewOption(text));
    int given;
    int step = DeviceOption(text, "ST", &given);
    r->step = static_cast<uint16_t>(given ? step : 1);
    int lines = DeviceOption(text, "LP", &given);
    StrRef field = DeviceSetting(kDevSettingLines, r->printer);
    r->linesPerPage = static_cast<uint16_t>(
        given ? lines : (field.len > 0 ? static_cast<uint8_t>(field.ptr[0]) : 0));
    int width = DeviceOption(text, "WD", &given);
    field = DeviceSetting(kDevSettingWidth, r->printer);
    r->width = static_cast<uint16_t>(
        given ? width : (field.len > 0 ? static_cast<uint8_t>(field.ptr[0]) : 0));

    ErrorCode removed = DeviceRemoved(r, "DevConInit", "Pdf_DevInit");
    if (removed != 0) {
        r->status = removed;
    } else if (r->kind & kDevStream) {
        r->handle = DeviceOpenStream(r, name);
    } else if (r->kind & kDevSerial) {
        r->handle = SerialOpen(name);
    }
    // An open gives a handle (a small slot number) or a failure's code.
    if (r->status == 0 && ErrorIsFailure(r->handle)) r->status = r->handle;

    if (r->status == 0) {
        r->name = TextBufferNew(kOwnerDevice, name.len);
        if (r->name.data == nullptr) {
            r->status = kErrOutOfMemory;
        } else {
            TextBufferWrite(&r->name, name, kNotFound);
        }
    }
    if (r->status == 0 && (r->kind & kDevStream)) {
        DeviceSendFields(r, kResetFields, 5);
    }
    if (r->status != 0 && r->name.data == nullptr && !ErrorIsFailure(r->handle)) {
        // Opened, but the name could not be kept: the device is not usable.
        if (r->kind & kDevStream) StreamClose(r->handle);
        if (r->kind & kDevSerial) SerialClose(r->handle);
        r->handle = kNoHandle;
    }
    DeviceVariables(r, 0);
    AreaRelease(mark);
    return r->status;
}

ErrorCode DeviceText(DeviceRecord* r, StrRef text) {
    ErrorCode removed = DeviceRemoved(r, "DevConPrint", "Pdf_DevPrint");
    if (removed != 0) return r->status = removed;
    if (r->status != 0 || r->name.data == nullptr) return r->status;
    if (text.ptr == nullptr) return r->status = StrStatus(text);

    // Pieces in turn: a line that does not fit in what is left of the width
    // is cut there, and each line of a longer text is taken on its own, so
    // that every line the device gets is at most the width.
    while (text.len > 0 && r->status == 0) {
        uint16_t take = text.len;
        if (r->width != 0 && r->column <= r->width) {
            uint16_t lineEnd = LineEndIn(text);
            uint16_t lineLen = lineEnd == kNotFound ? text.len : lineEnd;
            uint32_t room = r->width - r->column + 1;
            if (lineLen > room) {
                take = static_cast<uint16_t>(room);
            } else if (lineEnd != kNotFound) {
                take = static_cast<uint16_t>(lineEnd + 2);
            }
        }
        DevicePiece(r, StrMake(text.ptr, take));
        text = StrMake(text.ptr + take, static_cast<uint16_t>(text.len - take));
    }
    DeviceVariables(r, 0);
    return r->status;
}

ErrorCode DeviceGoto(DeviceRecord* r, uint16_t line, uint16_t column) {
    if (r->status != 0 || r->name.data == nullptr) return r->status;
    uint16_t pages = r->linesPerPage;
    uint16_t targetLine = line;
    uint16_t targetPage = r->page;
    int pageMove = 0;
    // A line past the page length is on a following page.
    if (pages != 0 && targetLine > pages) {
        targetPage = static_cast<uint16_t>(r->page + (targetLine - 1) / pages);
        targetLine = static_cast<uint16_t>((targetLine - 1) % pages + 1);
        pageMove = 1;
    }
    // A column past the width is on the next line.
    if (r->width != 0 && column > r->width) {
        targetLine = static_cast<uint16_t>(r->line + 1);
        targetPage = r->page;
        pageMove = 0;
        if (pages != 0 && targetLine > pages) targetLine = 1;
        column = static_cast<uint16_t>(column - r->width);
    }

    // The line ends the move needs, counted on a copy of the position (a
    // line end moves to the next line, past the page length to line 1 of
    // the next page), then written with the spaces as one text.
    uint16_t line0 = r->line;
    uint16_t page0 = r->page;
    uint32_t ends = 0;
    auto step = [&]() {
        ++ends;
        if (++line0 > pages && pages != 0) {
            line0 = 1;
            ++page0;
        }
    };
    if (pageMove) {
        while (page0 < targetPage || line0 != targetLine) step();
    } else if (pages != 0 && targetLine != 0) {
        // Lines wrap at the page length, so every line is ahead: a column
        // left of the current one is on the next page.
        int once = column < r->column;
        while (once || line0 != targetLine) {
            once = 0;
            step();
        }
    } else {
        while (line0 < targetLine) step();
    }
    uint16_t from = ends > 0 ? 1 : r->column;
    uint32_t spaces = column > from ? column - from : 0;
    while (r->status == 0 && (ends > 0 || spaces > 0)) {
        constexpr uint32_t kPieceEnds = 16000;  // line ends of one write
        constexpr uint32_t kSmallMove = 128;
        uint32_t n = ends < kPieceEnds ? ends : kPieceEnds;
        ends -= n;
        uint32_t k = ends == 0 ? spaces : 0;
        spaces -= k;
        uint16_t mark = AreaMark();
        // A short move is made on the stack.
        char small[kSmallMove];
        StrRef move;
        if (2 * n + k <= kSmallMove) {
            for (uint32_t i = 0; i < n; ++i) {
                small[2 * i] = '\r';
                small[2 * i + 1] = '\n';
            }
            std::memset(small + 2 * n, ' ', k);
            move = StrMake(small, static_cast<uint16_t>(2 * n + k));
        } else {
            move = StrConcat(StrRepeat(STR("\r\n"), static_cast<uint16_t>(n)),
                             StrRepeat(STR(" "), static_cast<uint16_t>(k)));
        }
        if (move.ptr == nullptr) {
            r->status = StrStatus(move);
        } else {
            DeviceText(r, move);
        }
        AreaRelease(mark);
    }
    DeviceVariables(r, 0);
    return r->status;
}

ErrorCode DeviceVariables(DeviceRecord* r, int readBack) {
    if (readBack) {
        int16_t lines = VarSys(kSysDevHig);
        int16_t width = VarSys(kSysDevWid);
        r->linesPerPage = static_cast<uint16_t>(lines > 0 ? lines : 0);
        r->width = static_cast<uint16_t>(width > 0 ? width : 0);
    }
    VarSysSet(kSysDevHig, static_cast<int16_t>(r->linesPerPage));
    VarSysSet(kSysDevWid, static_cast<int16_t>(r->width));
    VarSysSet(kSysDevLin, static_cast<int16_t>(r->line));
    VarSysSet(kSysDevPos, static_cast<int16_t>(r->column));
    VarSysSet(kSysDevPag, static_cast<int16_t>(r->page));
    return 0;
}

ErrorCode DeviceFinish(DeviceRecord* r) {
    if (r->status == 0 && r->name.data != nullptr) DeviceSendFields(r, &kFinishField, 1);
    if (r->view && (r->kind & kDevStream) && !(r->kind & kDevPrinterPort)) {
        return DeviceError(kErrFeatureRemoved, STR("ProcessChild"));
    }
    return r->status;
}

ErrorCode DeviceClose(DeviceRecord* r) {
    if (r->name.data == nullptr) return r->status;
    if (r->status == 0) DeviceSendFields(r, kResetFields, 5);
    if (r->kind & kDevStream) {
        DeviceFlush(r);
        StreamClose(r->handle);
    } else if (r->kind & kDevSerial) {
        SerialClose(r->handle);
    }
    r->handle = kNoHandle;
    BlockFreePtr(kOwnerDevice, r->name.data);
    r->name = TextBuffer{};
    return r->status;
}

uint16_t SerialOpen(StrRef name) {
    uint16_t colon = StrFindChar(name, 0, ':', 1);
    if (colon == kNotFound) return DeviceError(kErrDeviceTimeout, name);
    uint16_t mark = AreaMark();
    StrRef port = StrMake(name.ptr, colon + 1);
    StrRef rest = StrMake(name.ptr + colon + 1, static_cast<uint16_t>(name.len - colon - 1));

    SerialSettings s;
    int speed = StrToInt(ListItem(rest, ',', 1));
    s.speed = speed > 0 ? static_cast<uint32_t>(speed) : 0;
    StrRef bits = ListItem(rest, ',', 2);
    s.dataBits = bits.len > 0 && bits.ptr[0] >= '0' && bits.ptr[0] <= '9'
                     ? static_cast<uint8_t>(bits.ptr[0] - '0')
                     : 0;
    StrRef parity = ListItem(rest, ',', 3);
    s.parity = parity.len > 0 ? parity.ptr[0] : ' ';
    if (s.parity >= 'a' && s.parity <= 'z') s.parity = static_cast<char>(s.parity - 'a' + 'A');
    StrRef stop = ListItem(rest, ',', 4);
    s.stopBits = stop.len > 0 && stop.ptr[0] == '2' ? 2 : 1;

    uint16_t slot = kNotFound;
    if (StrFindChar(STR("EMNOS"), 0, s.parity, 1) != kNotFound) {
        slot = PlatSerialOpen(StrToC(port), &s);
        if (slot == kErrDeviceTimeout) DeviceError(kErrDeviceTimeout, port);
    }
    AreaRelease(mark);
    return slot;
}

uint16_t SerialWrite(uint16_t slot, StrRef text) {
    if (text.ptr == nullptr) return kNotFound;
    return PlatSerialWrite(slot, text.ptr, text.len, kSerialWriteLimitMs);
}

void SerialClose(uint16_t slot) {
    PlatSerialClose(slot);
}

ErrorCode DeviceNewDocument(DeviceRecord* r) {
    if (r->status != 0 || r->name.data == nullptr) return r->status;
    if (r->line == 1 && r->column == 1) return 0;
    if (r->linesPerPage == 0) return DeviceText(r, STR("\r\n"));
    return DeviceGoto(r, static_cast<uint16_t>(r->linesPerPage + 1), 1);
}

// The document's output reaches the file or the port at its end.
ErrorCode DeviceEndDocument(DeviceRecord* r) {
    return DeviceFlush(r);
}

ErrorCode DevicePreparePage(DeviceRecord* r) {
    return r->status;
}
