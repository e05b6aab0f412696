// Masks: picture texts that lay out numbers and texts. In a numeric mask "#"
// and "0" are digit positions ("#" blank when no digit reaches it, "0"
// showing a zero), "." the decimal point and "," a group separator, shown
// in the locale's characters. Every function answers a new entry, or passes
// an error text given to it on.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr int kMaskText = 0;
constexpr int kMaskNumeric = 1;  // with "." and "," as point and separator
constexpr int kMaskAuto = 255;
// Lays out value by mask. Mode 0 never uses the numeric layout, 1 always, 255
// when the first placeholder is a digit position and the value looks numeric.
StrRef MaskApply(StrRef mask, StrRef value, int mode = kMaskAuto);
// Numeric layout of an internal number text; pointFlag selects "." and ","
// instead of the locale characters. Digits that do not fit are dropped.
StrRef MaskNumber(StrRef mask, StrRef value, int pointFlag);
// Text layout; first is the mask's first placeholder.
StrRef MaskText(StrRef mask, StrRef value, char first);
// A mask made ready once for laying out many values the way MaskApply does
// in its automatic mode: its text, its first placeholder and its runs of
// text positions found.
constexpr uint16_t kMaskPreparedMax = 64;
struct MaskPrepared {
    uint16_t length;
    char first;  // the first placeholder, 0 when there is none
    bool text;   // whether a value that is not laid out as a number is put in
    char mask[kMaskPreparedMax];
    char runs[kMaskPreparedMax];  // the mask with its runs of text positions marked
};
// Prepares the mask; false (and nothing prepared) when it is an error text or
// longer than kMaskPreparedMax.
bool MaskPrepare(StrRef mask, MaskPrepared* p);
// MaskApply(mask, value) for the prepared mask.
StrRef MaskApplyPrepared(const MaskPrepared* p, StrRef value);
// width copies of the type's mask character, with the point for "1" to "9".
StrRef MaskDefault(char type, uint16_t width);
// A mask text (the grouped shorthand ⟨0000000,.2⟩ expanded), or a type letter
// followed by a width (⟨28⟩) giving MaskDefault.
StrRef MaskFromShorthand(StrRef shorthand);
