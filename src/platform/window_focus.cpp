// Activation, the keyboard focus and the tab order of a dialog's controls.
#include "platform/window_internal.h"

// Puts a window above its siblings (top-level windows: above all others of
// their kind, and the windows it owns above it, in their order).
void WinRaise(WinRecord* w) {
    w->z = ++gWs.zCounter;
    if (WinIsChild(w)) return;
    for (;;) {
        // Owned windows keep their order: raise the lowest not yet above.
        WinRecord* next = nullptr;
        for (WinRecord& o : gWs.windows)
            if (o.handle && !WinIsChild(&o) && o.owner == w->handle && o.z < w->z &&
                (!next || o.z < next->z))
                next = &o;
        if (!next) break;
        WinRaise(next);
    }
}

void WinActivate(WinRecord* w) {
    if (gWs.active != w->handle) {
        gWs.active = w->handle;
        WinChanged();
    }
    WinRaise(w);
}

PlatHwnd PlatSetFocus(PlatHwnd window) {
    WinStart();
    PlatHwnd old = gWs.focus;
    if (window == 0) {
        gWs.focus = 0;
        WinChanged();
        if (WinGet(old)) PlatSendMessage(old, kWmKillFocus, 0, 0);
        return old;
    }
    WinRecord* w = WinGetOrFail(window);
    if (!w || !WinEnabledChain(w)) return 0;
    if (old == window) return old;
    WinRecord* root = WinGet(WinRootOf(window));
    if (root && gWs.active != root->handle) WinActivate(root);
    // The focus moves first, so that a kill-focus handler that asks sees the
    // new owner; the set focus follows unless that handler moved it again.
    gWs.focus = window;
    WinChanged();
    if (WinGet(old)) PlatSendMessage(old, kWmKillFocus, (PlatWParam)window, 0);
    if (gWs.focus == window && WinGet(window))
        PlatSendMessage(window, kWmSetFocus, (PlatWParam)old, 0);
    return old;
}

PlatHwnd PlatGetFocus() {
    WinStart();
    return WinGet(gWs.focus) ? gWs.focus : 0;
}

PlatHwnd PlatGetActiveWindow() {
    WinStart();
    return WinGet(gWs.active) ? gWs.active : 0;
}

PlatHwnd PlatGetNextDlgTabItem(PlatHwnd parent, PlatHwnd control, int previous) {
    WinStart();
    PlatHwnd list[kWinMaxWindows];
    int n = WinChildren(parent, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    int at = -1;
    for (int i = 0; i < n; i++)
        if (list[i] == control) at = i;
    for (int step = 1; step <= n; step++) {
        int i;
        if (at < 0)
            i = previous ? n - step : step - 1;
        else
            i = ((previous ? at - step : at + step) % n + n) % n;
        WinRecord* c = WinGet(list[i]);
        if (c && (c->style & kWsTabStop) && (c->style & kWsVisible) && !(c->style & kWsDisabled))
            return c->handle;
    }
    return 0;
}
