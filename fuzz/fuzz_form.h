// The form the front ends' fuzz targets send their keys to: a window with
// an entry field (2001) and a button (3100), set up afresh for each input,
// and the loop that hands it its messages.
#pragma once

#include "platform/platform.h"
#include "platform/window.h"

// The field takes the focus; with boxes, the button opens a message box
// (the terminal's box waits for a person, so its target goes without).
inline PlatLResult FuzzFormProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmCommand && PlatLoWord(wp) == 3100)
        PlatMessageBox(w, "Sure?", "Form", kMbYesNoCancel);
    if (m == kWmSetFocus) PlatSetFocus(PlatGetDlgItem(w, 2001));
    return PlatDefWindowProc(w, m, wp, lp);
}
inline PlatLResult FuzzFormProcNoBox(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmSetFocus) PlatSetFocus(PlatGetDlgItem(w, 2001));
    return PlatDefWindowProc(w, m, wp, lp);
}

// The window system started afresh with the form's class; a front end is
// started next, then FuzzFormOpen.
inline void FuzzFormRegister(bool boxes) {
    PlatWindowReset();
    PlatWndClass wc{};
    wc.windowProc = boxes ? FuzzFormProc : FuzzFormProcNoBox;
    wc.className = u"Form";
    PlatRegisterClass(&wc);
}

inline void FuzzFormOpen() {
    PlatHwnd w =
        PlatCreateWindowEx(0, u"Form", u"Form", 0x80C80080, 0, 0, 300, 150, 0, 0, 0, nullptr);
    PlatCreateWindowEx(0, u"EDIT", u"", kWsChild | kWsVisible | kWsTabStop, 1, 1, 90, 26, w, 2001,
                       0, nullptr);
    PlatCreateWindowEx(0, u"BUTTON", u"OK", kWsChild | kWsVisible | kWsTabStop, 1, 53, 54, 26, w,
                       3100, 0, nullptr);
    PlatShowWindow(w, kSwShow);
}

// Hands the form its messages for at most turns turns, or until it is
// asked to quit.
inline void FuzzFormRun(int turns) {
    PlatMsg m;
    for (int turn = 0; turn < turns; turn++) {
        if (!PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) continue;
        if (m.message == kWmQuit) break;
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
}
