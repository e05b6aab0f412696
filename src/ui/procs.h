// The window procedures of the runtime's top-level windows. The dialog
// procedure passes what it does not handle to the screen procedure; the
// screen and menu procedures pass to the base procedure, which passes
// everything on to the platform's default procedure after its own handling.
#pragma once

#include "platform/window.h"

// Inline accept windows and the maintenance windows.
PlatLResult DialogWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                             PlatLParam lParam);
// The screen form, and every dialog through DialogWindowProc.
PlatLResult ScreenWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                             PlatLParam lParam);
// The menu window.
PlatLResult MenuWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
// Every window.
PlatLResult BaseWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam, PlatLParam lParam);
