// Key scripts of any bytes as standard input brings them, through a pipe
// read in pieces (long lines, lines cut across reads, no final newline), run
// by the headless front end against a form with a field and a button whose
// press opens a message box. Inputs holding a sleep step are skipped, and so
// is what a pipe cannot hold at once.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

PlatLResult FormProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmCommand && PlatLoWord(wp) == 3100)
        PlatMessageBox(w, "Sure?", "Form", kMbYesNoCancel);
    if (m == kWmSetFocus) PlatSetFocus(PlatGetDlgItem(w, 2001));
    return PlatDefWindowProc(w, m, wp, lp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    std::string script(reinterpret_cast<const char*>(data), size);
    if (strcasestr(script.c_str(), "sleep") != nullptr) return 0;
    static FILE* out = fopen("/dev/null", "w");
    int p[2];
    if (pipe(p) != 0) return 0;
    if (write(p[1], data, size) != static_cast<ssize_t>(size)) {
        close(p[0]);
        close(p[1]);
        return 0;
    }
    close(p[1]);
    PlatWindowReset();
    PlatWndClass wc{};
    wc.windowProc = FormProc;
    wc.className = u"Form";
    PlatRegisterClass(&wc);
    PlatHeadlessStart(p[0], out);
    PlatHwnd w =
        PlatCreateWindowEx(0, u"Form", u"Form", 0x80C80080, 0, 0, 300, 150, 0, 0, 0, nullptr);
    PlatCreateWindowEx(0, u"EDIT", u"", kWsChild | kWsVisible | kWsTabStop, 1, 1, 90, 26, w, 2001,
                       0, nullptr);
    PlatCreateWindowEx(0, u"BUTTON", u"OK", kWsChild | kWsVisible | kWsTabStop, 1, 53, 54, 26, w,
                       3100, 0, nullptr);
    PlatShowWindow(w, kSwShow);
    PlatMsg m;
    for (int turns = 0; turns < 100000; turns++) {
        if (!PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) continue;
        if (m.message == kWmQuit) break;
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
    PlatHeadlessStop();
    return 0;
}
