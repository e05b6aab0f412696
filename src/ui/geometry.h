// The character-cell geometry of the window layer. Everything above the
// layer places things in cells (a column, a row, a width in characters);
// this file turns cells into pixels with one geometry record and the
// current font's character cell (FontCell).
//
// Two records exist, the default and the override. The override is in
// force while its columns value is not 0. Every result is an unsigned
// 16-bit pixel count, computed in 32 bits with positions clamped at 0 and
// sizes at 1 before narrowing, so that a column 0 or a row 0 never wraps
// round to a huge pixel value.
#pragma once

#include <cstdint>

#include "core/types.h"

// "Use the geometry's own value" for cell arguments and "keep" for setters.
constexpr uint16_t kCellAll = 0xffff;

struct ScreenGeometry {
    uint16_t columns;       // screen width in cells
    uint16_t rows;          // screen height in cells
    uint16_t addedColumns;  // columns added to the left of column 1
    uint16_t rowsAbove;     // rows added above row 1
    uint16_t rowsBelow;     // rows added below the last row
    uint16_t spacing;       // percent added to the cell height between rows
};

// The record in force (the override while its columns value is not 0,
// else the default).
ScreenGeometry GeometryInForce();
ScreenGeometry GeometryDefault();
ScreenGeometry GeometryOverride();
// Sets the default record (the entry's display defaults; the six values in
// field order). The override is cleared.
void GeometryDefaultsSet(const uint16_t* settings);
// Stores columns and rows in the override (kCellAll keeps a value), first
// copying the default into it when its added columns, rows above and
// spacing are all 0. A columns value of 0 also clears the added columns; a
// rows value of 0 clears rows above, rows below and spacing.
void GeometrySet(uint16_t columns, uint16_t rows);
// Changes the four adjustments of the record in force; kCellAll (or -1 for
// the spacing) keeps a value.
void GeometryAdjust(uint16_t addedColumns, uint16_t rowsAbove, uint16_t rowsBelow, int16_t spacing);
// Restores an override saved with GeometryOverride (accept windows sized to
// their fields put the override back afterwards).
void GeometryRestore(const ScreenGeometry& override);
// Both geometry records, to be put back exactly after a window's build.
struct GeometryState {
    ScreenGeometry normal;
    ScreenGeometry override;
};
GeometryState GeometryKeep();
void GeometryPutBack(const GeometryState& g);
// The state at start: default 80 by 25 with no adjustments, no override.
void GeometryReset();

// ---- Cell arithmetic (pixels, from the geometry in force and FontCell) ------

uint16_t CellX(uint16_t column);          // left edge of a column (kCellAll: past the last)
uint16_t CellY(uint16_t row);             // top edge of a row (kCellAll: past the last)
uint16_t CellWidth(uint16_t cells);       // kCellAll: the full width with added columns
uint16_t CellHeight(uint16_t rows);       // kCellAll: every row with the added ones
uint16_t CellXFromRight(uint16_t cells);  // the column that many cells from the right
uint16_t CellYFromBottom(uint16_t rows);  // the row that many rows from the bottom
// A window's content size for columns and rows (kCellAll: the geometry's);
// a 0 gives a size of 0.
void CellWindowSize(uint16_t columns, uint16_t rows, uint16_t* width, uint16_t* height);
// The pixel width of an entry control of n characters, at least 15.
uint16_t CellEntryWidth(uint16_t characters);
// The current font's cell (width and height in pixels), never 0.
void CellSize(uint16_t* width, uint16_t* height);
