// pellinor-demo: a small program on the platform's window system, to try
// the front ends by hand and to drive them from tests.
//
//   pellinor-demo [--terminal | --headless [--script=FILE]] [--read-only]
//
// It opens a framed window with two captions, two entry fields (a numeric,
// right-aligned quantity and a password), a check box and two buttons. Save
// asks with a message box; Close, or Escape anywhere, closes the window,
// which ends the program. Tab, Shift+Tab, Up, Down and Enter move between
// the controls, in the way the runtime moves between fields. The bottom
// line shows the last key pressed that types no character. With
// --read-only the quantity is shown but cannot be changed.
//
// With the headless front end the program writes what happens to standard
// output, one "event:" line each (commands, answers, close, destroy, quit),
// between the snapshots the script asks for.
#include <cstdio>
#include <cstring>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"

constexpr int kIdQuantity = 2001;
constexpr int kIdPassword = 2002;
constexpr int kIdRemember = 2003;
constexpr int kIdSave = 3100;
constexpr int kIdClose = 3101;
constexpr int kIdLastKey = 4000;  // the status line: the last key that is not a character

constexpr int kColumns = 40;  // client area in cells
constexpr int kRows = 9;

constexpr uint32_t kWindowStyle = 0x80C80080;  // a captioned pop-up window
constexpr uint32_t kCaptionStyle = kWsChild | kWsVisible | kSsRight;
constexpr uint32_t kEntryStyle = kWsChild | kWsVisible | kWsTabStop | kEsAutoHScroll;
constexpr uint32_t kButtonStyle = kWsChild | kWsVisible | kWsTabStop;

static int gLogging;  // headless runs report events on standard output
static PlatHwnd gMain;

static void Event(const char* format, int a = 0, int b = 0) {
    if (!gLogging) return;
    fputs("event: ", stdout);
    fprintf(stdout, format, a, b);
    fputc('\n', stdout);
    fflush(stdout);
}

// Pixel positions of a cell, as the runtime computes them.
static int ColumnX(int column) {
    int cw;
    PlatGetCharCell(&cw, nullptr);
    return (column - 1) * cw + 1;
}

static int RowY(int row) {
    int ch;
    PlatGetCharCell(nullptr, &ch);
    return (row - 1) * ch + 1;
}

static int Width(int cells) {
    int cw;
    PlatGetCharCell(&cw, nullptr);
    return cells * cw;
}

static int Height(int cells) {
    int ch;
    PlatGetCharCell(nullptr, &ch);
    return cells * ch;
}

// Shows a key that types no character, with its modifiers, so that a person
// can see what the terminal sends ("Key: Ctrl+End (35)").
static void ShowKey(uint32_t vk) {
    const char* name = PlatKeyName(vk);
    if (!name || vk == kVkShift || vk == kVkControl || vk == kVkSpace) return;
    char text[64];
    snprintf(text, sizeof text, "Key: %s%s%s (%u)", PlatGetKeyState(kVkControl) ? "Ctrl+" : "",
             PlatGetKeyState(kVkShift) ? "Shift+" : "", name, vk);
    char16_t wide[64];
    int i = 0;
    for (; text[i]; i++) wide[i] = (char16_t)(unsigned char)text[i];
    wide[i] = 0;
    PlatSetDlgItemText(gMain, kIdLastKey, wide);
}

// The controls move the focus themselves: forward with Tab, Down and Enter
// (Enter in fields only), back with Shift+Tab and Up; Escape closes.
static PlatLResult ControlProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                               PlatLParam lParam) {
    // The control's own procedure was kept in its user data when subclassed.
    PlatWndProc previous = reinterpret_cast<PlatWndProc>(PlatGetWindowLong(window, kGwlUserData));
    int isField = PlatGetDlgCtrlID(window) < 3000;
    if (message == kWmKeyDown) {
        uint32_t vk = (uint32_t)wParam;
        ShowKey(vk);
        int back = vk == kVkUp || (vk == kVkTab && PlatGetKeyState(kVkShift));
        int forward = vk == kVkDown || (vk == kVkTab && !PlatGetKeyState(kVkShift)) ||
                      (vk == kVkReturn && isField);
        if (back || forward) {
            PlatHwnd next = PlatGetNextDlgTabItem(gMain, window, back);
            if (next) PlatSetFocus(next);
            return 0;
        }
        if (vk == kVkEscape) {
            PlatSendMessage(gMain, kWmClose, 0, 0);
            return 0;
        }
    }
    if (message == kWmChar && (wParam == '\t' || wParam == '\r' || wParam == 27)) return 0;
    return PlatCallWindowProc(previous, window, message, wParam, lParam);
}

static PlatHwnd Control(const char16_t* className, const char16_t* text, uint32_t style,
                        uint32_t exStyle, int row, int column, int cells, int id) {
    PlatHwnd h = PlatCreateWindowEx(exStyle, className, text, style, ColumnX(column), RowY(row),
                                    Width(cells), Height(1), gMain, (uint32_t)id, 0, nullptr);
    if (h && id != 0) {
        intptr_t old = PlatSetWindowLong(h, kGwlWndProc, reinterpret_cast<intptr_t>(ControlProc));
        PlatSetWindowLong(h, kGwlUserData, old);
    }
    return h;
}

static void Save(PlatHwnd window) {
    char16_t wide[16];
    PlatGetWindowText(PlatGetDlgItem(window, kIdQuantity), wide, 16);
    char text[64] = "Save quantity ";
    size_t n = strlen(text);
    for (int i = 0; wide[i] && n < sizeof text - 2; i++) text[n++] = (char)wide[i];
    text[n++] = '?';
    text[n] = 0;
    int answer = PlatMessageBox(window, text, "Pellinor demo", kMbYesNo | kMbIconQuestion);
    Event("answer %d", answer);
}

static PlatLResult MainProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                            PlatLParam lParam) {
    switch (message) {
        case kWmSetFocus: {
            // As the runtime does: the window passes the focus to its first field.
            PlatHwnd first = PlatGetNextDlgTabItem(window, 0, 0);
            if (first) PlatSetFocus(first);
            return 0;
        }
        case kWmCommand: {
            int id = (int)PlatLoWord(wParam), code = (int)PlatHiWord(wParam);
            if (code != kBnClicked) return 0;
            Event("command %d %d", id, code);
            if (id == kIdSave) Save(window);
            if (id == kIdClose) PlatSendMessage(window, kWmClose, 0, 0);
            if (id == kIdRemember)
                Event("remember %d",
                      (int)PlatSendDlgItemMessage(window, kIdRemember, kBmGetCheck, 0, 0));
            return 0;
        }
        case kWmKeyDown:
            ShowKey((uint32_t)wParam);
            if (wParam == kVkEscape) PlatSendMessage(window, kWmClose, 0, 0);
            return 0;
        case kWmClose:
            Event("close");
            return PlatDefWindowProc(window, message, wParam, lParam);
        case kWmDestroy: {
            char16_t text[32];
            PlatGetWindowText(PlatGetDlgItem(window, kIdQuantity), text, 32);
            int length = 0;
            while (text[length]) length++;
            Event("destroy (controls left: %d, quantity length %d)",
                  PlatGetDlgItem(window, kIdQuantity) ? 1 : 0, length);
            PlatPostQuitMessage(0);
            return 0;
        }
        default:
            return PlatDefWindowProc(window, message, wParam, lParam);
    }
}

// Centres the demo's window in the work area (at its start and whenever the
// screen changes size).
static void CentreDemo() {
    PlatRect work;
    PlatSystemParametersInfo(kSpiGetWorkArea, 0, &work, 0);
    int width = Width(kColumns + 1), height = Height(kRows + 1);
    int x = (work.right - width) / 2, y = (work.bottom - height) / 2;
    PlatSetWindowPos(gMain, 0, x > 0 ? x : 0, y > 0 ? y : 0, width, height, kSwpNoZOrder);
}

static int CreateDemo(int readOnly) {
    PlatWndClass wc{};
    wc.style = kCsHRedraw | kCsVRedraw;
    wc.windowProc = MainProc;
    wc.className = u"PellinorDemo";
    if (!PlatRegisterClass(&wc)) return 0;
    PlatRect work;
    PlatSystemParametersInfo(kSpiGetWorkArea, 0, &work, 0);
    int width = Width(kColumns + 1), height = Height(kRows + 1);
    int x = (work.right - width) / 2, y = (work.bottom - height) / 2;
    gMain = PlatCreateWindowEx(kWsExDlgModalFrame, u"PellinorDemo", u"Pellinor demo", kWindowStyle,
                               x > 0 ? x : 0, y > 0 ? y : 0, width, height, 0, 0, 0, nullptr);
    if (!gMain) return 0;
    // An article name in the code page's letters (0x80 is the euro sign).
    Control(u"STATIC", u"C\u00F3digo: \u00D1and\u00FA 9,95 \x80", kWsChild | kWsVisible | kSsLeft,
            0, 1, 2, 30, 0);
    Control(u"STATIC", u"Quantity", kCaptionStyle, 0, 2, 2, 8, 0);
    PlatHwnd quantity = Control(u"EDIT", readOnly ? u"42" : u"",
                                kEntryStyle | kEsRight | kEsNumber | (readOnly ? kEsReadOnly : 0),
                                kWsExClientEdge, 2, 12, 8, kIdQuantity);
    PlatSendMessage(quantity, kEmLimitText, 6, 0);
    Control(u"STATIC", u"Password", kCaptionStyle, 0, 4, 2, 8, 0);
    PlatHwnd password =
        Control(u"EDIT", u"", kEntryStyle | kEsPassword, kWsExClientEdge, 4, 12, 12, kIdPassword);
    PlatSendMessage(password, kEmLimitText, 12, 0);
    Control(u"BUTTON", u"Remember", kButtonStyle | kBsAutoCheckBox, 0, 6, 12, 14, kIdRemember);
    Control(u"BUTTON", u"Save", kButtonStyle, 0, 8, 12, 8, kIdSave);
    Control(u"BUTTON", u"Close", kButtonStyle, 0, 8, 22, 8, kIdClose);
    PlatCreateWindowEx(0, u"STATIC", u"", kWsChild | kWsVisible | kSsLeft, ColumnX(2), RowY(9),
                       Width(kColumns - 2), Height(1), gMain, kIdLastKey, 0, nullptr);
    PlatShowWindow(gMain, kSwShow);
    PlatUpdateWindow(gMain);
    return 1;
}

static const char kUsage[] =
    "usage: pellinor-demo [--read-only] [--root=DIR] [--headless [--script=FILE] | --terminal]\n";

// The options the platform takes itself.
static bool PlatformOption(const char* a) {
    return strncmp(a, "--root=", 7) == 0 || strcmp(a, "--headless") == 0 ||
           strcmp(a, "--terminal") == 0 || strncmp(a, "--script=", 9) == 0;
}

int main(int argc, char** argv) {
    int readOnly = 0;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(kUsage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--read-only") == 0) {
            readOnly = 1;
        } else if (PlatformOption(argv[i])) {
            argv[kept++] = argv[i];
        } else {
            fprintf(stderr, "pellinor-demo: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    argc = kept;
    // Without a usable device root the demo still runs, on default settings.
    PlatStartup(argc, argv);
    if (PlatFrontEndStart() != 0) return 2;
    gLogging = strcmp(PlatGetFrontEnd()->name, "headless") == 0;
    if (!CreateDemo(readOnly)) {
        PlatFrontEndStop();
        fprintf(stderr, "pellinor-demo: the window could not be created\n");
        return 2;
    }
    int columns = 0, rows = 0;
    PlatGetScreenCells(&columns, &rows);
    for (;;) {
        int nowColumns = 0, nowRows = 0;
        PlatGetScreenCells(&nowColumns, &nowRows);
        if (nowColumns != columns || nowRows != rows) CentreDemo();
        columns = nowColumns;
        rows = nowRows;
        PlatMsg msg;
        if (!PlatPeekMessage(&msg, 0, 0, 0, kPmRemove)) {
            PlatWaitIdle(kPlatIdleWaitMs);
            continue;
        }
        if (msg.message == kWmQuit) {
            Event("quit");
            break;
        }
        PlatTranslateMessage(&msg);
        PlatDispatchMessage(&msg);
    }
    return PlatFrontEndStop();
}
