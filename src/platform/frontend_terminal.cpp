// The terminal front end: the windows drawn with ncurses, keys turned into
// the device's virtual keys with their Shift and Ctrl states, mouse clicks
// on controls, message boxes as modal boxes, a key-binding help screen.
// The keys and their alternatives are in docs/terminal-keys.md.
//
// The terminal is always restored: on PlatTerminalStop, at exit and on a
// fatal signal (after which the signal takes its usual course).
//
// In a UTF-8 locale the cells are drawn as wide characters and typed letters
// are read whole, so the code page's letters (accents, the euro sign) show
// and type as they are; in any other locale the front end keeps to ASCII.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/frontend.h"
#include "platform/plat_internal.h"
#include "platform/platform.h"

// After a lone Escape, how long a following key may take to make an
// alternative (Esc 1 for F1...); and the wait for the rest of a sequence.
constexpr uint32_t kEscapeWaitMs = 300;
constexpr int kSequenceWaitMs = 40;

enum TermKeyKind { kTermNone = 0, kTermKey, kTermHelp, kTermClick, kTermResize };

struct TermKey {
    TermKeyKind kind;
    uint32_t virtualKey;
    int shift, ctrl;
    char16_t character;  // kTermKey: what the key types; 0 for none
    int column, row;     // kTermClick
};

// A device key that has an alternative on terminals that cannot send it.
struct Binding {
    const char* name;  // the device key, as key scripts name it, or "Help"
    const char* defaultKeys;
    int escapeChar;  // Esc followed by this character, or 0
    int ctrlChar;    // this control byte (Ctrl+letter), or 0
};

static Binding gBindings[] = {
    {"F1", "Esc 1", 0, 0},        {"F2", "Esc 2", 0, 0},     {"F3", "Esc 3", 0, 0},
    {"F4", "Esc 4", 0, 0},        {"F5", "Esc 5", 0, 0},     {"F6", "Esc 6", 0, 0},
    {"F7", "Esc 7", 0, 0},        {"F8", "Esc 8", 0, 0},     {"F9", "Esc 9", 0, 0},
    {"F10", "Esc 0", 0, 0},       {"F11", "Esc -", 0, 0},    {"Shift+Tab", "Ctrl+B", 0, 0},
    {"Ctrl+End", "Ctrl+E", 0, 0}, {"PageUp", "Esc p", 0, 0}, {"PageDown", "Esc n", 0, 0},
    {"Home", "Esc h", 0, 0},      {"End", "Esc e", 0, 0},    {"Delete", "Ctrl+D", 0, 0},
    {"Bar", "Esc b", 0, 0},       {"Help", "Esc ?", 0, 0}};

struct Terminal {
    int running;
    int wide;  // the locale is UTF-8: characters are drawn and read whole
    int mono;
    int escapePending;
    uint32_t escapeDeadline;
    uint32_t drawnGeneration;
    int mustDraw;
    int showingHelp;
    int helpTop;         // the first help line shown
    int helpScrollable;  // the help has more lines than the screen
};

static Terminal gTerm;
static PlatScreen gScreen;
static chtype gAttr[kCellAttrCount];

// ---- Bindings -------------------------------------------------------------------

// Reads "Esc X" or "Ctrl+X" into a binding; "none" removes it.
static void SetBinding(Binding* b, const char* keys) {
    b->escapeChar = b->ctrlChar = 0;
    if (!keys) return;
    if (strncasecmp(keys, "Esc ", 4) == 0 && keys[4] && !keys[5]) {
        b->escapeChar = (unsigned char)keys[4];
    } else if (strncasecmp(keys, "Ctrl+", 5) == 0 && keys[5] && !keys[6]) {
        char c = keys[5];
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        if (c >= '@' && c <= '_') b->ctrlChar = c - '@';
    } else if (strcasecmp(keys, "none") != 0) {
        fprintf(stderr, "platform.cfg: key binding \"%s\" for %s is neither Esc X nor Ctrl+X\n",
                keys, b->name);
    }
}

static void LoadBindings() {
    for (Binding& b : gBindings) {
        char name[64];
        snprintf(name, sizeof name, "terminal.key.%s", b.name);
        const char* keys = PlatSetting(name);
        SetBinding(&b, keys ? keys : b.defaultKeys);
    }
}

// The key a binding stands for.
static int BindingKey(const Binding& b, TermKey* k) {
    if (strcmp(b.name, "Help") == 0) {
        k->kind = kTermHelp;
        return 1;
    }
    k->kind = kTermKey;
    return PlatKeyByName(b.name, &k->virtualKey, &k->shift, &k->ctrl, &k->character);
}

// ---- Reading keys ------------------------------------------------------------------

static int SetKey(TermKey* k, uint32_t vk, int shift, int ctrl) {
    *k = TermKey{};
    k->kind = kTermKey;
    k->virtualKey = vk;
    k->shift = shift;
    k->ctrl = ctrl;
    return 1;
}

// Modifier numbers of terminal sequences: 1 + (1 Shift, 2 Alt, 4 Ctrl).
static int SetModifiedKey(TermKey* k, uint32_t vk, int modifier) {
    int bits = modifier > 1 ? modifier - 1 : 0;
    return SetKey(k, vk, (bits & 1) != 0, (bits & 4) != 0);
}

static int GetByte(int waitMs) {
    timeout(waitMs);
    return getch();
}

// Reads one input within waitMs, as GetByte does. In a UTF-8 locale a
// character beyond ASCII comes whole: the return is then its Windows-1252
// byte with *isLetter set; one the code page cannot type (or a C1 control)
// is dropped, as if nothing had come.
static int GetInput(int waitMs, int* isLetter) {
    *isLetter = 0;
    if (!gTerm.wide) return GetByte(waitMs);
    timeout(waitMs);
    wint_t ch;
    int got = get_wch(&ch);
    if (got == ERR) return ERR;
    if (got == KEY_CODE_YES || ch < 0x80) return (int)ch;
    int byte = PlatByteOf(ch);
    if (byte < 0 || PlatCodePoint((unsigned char)byte) < 0xA0) return ERR;
    *isLetter = 1;
    return byte;
}

// The rest of "Esc [ ..." or "Esc O ..." that ncurses did not know.
static int ParseSequence(int introducer, TermKey* k) {
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    int c;
    for (;;) {
        c = GetByte(kSequenceWaitMs);
        if (c == ERR) return 0;
        if (c >= '0' && c <= '9') {
            // count is the number of the parameter being read (from 1).
            if (count == 0) count = 1;
            int at = count <= 4 ? count - 1 : 3;
            params[at] = params[at] * 10 + (c - '0');
        } else if (c == ';') {
            count = count < 1 ? 2 : count + 1;
        } else {
            break;
        }
    }
    int modifier = count >= 2 ? params[1] : 1;
    if (introducer == 'O') modifier = params[0] > 1 ? params[0] : 1;
    switch (c) {
        case 'A':
            return SetModifiedKey(k, kVkUp, modifier);
        case 'B':
            return SetModifiedKey(k, kVkDown, modifier);
        case 'C':
            return SetModifiedKey(k, kVkRight, modifier);
        case 'D':
            return SetModifiedKey(k, kVkLeft, modifier);
        case 'H':
            return SetModifiedKey(k, kVkHome, modifier);
        case 'F':
            return SetModifiedKey(k, kVkEnd, modifier);
        case 'Z':
            return SetKey(k, kVkTab, 1, 0);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return SetModifiedKey(k, kVkF1 + (uint32_t)(c - 'P'), modifier);
        case '~': {
            static const struct {
                int code;
                uint32_t vk;
            } kTilde[] = {{1, kVkHome},    {7, kVkHome},    {4, kVkEnd},     {8, kVkEnd},
                          {3, kVkDelete},  {5, kVkPrior},   {6, kVkNext},    {11, kVkF1},
                          {12, kVkF1 + 1}, {13, kVkF1 + 2}, {14, kVkF1 + 3}, {15, kVkF1 + 4},
                          {17, kVkF1 + 5}, {18, kVkF1 + 6}, {19, kVkF1 + 7}, {20, kVkF1 + 8},
                          {21, kVkF1 + 9}, {23, kVkF11},    {24, kVkF12}};
            for (const auto& t : kTilde)
                if (t.code == params[0]) return SetModifiedKey(k, t.vk, modifier);
            return 0;
        }
        default:
            return 0;
    }
}

// Keys ncurses knows by an extended name ("kEND5" is Ctrl+End). Where the
// terminal's description gives Shift+Tab another sequence (the Linux
// console's is Esc Tab), ncurses names the usual Esc [ Z "kcbt" with a
// number.
static int ExtendedKey(int code, TermKey* k) {
    const char* name = keyname(code);
    if (!name || name[0] != 'k') return 0;
    if (strncmp(name, "kcbt", 4) == 0) return SetKey(k, kVkTab, 1, 0);
    static const struct {
        const char* prefix;
        uint32_t vk;
    } kNames[] = {{"kEND", kVkEnd},   {"kHOM", kVkHome}, {"kLFT", kVkLeft},
                  {"kRIT", kVkRight}, {"kUP", kVkUp},    {"kDN", kVkDown},
                  {"kDC", kVkDelete}, {"kNXT", kVkNext}, {"kPRV", kVkPrior}};
    for (const auto& n : kNames) {
        size_t len = strlen(n.prefix);
        if (strncmp(name, n.prefix, len) == 0 && name[len] >= '2' && name[len] <= '8' &&
            !name[len + 1])
            return SetModifiedKey(k, n.vk, name[len] - '0');
    }
    return 0;
}

// A letter of the code page, typed.
static int LetterKey(unsigned char byte, TermKey* k) {
    SetKey(k, kVkPacket, 0, 0);
    k->character = byte;
    return 1;
}

// A UTF-8 character whose first byte is lead, as a Windows-1252 byte.
static int Utf8Key(int lead, TermKey* k) {
    char bytes[5] = {(char)lead, 0, 0, 0, 0};
    int more = (lead & 0xE0) == 0xC0   ? 1
               : (lead & 0xF0) == 0xE0 ? 2
               : (lead & 0xF8) == 0xF0 ? 3
                                       : 0;
    for (int i = 1; i <= more; i++) {
        int c = GetByte(kSequenceWaitMs);
        if (c == ERR) return 0;
        bytes[i] = (char)c;
    }
    char out[8];
    if (PlatFromUtf8(bytes, out, sizeof out, '?') != 1) return 0;
    return LetterKey((unsigned char)out[0], k);
}

static int Decode(int c, TermKey* k) {
    *k = TermKey{};
    switch (c) {
        case '\r':
        case '\n':
        case KEY_ENTER:
            return SetKey(k, kVkReturn, 0, 0);
        case '\t':
            return SetKey(k, kVkTab, 0, 0);
        case KEY_BTAB:
            return SetKey(k, kVkTab, 1, 0);
        case 8:
        case 127:
        case KEY_BACKSPACE:
            return SetKey(k, kVkBack, 0, 0);
        case KEY_UP:
            return SetKey(k, kVkUp, 0, 0);
        case KEY_DOWN:
            return SetKey(k, kVkDown, 0, 0);
        case KEY_LEFT:
            return SetKey(k, kVkLeft, 0, 0);
        case KEY_RIGHT:
            return SetKey(k, kVkRight, 0, 0);
        case KEY_SLEFT:
            return SetKey(k, kVkLeft, 1, 0);
        case KEY_SRIGHT:
            return SetKey(k, kVkRight, 1, 0);
        case KEY_HOME:
            return SetKey(k, kVkHome, 0, 0);
        case KEY_SHOME:
            return SetKey(k, kVkHome, 1, 0);
        case KEY_END:
            return SetKey(k, kVkEnd, 0, 0);
        case KEY_SEND:
            return SetKey(k, kVkEnd, 1, 0);
        case KEY_PPAGE:
            return SetKey(k, kVkPrior, 0, 0);
        case KEY_NPAGE:
            return SetKey(k, kVkNext, 0, 0);
        case KEY_DC:
            return SetKey(k, kVkDelete, 0, 0);
        case KEY_RESIZE:
            k->kind = kTermResize;
            return 1;
        case KEY_MOUSE: {
            MEVENT event;
            if (getmouse(&event) != OK || !(event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)))
                return 0;
            k->kind = kTermClick;
            k->column = event.x;
            k->row = event.y;
            return 1;
        }
        default:
            break;
    }
    if (c >= KEY_F(1) && c <= KEY_F(36)) {
        int n = c - KEY_F(1);  // xterm: 12 more with Shift, 12 more with Ctrl
        if (n % 12 == 11 && n < 12) {
            k->kind = kTermHelp;  // F12
            return 1;
        }
        return SetKey(k, kVkF1 + (uint32_t)(n % 12), n / 12 == 1, n / 12 == 2);
    }
    if (c > KEY_MAX || (c >= KEY_MIN && c <= KEY_MAX)) return ExtendedKey(c, k);
    for (const Binding& b : gBindings)
        if (b.ctrlChar && b.ctrlChar == c) return BindingKey(b, k);
    if (c >= 32 && c < 127) {
        SetKey(k, 0, 0, 0);
        k->character = (char16_t)c;
        return 1;
    }
    if (c >= 0xC0 && c < 0xF8) return Utf8Key(c, k);
    return 0;  // other control bytes are not keys of the device
}

// What follows a lone Escape: a sequence, an alternative, Esc again
// (Escape at once), or another key (Escape, then that key).
static int AfterEscape(int c, TermKey* k) {
    if (c == '[' || c == 'O') {
        // F12 is the key help however it comes (ncurses may not know it).
        int got = ParseSequence(c, k);
        if (got && k->kind == kTermKey && k->virtualKey == kVkF12 && !k->shift && !k->ctrl)
            k->kind = kTermHelp;
        return got;
    }
    if (c == 27) return SetKey(k, kVkEscape, 0, 0);
    for (const Binding& b : gBindings)
        if (b.escapeChar && b.escapeChar == c) return BindingKey(b, k);
    ungetch(c);
    return SetKey(k, kVkEscape, 0, 0);
}

// Reads one key within waitMs; 0 when none came.
static int ReadKey(TermKey* k, uint32_t waitMs) {
    uint32_t wait = waitMs;
    if (gTerm.escapePending) {
        int32_t left = (int32_t)(gTerm.escapeDeadline - PlatGetTickCount());
        if (left <= 0) {
            gTerm.escapePending = 0;
            return SetKey(k, kVkEscape, 0, 0);
        }
        if ((uint32_t)left < wait) wait = (uint32_t)left;
    }
    int isLetter;
    int c = GetInput((int)wait, &isLetter);
    if (c == ERR) {
        if (gTerm.escapePending && (int32_t)(gTerm.escapeDeadline - PlatGetTickCount()) <= 0) {
            gTerm.escapePending = 0;
            return SetKey(k, kVkEscape, 0, 0);
        }
        return 0;
    }
    if (gTerm.escapePending) {
        gTerm.escapePending = 0;
        if (!isLetter) return AfterEscape(c, k);
        unget_wch((wchar_t)PlatCodePoint((unsigned char)c));  // Escape, then the letter
        return SetKey(k, kVkEscape, 0, 0);
    }
    if (isLetter) return LetterKey((unsigned char)c, k);
    if (c == 27) {
        gTerm.escapePending = 1;
        gTerm.escapeDeadline = PlatGetTickCount() + kEscapeWaitMs;
        return 0;
    }
    return Decode(c, k);
}

// ---- Drawing -----------------------------------------------------------------------

// Latin-1 letters shown without their accents where the locale is not UTF-8
// (the front end then writes single bytes).
static const char kLatinFallback[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";

static chtype Glyph(char16_t ch) {
    if (ch >= 32 && ch < 127) return (chtype)ch;
    if (ch >= 0xC0 && ch <= 0xFF) return (chtype)kLatinFallback[ch - 0xC0];
    return '?';
}

// The wide character of a cell: units below 256 are Windows-1252 bytes,
// others are characters already. Controls, and characters that would not
// take exactly one cell, become '?' so that every row keeps its columns.
static wchar_t WideGlyph(char16_t unit) {
    uint32_t cp = unit < 0x100 ? PlatCodePoint((unsigned char)unit) : unit;
    if (cp >= 32 && cp < 127) return (wchar_t)cp;
    if (cp < 32 || wcwidth((wchar_t)cp) != 1) return L'?';
    return (wchar_t)cp;
}

static void DrawCell(const PlatCell& cell) {
    chtype attr = gAttr[cell.attr];
    if (!gTerm.wide) {
        addch(Glyph(cell.ch) | attr);
        return;
    }
    wchar_t text[2] = {WideGlyph(cell.ch), L'\0'};
    cchar_t wide;
    setcchar(&wide, text, attr & ~A_COLOR, (short)PAIR_NUMBER(attr), nullptr);
    add_wch(&wide);
}

static void SetupAttributes() {
    if (gTerm.mono) {
        const chtype mono[kCellAttrCount] = {
            A_NORMAL, A_NORMAL,  A_NORMAL,    A_BOLD,
            A_BOLD,   A_NORMAL,  A_UNDERLINE, A_DIM,
            A_NORMAL, A_REVERSE, A_DIM,       A_REVERSE,
            A_NORMAL, A_REVERSE, A_REVERSE,   A_BOLD | A_UNDERLINE};
        memcpy(gAttr, mono, sizeof gAttr);
        return;
    }
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);    // window, captions
    init_pair(2, COLOR_CYAN, COLOR_BLUE);     // frames
    init_pair(3, COLOR_YELLOW, COLOR_BLUE);   // titles
    init_pair(4, COLOR_BLACK, COLOR_CYAN);    // fields
    init_pair(5, COLOR_BLACK, COLOR_WHITE);   // buttons, boxes
    init_pair(6, COLOR_BLACK, COLOR_YELLOW);  // focus
    init_pair(7, COLOR_WHITE, COLOR_BLACK);   // painted text
    init_pair(8, COLOR_CYAN, COLOR_BLACK);    // desktop
    // The focus in reverse video: the focused button and the focused field
    // are their own colours turned round; the selected text stands out in
    // the focus colour.
    const chtype color[kCellAttrCount] = {COLOR_PAIR(8),
                                          COLOR_PAIR(1),
                                          COLOR_PAIR(2),
                                          COLOR_PAIR(1) | A_BOLD,
                                          COLOR_PAIR(3) | A_BOLD,
                                          COLOR_PAIR(1),
                                          COLOR_PAIR(4),
                                          COLOR_PAIR(1) | A_DIM,
                                          COLOR_PAIR(5),
                                          COLOR_PAIR(5) | A_REVERSE | A_BOLD,
                                          COLOR_PAIR(1) | A_DIM,
                                          COLOR_PAIR(7) | A_BOLD,
                                          COLOR_PAIR(5),
                                          COLOR_PAIR(5) | A_REVERSE | A_BOLD,
                                          COLOR_PAIR(4) | A_REVERSE,
                                          COLOR_PAIR(6) | A_BOLD};
    memcpy(gAttr, color, sizeof gAttr);
}

// The key help as lines of at most width characters: the descriptions
// wrapped at spaces, then the bindings, two to a line where they fit.
static int HelpLines(int width, char lines[][80], int max) {
    static const char kDescriptions[] =
        "Enter, Escape, Tab, Backspace, arrows, Home, End, Page Up, Page Down, Delete and F1 "
        "to F11 work as on the device; Shift and Ctrl with them too. Esc Esc gives Escape at "
        "once. A mouse click presses a button or moves to a field. Where the terminal cannot "
        "send a key, use:";
    if (width > 79) width = 79;
    if (width < 8) width = 8;
    int n = 0;
    // A line wider than the help goes on on the next one, broken at a blank
    // and indented under its start, so that nothing of it is lost.
    auto add = [&](const char* text, int len) {
        int indent = 0;
        while (indent < len && text[indent] == ' ') indent++;
        indent += 2;
        if (indent > width / 2) indent = 0;
        int at = 0, lead = 0;
        while (n < max) {
            int room = width - lead;
            int take = len - at;
            if (take > room) {
                take = room;
                while (take > 0 && text[at + take] != ' ') take--;
                if (take == 0) take = room;
            }
            memset(lines[n], ' ', (size_t)lead);
            memcpy(lines[n] + lead, text + at, (size_t)take);
            lines[n][lead + take] = 0;
            n++;
            at += take;
            while (at < len && text[at] == ' ') at++;
            if (at >= len) break;
            lead = indent;
        }
    };
    add("Keys", 4);
    // The buttons of the window in front, as the layer above lists them.
    static char own[4096];
    PlatKeyHelpSource source = PlatGetKeyHelpSource();
    if (source && source(own, sizeof own) > 0) {
        const Binding* bar = nullptr;
        for (const Binding& b : gBindings)
            if (strcmp(b.name, "Bar") == 0) bar = &b;
        char head[96];
        char barKeys[16] = "";
        if (bar && bar->escapeChar)
            snprintf(barKeys, sizeof barKeys, "Esc %c", bar->escapeChar);
        else if (bar && bar->ctrlChar)
            snprintf(barKeys, sizeof barKeys, "Ctrl+%c", bar->ctrlChar + '@');
        if (barKeys[0])
            snprintf(head, sizeof head, "This window's buttons (%s, Left, Right, Enter):", barKeys);
        else
            snprintf(head, sizeof head, "This window's buttons:");
        add(head, (int)strlen(head));
        for (char* at = own; *at;) {
            char* end = strchr(at, '\n');
            int len = end ? (int)(end - at) : (int)strlen(at);
            char line[80];
            snprintf(line, sizeof line, "  %.*s", len, at);
            add(line, (int)strlen(line));
            at += len + (end ? 1 : 0);
        }
    }
    const char* p = kDescriptions;
    while (*p) {
        int len = (int)strlen(p);
        int take = len;
        if (len > width) {
            take = width;
            while (take > 0 && p[take] != ' ') take--;
            if (take == 0) take = width;
        }
        add(p, take);
        p += take;
        while (*p == ' ') p++;
    }
    int count = (int)(sizeof gBindings / sizeof gBindings[0]);
    int perLine = width >= 70 ? 2 : 1;
    for (int i = 0; i < count; i += perLine) {
        char line[80] = {};
        for (int j = 0; j < perLine && i + j < count; j++) {
            const Binding& b = gBindings[i + j];
            char keys[32];
            if (b.escapeChar)
                snprintf(keys, sizeof keys, "Esc %c", b.escapeChar);
            else if (b.ctrlChar)
                snprintf(keys, sizeof keys, "Ctrl+%c", b.ctrlChar + '@');
            else
                snprintf(keys, sizeof keys, "(none)");
            char one[64];
            snprintf(one, sizeof one, "  %-10s %s%s", b.name, keys,
                     strcmp(b.name, "Help") == 0 ? " or F12" : "");
            snprintf(line + strlen(line), sizeof line - strlen(line), "%-36s", one);
        }
        add(line, (int)strlen(line));
    }
    return n;
}

// Draws the help from line gTerm.helpTop; the last row says how to go on.
// Returns the number of lines the help has below what fits, 0 when all fit.
static int DrawHelp() {
    static char lines[64][80];
    int width = 78 < COLS - 2 ? 78 : COLS - 2;
    if (width < 8) width = COLS > 0 ? COLS : 1;
    int n = HelpLines(width - 2, lines, 64);
    int room = LINES - 1 > 1 ? LINES - 1 : 1;  // rows for the text, the last says what next
    int hidden = n - room > 0 ? n - room : 0;
    if (gTerm.helpTop > hidden) gTerm.helpTop = hidden;
    if (gTerm.helpTop < 0) gTerm.helpTop = 0;
    int shown = n < room ? n : room;
    if (hidden > 0) snprintf(lines[0], sizeof lines[0], "%s", "Keys (Up, Down scroll)");
    // More lines above or below than are shown: a mark at the edge.
    bool above = gTerm.helpTop > 0, below = gTerm.helpTop < hidden;
    int rows = shown + 1;
    int top = (LINES - rows) / 2 > 0 ? (LINES - rows) / 2 : 0;
    int left = (COLS - width) / 2 > 0 ? (COLS - width) / 2 : 0;
    chtype attr = gAttr[kCellBox];
    for (int r = 0; r < rows && top + r < LINES; r++) mvhline(top + r, left, ' ' | attr, width);
    attrset(attr);
    for (int i = 0; i < shown; i++) {
        mvaddnstr(top + i, left + 1, lines[gTerm.helpTop + i], width - 2);
    }
    if (above) mvaddch(top, left + width - 1, '^' | attr);
    if (below) mvaddch(top + shown - 1, left + width - 1, 'v' | attr);
    const char* last = "Any key goes back.";
    mvaddnstr(top + rows - 1, left + 1, last, width - 2);
    attrset(A_NORMAL);
    return hidden;
}

static void Draw() {
    PlatRenderScreen(&gScreen);
    for (int r = 0; r < gScreen.rows && r < LINES; r++) {
        move(r, 0);
        for (int c = 0; c < gScreen.columns && c < COLS; c++) {
            // The last cell of the screen too: with scrolling off (as it
            // is) ncurses puts the character there and only reports that
            // the cursor cannot move on, which is of no matter here.
            DrawCell(gScreen.cells[r][c]);
        }
    }
    if (gTerm.showingHelp) gTerm.helpScrollable = DrawHelp() > 0 || gTerm.helpTop > 0;
    if (gScreen.cursorVisible && !gTerm.showingHelp) {
        curs_set(1);
        move(gScreen.cursorRow, gScreen.cursorColumn);
    } else {
        curs_set(0);
    }
    refresh();
    gTerm.drawnGeneration = PlatWindowGeneration();
    gTerm.mustDraw = 0;
}

static void DrawIfChanged() {
    if (gTerm.mustDraw || gTerm.drawnGeneration != PlatWindowGeneration()) Draw();
}

static void Resized() {
    PlatSetScreenCells(COLS, LINES);
    clear();
    gTerm.mustDraw = 1;
}

// Shows the key help until a key is pressed; on a screen too small for it,
// Up, Down, Page Up and Page Down scroll it.
static void Help() {
    gTerm.showingHelp = 1;
    gTerm.helpTop = 0;
    Draw();
    TermKey k;
    for (;;) {
        if (!ReadKey(&k, kPlatIdleWaitMs)) continue;
        if (k.kind == kTermResize) {
            Resized();
            Draw();
            continue;
        }
        int step = 0;
        if (k.kind == kTermKey) {
            if (k.virtualKey == kVkUp) step = -1;
            if (k.virtualKey == kVkDown) step = 1;
            if (k.virtualKey == kVkPrior) step = -(LINES - 2 > 1 ? LINES - 2 : 1);
            if (k.virtualKey == kVkNext) step = LINES - 2 > 1 ? LINES - 2 : 1;
        }
        if (step != 0 && gTerm.helpScrollable) {
            gTerm.helpTop += step;
            Draw();
            continue;
        }
        break;
    }
    gTerm.showingHelp = 0;
    gTerm.mustDraw = 1;
}

// ---- The front end -------------------------------------------------------------------

static void PostKey(const TermKey& k) {
    if (k.virtualKey == 0)
        PlatPostCharacter(k.character);
    else if (k.virtualKey == kVkPacket)
        PlatPostCharacter(k.character);
    else
        PlatPostKeyPress(k.virtualKey, k.shift, k.ctrl, k.character);
}

// Takes the input that has come within waitMs and posts it, without
// waiting again once something has.
static int TakeInput(uint32_t waitMs) {
    DrawIfChanged();
    TermKey k;
    int posted = 0;
    for (uint32_t wait = waitMs;; wait = 0) {
        if (!ReadKey(&k, wait)) break;
        // On a screen too small for the program the keys are not taken:
        // nothing typed blind lands in a field the clerk cannot see.
        int blind = PlatScreenTooSmall();
        switch (k.kind) {
            case kTermKey:
                if (blind) break;
                PostKey(k);
                posted = 1;
                break;
            case kTermClick:
                if (!blind) posted |= PlatPostClick(k.column, k.row);
                break;
            case kTermHelp:
                Help();
                break;
            case kTermResize:
                Resized();
                break;
            default:
                break;
        }
        if (gTerm.escapePending) break;
    }
    DrawIfChanged();
    return posted;
}

// An empty peek: what has already come (or the rest of an Escape sequence),
// so that the message loop itself never blocks.
static int TerminalWait(uint32_t timeoutMs) {
    return TakeInput(gTerm.escapePending ? timeoutMs : 0);
}

// Idle: the terminal is read until a key, a click, a resize or a signal
// comes (the resize and signals interrupt the read), at most timeoutMs.
static int TerminalIdle(uint32_t timeoutMs) {
    return TakeInput(timeoutMs);
}

static int TerminalBox(uint32_t owner, const char* text, const char* caption, uint32_t style) {
    PlatBoxState box{text, caption, style, PlatBoxDefaultButton(style), owner, 0};
    PlatSetOpenBox(&box);
    int answer = 0;
    while (!answer) {
        DrawIfChanged();
        TermKey k;
        if (!ReadKey(&k, kPlatIdleWaitMs)) continue;
        if (k.kind == kTermKey && !PlatScreenTooSmall())
            answer = PlatBoxKey(&box, k.virtualKey == 0 ? kVkPacket : k.virtualKey, k.shift,
                                k.character);
        else if (k.kind == kTermHelp)
            Help();
        else if (k.kind == kTermResize)
            Resized();
    }
    PlatSetOpenBox(nullptr);
    DrawIfChanged();
    return answer;
}

static const PlatFrontEnd kTerminal = {"terminal", TerminalWait, TerminalIdle};

static void Restore() {
    if (!gTerm.running) return;
    gTerm.running = 0;
    curs_set(1);
    endwin();
}

static void OnFatalSignal(int sig) {
    Restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Takes the character type of the environment's locale when it is UTF-8 and
// answers 1; otherwise leaves the locale as it was and answers 0. Only the
// character type changes: numbers and dates keep the program's own rules.
static int UseUtf8Locale() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    char saved[128];
    snprintf(saved, sizeof saved, "%s", current ? current : "C");
    if (setlocale(LC_CTYPE, "") && strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return 1;
    setlocale(LC_CTYPE, saved);
    return 0;
}

// The terminal's streams: standard input and output when both are the
// terminal, else the process's controlling terminal (--terminal with the
// output going to a pipe or a file). False when there is none.
static bool TerminalStreams(FILE** in, FILE** out) {
    *in = stdin;
    *out = stdout;
    if (isatty(0) && isatty(1)) return true;
    static FILE* tty;
    if (!tty) tty = fopen("/dev/tty", "r+e");
    if (!tty) return false;
    *in = *out = tty;
    return true;
}

int PlatTerminalStart() {
    if (gTerm.running) return 0;
    FILE *in, *out;
    if (!TerminalStreams(&in, &out)) return 1;
    int wide = UseUtf8Locale();  // before ncurses starts, which reads it
    const char* term = getenv("TERM");
    SCREEN* screen = newterm(nullptr, out, in);
    if (!screen) {
        fprintf(stderr, "TERM=%s: no description of this terminal is installed\n",
                term && *term ? term : "(not set)");
        return 1;
    }
    set_term(screen);
    // Windows are drawn where they stand: a terminal that cannot move its
    // cursor (TERM=dumb, a printing terminal) would run every row together.
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == (const char*)-1) {
        endwin();
        delscreen(screen);
        fprintf(stderr,
                "TERM=%s: this terminal cannot move its cursor, which the windows need; use one "
                "that can (xterm, linux, screen, tmux...)\n",
                term && *term ? term : "(not set)");
        return 1;
    }
    memset(&gTerm, 0, sizeof gTerm);
    gTerm.running = 1;
    gTerm.wide = wide;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    const char* colors = PlatSetting("terminal.colors");
    gTerm.mono = !has_colors() || getenv("NO_COLOR") != nullptr ||
                 (colors && strcasecmp(colors, "mono") == 0);
    SetupAttributes();
    mouseinterval(0);
    mousemask(BUTTON1_PRESSED, nullptr);
    LoadBindings();
    static int handlersSet;
    if (!handlersSet) {
        handlersSet = 1;
        atexit(Restore);
        const int fatal[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV,
                             SIGBUS, SIGFPE,  SIGABRT, SIGILL};
        for (int sig : fatal) signal(sig, OnFatalSignal);
    }
    Resized();
    PlatSetFrontEnd(&kTerminal);
    PlatSetMessageBoxHandler(TerminalBox);
    return 0;
}

void PlatTerminalStop() {
    if (PlatGetFrontEnd() == &kTerminal) {
        PlatSetFrontEnd(nullptr);
        PlatSetMessageBoxHandler(nullptr);
    }
    Restore();
}
