// The string lists store: 39 numbered lists of long-lived texts in one
// 65535-byte block (owner tag 1). Lists 0 to 36 are stacks (top = last
// entry), lists 37 and 38 are queues (top = entry 0). A view from DynGet is
// valid only until the next change of any list.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kDynLists = 39;
constexpr uint16_t kDynMaxEntries = 2048;
constexpr uint32_t kDynBlockSize = 65535;
constexpr uint32_t kDynTextSize = kDynBlockSize - 2 * (kDynLists + kDynMaxEntries);  // 61361

// Assigned lists.
constexpr uint16_t kListGlobals = 0;
constexpr uint16_t kListMenuCommands = 5;
constexpr uint16_t kListSettings = 9;
constexpr uint16_t kListVarNames = 12;
constexpr uint16_t kListTextValues = 13;
constexpr uint16_t kListResults = 30;
constexpr uint16_t kListProcessParams = 31;
constexpr uint16_t kListAcceptFields = 32;
constexpr uint16_t kListOpenSets = 33;
constexpr uint16_t kListFollowUps = 34;
constexpr uint16_t kListArgs = 35;
constexpr uint16_t kListLines = 37;
constexpr uint16_t kListCaptions = 38;

// Entries of list 0.
constexpr uint16_t kGlobLocale = 0;
constexpr uint16_t kGlobCommandLine = 1;
constexpr uint16_t kGlobAppId = 2;
constexpr uint16_t kGlobTitle = 3;
constexpr uint16_t kGlobLanguage = 4;
constexpr uint16_t kGlobAppFolder = 5;
constexpr uint16_t kGlobDocFolder = 6;
constexpr uint16_t kGlobHelpFolder = 7;
constexpr uint16_t kGlobFunctions = 8;
constexpr uint16_t kGlobMaskParams = 10;
constexpr uint16_t kGlobDatabase = 11;

// Entries of list 9.
constexpr uint16_t kSetDevices = 0;
constexpr uint16_t kSetAcceptCondition = 1;
constexpr uint16_t kSetLanguageTexts = 2;
constexpr uint16_t kSetAcceptScreen = 6;
constexpr uint16_t kSetAcceptValues = 7;
constexpr uint16_t kSetParamPrefixes = 8;
constexpr uint16_t kSetErrorDetail = 9;
constexpr uint16_t kSetLogFile = 10;

ErrorCode DynInit();               // block table, string area, then the store
uint16_t DynCount(uint16_t list);  // list 39: total of lists 30 to 38
StrRef DynGet(uint16_t list, uint16_t pos);
StrRef DynTop(uint16_t list);
ErrorCode DynSet(uint16_t list, uint16_t pos, StrRef text);
ErrorCode DynPush(uint16_t list, StrRef text);
ErrorCode DynDelete(uint16_t list, uint16_t pos);
ErrorCode DynPop(uint16_t list);
StrRef DynPopValue(uint16_t list);  // new copy of the top, then popped
ErrorCode DynTruncate(uint16_t list, uint16_t n);
// A count of the changes made to the list (every store into it, every
// removal, and each creation of the store): while it stays the same, the
// list holds what it held. Caches of what is derived from a list compare it.
inline uint32_t DynChanges(uint16_t list);
// Bookkeeping, for tests and diagnostics.
uint16_t DynUsedEntries();
uint32_t DynUsedText();

// The change counts behind DynChanges, per list.
extern uint32_t gDynChanges[kDynLists];

inline uint32_t DynChanges(uint16_t list) {
    return list < kDynLists ? gDynChanges[list] : 0;
}
