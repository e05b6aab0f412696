// Creating and destroying windows, the default window procedure and the
// window longs.
#include <cstring>

#include "platform/window_internal.h"

// ---- Windows ---------------------------------------------------------------------

PlatHwnd PlatCreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title,
                            uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                            PlatHwnd parent, uint32_t menuOrId, uint32_t, void* param) {
    // The class lookup below needs the tables that WinStart sets up, the built-in control classes
    // among them.
    WinStart();
    ClassRecord* c = WinFindClass(className);
    if (!c) return WinFail(kPlatErrClassNotFound);
    WinRecord* p = WinGet(parent);
    // A child cannot do without a live parent. A top-level window can: with no live parent it
    // simply gets owner 0 further down.
    if ((style & kWsChild) && !p) return WinFail(kPlatErrNoParentForChild);
    int slot = -1;
    for (int i = 0; i < kWinMaxWindows; i++) {
        if (!gWs.windows[i].handle) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return WinFail(kPlatErrTooManyWindows);
    WinRecord& w = gWs.windows[slot];
    // Clears what the slot's last window left behind, including the destroying flag, which
    // PlatDestroyWindow leaves set. The reuse count lives outside the record, so it survives.
    memset(&w, 0, sizeof w);
    // The count fills the upper 20 bits of the handle and skips 0 when it wraps. Slot 0 used for
    // the first time gives count 1 and handle 0x1001; used again it gives 0x2001, so a stale
    // handle differs from the new one. The low bits reach at most 1024, so no handle can equal
    // kWinInputTarget.
    gWs.reuse[slot] = (gWs.reuse[slot] + 1) & ((1u << (32 - kSlotBits)) - 1);
    if (gWs.reuse[slot] == 0) gWs.reuse[slot] = 1;
    w.handle = (gWs.reuse[slot] << kSlotBits) | (uint32_t)(slot + 1);
    w.classIndex = (int)(c - gWs.classes);
    w.control = c->control;
    w.style = style;
    w.exStyle = exStyle;
    int32_t workWidth = gWs.screenColumns * gWs.cellWidth;
    int32_t workHeight = gWs.screenRows * gWs.cellHeight;
    w.x = x == kCwUseDefault ? 0 : x;
    w.y = y == kCwUseDefault ? 0 : y;
    // A default size means the whole screen for a top-level window but 0 for a child.
    w.width = width == kCwUseDefault ? ((style & kWsChild) ? 0 : workWidth) : width;
    w.height = height == kCwUseDefault ? ((style & kWsChild) ? 0 : workHeight) : height;
    if (style & kWsChild) {
        w.parent = parent;
        w.id = (int32_t)menuOrId;
    } else {
        // Ownership goes to top-level windows: a control passed as parent makes the window it
        // belongs to the owner. menuOrId is not kept here, so id stays 0.
        w.owner = p ? WinRootOf(parent) : 0;
    }
    w.z = ++gWs.zCounter;
    w.created = ++gWs.createCounter;
    w.proc = c->wc.windowProc ? c->wc.windowProc : PlatDefWindowProc;
    w.limit = kEditMaxLimit;
    // Plain windows start out waiting for kWmPaint; the built-in controls do not.
    w.invalid = c->control == kWinPlain;
    WinCopyName(w.text, kWinMaxText, title);
    w.textLength = WinLength(w.text);
    w.caret = w.anchor = 0;
    // The create handler may destroy the window and its slot may be taken again, so from here on
    // the handle is used instead of w.
    PlatHwnd handle = w.handle;
    WinChanged();
    // Sent once the record is complete, so the handler can already use the window. An answer of -1
    // refuses the creation; the window then goes through the normal destroy, and the error is
    // recorded last so that nothing in the destroy replaces it.
    if (PlatSendMessage(handle, kWmCreate, 0, (PlatLParam)param) == -1) {
        PlatDestroyWindow(handle);
        return WinFail(kPlatErrInvalidParameter);
    }
    WinRecord* made = WinGet(handle);
    if (made && !WinIsChild(made) && (made->style & kWsVisible)) PlatShowWindow(handle, kSwShow);
    return handle;
}

int PlatDestroyWindow(PlatHwnd window) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // A destroy handler that destroys the same window again ends here with success, while the
    // outer call finishes the work.
    if (w->destroying) return 1;
    w->destroying = 1;
    // Owned windows go first, then children, each getting its own destroy.
    for (int pass = 0; pass < 2; pass++) {
        // Handlers run inside this loop and can free or fill slots, so each slot is read afresh
        // when its turn comes. The recursion removes a child's own children before the child gets
        // its kWmDestroy.
        for (int i = 0; i < kWinMaxWindows; i++) {
            WinRecord& o = gWs.windows[i];
            if (!o.handle || o.destroying) continue;
            if (pass == 0 ? (!WinIsChild(&o) && o.owner == window)
                          : (WinIsChild(&o) && o.parent == window))
                PlatDestroyWindow(o.handle);
        }
    }
    // The focus goes quietly: the window being destroyed gets no kill focus.
    if (gWs.focus == window) gWs.focus = 0;
    // The window is still live while its handler runs, so its text and longs can be read. The
    // record is looked up again afterwards because the handler may have changed the table.
    PlatSendMessage(window, kWmDestroy, 0, 0);
    w = WinGet(window);
    if (!w) return 1;
    // The handler could have set the focus back to this window, so it is cleared a second time.
    if (gWs.focus == window) gWs.focus = 0;
    if (gWs.active == window) gWs.active = 0;
    for (int i = 0; i < kMaxDc; i++)
        if (gWs.dcs[i].used && gWs.dcs[i].window == window) gWs.dcs[i].used = 0;
    WinPaintClear(window);
    // A handle of 0 is what frees the slot; the other fields stay until the next creation clears
    // them.
    w->handle = 0;
    WinChanged();
    return 1;
}

int PlatIsWindow(PlatHwnd window) {
    WinStart();
    return WinGet(window) != nullptr;
}

PlatLResult PlatDefWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                              PlatLParam lParam) {
    WinRecord* w = WinGet(window);
    if (!w) return 0;
    switch (message) {
        case kWmClose:
            // The record is gone after this call, so w must not be used again. A procedure that
            // wants to keep its window open has to handle kWmClose itself.
            PlatDestroyWindow(window);
            return 0;
        case kWmSetText: {
            WinCopyName(w->text, kWinMaxText, (const char16_t*)lParam);
            w->textLength = WinLength(w->text);
            w->caret = w->anchor = 0;
            w->firstVisible = 0;
            WinChanged();
            return 1;
        }
        case kWmGetText: {
            int size = (int)wParam;
            char16_t* out = (char16_t*)lParam;
            if (!out || size <= 0) return 0;
            // size includes the final NUL: a text of 5 units read into a buffer of 4 copies 3,
            // adds the NUL and returns 3.
            int n = w->textLength < size - 1 ? w->textLength : size - 1;
            memcpy(out, w->text, sizeof(char16_t) * (size_t)n);
            out[n] = 0;
            return n;
        }
        case kWmGetTextLength:
            return w->textLength;
        case kWmSetFont:
            w->font = (PlatHgdi)wParam;
            if (lParam) WinChanged();
            return 0;
        case kWmGetFont:
            return (PlatLResult)w->font;
        case kWmPaint: {
            PlatPaintStruct ps;
            PlatBeginPaint(window, &ps);
            PlatEndPaint(window, &ps);
            return 0;
        }
        default:
            return 0;
    }
}

PlatLResult PlatCallWindowProc(PlatWndProc proc, PlatHwnd window, uint32_t message,
                               PlatWParam wParam, PlatLParam lParam) {
    if (!proc) return 0;
    return proc(window, message, wParam, lParam);
}

intptr_t PlatSetWindowLong(PlatHwnd window, int index, intptr_t value) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // Read before the switch overwrites it. A result of 0 can be a real old value as well as a
    // failure.
    intptr_t previous = PlatGetWindowLong(window, index);
    switch (index) {
        case kGwlWndProc:
            // Refusing null keeps the rule set at creation, that a window has a procedure to call.
            if (!value) return WinFail(kPlatErrInvalidParameter);
            w->proc = reinterpret_cast<PlatWndProc>(value);
            break;
        case kGwlId:
            w->id = (int32_t)value;
            break;
        case kGwlStyle:
            w->style = (uint32_t)value;
            WinChanged();
            break;
        case kGwlExStyle:
            w->exStyle = (uint32_t)value;
            WinChanged();
            break;
        case kGwlUserData:
            w->userData = value;
            break;
        default:
            return WinFail(kPlatErrInvalidParameter);
    }
    return previous;
}

intptr_t PlatGetWindowLong(PlatHwnd window, int index) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    switch (index) {
        case kGwlWndProc:
            return reinterpret_cast<intptr_t>(w->proc);
        case kGwlId:
            return w->id;
        case kGwlStyle:
            return (intptr_t)w->style;
        case kGwlExStyle:
            return (intptr_t)w->exStyle;
        case kGwlUserData:
            return w->userData;
        default:
            return WinFail(kPlatErrInvalidParameter);
    }
}
