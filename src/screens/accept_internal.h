// What the accept window files share among themselves.
#pragma once

#include <cstdint>

#include "core/types.h"

// Shows a stored value in field n's control of the current window (the
// provider's writes and the fields' own stores).
void FieldShow(uint16_t n, StrRef stored);
// The "SCRBACK" transfer of an already evaluated text.
ErrorCode ScreenSaveValue(StrRef value, int direction);
// Whether field n is among its own dependents: a value typed into it is
// taken up by the fields that depend on it, and the field itself starts
// again (the amount of an adding form, cleared once added to the total).
bool FieldAddsUp(uint16_t n);
