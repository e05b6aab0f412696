// Window texts, control identifiers, parents and children, and the inspection
// calls the front ends and tests use.
#include "platform/window_internal.h"

// ---- Text and identifiers --------------------------------------------------------

int PlatSetWindowText(PlatHwnd window, const char16_t* text) {
    if (!WinGetOrFail(window)) return 0;
    // The text travels as a message, so the window's message handling decides what is stored; a
    // null text is sent as an empty one.
    return PlatSendMessage(window, kWmSetText, 0, (PlatLParam)(text ? text : u"")) ? 1 : 0;
}

int PlatGetWindowText(PlatHwnd window, char16_t* buffer, int bufferSize) {
    // Terminated before the handle is checked, so a failed call still leaves the caller an empty
    // string.
    if (buffer && bufferSize > 0) buffer[0] = 0;
    if (!WinGetOrFail(window)) return 0;
    return (int)PlatSendMessage(window, kWmGetText, (PlatWParam)bufferSize, (PlatLParam)buffer);
}

int PlatGetWindowTextLength(PlatHwnd window) {
    if (!WinGetOrFail(window)) return 0;
    return (int)PlatSendMessage(window, kWmGetTextLength, 0, 0);
}

int PlatSetDlgItemText(PlatHwnd parent, int id, const char16_t* text) {
    PlatHwnd item = PlatGetDlgItem(parent, id);
    return item ? PlatSetWindowText(item, text) : 0;
}

// Children of parent in creation order; returns the count (all of them,
// of which max are stored).
int WinChildren(PlatHwnd parent, PlatHwnd* out, int max) {
    int n = 0;
    // Each round picks the child with the smallest created value above last, which gives the order
    // without sorting or extra memory. Children created as 4, 9 and 6 come out as 4, 6, 9; with
    // max 2 the first two are stored and 3 is returned. This relies on created values being
    // distinct and above 0.
    uint32_t last = 0;
    for (;;) {
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && WinIsChild(&o) && o.parent == parent && o.created > last &&
                (!next || o.created < next->created))
                next = &o;
        if (!next) return n;
        if (n < max) out[n] = next->handle;
        n++;
        last = next->created;
    }
}

PlatHwnd PlatGetDlgItem(PlatHwnd parent, int id) {
    WinStart();
    if (!WinGet(parent)) return WinFail(kPlatErrInvalidWindowHandle);
    // If several direct children share the id, the one created first wins, whatever its slot in
    // the table.
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows)
        if (o.handle && WinIsChild(&o) && o.parent == parent && o.id == id &&
            (!best || o.created < best->created))
            best = &o;
    return best ? best->handle : 0;
}

int PlatGetDlgCtrlID(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    return w && WinIsChild(w) ? w->id : 0;
}

PlatHwnd PlatGetParent(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // For a top-level window the owner stands in as parent, but only while its handle still
    // resolves; otherwise the result is 0.
    return WinIsChild(w) ? w->parent : (WinGet(w->owner) ? w->owner : 0);
}

// ---- Inspection ------------------------------------------------------------------

int PlatWindowInspect(PlatHwnd window, PlatWindowInfo* info) {
    WinStart();
    WinRecord* w = WinGet(window);
    if (!w || !info) return 0;
    *info = PlatWindowInfo{};
    info->handle = window;
    info->parent = PlatGetParent(window);
    WinCopyName(info->className, 32, gWs.classes[w->classIndex].name);
    info->style = w->style;
    info->exStyle = w->exStyle;
    info->id = WinIsChild(w) ? w->id : 0;
    PlatGetWindowRect(window, &info->rect);
    info->visible = WinVisibleChain(w);
    info->enabled = WinEnabledChain(w);
    info->focused = gWs.focus == window;
    info->check = (int)w->check;
    // The anchor may lie on either side of the caret, so the ends are put in order: anchor 7 and
    // caret 3 report 3 to 7, with caret still 3.
    info->selStart = w->anchor < w->caret ? w->anchor : w->caret;
    info->selEnd = w->anchor < w->caret ? w->caret : w->anchor;
    info->caret = w->caret;
    info->limit = w->limit;
    return 1;
}

int PlatTopWindows(PlatHwnd* windows, int max) {
    WinStart();
    int n = 0;
    uint32_t last = 0;
    // Windows are listed from the lowest z upwards. The flag lets the first round accept z 0,
    // which PlatSetWindowPos can assign and which o.z > last would reject while last is 0.
    int first = 1;
    for (;;) {
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && !WinIsChild(&o) && (first || o.z > last) && (!next || o.z < next->z))
                next = &o;
        if (!next) return n;
        if (n < max) windows[n] = next->handle;
        n++;
        last = next->z;
        first = 0;
    }
}

int PlatChildWindows(PlatHwnd parent, PlatHwnd* windows, int max) {
    WinStart();
    return WinChildren(parent, windows, max);
}

// A null className or title matches anything. Among the matching top-level windows whose visible
// bit is set, the one with the highest z is returned.
PlatHwnd PlatFindWindow(const char16_t* className, const char16_t* title) {
    WinStart();
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows) {
        if (!o.handle || WinIsChild(&o) || !(o.style & kWsVisible)) continue;
        if (className && !WinNameEquals(gWs.classes[o.classIndex].name, className)) continue;
        if (title) {
            int i = 0;
            while (title[i] && title[i] == o.text[i]) i++;
            // Both texts must end at the same place: title "Log" against "Logs" stops at index 3,
            // where the window text still has a character, so it is skipped.
            if (title[i] || o.text[i]) continue;
        }
        if (!best || o.z > best->z) best = &o;
    }
    return best ? best->handle : 0;
}
