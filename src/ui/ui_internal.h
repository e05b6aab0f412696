// Shared by the window layer's own files only.
#pragma once

#include "platform/window.h"

// Units of a window text the layer reads or writes, with the final zero.
constexpr int kUiTextMax = 1024;

// Installs the font table's measuring and setting calls (fonts.cpp).
void UiFontHooksInstall();
// Clears the Shift and Ctrl flags and any scanner input (procs.cpp).
void UiResetInput();
// Runs an action without the layer's close step (the close message itself).
ErrorCode UiActionRun(PlatHwnd window, uint16_t control, uint16_t action);
