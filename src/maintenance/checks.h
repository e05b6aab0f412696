// Checks of a whole record or of a document's lines, written as the field
// checks of ALARM$ are: a comma list of items ⟨'message';condition⟩, each
// item evaluated as one expression whose last statement is the condition.
// A condition that holds lets the next item run. One that does not:
//   - a message that is a question (it ends with "?") is asked, No being
//     the default; Yes goes on with the next item, No stops the checks;
//   - any other message refuses: it is shown as bad user data.
// The message is text-expanded first, so it may name what failed
// (⟨'Stock of [IT$] below zero. Save anyway?';...⟩).
//
// ALARMDEL$ (a maintenance window's checks before a record is deleted) and
// ALARMLINS$ (a document's checks of each line before it is saved) are
// written so.
#pragma once

#include <cstdint>

#include "core/types.h"

// The items of a check list, at most this many (each question is asked
// once per run of a list over several lines, its bit kept in *answered).
constexpr uint16_t kChecksMax = 32;

// Runs the checks of list. answered holds the bits (1 << (item - 1)) of the
// questions answered Yes before (a list run once per line asks each
// question once); the questions answered Yes now are added to it. 0 when
// every item holds or was answered Yes; 126 (BADUSERDATA) after a refusal
// was shown; 122 when a question was answered No; an error of evaluation
// (122 and above), shown with the item in its detail.
ErrorCode ChecksRun(StrRef list, uint32_t* answered);
