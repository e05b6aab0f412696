// Pieces the compiler and the executor share.
#pragma once

#include "core/types.h"

// Splits text at its first space: the word before it (a view), and in *rest
// what follows, trimmed of spaces and tabs.
StrRef ProcFirstWord(StrRef text, StrRef* rest);

struct CompiledProc;
// Splits the statement texts into one view per statement, as one new area
// entry; *texts is null for a procedure without statements. single holds
// the view when the only statement has an empty text (an empty list has no
// items). 145 when the area has no room.
ErrorCode ProcSplitTexts(const CompiledProc* p, StrRef* single, StrRef** texts);
