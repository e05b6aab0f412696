// The message queue and the message loop: sending, posting, peeking,
// translating keys into characters and dispatching.
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

// ---- Messages --------------------------------------------------------------------

PlatLResult PlatSendMessage(PlatHwnd window, uint32_t message, PlatWParam wParam,
                            PlatLParam lParam) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // The window procedure runs at once, inside this call, ahead of anything in the queue.
    return w->proc(window, message, wParam, lParam);
}

PlatLResult PlatSendDlgItemMessage(PlatHwnd parent, int id, uint32_t message, PlatWParam wParam,
                                   PlatLParam lParam) {
    PlatHwnd item = PlatGetDlgItem(parent, id);
    return item ? PlatSendMessage(item, message, wParam, lParam) : 0;
}

static int QueuePush(const PlatMsg& m, int front) {
    if (gWs.queueCount >= kQueueSize) return 0;
    if (front) {
        // The queue is a ring. Adding kQueueSize - 1 steps the head back by one without going
        // negative, so head 0 becomes the last slot.
        gWs.queueHead = (gWs.queueHead + kQueueSize - 1) % kQueueSize;
        gWs.queue[gWs.queueHead] = m;
    } else {
        gWs.queue[(gWs.queueHead + gWs.queueCount) % kQueueSize] = m;
    }
    gWs.queueCount++;
    return 1;
}

static int Post(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam,
                char16_t character, int front) {
    PlatMsg m{};
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = PlatGetTickCount();
    m.character = character;
    return QueuePush(m, front);
}

int WinPostFront(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    return Post(window, message, wParam, lParam, 0, 1);
}

int PlatPostMessage(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam) {
    WinStart();
    if (window != 0 && !WinGet(window)) return WinFail(kPlatErrInvalidWindowHandle);
    return Post(window, message, wParam, lParam, 0, 0);
}

void PlatPostQuitMessage(int exitCode) {
    WinStart();
    // Quit joins the end of the queue, so messages posted earlier can still be taken before it.
    Post(0, kWmQuit, (PlatWParam)exitCode, 0, 0, 0);
}

int PlatPostInput(uint32_t message, PlatWParam wParam, PlatLParam lParam, char16_t character) {
    WinStart();
    // Input is stored under a placeholder target. QueueTake replaces it with a real window when it
    // looks at the message, so keys typed ahead follow a focus change made by the messages before
    // them.
    return Post(kWinInputTarget, message, wParam, lParam, character, 0);
}

int PlatQueueLength() {
    return gWs.queueCount;
}

// The window that takes keyboard input now: the focus, else the active
// window, else the topmost visible top-level window.
PlatHwnd PlatInputWindow() {
    WinStart();
    // A stored handle may outlive its window, so each one is looked up before it is trusted.
    if (WinGet(gWs.focus)) return gWs.focus;
    if (WinGet(gWs.active)) return gWs.active;
    WinRecord* best = nullptr;
    for (WinRecord& o : gWs.windows)
        if (o.handle && !WinIsChild(&o) && (o.style & kWsVisible) && (!best || o.z > best->z))
            best = &o;
    return best ? best->handle : 0;
}

static int Matches(const PlatMsg& m, PlatHwnd window, uint32_t first, uint32_t last) {
    // The range test comes first, so a quit message passes any window filter but can still be held
    // back by a message range. A range of 0 to 0 means no filter.
    if ((first || last) && (m.message < first || m.message > last)) return 0;
    if (m.message == kWmQuit) return 1;
    return window == 0 || WinIsWithin(m.window, window);
}

// Takes the first message that matches; drops messages whose window is gone
// on the way (a quit message has none and is always kept). Input goes to the
// window that takes input when it is taken: a look that leaves it queued
// does not tie it to the window of the moment, which may close before the
// input is read (keys typed ahead then go to the window that comes next).
static int QueueTake(PlatMsg* msg, PlatHwnd window, uint32_t first, uint32_t last, int remove) {
    for (int i = 0; i < gWs.queueCount; i++) {
        int at = (gWs.queueHead + i) % kQueueSize;
        PlatMsg m = gWs.queue[at];
        int input = m.window == kWinInputTarget;
        if (input) {
            m.window = PlatInputWindow();
            if (m.window == 0) m.window = kWinInputTarget;
        }
        int dead = m.message != kWmQuit && m.window != 0 && !WinGet(m.window);
        if (!dead && !Matches(m, window, first, last)) continue;
        PlatMsg taken = m;
        if (dead || remove) {
            for (int j = i; j < gWs.queueCount - 1; j++)
                gWs.queue[(gWs.queueHead + j) % kQueueSize] =
                    gWs.queue[(gWs.queueHead + j + 1) % kQueueSize];
            gWs.queueCount--;
        }
        if (dead) {
            i--;
            continue;
        }
        if (remove && (taken.message == kWmKeyDown || taken.message == kWmKeyUp))
            gWs.keyDown[taken.wParam & 0xFF] = taken.message == kWmKeyDown;
        // The bar key and the keys of bar mode stop here, already removed.
        if (remove && input && WinBarTakes(taken)) {
            i--;
            continue;
        }
        *msg = taken;
        return 1;
    }
    return 0;
}

// A visible window waiting to be painted gives kWmPaint.
static int PaintTake(PlatMsg* msg, PlatHwnd window) {
    // The paint message is made up on the spot and not queued. The window stays invalid, whatever
    // the remove flag says, until PlatBeginPaint is called.
    for (WinRecord& w : gWs.windows) {
        if (w.handle && w.invalid && WinVisibleChain(&w) &&
            (window == 0 || WinIsWithin(w.handle, window))) {
            *msg = PlatMsg{};
            msg->window = w.handle;
            msg->message = kWmPaint;
            msg->time = PlatGetTickCount();
            return 1;
        }
    }
    return 0;
}

int PlatPeekMessage(PlatMsg* msg, PlatHwnd window, uint32_t first, uint32_t last,
                    uint32_t removeFlags) {
    WinStart();
    int remove = (removeFlags & kPmRemove) != 0;
    int painting = (first == 0 && last == 0) || (first <= kWmPaint && kWmPaint <= last);
    // Queued messages go before painting, so a window is repainted only when no queued message
    // fits the filter.
    if (QueueTake(msg, window, first, last, remove)) return 1;
    if (painting && PaintTake(msg, window)) return 1;
    // New input is read only when nothing at all is queued: a filtered look
    // at a queue that still holds messages is not the program waiting.
    if (gWs.frontEnd && gWs.frontEnd->waitInput && PlatQueueLength() == 0) {
        // The wait may bring in input or leave a window invalid, so both sources are tried once
        // more before giving up.
        gWs.frontEnd->waitInput(kPlatPeekWaitMs);
        if (QueueTake(msg, window, first, last, remove)) return 1;
        if (painting && PaintTake(msg, window)) return 1;
    }
    return 0;
}

int PlatGetKeyState(uint32_t virtualKey) {
    WinStart();
    return gWs.keyDown[virtualKey & 0xFF] ? 0x8000 : 0;
}

int PlatTranslateMessage(const PlatMsg* msg) {
    if (!msg || msg->message != kWmKeyDown) return 0;
    char16_t ch = msg->character;
    uint32_t vk = (uint32_t)msg->wParam;
    int shift = gWs.keyDown[kVkShift], ctrl = gWs.keyDown[kVkControl];
    if (!ch) {
        // Without a character from the input, one is derived from the key. For 'C' (67), Ctrl
        // gives 67 - 65 + 1 = 3, Shift gives 67 and neither gives 99, which is 'c'.
        if (vk >= 'A' && vk <= 'Z')
            ch = ctrl ? (char16_t)(vk - 'A' + 1) : (char16_t)(shift ? vk : vk + 32);
        else if ((vk >= '0' && vk <= '9') || vk == kVkSpace)
            ch = (char16_t)vk;
        else if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)
            ch = (char16_t)vk;
    }
    if (!ch) return 0;
    // The character comes before anything else waiting, as the key's own
    // follow-up (its key up is still behind it).
    return Post(msg->window, kWmChar, ch, msg->lParam, 0, 1);
}

PlatLResult PlatDispatchMessage(const PlatMsg* msg) {
    // A message whose window has gone since it was taken is dropped here.
    if (!msg || !WinGet(msg->window)) return 0;
    return PlatSendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}
