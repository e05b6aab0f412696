// The font table: up to seven font records, numbered from 0 in the order
// they are added; the most recent is the current font. The window layer
// measures fonts and sets them on windows through FontWindowHooks; until it
// installs them, nothing can be measured and FontApply changes nothing.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kFontRecords = 7;
constexpr uint16_t kFontFaceMax = 32;      // face names are kept when shorter
constexpr uint16_t kFontMeasure = 0xffff;  // FontAdd: measure this size
constexpr uint16_t kFontWeightNormal = 400;
constexpr uint16_t kFontWeightBold = 700;
// The margins added to a font's text metrics to make the character cell.
constexpr uint16_t kFontMarginHeight = 5;
constexpr uint16_t kFontMarginWidth = 3;

// FontApply kinds.
constexpr int kFontSystem = 0;
constexpr int kFontCurrent = 2;

struct FontRecord {
    uint16_t cellHeight;  // pixels; 0 when it could not be measured
    uint16_t cellWidth;
    uint16_t weight;          // 400 or 700, or as given
    char face[kFontFaceMax];  // NUL-terminated; empty when the name was too long
};

// The platform font FontApply asks for.
struct FontDesc {
    int32_t height;
    int32_t width;
    int32_t weight;
    uint8_t charSet;  // 1: the platform's default character set
    char face[kFontFaceMax];
};

struct FontMetrics {
    int32_t height;
    int32_t aveCharWidth;
};

struct FontWindowHooks {
    // Text metrics of the system font / of the font in use; 0 when they
    // cannot be had.
    int (*systemMetrics)(FontMetrics* out);
    int (*currentMetrics)(FontMetrics* out);
    // Sets the window's font with redraw: the font described, or the stock
    // system font when font is null.
    ErrorCode (*setFont)(uint32_t window, const FontDesc* font);
};
extern FontWindowHooks gFontWindowHooks;

// Adds a record (ignored when seven exist). kFontMeasure sizes come from the
// system font plus the margins; weight 0 means 400 and 1 means 700.
void FontAdd(uint16_t height, uint16_t width, uint16_t weight, StrRef face);
uint16_t FontCount();
void FontReset();                 // an empty table again, for a new start in the same process
const FontRecord* FontCurrent();  // null when there is no record
// The character cell of the current font.
void FontCell(uint16_t* width, uint16_t* height);
// The platform font for kind 2 from the current record (false without one).
bool FontDescOfCurrent(FontDesc* font);
// Sets a window's font: kind 0 the system font, kind 2 the current record;
// 163 for other kinds.
ErrorCode FontApply(uint32_t window, int kind);
// Reads the font settings file's first line ⟨height;width;style;face⟩ and
// adds its record; a missing file changes nothing. Returns 1 when a record
// was added.
int FontReadSettings(StrRef fileName);
