// Bar mode: the push buttons of the window in front worked from the
// keyboard, for terminals without a mouse (frontend.h). The mode lives
// beside the queue: the bar key and the keys that follow it are acted on as
// they are taken, in their order among the other input, and never reach the
// control that has the focus. The focus itself does not move until a button
// is pressed, so that Escape leaves everything as it was.
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

namespace {

PlatKeyHelpSource gKeyHelp;

PlatHwnd RootOfInput() {
    return WinRootOf(PlatInputWindow());
}

bool IsPushButton(const WinRecord* w) {
    if (w == nullptr || w->control != kWinButton) return false;
    uint32_t type = w->style & kBsTypeMask;
    return type == kBsPushButton || type == kBsDefPushButton || type == kBsOwnerDraw;
}

bool Usable(const WinRecord* w) {
    return IsPushButton(w) && WinVisibleChain(w) && WinEnabledChain(w);
}

// The usable push buttons of root in reading order (row, then column);
// returns the count (at most max).
int Buttons(PlatHwnd root, PlatHwnd* out, int max) {
    PlatHwnd list[kWinMaxWindows];
    int n = PlatChildWindows(root, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    int count = 0;
    for (int i = 0; i < n && count < max; i++) {
        WinRecord* w = WinGet(list[i]);
        if (!Usable(w)) continue;
        WinCellArea a = WinCells(w);
        int j = count++;
        for (; j > 0; j--) {
            WinCellArea b = WinCells(WinGet(out[j - 1]));
            if (b.top < a.top || (b.top == a.top && b.left <= a.left)) break;
            out[j] = out[j - 1];
        }
        out[j] = list[i];
    }
    return count;
}

// The mode is off when its window is no longer in front, its button is
// gone or cannot be pressed, or a message box is up.
bool Valid() {
    if (gWs.barButton == 0) return false;
    WinRecord* b = WinGet(gWs.barButton);
    if (!Usable(b) || WinRootOf(gWs.barButton) != gWs.barRoot || RootOfInput() != gWs.barRoot ||
        PlatOpenBox() != nullptr) {
        PlatBarLeave();
        return false;
    }
    return true;
}

void Focus(PlatHwnd button) {
    if (gWs.barButton != button) WinChanged();
    gWs.barButton = button;
}

void Enter() {
    PlatHwnd root = RootOfInput();
    PlatHwnd list[kWinMaxWindows];
    if (root == 0 || Buttons(root, list, kWinMaxWindows) == 0) return;
    gWs.barRoot = root;
    Focus(list[0]);
}

// Moves by step among the buttons (wrapping round), or to the first (step
// -2) or the last (step 2).
void Move(int step) {
    PlatHwnd list[kWinMaxWindows];
    int n = Buttons(gWs.barRoot, list, kWinMaxWindows);
    if (n == 0) {
        PlatBarLeave();
        return;
    }
    int at = 0;
    while (at < n && list[at] != gWs.barButton) at++;
    if (step == -2)
        at = 0;
    else if (step == 2)
        at = n - 1;
    else
        at = ((at + step) % n + n) % n;
    Focus(list[at]);
}

// A tap on the button: its button down and up, ahead of anything queued.
void Press(PlatHwnd button) {
    PlatBarLeave();
    WinRecord* w = WinGet(button);
    if (w == nullptr) return;
    PlatLParam at = PlatMakeLParam(w->width / 2, w->height / 2);
    WinPostFront(button, kWmLButtonUp, 0, at);
    WinPostFront(button, kWmLButtonDown, 1, at);
}

}  // namespace

PlatHwnd PlatBarFocus() {
    WinStart();
    return Valid() ? gWs.barButton : 0;
}

void PlatBarLeave() {
    if (gWs.barButton != 0) WinChanged();
    gWs.barRoot = gWs.barButton = 0;
}

int WinBarTakes(const PlatMsg& m) {
    if (m.message != kWmKeyDown && m.message != kWmKeyUp) return 0;
    uint32_t vk = (uint32_t)m.wParam;
    if (vk == kPlatVkBar) {
        if (m.message == kWmKeyDown && PlatOpenBox() == nullptr) {
            if (Valid())
                Move(1);
            else
                Enter();
        }
        return 1;
    }
    if (!Valid() || vk == kVkShift || vk == kVkControl) return 0;
    if (m.message == kWmKeyUp) return 1;
    switch (vk) {
        case kVkLeft:
        case kVkUp:
            Move(-1);
            break;
        case kVkRight:
        case kVkDown:
            Move(1);
            break;
        case kVkTab:
            Move(gWs.keyDown[kVkShift] ? -1 : 1);
            break;
        case kVkHome:
            Move(-2);
            break;
        case kVkEnd:
            Move(2);
            break;
        case kVkReturn:
        case kVkSpace:
            Press(gWs.barButton);
            break;
        case kVkEscape:
            PlatBarLeave();
            break;
        default:
            break;  // nothing else works the bar, and nothing reaches the field
    }
    return 1;
}

void PlatSetKeyHelpSource(PlatKeyHelpSource source) {
    gKeyHelp = source;
}

PlatKeyHelpSource PlatGetKeyHelpSource() {
    return gKeyHelp;
}

void PlatSetScreenNeeded(int columns, int rows) {
    WinStart();
    gWs.neededColumns = columns > 0 ? columns : 0;
    gWs.neededRows = rows > 0 ? rows : 0;
    WinChanged();
}

int PlatScreenTooSmall() {
    WinStart();
    return gWs.screenColumns < gWs.neededColumns || gWs.screenRows < gWs.neededRows;
}
