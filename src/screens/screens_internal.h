// What the screen files share among themselves: the table counters.
#pragma once

#include <cstdint>

#include "screens/screens.h"

// The current screen and window (indexes into their tables).
struct ScreenState {
    uint16_t currentScreen;
    uint16_t currentWindow;
};
extern ScreenState gScreenState;

// Sets up both tables on first use; 0 or the table's error.
ErrorCode ScreenTablesReady();
// Stores a built screen at the end of the screens table and makes it
// current. 0 or the table's error.
ErrorCode ScreenStore(const ScreenDef& def);
// Frees a screen's block and empties its slot (restoring the open set when
// it applied one); empty slots at the end are removed.
void ScreenFree(uint16_t index);
// The window record of a slot; null for a free or missing slot. Valid until
// the next change of the windows table.
ScreenWindow* ScreenWindowAt(uint16_t index);
