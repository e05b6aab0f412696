// The window classes: the built-in control classes and those the runtime
// registers.
#include <cstring>

#include "platform/window_internal.h"

// ---- Classes ---------------------------------------------------------------------

ClassRecord* WinFindClass(const char16_t* name) {
    if (!name) return nullptr;
    for (int i = 0; i < gWs.classCount; i++)
        if (WinNameEquals(gWs.classes[i].name, name)) return &gWs.classes[i];
    return nullptr;
}

uint32_t PlatRegisterClass(const PlatWndClass* wc) {
    WinStart();
    // The 32 units of the name field include the closing NUL, so 31 characters is the longest name
    // accepted; a longer one is refused rather than cut.
    if (!wc || WinLength(wc->className) == 0 || WinLength(wc->className) >= 32)
        return WinFail(kPlatErrInvalidParameter);
    if (WinFindClass(wc->className)) return WinFail(kPlatErrClassExists);
    if (gWs.classCount >= kWinMaxClasses) return WinFail(kPlatErrInvalidParameter);
    ClassRecord& c = gWs.classes[gWs.classCount++];
    WinCopyName(c.name, 32, wc->className);
    c.wc = *wc;
    // The copied record still points at the caller's name. Pointing it at the table's own copy
    // lets the caller reuse its buffer.
    c.wc.className = c.name;
    c.wc.menuName = nullptr;
    c.control = kWinPlain;
    // The count is already raised here, so the atom is never 0: the class stored at index 3 gets
    // 0xC004.
    return 0xC000u + (uint32_t)gWs.classCount;
}

int PlatGetClassInfo(uint32_t, const char16_t* className, PlatWndClass* wc) {
    WinStart();
    ClassRecord* c = WinFindClass(className);
    if (!c) return WinFail(kPlatErrClassNotFound);
    if (wc) *wc = c->wc;
    return 1;
}
