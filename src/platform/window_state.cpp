// Show and enable state, position, size and stacking order, and the
// rectangles of a window.
#include <cstring>

#include "platform/window_internal.h"

// Returns whether the window's own visible bit was set before the call, not whether the call
// succeeded; a handle that is not found also gives 0.
int PlatShowWindow(PlatHwnd window, int command) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    int wasVisible = (w->style & kWsVisible) != 0;
    if (command == kSwHide) {
        w->style &= ~kWsVisible;
        // The focus may sit on a descendant, so the whole subtree is tested, while the active
        // window is compared with this one alone.
        if (WinIsWithin(gWs.focus, window)) gWs.focus = 0;
        if (gWs.active == window) gWs.active = 0;
        WinChanged();
        return wasVisible;
    }
    w->style |= kWsVisible;
    if (!wasVisible && w->control == kWinPlain) w->invalid = 1;
    WinChanged();
    // Children and the two no-activate commands leave activation and focus alone. Otherwise the
    // focus moves here only if it is not already inside the window, so a focused child control
    // keeps it.
    if (!WinIsChild(w) && command != kSwShowNoActivate && command != kSwShowNa) {
        WinActivate(w);
        if (!WinIsWithin(gWs.focus, window) && WinEnabledChain(w)) PlatSetFocus(window);
    }
    return wasVisible;
}

int PlatUpdateWindow(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // The paint message is sent directly, and only when the window is marked invalid and visible
    // through its chain; otherwise the call still returns 1.
    if (w->invalid && WinVisibleChain(w)) PlatSendMessage(window, kWmPaint, 0, 0);
    return 1;
}

int PlatEnableWindow(PlatHwnd window, int enable) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    int wasDisabled = (w->style & kWsDisabled) != 0;
    // Both sides are 0 or 1, so this catches calls that change nothing: enable 1 on an enabled
    // window compares 0 with 0 and returns without sending kWmEnable again.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        w->style &= ~kWsDisabled;
    } else {
        w->style |= kWsDisabled;
        // A disabled window cannot keep the keyboard.
        if (WinIsWithin(gWs.focus, window)) PlatSetFocus(0);
    }
    WinChanged();
    PlatSendMessage(window, kWmEnable, enable ? 1 : 0, 0);
    return wasDisabled;
}

int PlatIsWindowEnabled(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    // Only the window's own style bit counts here, unlike PlatIsWindowVisible, which asks for the
    // whole chain.
    return w && !(w->style & kWsDisabled);
}

int PlatIsWindowVisible(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    return w && WinVisibleChain(w);
}

// Puts window just below sibling after, renumbering the siblings' order.
static void PlaceBelow(WinRecord* w, WinRecord* after) {
    // The window takes over the z of after, and others of its kind (children or top-level) at or
    // above that value move up one, after included. With z values 3, 5 and 7, placing the 7 below
    // the 5 turns the 5 into 6 and gives the window 5. zCounter rises as well because the highest
    // z may have grown by one.
    uint32_t target = after->z;
    for (WinRecord& o : gWs.windows)
        if (o.handle && o.handle != w->handle && o.z >= target && WinIsChild(&o) == WinIsChild(w))
            o.z++;
    w->z = target;
    gWs.zCounter++;
}

int PlatSetWindowPos(PlatHwnd window, PlatHwnd insertAfter, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t flags) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    int moved = 0, sized = 0;
    if (!(flags & kSwpNoMove) && (w->x != x || w->y != y)) {
        w->x = x;
        w->y = y;
        moved = 1;
    }
    if (!(flags & kSwpNoSize) && (w->width != width || w->height != height)) {
        w->width = width < 0 ? 0 : width;
        w->height = height < 0 ? 0 : height;
        sized = 1;
    }
    if (!(flags & kSwpNoZOrder)) {
        if (insertAfter == kHwndTopMost) {
            w->exStyle |= kWsExTopMost;
            WinRaise(w);
        } else if (insertAfter == kHwndNoTopMost) {
            w->exStyle &= ~kWsExTopMost;
        } else if (insertAfter == kHwndTop) {
            WinRaise(w);
        } else if (insertAfter == 1) {
            w->z = 0;
        } else if (WinRecord* a = WinGet(insertAfter)) {
            // A handle that matches no window leaves the stacking order as it was.
            PlaceBelow(w, a);
        }
    }
    WinChanged();
    if (moved) PlatSendMessage(window, kWmMove, 0, PlatMakeLParam(w->x, w->y));
    if (sized) {
        int32_t cw, ch;
        WinClientSize(w, &cw, &ch);
        // Unlike the width and height passed in, the size message carries the client area.
        PlatSendMessage(window, kWmSize, 0, PlatMakeLParam(cw, ch));
    }
    return 1;
}

int PlatGetWindowRect(PlatHwnd window, PlatRect* rect) {
    WinRecord* w = WinGetOrFail(window);
    if (!w || !rect) return 0;
    PlatPoint origin{w->x, w->y};
    if (WinIsChild(w)) origin = WinClientOrigin(w);
    *rect = PlatRect{origin.x, origin.y, origin.x + w->width, origin.y + w->height};
    return 1;
}

int PlatGetClientRect(PlatHwnd window, PlatRect* rect) {
    WinRecord* w = WinGetOrFail(window);
    if (!w || !rect) return 0;
    int32_t cw, ch;
    WinClientSize(w, &cw, &ch);
    *rect = PlatRect{0, 0, cw, ch};
    return 1;
}

int PlatInvalidateRect(PlatHwnd window, const PlatRect*, int) {
    WinStart();
    // Handle 0 marks the plain windows only, while a given handle is marked whatever its control
    // kind. The rectangle is ignored, so a window is invalid as a whole.
    if (window == 0) {
        for (WinRecord& w : gWs.windows)
            if (w.handle && w.control == kWinPlain) w.invalid = 1;
        WinChanged();
        return 1;
    }
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    w->invalid = 1;
    WinChanged();
    return 1;
}
