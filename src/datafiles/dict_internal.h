// Pieces of the data dictionary shared between its source files.
#pragma once

#include "core/types.h"

// Installs the field access of the expression engine (FIELD{FILE} terms).
void DictInstallFieldAccess();
// Frees the block of record buffers; every file is unopened afterwards.
void DictReleaseBuffers();
// Deletes the temporary files FilePathOf kind 7 has named, and forgets them.
void DictRemoveTempFiles();
// The dictionary's change count: every file, field or key added and every
// emptying moves it on, so that what was looked up in it can be kept while
// it stays the same.
extern uint32_t gDictChanges;
