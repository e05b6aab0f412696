// Help texts, help pages, the about box and the Help process.
#include "maintenance/help.h"

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "screens/params.h"
#include "services/paths.h"

namespace {

// Turns a Help request into a message box. HelpProcess sorts the request into about box, numbered
// text or topic page; the last two both find their file through HelpFilePath, and texts are then
// read line by line by HelpTextRead. HelpRequestFor and HelpChoiceList run earlier, building the
// request and menu that the help key uses. Strings are built on the shared StringArea, so
// functions take a mark first and then release to it, or keep a single result from above it.
constexpr char kCrLf[] = "\r\n";
constexpr char kPageRemoved[] = "ProcessChild";
constexpr uint16_t kTextRoom = 1024;

// An entry with a null pointer is read as the empty text, so callers can join or format the result
// without testing it.
StrRef Global(uint16_t entry) {
    StrRef s = DynGet(kListGlobals, entry);
    return s.ptr == nullptr ? StrEmpty() : s;
}

// The application prefix: the first two characters of the identifier.
StrRef AppPrefix() {
    return StrSub(Global(kGlobAppId), 0, 2);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the first count bytes of line are digits or blanks (blanks count
// as zeros in a number).
bool NumberColumns(StrRef line, uint16_t count) {
    // Lines shorter than the number columns are rejected here, before the loop indexes into them.
    if (line.ptr == nullptr || line.len < count) return false;
    for (uint16_t i = 0; i < count; ++i) {
        if (!IsDigit(line.ptr[i]) && line.ptr[i] != ' ') return false;
    }
    return true;
}

// Whether line is a numbered line of the layout: its number columns hold
// a number and the byte after them does not carry the number on (a line
// of the longer layout is no line of the shorter one). Nor is a line of
// the shorter layout one of the longer: a blank after two digits ends the
// number (⟨01 3 per box⟩ is a line of text 1, not of text 103).
bool NumberedLine(StrRef line, uint16_t digits) {
    if (!NumberColumns(line, digits)) return false;
    if (line.len > digits && IsDigit(line.ptr[digits])) return false;
    return digits <= 2 || !(IsDigit(line.ptr[1]) && line.ptr[2] == ' ');
}

uint16_t DigitsOf(uint16_t layout) {
    return layout == kDefFourDigit ? 4 : 2;
}

// Says that a help text or page is not defined, with what was asked for.
void HelpNotDefined(StrRef asked) {
    uint16_t mark = AreaMark();
    StrRef text = StrConcat(StrConcat(MessageText(STR(kMsgHelpNotDefined)), STR(kCrLf)), asked);
    StrRef caption = StrCopy(MessageText(STR(kMsgHelpPages)));
    if (StrStatus(text) == 0) MessageShow(text, caption, kMsgInformation);
    AreaRelease(mark);
}

// Whether a Help request asks for a help text: a comma, then a number.
bool IsTextRequest(StrRef args) {
    if (StrFindChar(args, 0, ',', 0) == kNotFound) return false;
    // Only a non-empty second item made up of digits counts, so "MOV.HLP,103" is a text request
    // while "a,b" or "a," falls through to the page branch of HelpProcess.
    StrRef number = StrTrimBlank(ListItem(args, ',', 2), 3);
    if (number.len == 0) return false;
    for (uint16_t i = 0; i < number.len; ++i) {
        if (!IsDigit(number.ptr[i])) return false;
    }
    return true;
}

}  // namespace

uint16_t HelpLayoutOf(int32_t number) {
    return number >= kHelpFourDigitFrom ? kDefFourDigit : kDefParams;
}

bool HelpLineMatches(StrRef line, int32_t number) {
    uint16_t layout = HelpLayoutOf(number);
    return NumberedLine(line, DigitsOf(layout)) && DefinitionKey(line, layout) == number;
}

bool HelpLineReadable(StrRef line) {
    if (line.ptr == nullptr) return false;
    if (StrTrimBlank(line, 3).len == 0) return true;
    return NumberedLine(line, DigitsOf(kDefParams)) || NumberedLine(line, DigitsOf(kDefFourDigit));
}

StrRef HelpFilePath(StrRef name) {
    ErrorCode st = StrStatus(name);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef asked = name.len != 0 ? DefinitionFileName(PathExpand(name), kDefFileHlp)
                                 : StrConcat(AppPrefix(), STR(kHelpFileSuffix));
    StrRef folders = StrJoin(Global(kGlobAppFolder), STR(","), Global(kGlobHelpFolder));
    StrRef hit = FindInFolders(folders, asked);
    // The language form is tried only after a search that worked but found nothing; a failed
    // search skips it and ends as "not found" below.
    if (StrStatus(hit) == 0 && hit.len == 0) {
        hit = FindInFolders(folders, LanguageFileName(asked, kNotFound));
    }
    if (StrStatus(hit) != 0) {
        // A search error is turned into an empty path, so callers treat it like a missing file.
        // Only an error already carried by name is passed on as an error.
        AreaRelease(mark);
        return StrCopy(StrEmpty());
    }
    return AreaKeep(mark, hit);
}

ErrorCode HelpTextRead(StrRef path, int32_t number, StrRef* title, StrRef* body) {
    *title = StrEmpty();
    *body = StrEmpty();
    uint16_t outer = AreaMark();
    uint16_t h = StreamOpen(path, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) return kErrFileNotFound;
    uint16_t layout = HelpLayoutOf(number);
    uint16_t lines = 0;
    uint16_t bodyMark = outer;
    ErrorCode st = 0;
    for (;;) {
        // A mark per line lets non-matching lines be dropped at once, so the area does not grow
        // with the size of the file.
        uint16_t mark = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        if (line.ptr == nullptr) {
            AreaRelease(mark);
            break;
        }
        if (!HelpLineMatches(line, number)) {
            AreaRelease(mark);
            continue;
        }
        StrRef text = DefinitionText(line, layout);
        // Matching lines need not be adjacent, since the whole file is read. "03 Quantity", "03
        // Units" and "03 per box" give the title "Quantity" and the body "Units", CR LF, "per
        // box".
        if (lines == 0) {
            *title = AreaKeep(mark, StrCopy(text));
            // Taken after the title is kept, so each rebuilt body replaces the previous one
            // without touching the title beneath it.
            bodyMark = AreaMark();
            *body = StrCopy(StrEmpty());
        } else if (lines == 1) {
            *body = AreaKeep(bodyMark, StrCopy(text));
        } else {
            *body = AreaKeep(bodyMark, StrConcat(StrConcat(*body, STR(kCrLf)), text));
        }
        st = StrStatus(lines == 0 ? *title : *body);
        if (st != 0) break;
        ++lines;
    }
    StreamClose(h);
    // One matching line is enough: a text with a title and an empty body succeeds.
    if (st == 0 && lines == 0) st = kErrFileNotFound;
    if (st != 0) {
        // Releasing to the outer mark drops title and body together, so both results are reset
        // rather than left pointing at released entries.
        AreaRelease(outer);
        *title = StrEmpty();
        *body = StrEmpty();
    }
    return st;
}

ErrorCode HelpTextShow(StrRef request) {
    uint16_t mark = AreaMark();
    StrRef file = StrTrimBlank(ListItem(request, ',', 1), 3);
    int32_t number = StrToInt(StrTrimBlank(ListItem(request, ',', 2), 3));
    StrRef path = HelpFilePath(file);
    StrRef title, body;
    // The path is tested first, so title and body are set by HelpTextRead before they can be used.
    ErrorCode st = StrStatus(path) == 0 && path.len != 0 ? HelpTextRead(path, number, &title, &body)
                                                         : kErrFileNotFound;
    if (st == 0) {
        MessageShow(body, title, kMsgInfoRequest);
    } else {
        HelpNotDefined(request);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode HelpPageShow(StrRef topic) {
    uint16_t mark = AreaMark();
    StrRef name = StrConcat(topic, STR(kHelpPageName));
    StrRef path = HelpFilePath(name);
    if (StrStatus(path) == 0 && path.len == 0 && topic.len != 0) {
        path = HelpFilePath(STR(kHelpPageName));
    }
    bool missing = StrStatus(path) != 0 || path.len == 0;
    ErrorCode st;
    if (HelpAppShow() == 0) {
        st = 0;
    } else if (missing) {
        HelpNotDefined(name);
        st = kErrFileNotFound;
    } else {
        // Showing a page is the external viewer's work.
        st = ErrorSetText(kErrFeatureRemoved, STR(kPageRemoved), 0);
        ErrorNote(1, kModHtmlScan, st, 0);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode HelpAppShow() {
    uint16_t mark = AreaMark();
    StrRef path = HelpFilePath(StrEmpty());
    StrRef title, body;
    ErrorCode st = StrStatus(path) == 0 && path.len != 0
                       ? HelpTextRead(path, kHelpAppText, &title, &body)
                       : kErrFileNotFound;
    if (st == 0) st = HelpLinesShow(title, body);
    AreaRelease(mark);
    return st;
}

ErrorCode HelpAboutShow() {
    uint16_t mark = AreaMark();
    StrRef text = StrFormat(
        kTextRoom, STR("%s\r\nApplication %s\r\nRuntime version %s\r\nFolder %s"),
        Global(kGlobTitle), Global(kGlobAppId), STR(kRuntimeVersion), Global(kGlobAppFolder));
    StrRef caption = StrCopy(MessageText(STR(kMsgAboutBox)));
    ErrorCode st = StrStatus(text);
    if (st == 0) MessageShow(text, caption, kMsgInfoRequest);
    AreaRelease(mark);
    return st;
}

ErrorCode HelpProcess(uint32_t, StrRef args) {
    uint16_t mark = AreaMark();
    StrRef a = StrTrimBlank(args, 3);
    ErrorCode st;
    // The length is compared too, so only exactly "About" opens the box; a longer topic such as
    // "Aboutx" is looked up as a page.
    if (a.len == sizeof kHelpAbout - 1 && StrCompare(a, STR(kHelpAbout)) == 0) {
        st = HelpAboutShow();
    } else if (IsTextRequest(a)) {
        st = HelpTextShow(a);
    } else {
        st = HelpPageShow(a.len != 0 ? a : AppPrefix());
    }
    // A missing text or page has had its own box.
    if (ErrorIsNoted(st) && st != kErrFileNotFound) ErrorShow(st);
    AreaRelease(mark);
    return st;
}

StrRef HelpChoiceList(StrRef help, StrRef windows) {
    uint16_t mark = AreaMark();
    StrRef list = StrCopy(StrEmpty());
    if (StrTrimBlank(help, 3).len != 0) list = StrCopy(MessageText(STR(kMsgHelp)));
    uint16_t count = StrTrimBlank(windows, 3).len != 0 ? ListCount(windows, ';') : 0;
    for (uint16_t i = 1; i <= count && StrStatus(list) == 0; ++i) {
        StrRef def = StrTrimBlank(ListItem(windows, ';', i), 3);
        StrRef title = StrTrimBlank(StrUnquote(StrTrimBlank(ListItem(def, ',', 9), 3)), 3);
        if (title.len == 0 && ListIndex(STR(kHelpBuiltinWindows), def, ',') != 0) title = def;
        if (title.len == 0) {
            // An untitled definition still gets an entry. RunChoice finds the window by its
            // position in this list, less one when "Help" comes first, so skipping an entry would
            // make later choices open the wrong window.
            title = StrFormat(kTextRoom, MessageText(STR(kMsgUntitledWindow)), IntToStr(i));
        }
        list = list.len != 0 ? StrJoin(list, STR("\t"), title) : StrCopy(title);
    }
    return AreaKeep(mark, list);
}
