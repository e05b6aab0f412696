// Message texts by number: three built-in English tables, or the language
// module that replaces them; language suffixes for file names; and the
// message box.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "platform/platform.h"

MessageWindowHooks gMessageWindowHooks;

namespace {

// The built-in tables: records "NNNN text" separated by TABs. TABs inside
// quoted sections belong to the text. Block A begins with a TAB.
const char kBlockA[] =
    "\t0001 Unable to initialize String area"
    "\t0002 Unable to Complete Initialization"
    "\t0003 Memory Leaks Detected"
    "\t0004 File not found:%s"
    "\t0005 Process Completed Succesfully"
    "\t0006 Cancelled by user"
    "\t0007 No data Found"
    "\t0008 Warning "
    "\t0009 Error "
    "\t0010 Not defined"
    "\t0011 Yy,Nn"
    "\t0012 Information Message"
    "\t0013 Fatal Error Ocurred"
    "\t0014 Information Request"
    "\t0015 Permision Denied"
    "\t0016 Process in progress....."
    "\t0017 Bad params for screen field %s\r\n (%s)"
    "\t0018 Posible loss of data. Please Confirm"
    "\t0019 .,'0123456789.-D',' NY','  ,NO,YES'"
    "\t0020 Cancel"
    "\t0021 SQL Connection Fail"
    "\t0022 File Maintenance,Data Capture"
    "\t0023 Key not Found,End of file,,,Bad Key,Repeated Key,Concurrent Change. Update "
    "canceled,Data Change. Please confirm,Passwords do not match"
    "\t0024 Key Updated Canceled"
    "\t0025 Delete Record(s)?"
    "\t0026 View,Insert,Delete,Seek"
    "\t0027 Header Capture,Type of Document,Index search [PgDn/PgUp],Editing [PgDn/PgUp],Line "
    "editing,Summary editing,Data saved,New,Modify,Insert Mode,Maintenance Mode,Print "
    "Disabled,Print Enabled,Read Only"
    "\t0028 New,Top,Prev.,Next,Bottom,Search,Save,Delete"
    "\t0029 Cancel,Find,Save,Insert,Del.Line,Import,Del.Doc.,Print mode"
    "\t0030 Cancel,PgUp.,PgDn.,Save,Insert,Delete,Import,Mode"
    "\t0031 Process not defined"
    "\t0032 There are windows open (%i Screens, %i Windows)"
    "\t0033 Remember your Safety Copies\n\r\xBF"
    "Do you want to Close Program? (%i Screens, %i Windows)"
    "\t0034 Application Selector"
    "\t0035 You must stablish configuration settings in the default folder.\r\nPlease read the "
    "documentation"
    "\t0036 %s (Unknown Application)"
    "\t0037 Only available at Index area"
    "\t0038 Only available in Maintenance Mode,For appending data is recommended to use "
    "Insertion Mode"
    "\t0039 Continue?";

const char kBlockB[] =
    "0040 View Log?"
    "\t0041 HtmlPage not defined"
    "\t0042 Html Parser/Nav Error"
    "\t0043 Html environ initialization Error"
    "\t0044 DefParms File Load Error"
    "\t0045 Parsing page Error"
    "\t0046 Control Command Error"
    "\t0047 Form Log failure"
    "\t0048 Query Params Error"
    "\t0049 Choose Selection"
    "\t0050 OverWrite?"
    "\t0051 Transaction Confirmation"
    "\t0052 No Transaction mode defined"
    "\t0053 No Transaction table defined"
    "\t0054 Extern SQL table not defined"
    "\t0055 Transaction Data Needed"
    "\t0056 'File Name:':'A40'"
    "\t0057 Transaction Bounds"
    "\t0058 Import Window"
    "\t0059 Deleting %s in %s,Updating %s in %s"
    "\t0060 All Files (%s),%s"
    "\t0061 FileStruct Files (%s),%s"
    "\t0062 Screen Files (%s),%s"
    "\t0063 Print Document Files (%s),%s"
    "\t0064 Script Files (%s),%s"
    "\t0065 AppSelect Files (%s),%s"
    "\t0066 Menu Files (%s),%s"
    "\t0067 PDF Files (%s),%s"
    "\t0068 Text Files (%s),%s"
    "\t0070 Help"
    "\t0071 Help Pages"
    "\t0072 Help Page not defined"
    "\t0073 Untitled Window #%s"
    "\t0074 Variables and Functions"
    "\t0075 About Box"
    "\t0077 PgUp/PgDn Avail."
    "\t0080 (Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)"
    "\t0081 Report Limits Capture"
    "\t0082 Device Selection"
    "\t0083 Speed:,Parity:,Lines:,Width:,Step:,View:"
    "\t0084 No Selection done"
    "\t0085 Table Selection"
    "\t0086 Limit Fields Selection"
    "\t0087 Relational Update"
    "\t0088 Target File"
    "\t0089 Relative,Secuential,Delimited,List";

const char kBlockC[] =
    "0090 Database access"
    "\t0091 'Host:':'A30'::%s,'Database:':'A30'::%s,'User:':'A30'::%s,'Password:':'P30'::%s,"
    "'Remember (Y/N):':'L1'"
    "\t0092 'Host:':'A30'::%s,'Database:':'A30','User:':'A30'::'postgres','Password:':'P30'"
    "\t0093 'Host:':'A30'::%s,'User:':'A30'::'postgres','Password:':'P30'"
    "\t0094 'Relational Update Type:':'N1'"
    "\t0095 'Target File:':'A255'::'%s','Append mode:':'L1'::'1'"
    "\t0096 Fields Selection"
    "\t0097 Save this Configuration?"
    "\t0098 Transaction selector"
    "\t0099 Update Expresion"
    "\t0100 'Update Expresion:':'A256'"
    "\t0101 Counted %s rows in %s"
    "\t0102 Another terminal changed this record. It shows as saved there, with your "
    "typing kept: save again."
    "\t0103 Another terminal deleted this record. Your typing is kept: save again to "
    "store it anew."
    "\t0104 Another terminal changed this record. It shows as saved there: delete "
    "again if it must go."
    "\t0105 Another terminal deleted this record already."
    "\t0106 Another terminal saved or deleted this document. Your typing is kept: save "
    "again to replace theirs."
    "\t0107 Another terminal changed this document. It shows as saved there: delete "
    "again if it must go."
    "\t0108 The connection to the database was lost and has been made again. Nothing "
    "was saved; your typing is kept: save again."
    "\t0110 'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'"
    "\t0111 'Transactions','\tExport','\t\tRelative,[$]4','\t\tSecuential,[$]20','\t\tDelimited,"
    "[$]52','\t\tList,[$]16404','\tImport','\t\tRelative,[$]5','\t\tSecuential,[$]21','\t\t"
    "Delimited,[$]53','\tIntern','\t\tCounter,[$]128','\t\tSelf Update,[$]1','\t\tRelational "
    "Update,[$]3','\t\tRelational Unupdate,[$]11','\t\tDeletion,[$]8','\tPredefinined,[$]0'"
    "\t0112 Extern Program has terminated with error code %s"
    "\t0113 'Document Title:':'A40','Multiline:':'L1','Avoid in Menu:':'L1'"
    "\t0114 Report Selection"
    "\t0115 Last session uncorrectly closed. Recovering data"
    "\t0116 'New Database:':'A20'"
    "\t0117 'January,February,March,April,May,June,July,August,September,October,November,"
    "December','[M] [D],[Y]'"
    "\t0118 'Server Backup Folder:':'A50'::'%s','Lan Backup Folder:':'A50'::'%s'"
    "\t0119 'Reorganization,Reorg'"
    "\t0120 'Help','\tHelp,Help','\tAbout,Help About'"
    "\t0121 Only Server Side Copy was done"
    "\t0130 Exit,Print,Save";

constexpr uint16_t kNumberLen = 4;  // "NNNN"
constexpr uint16_t kTextStart = 5;  // "NNNN text": the text after the space
constexpr uint16_t kMaxMessages = 256;
constexpr uint16_t kMaxModuleLines = 255;
constexpr uint16_t kMaxMessageNumber = 9999;

const char kLanguages[] = "EN,ES,FR,DE,IT";
const char kLanguageSuffixes[] = "_en,_es,_fr,_de,_it";

// One loaded file's numbers: messages first..last are the messages
// index, index + 1... of the store.
struct LanguageRange {
    uint16_t first;
    uint16_t last;
    uint16_t index;
};

// The language module store. Message i's text runs from ends[i - 1] (0 for
// the first) to ends[i] in list 9 entry 2.
struct LanguageStore {
    int state;  // 0 not loaded yet, 1 built-in tables, 2 a module is loaded
    uint16_t messageCount;
    uint16_t ends[kMaxMessages];
    uint16_t rangeCount;
    LanguageRange ranges[kMaxMessages];  // each range holds at least one message
};

LanguageStore gLanguage;

StrRef BuiltInText(StrRef number) {
    if (number.len < kNumberLen) return StrEmpty();
    StrRef key = StrSub(number, 0, kNumberLen);
    StrRef block = STR(kBlockB);
    if (StrCompare(key, STR("0090")) >= 0) {
        block = STR(kBlockC);
    } else if (StrCompare(key, STR("0040")) < 0) {
        block = STR(kBlockA);
    }
    uint16_t at = StrFind(block, key, 0);
    if (at == kNotFound) return StrEmpty();
    return ListItem(StrSub(block, static_cast<int16_t>(at + kTextStart), 0xffff), '\t', 1);
}

// The module's text of the message, or an error text when the module has no
// range holding the number (the built-in tables then answer).
StrRef ModuleText(int number) {
    for (uint16_t r = 0; r < gLanguage.rangeCount; ++r) {
        const LanguageRange& range = gLanguage.ranges[r];
        // Only a range that holds the number answers: one whose last number
        // is above it may begin after it.
        if (range.last < number || number < range.first) continue;
        uint16_t i = static_cast<uint16_t>(range.index + number - range.first);
        uint16_t from = i == 0 ? 0 : gLanguage.ends[i - 1];
        uint16_t to = gLanguage.ends[i];
        StrRef all = DynGet(kListSettings, kSetLanguageTexts);
        if (to > all.len || from > to) return StrEmpty();  // the entry was changed under us
        return StrMake(all.ptr + from, static_cast<uint16_t>(to - from));
    }
    return StrError(kNotFound);
}

// Removes n entries of list 37 from position at on.
void DropLines(uint16_t at, uint16_t n) {
    for (uint16_t i = 0; i < n && DynCount(kListLines) > at; ++i) DynDelete(kListLines, at);
}

// Whether a text of len bytes can still be added to the store as a new
// entry (checked before the store is asked, so that a module too big for it
// fails without error notes).
bool StoreHasRoom(uint32_t len, uint16_t entries) {
    return DynUsedEntries() + entries < kDynMaxEntries && DynUsedText() + len < kDynTextSize;
}

// Stores one module line as the message with that number. Returns false when
// the store is full, which ends the parse.
bool ParseLine(StrRef line, LanguageRange* range) {
    int number = StrToInt(StrSub(line, 0, kNumberLen));
    if (number <= 0 || number > kMaxMessageNumber) return true;  // not a message line
    uint32_t index = gLanguage.messageCount;
    if (range->first != 0) {
        // Lines must come in rising order; a number at or below the last one
        // has no place left in this range.
        if (number <= range->last) return true;
        index = static_cast<uint32_t>(range->index) + number - range->first;
    }
    if (index >= kMaxMessages) return true;  // the first 256 messages are kept
    StrRef text = StrSub(line, kTextStart, 0xffff);
    StrRef all = DynGet(kListSettings, kSetLanguageTexts);
    if (!StoreHasRoom(text.len, 0) || static_cast<uint32_t>(all.len) + text.len > 0xffff)
        return false;
    uint16_t mark = AreaMark();
    ErrorCode e = DynSet(kListSettings, kSetLanguageTexts, StrConcat(all, text));
    AreaRelease(mark);
    if (e != 0) return false;
    uint16_t previousEnd =
        gLanguage.messageCount == 0 ? 0 : gLanguage.ends[gLanguage.messageCount - 1];
    // Numbers skipped since the range's first have empty texts.
    while (gLanguage.messageCount < index) gLanguage.ends[gLanguage.messageCount++] = previousEnd;
    gLanguage.ends[gLanguage.messageCount++] = static_cast<uint16_t>(previousEnd + text.len);
    if (range->first == 0) range->first = static_cast<uint16_t>(number);
    range->last = static_cast<uint16_t>(number);
    gLanguage.state = 2;
    return true;
}

// Parses n lines of list 37 from position at on, removing each.
void ParseLines(uint16_t at, uint16_t n) {
    if (n == 0 || n > kMaxModuleLines) {
        DropLines(at, n);
        return;
    }
    LanguageRange range{0, 0, gLanguage.messageCount};
    bool room = true;
    for (uint16_t i = 0; i < n && DynCount(kListLines) > at; ++i) {
        uint16_t mark = AreaMark();
        StrRef line = StrReplace(DynGet(kListLines, at), STR("\\n"), STR("\r\n"), 1);
        DynDelete(kListLines, at);
        if (room && StrStatus(line) == 0) room = ParseLine(line, &range);
        AreaRelease(mark);
    }
    if (range.first != 0 && gLanguage.rangeCount < kMaxMessages) {
        gLanguage.ranges[gLanguage.rangeCount++] = range;
    }
}

// Reads the file's lines onto the end of list 37. Returns their number, or
// 0 (with nothing left on the list) when the file cannot be read whole, has
// more lines than a module may have, or does not fit in the store.
uint16_t ReadModuleLines(StrRef path, uint16_t at) {
    uint16_t h = StreamOpen(path, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) return 0;
    uint16_t n = 0;
    bool whole = true;
    for (;;) {
        uint16_t mark = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        ErrorCode e = StrStatus(line);
        bool stored = false;
        if (e == 0 && n < kMaxModuleLines + 1 && StoreHasRoom(line.len, 1)) {
            stored = DynPush(kListLines, line) == 0;
        }
        AreaRelease(mark);
        if (e == kErrDiskIO) break;  // end of the file
        if (!stored) {
            whole = false;
            break;
        }
        ++n;
    }
    StreamClose(h);
    if (!whole) {
        DropLines(at, n);
        return 0;
    }
    return n;
}

// The folder joined to the name with one backslash between them.
StrRef JoinFolder(StrRef folder, StrRef name) {
    if (folder.len == 0) return StrCopy(name);
    char last = folder.ptr[folder.len - 1];
    if (last == '\\' || last == '/') return StrConcat(folder, name);
    return StrJoin(folder, STR("\\"), name);
}

// The first file (not folder) matching the pattern in the folder, as a
// path; an error text when there is none.
StrRef FindModuleFile(StrRef folder, StrRef pattern) {
    PlatFindData data;
    PlatFindHandle find = PlatFindFirstFile(StrToC(JoinFolder(folder, pattern)), &data);
    if (find == kPlatInvalidFind) return StrError(kErrFileNotFound);
    int more = 1;
    while (more && (data.attributes & kAttrDirectory) != 0) more = PlatFindNextFile(find, &data);
    PlatFindClose(find);
    if (!more) return StrError(kErrFileNotFound);
    data.name[sizeof data.name - 1] = '\0';
    return JoinFolder(folder, StrFromC(data.name));
}

// The text NUL-terminated for the platform: a copy in the string area, or,
// when there is no area (a failed start-up reports exactly that), a copy of
// what fits in the caller's buffer.
const char* PlatformText(StrRef s, char* fallback, size_t size) {
    const char* c = StrToC(s);
    if (c[0] != '\0' || StrStatus(s) != 0 || s.len == 0) return c;
    size_t n = s.len < size ? s.len : size - 1;
    std::memcpy(fallback, s.ptr, n);
    fallback[n] = '\0';
    return fallback;
}

char AnswerChar(uint16_t item, char fallback) {
    StrRef answers = MessageText(STR("0011"));
    StrRef c = ListItem(answers, ',', item);
    return c.len != 0 ? c.ptr[0] : fallback;
}

}  // namespace

int LanguageState() {
    return gLanguage.state;
}

// The module's texts live in the string lists store, so a new store (a new
// start in the same process) must forget the index kept here.
void LanguageReset() {
    gLanguage = LanguageStore{};
}

// Returns 0 when a module was loaded, 0xffff when none was found or it was
// ignored (the built-in tables stay in use), or the error of building the
// file name.
ErrorCode LanguageLoad(LanguageLoader loader, void* user) {
    gLanguage.state = 1;
    uint16_t mark = AreaMark();
    StrRef code = StrCopy(DynGet(kListGlobals, kGlobLanguage));
    StrRef folder = StrCopy(DynGet(kListGlobals, kGlobAppFolder));
    StrRef name = StrFormat(15, STR("KV_LANG_%s.MSJ"), code.len != 0 ? code : STR("*"));
    ErrorCode e = StrStatus(name);
    if (e == 0) e = StrStatus(folder);
    if (e != 0) {
        AreaRelease(mark);
        return e;
    }
    uint16_t at = DynCount(kListLines);
    uint16_t n = 0;
    StrRef path = FindModuleFile(folder, name);
    if (StrStatus(path) == 0) {
        n = ReadModuleLines(path, at);
    } else if (loader != nullptr) {
        ErrorCode loaderError = 0;
        int given = loader(user, 0, 0, &loaderError);
        uint16_t pushed = static_cast<uint16_t>(DynCount(kListLines) - at);
        // Only lines the loader really added are taken.
        n = given <= 0 ? 0 : given > pushed ? pushed : static_cast<uint16_t>(given);
        DropLines(static_cast<uint16_t>(at + n), static_cast<uint16_t>(pushed - n));
    }
    ParseLines(at, n);
    AreaRelease(mark);
    return gLanguage.state == 2 ? 0 : kNotFound;
}

StrRef MessageText(StrRef number) {
    if (StrStatus(number) != 0) return StrEmpty();
    int n = StrToInt(StrSub(number, 0, kNumberLen));
    if (gLanguage.state == 0) LanguageLoad(nullptr, nullptr);
    if (n != 0 && gLanguage.state == 2) {
        StrRef t = ModuleText(n);
        if (StrStatus(t) == 0) return t;
    }
    if (n != 0 && number.len > kNumberLen) return StrSub(number, kTextStart, 0xffff);
    return BuiltInText(number);
}

// The language's suffix goes before the name's first full stop (folders
// are left alone); empty parts between full stops are dropped, so
// "a.b.hlp" becomes "a_es.b.hlp" and "HELP." becomes "HELP_es".
StrRef LanguageFileName(StrRef name, uint16_t language) {
    if (StrStatus(name) != 0) return name;
    if (language == kNotFound) {
        language = ListIndex(STR(kLanguages), DynGet(kListGlobals, kGlobLanguage), ',');
    }
    if (language == 0) return StrCopy(name);
    uint16_t mark = AreaMark();
    StrRef suffix = ListItem(STR(kLanguageSuffixes), ',', language);
    uint16_t slash = StrFindLast(name, STR("\\/"), kFindAnyOf, 1);
    uint16_t start = slash == kNotFound ? 0 : static_cast<uint16_t>(slash + 1);
    uint16_t dot = StrFindChar(name, start, '.', 1);
    uint16_t stem = dot == kNotFound ? name.len : dot;
    StrRef result = StrConcat(StrSub(name, 0, stem), suffix);
    while (dot != kNotFound) {
        uint16_t from = static_cast<uint16_t>(dot + 1);
        dot = StrFindChar(name, from, '.', 1);
        uint16_t to = dot == kNotFound ? name.len : dot;
        // The part with its leading full stop.
        if (to > from) result = StrConcat(result, StrSub(name, from - 1, to - from + 1));
    }
    return AreaKeep(mark, result);
}

int MessageShow(StrRef text, StrRef caption, int kind) {
    struct BoxKind {
        const char* caption;
        uint32_t style;
    };
    static const BoxKind kKinds[] = {
        {"0014", kMbOk | kMbIconInformation},
        {"0012", kMbOk | kMbIconExclamation},
        {"0014", kMbOkCancel | kMbIconInformation},
        {"0013", kMbOk | kMbIconStop},
        {"0012", kMbRetryCancel | kMbIconStop},
        {"0014", kMbYesNo | kMbIconInformation},
        {"0014", kMbYesNoCancel | kMbIconInformation},
        {"0014", kMbYesNo | kMbIconQuestion | kMbDefButton2},
    };
    if (kind < 0 || kind > kMsgYesNoDefaultNo) kind = kMsgInfoRequest;
    uint16_t mark = AreaMark();
    // Copied first: the first message lookup may load the language module
    // and move the store the text may point into.
    char bodyCopy[1024];
    char headCopy[256];
    const char* body = PlatformText(text, bodyCopy, sizeof bodyCopy);
    StrRef title = caption.ptr != nullptr && caption.len != 0
                       ? caption
                       : MessageText(StrFromC(kKinds[kind].caption));
    const char* head = PlatformText(title, headCopy, sizeof headCopy);
    const MessageWindowHooks& w = gMessageWindowHooks;
    int windowOpen = w.windowOpen != nullptr && w.windowOpen() != 0;
    if (!windowOpen && w.drainQueue != nullptr) w.drainQueue();
    uint32_t owner = windowOpen && w.topWindow != nullptr ? w.topWindow() : 0;
    int answer = PlatMessageBox(owner, body, head, kKinds[kind].style);
    AreaRelease(mark);
    switch (answer) {
        case kIdOk:
        case kIdRetry:
        case kIdYes:
            return AnswerChar(1, 'Y');
        case kIdNo:
            return AnswerChar(2, 'N');
        default:
            // Cancel, Abort, Ignore, and a box that could not be shown.
            return 3;
    }
}

int MessageConfirm(StrRef text) {
    return MessageAsk(text, StrEmpty(), kMsgYesNo);
}

int MessageAsk(StrRef text, StrRef caption, int kind) {
    return MessageShow(text, caption, kind) == AnswerChar(1, 'Y') ? 1 : 0;
}
