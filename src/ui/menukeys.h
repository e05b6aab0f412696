// The keys of a menu window. Its entries are plain grid buttons, which
// answer only Enter and Space themselves; the menu gives them the keys an
// operator moves through a menu with: Up, Down, Tab and Shift+Tab move
// between the entries, Enter chooses, Escape closes the window and F1 asks
// for help. The window keeps the entry that had the focus and gives it back
// whenever the window gets the focus again (after a submenu closes).
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

// The menu window's procedure: the layer's menu procedure, then the focus
// handed on to the window's entry. A window destroyed without its close
// message gets the close action (17) first.
PlatLResult MenuKeysWindowProc(PlatHwnd window, uint32_t message, PlatWParam wParam,
                               PlatLParam lParam);
// Gives the count buttons from identifier first of window the menu's keys.
// 0, or 179 when a button is missing.
ErrorCode MenuKeysAttach(PlatHwnd window, uint16_t first, uint16_t count);
