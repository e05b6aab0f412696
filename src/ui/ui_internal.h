// Shared by the window layer's own files only.
#pragma once

#include "core/types.h"
#include "platform/window.h"

// Units of a window text the layer reads or writes, with the final zero.
constexpr int kUiTextMax = 1024;

// The current character cell in pixels (CellSize), as 32-bit values for
// arithmetic.
int32_t UiCellWidth();
int32_t UiCellHeight();

// Creates a child control of the layer's windows with a single-byte text;
// its handle, or 0.
PlatHwnd UiControlCreate(PlatHwnd parent, const char16_t* className, StrRef text, uint32_t style,
                         uint32_t exStyle, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint16_t id);

// Installs the font table's measuring and setting calls (fonts.cpp).
void UiFontHooksInstall();
// Clears the Shift and Ctrl flags and any scanner input (procs.cpp).
void UiResetInput();
// Runs an action without the layer's close step (the close message itself).
ErrorCode UiActionRun(PlatHwnd window, uint16_t control, uint16_t action);
// Forgets the status line held until the next key (controls.cpp; the layer
// reset).
void UiStatusForget();
