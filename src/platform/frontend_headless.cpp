// The headless front end: a key script drives the program, and snapshots
// of the screen come out as plain text. Each step of the script runs when
// the program is idle (its queue is empty), so a step sees the effect of
// every step before it. The format is in docs/key-scripts.md.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/frontend.h"
#include "platform/plat_internal.h"
#include "platform/platform.h"

// Plays a key script against the program through two callbacks: HeadlessWait, run when the program
// asks for input, and HeadlessBox, run in place of a message box. Both take lines from ReadLine,
// hand them to RunLine and share the state in gHl, so a step that opens a box can be followed by
// steps that deal with it. Key steps only fill a ring of pending events; the callbacks then feed
// those one at a time to the program or to the box. A start function must come first, since it
// clears gHl, and PlatHeadlessFinish has to run before PlatHeadlessStop.
constexpr int kLineMax = 1024;
constexpr int kMaxPending = 4096;
constexpr int kMaxAnswers = 64;

// One key waiting to be delivered. A virtualKey of 0 marks a plain typed character, which
// PostEvent sends by another call than a key press.
struct KeyEvent {
    uint32_t virtualKey;
    uint8_t shift, ctrl;
    char16_t character;
};

struct Headless {
    int fd;  // -1 when the script is text
    const char* text;
    size_t textAt;
    char buffer[8192];
    size_t used;
    int skipping;  // the rest of a line too long to hold is being dropped
    // Set once read gives nothing more; buffer may still hold lines then. The field ended is the
    // later state, when no line is left to run.
    int eof;
    int lineNumber;
    char pushed[kLineMax];  // a line to run again after a message box
    int hasPushed;
    // A ring: pendingHead is the oldest event, and the next free slot lies pendingCount places
    // after it, modulo kMaxPending.
    KeyEvent pending[kMaxPending];
    int pendingHead, pendingCount;
    // Answers given before their box opens, oldest first.
    int answers[kMaxAnswers];
    int answerCount;
    uint32_t sleepUntil;
    int sleeping;
    int ended;
    int failures;
    FILE* out;
};

static Headless gHl;
static PlatScreen gScreen;

// What the caller does after a step: go on to the next line, return so the program can handle what
// was posted, return with nothing posted because a sleep has begun, or treat the open box as
// unexpected.
enum StepResult { kStepNext, kStepPosted, kStepWaiting, kStepNotInBox };

// ---- Reports and output ------------------------------------------------------------

static void Report(const char* what, const char* detail);
static void Fail(const char* what, const char* detail);

// ---- Reading the script ------------------------------------------------------------

// Copies one line (without its end) into line. Returns 1 for a line, 0 when
// none came within waitMs, -1 at the end of the script. A line too long for
// a step is a failed step and is not run, none of it.
static int ReadLine(char* line, uint32_t waitMs) {
    if (gHl.hasPushed) {
        gHl.hasPushed = 0;
        memcpy(line, gHl.pushed, kLineMax);
        return 1;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        const char* data = gHl.fd < 0 ? gHl.text + gHl.textAt : gHl.buffer;
        size_t available = gHl.fd < 0 ? strlen(data) : gHl.used;
        size_t end = 0;
        while (end < available && data[end] != '\n') end++;
        int complete = end < available;
        if (complete || (gHl.eof && available > 0) || gHl.fd < 0) {
            if (!complete && available == 0) return -1;
            size_t consumed = complete ? end + 1 : end;
            size_t n = end > 0 && data[end - 1] == '\r' ? end - 1 : end;
            int tooLong = gHl.skipping || n > (size_t)kLineMax - 1;
            if (!tooLong) {
                memcpy(line, data, n);
                line[n] = 0;
            }
            if (gHl.fd < 0) {
                gHl.textAt += consumed;
            } else {
                memmove(gHl.buffer, gHl.buffer + consumed, gHl.used - consumed);
                gHl.used -= consumed;
            }
            gHl.skipping = 0;
            gHl.lineNumber++;
            if (!tooLong) return 1;
            Fail("the line is too long for a step and was not run", nullptr);
            attempt = -1;  // on to the next line
            continue;
        }
        if (gHl.eof) return -1;
        if (gHl.used == sizeof gHl.buffer) {
            // A line longer than the buffer: what came of it is dropped, and
            // so is the rest of it up to its end.
            gHl.used = 0;
            gHl.skipping = 1;
            continue;
        }
        pollfd p{gHl.fd, POLLIN, 0};
        if (poll(&p, 1, (int)waitMs) <= 0) return 0;
        ssize_t got = read(gHl.fd, gHl.buffer + gHl.used, sizeof gHl.buffer - gHl.used);
        if (got <= 0)
            gHl.eof = 1;
        else
            gHl.used += (size_t)got;
    }
    return 0;
}

static void Report(const char* what, const char* detail) {
    fprintf(stderr, "headless: script line %d: %s%s%s\n", gHl.lineNumber, what, detail ? " " : "",
            detail ? detail : "");
}

// Reports and also raises the count that PlatHeadlessFailures returns; Report alone leaves that
// count as it is.
static void Fail(const char* what, const char* detail) {
    Report(what, detail);
    gHl.failures++;
}

void PlatHeadlessSnapshot(FILE* out, const char* label) {
    static char text[kPlatScreenMaxRows * (kPlatScreenMaxColumns * 3 + 1) + 1];
    PlatRenderScreen(&gScreen);
    PlatScreenText(&gScreen, text, sizeof text);
    fprintf(out, "--- snapshot%s%s\n%s", label && *label ? ": " : "", label ? label : "", text);
    // The cursor, and the focused field's selected text, which plain text
    // cannot show in place.
    char selected[48] = "";
    if (gScreen.selectionRow >= 0)
        snprintf(selected, sizeof selected, "; selected %d,%d-%d", gScreen.selectionRow,
                 gScreen.selectionFrom, gScreen.selectionTo - 1);
    if (gScreen.cursorVisible)
        fprintf(out, "--- end (cursor %d,%d%s)\n", gScreen.cursorRow, gScreen.cursorColumn,
                selected);
    else
        fprintf(out, "--- end\n");
    fflush(out);
}

// Renders afresh before searching, so the check sees the windows as they are now. An empty wanted
// text is found on every screen.
static int ScreenHolds(const char* wanted) {
    static char text[kPlatScreenMaxRows * (kPlatScreenMaxColumns * 3 + 1) + 1];
    PlatRenderScreen(&gScreen);
    PlatScreenText(&gScreen, text, sizeof text);
    return strstr(text, wanted) != nullptr;
}

static void PutWide(FILE* out, const char16_t* text, int mask) {
    for (int i = 0; text[i]; i++) {
        char bytes[4];
        int n = PlatUtf8Of(mask ? u'*' : text[i], bytes);
        fwrite(bytes, 1, (size_t)n, out);
    }
}

// Prints one line for a window, indented when it is listed under its root; prints nothing when the
// window cannot be inspected.
static void PrintWindow(PlatHwnd window, int indent) {
    PlatWindowInfo info;
    if (!PlatWindowInspect(window, &info)) return;
    char16_t text[512];
    PlatGetWindowText(window, text, 512);
    char className[32];
    for (int i = 0; i < 32; i++) className[i] = (char)info.className[i];
    int isChild = (info.style & kWsChild) != 0;
    int isEdit = strcmp(className, "EDIT") == 0;
    fprintf(gHl.out, "%s%s %d %s text=\"", indent ? "  " : "", isChild ? "control" : "window",
            info.id, className);
    // A password never leaves the control in the clear.
    PutWide(gHl.out, text, isEdit && (info.style & kEsPassword));
    fprintf(gHl.out, "\" enabled=%d visible=%d focus=%d", info.enabled, info.visible, info.focused);
    if (strcmp(className, "BUTTON") == 0) fprintf(gHl.out, " check=%d", info.check);
    if (isEdit)
        fprintf(gHl.out, " caret=%u sel=%u,%u limit=%u readonly=%d password=%d", info.caret,
                info.selStart, info.selEnd, info.limit, (info.style & kEsReadOnly) ? 1 : 0,
                (info.style & kEsPassword) ? 1 : 0);
    fprintf(gHl.out, " rect=%d,%d,%d,%d\n", info.rect.left, info.rect.top, info.rect.right,
            info.rect.bottom);
}

// The control with that identifier in the window taking input, searched
// through its children and theirs.
static PlatHwnd FindControl(PlatHwnd parent, int id) {
    PlatHwnd list[256];
    int n = PlatChildWindows(parent, list, 256);
    // The count is cut to the size of list before the loops below use it as an index.
    if (n > 256) n = 256;
    for (int i = 0; i < n; i++)
        if (PlatGetDlgCtrlID(list[i]) == id) return list[i];
    // Direct children were all tried first, so with duplicate identifiers the one nearest the
    // parent wins over one nested in an earlier sibling.
    for (int i = 0; i < n; i++) {
        PlatHwnd inner = FindControl(list[i], id);
        if (inner) return inner;
    }
    return 0;
}

// Climbs from the window taking input, which may be a control, to the first ancestor without the
// child style; 0 when there is none.
static PlatHwnd InputRoot() {
    PlatHwnd w = PlatInputWindow();
    while (w && (PlatGetWindowLong(w, kGwlStyle) & kWsChild)) w = PlatGetParent(w);
    return w;
}

static void Inspect(const char* argument) {
    PlatHwnd root = InputRoot();
    if (*argument) {
        PlatHwnd c = FindControl(root, atoi(argument));
        if (!c) {
            Fail("no control", argument);
            return;
        }
        PrintWindow(c, 0);
        fflush(gHl.out);
        return;
    }
    if (!root) {
        fprintf(gHl.out, "no window\n");
        return;
    }
    PrintWindow(root, 0);
    PlatHwnd list[256];
    int n = PlatChildWindows(root, list, 256);
    for (int i = 0; i < n && i < 256; i++) PrintWindow(list[i], 1);
    fflush(gHl.out);
}

// ---- Steps -------------------------------------------------------------------------

// 0 when the queue is full: the key and the rest of its step are dropped,
// reported once, so that a huge repeat count cannot keep the step going.
static int Enqueue(uint32_t virtualKey, int shift, int ctrl, char16_t character) {
    if (gHl.pendingCount >= kMaxPending) {
        Fail("too many keys waiting; the rest of the step dropped", nullptr);
        return 0;
    }
    // The slot wraps round the end of the array: with head 4090 and 10 events waiting, the new one
    // goes to 4100 % 4096 = 4.
    KeyEvent& e = gHl.pending[(gHl.pendingHead + gHl.pendingCount) % kMaxPending];
    e = KeyEvent{virtualKey, (uint8_t)shift, (uint8_t)ctrl, character};
    gHl.pendingCount++;
    return 1;
}

static KeyEvent TakeEvent() {
    KeyEvent e = gHl.pending[gHl.pendingHead];
    gHl.pendingHead = (gHl.pendingHead + 1) % kMaxPending;
    gHl.pendingCount--;
    return e;
}

// The position in the table is the button number returned, matching Windows' IDOK (1) to IDNO (7).
// That leaves 0 free to mean an unknown word, so the search skips the empty first entry.
static int AnswerByName(const char* word) {
    static const char* const kWords[] = {"",      "ok",     "cancel", "abort",
                                         "retry", "ignore", "yes",    "no"};
    for (int i = 1; i <= 7; i++)
        if (strcasecmp(word, kWords[i]) == 0) return i;
    return 0;
}

// Converts the text to single code page bytes first and queues one event per byte; when the
// conversion fails, nothing is queued.
static void TypeText(const char* text) {
    char bytes[kLineMax];
    if (PlatFromUtf8(text, bytes, sizeof bytes, '?') < 0) {
        Fail("text cannot be typed:", text);
        return;
    }
    for (int i = 0; bytes[i]; i++) {
        // Without the cast to unsigned char, a byte such as 0xE9 would be sign-extended to 0xFFE9
        // where char is signed.
        char16_t ch = (unsigned char)bytes[i];
        if (!Enqueue(0, 0, 0, ch)) return;  // key 0: a typed character
    }
}

// A whole number from low to high, spaces around it allowed; 0 when the
// word is anything else.
static int WholeNumber(const char* word, long low, long high, long* out) {
    while (*word == ' ' || *word == '\t') word++;
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long v = strtol(word, &end, 10);
    if (end == word || errno != 0) return 0;
    while (*end == ' ' || *end == '\t') end++;
    if (*end != 0 || v < low || v > high) return 0;
    *out = v;
    return 1;
}

// Takes a key name and an optional count: "Tab 3" queues three presses of Tab. Name and count are
// both checked before the first press is queued, so a bad step queues none.
static void Press(const char* argument) {
    char name[64];
    long count = 1;
    const char* space = strchr(argument, ' ');
    size_t n = space ? (size_t)(space - argument) : strlen(argument);
    if (n >= sizeof name) n = sizeof name - 1;
    memcpy(name, argument, n);
    name[n] = 0;
    if (space && !WholeNumber(space + 1, 1, 0x7FFFFFFF, &count)) {
        Fail("the count of a press is not a whole number from 1:", space + 1);
        return;
    }
    uint32_t vk;
    int shift, ctrl;
    char16_t character;
    if (!PlatKeyByName(name, &vk, &shift, &ctrl, &character)) {
        Fail("unknown key", name);
        return;
    }
    for (long i = 0; i < count; i++) {
        if (!Enqueue(vk, shift, ctrl, character)) return;
    }
}

static void PostEvent(const KeyEvent& e) {
    if (e.virtualKey == 0)
        PlatPostCharacter(e.character);
    else
        PlatPostKeyPress(e.virtualKey, e.shift, e.ctrl, e.character);
}

// Runs one script line. In a message box only the steps that look at the
// screen, press keys or answer apply; the others give kStepNotInBox.
static StepResult RunLine(char* line, PlatBoxState* box, int* boxAnswer) {
    char* command = line;
    while (*command == ' ' || *command == '\t') command++;
    if (*command == 0 || *command == '#') return kStepNext;
    char* argument = command;
    while (*argument && *argument != ' ' && *argument != '\t') argument++;
    // Cuts the line in place after the command and skips just that one separator, so further
    // spaces belong to the argument. This change is why HeadlessBox passes a copy.
    if (*argument) *argument++ = 0;
    if (strcmp(command, "type") == 0) {
        if (box) return kStepNotInBox;
        TypeText(argument);
    } else if (strcmp(command, "press") == 0) {
        Press(argument);
    } else if (strcmp(command, "answer") == 0) {
        int answer = AnswerByName(argument);
        if (!answer) {
            Fail("unknown answer", argument);
        } else if (box) {
            *boxAnswer = answer;
        } else if (gHl.answerCount < kMaxAnswers) {
            gHl.answers[gHl.answerCount++] = answer;
        }
    } else if (strcmp(command, "click") == 0) {
        if (box) return kStepNotInBox;
        PlatHwnd c = FindControl(InputRoot(), atoi(argument));
        if (!c || !PlatClickWindow(c)) {
            Fail("no control to click:", argument);
            return kStepNext;
        }
        return kStepPosted;
    } else if (strcmp(command, "wait") == 0) {
        // Every step already waits until the program is idle.
    } else if (strcmp(command, "sleep") == 0) {
        long ms = 0;
        // The upper limit keeps the wait within a signed 32-bit difference, which Sleeping relies
        // on.
        if (!WholeNumber(argument, 0, 0x7FFFFFFF, &ms)) {
            Fail("the time of a sleep is not a whole number of milliseconds:", argument);
            return kStepNext;
        }
        gHl.sleepUntil = PlatGetTickCount() + (uint32_t)ms;
        gHl.sleeping = 1;
        return kStepWaiting;
    } else if (strcmp(command, "expect") == 0 || strcmp(command, "expect-not") == 0) {
        int wanted = strcmp(command, "expect") == 0;
        // Both sides are exactly 0 or 1, so one comparison serves expect and expect-not alike.
        if (ScreenHolds(argument) != wanted) {
            Fail(wanted ? "screen does not hold" : "screen holds", argument);
            PlatHeadlessSnapshot(stderr, "at the failed check");
        }
    } else if (strcmp(command, "snapshot") == 0) {
        PlatHeadlessSnapshot(gHl.out, argument);
    } else if (strcmp(command, "inspect") == 0) {
        Inspect(argument);
    } else if (strcmp(command, "quit") == 0) {
        if (box) return kStepNotInBox;
        PlatPostQuitMessage(0);
        return kStepPosted;
    } else {
        Fail("unknown step", command);
    }
    return kStepNext;
}

// Lets a sleep step run out; 1 while it still runs.
static int Sleeping(uint32_t timeoutMs) {
    if (!gHl.sleeping) return 0;
    uint32_t now = PlatGetTickCount();
    // The signed difference stays right when the tick counter wraps: with sleepUntil 5 and now
    // 0xFFFFFFFB it is 10, so the sleep goes on, although 5 is the smaller number.
    if ((int32_t)(gHl.sleepUntil - now) <= 0) {
        gHl.sleeping = 0;
        return 0;
    }
    uint32_t left = gHl.sleepUntil - now;
    PlatSleep(left < timeoutMs ? left : timeoutMs);
    return 1;
}

// Returns 1 once something has been posted and 0 when nothing has. Steps that post nothing run on
// in the same call, and a type or press step is followed at once by its first key.
static int HeadlessWait(uint32_t timeoutMs) {
    for (;;) {
        if (gHl.pendingCount > 0) {
            // One event per call, so the program can act on each key before the next is posted.
            PostEvent(TakeEvent());
            return 1;
        }
        if (Sleeping(timeoutMs)) return 0;
        if (gHl.ended) {
            // After the script, the program is asked to quit whenever idle.
            PlatSleep(timeoutMs);
            PlatPostQuitMessage(0);
            return 1;
        }
        char line[kLineMax];
        int got = ReadLine(line, timeoutMs);
        if (got == 0) return 0;
        if (got < 0) {
            gHl.ended = 1;
            continue;
        }
        int unused = 0;
        StepResult r = RunLine(line, nullptr, &unused);
        if (r == kStepPosted) return 1;
        if (r == kStepWaiting) return 0;
    }
}

// A message box: a queued answer is taken at once; otherwise the script goes
// on with the box on the screen until a step answers it. A step that cannot
// apply to a box, or the end of the script, makes the box unexpected: it is
// answered and reported. A step that does not apply gets the default
// button (No for a question whose default is No, so that a script never
// confirms a restore or a delete it did not answer); after the end of the
// script a box that can be cancelled is cancelled,
// since nothing more will be typed (a Retry answered for ever, say to a save
// that keeps failing, would never let the run end).
static int HeadlessBox(uint32_t owner, const char* text, const char* caption, uint32_t style) {
    if (gHl.answerCount > 0) {
        int answer = gHl.answers[0];
        memmove(gHl.answers, gHl.answers + 1, sizeof(int) * (size_t)(gHl.answerCount - 1));
        gHl.answerCount--;
        return answer;
    }
    PlatBoxState box{text, caption, style, PlatBoxDefaultButton(style), owner, 0};
    PlatSetOpenBox(&box);
    int answer = 0;
    while (!answer) {
        if (gHl.pendingCount > 0) {
            KeyEvent e = TakeEvent();
            answer = PlatBoxKey(&box, e.virtualKey, e.shift, e.character);
            continue;
        }
        if (Sleeping(kPlatPeekWaitMs)) continue;
        char line[kLineMax];
        int got = gHl.ended ? -1 : ReadLine(line, kPlatPeekWaitMs);
        if (got == 0) continue;
        StepResult r = kStepNotInBox;
        if (got > 0) {
            char copy[kLineMax];
            memcpy(copy, line, kLineMax);
            r = RunLine(copy, &box, &answer);
            if (r == kStepNotInBox) {
                memcpy(gHl.pushed, line, kLineMax);
                gHl.hasPushed = 1;
            }
        } else {
            gHl.ended = 1;
        }
        if (r == kStepNotInBox) {
            int escape = got < 0 ? PlatBoxEscapeAnswer(style) : 0;
            answer = escape != 0 ? escape : PlatDefaultAnswer(style);
            char bytes[kLineMax];
            snprintf(bytes, sizeof bytes, "\"%s\": %s; answered %s", caption ? caption : "",
                     text ? text : "", PlatBoxLabel(answer));
            char utf8[kLineMax * 3];
            if (PlatToUtf8(bytes, strlen(bytes), utf8, sizeof utf8) < 0) utf8[0] = 0;
            Report("unexpected message box", utf8);
        }
    }
    PlatSetOpenBox(nullptr);
    return answer;
}

// With no idle function of its own, PlatWaitIdle falls back to HeadlessWait, giving it
// kPlatPeekWaitMs.
static const PlatFrontEnd kHeadless = {"headless", HeadlessWait, nullptr};

static void StartCommon(FILE* out) {
    gHl.out = out ? out : stdout;
    int columns = 80, rows = 25;
    const char* size = PlatSetting("headless.size");
    // A setting like "100" fills only columns before the scan stops, so both values are put back.
    // One that scans but is out of range, such as 10x25, also gives 80x25.
    if (size && sscanf(size, "%dx%d", &columns, &rows) != 2) {
        fprintf(stderr, "platform.cfg: headless.size=%s is not COLUMNSxROWS; 80x25 used\n", size);
        columns = 80;
        rows = 25;
    }
    if (columns < 20 || columns > kPlatScreenMaxColumns || rows < 5 || rows > kPlatScreenMaxRows) {
        columns = 80;
        rows = 25;
    }
    PlatSetScreenCells(columns, rows);
    PlatSetFrontEnd(&kHeadless);
    PlatSetMessageBoxHandler(HeadlessBox);
}

int PlatHeadlessStart(int fd, FILE* out) {
    // Clears the failure count and any leftover keys and answers of an earlier run; it must
    // precede the fields set below and in StartCommon.
    memset(&gHl, 0, sizeof gHl);
    gHl.fd = fd;
    StartCommon(out);
    return 0;
}

int PlatHeadlessStartText(const char* script, FILE* out) {
    memset(&gHl, 0, sizeof gHl);
    gHl.fd = -1;
    // Only the pointer is kept, so the caller's script must stay alive and unchanged while steps
    // are read from it.
    gHl.text = script ? script : "";
    StartCommon(out);
    return 0;
}

void PlatHeadlessStop() {
    // Unhooks only its own callbacks; another front end installed since then stays in place.
    if (PlatGetFrontEnd() == &kHeadless) {
        PlatSetFrontEnd(nullptr);
        PlatSetMessageBoxHandler(nullptr);
    }
    // Descriptor 0, standard input, is left open. The output stream is flushed but not closed, and
    // the failure count can still be read afterwards.
    if (gHl.fd > 0) close(gHl.fd);
    gHl.fd = -1;
    if (gHl.out) fflush(gHl.out);
}

// Counts one failure if the program ended with steps still to run, naming the first; blank lines
// and comments do not count. It does nothing after PlatHeadlessStop, which removes the front end
// tested here.
void PlatHeadlessFinish() {
    if (PlatGetFrontEnd() != &kHeadless || gHl.ended) return;
    char line[kLineMax];
    int got;
    while ((got = ReadLine(line, 0)) > 0) {
        const char* step = line;
        while (*step == ' ' || *step == '\t') step++;
        if (*step == 0 || *step == '#') continue;
        Fail("the program ended before this step:", step);
        break;
    }
    gHl.ended = 1;
}

int PlatHeadlessFailures() {
    return gHl.failures;
}
