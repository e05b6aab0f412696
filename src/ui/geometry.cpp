// The geometry records and the cell arithmetic.
#include "ui/geometry.h"

#include "core/area.h"
#include "core/text.h"
#include "services/fonts.h"
#include "ui/ui_internal.h"

namespace {

// Each conversion picks the geometry record afresh and scales cell counts by the font's cell, so a
// setter's change shows in the next result and nothing computed is cached. The two records are
// shared file state: setting the default also clears the override, and an adjustment lands in
// whichever record is in force at that moment. Positions are 1-based pixels and sizes plain
// extents, both worked out in 32 bits and narrowed last.
constexpr ScreenGeometry kGeometryStart = {80, 25, 0, 0, 0, 0};

ScreenGeometry gDefault = kGeometryStart;
ScreenGeometry gOverride = {0, 0, 0, 0, 0, 0};

// The result is a reference, so GeometryAdjust can write through it into the chosen record.
ScreenGeometry& InForce() {
    return gOverride.columns != 0 ? gOverride : gDefault;
}

// Narrows a pixel position: below 0 becomes 0.
uint16_t Position(int32_t v) {
    return static_cast<uint16_t>(v < 0 ? 0 : v > 0xffff ? 0xffff : v);
}

// Narrows a pixel size of something that has one: at least 1.
uint16_t Size(int32_t v) {
    return static_cast<uint16_t>(v < 1 ? 1 : v > 0xffff ? 0xffff : v);
}

// The top of a row counted from the first row of the window (0-based, with
// the rows above already added), as a 32-bit pixel value.
int32_t RowTop(int32_t row0) {
    const ScreenGeometry& g = InForce();
    // Multiplying before the one division keeps rounding from adding up row by row. With spacing
    // 50 and a cell height of 16, row0 2 gives 4800 / 100 + 1 = 49.
    return IntDivRound(row0 * (100 + g.spacing) * UiCellHeight(), 100) + 1;
}

}  // namespace

ScreenGeometry GeometryInForce() {
    return InForce();
}

ScreenGeometry GeometryDefault() {
    return gDefault;
}

ScreenGeometry GeometryOverride() {
    return gOverride;
}

void GeometryDefaultsSet(const uint16_t* s) {
    gDefault = {s[0], s[1], s[2], s[3], s[4], s[5]};
    gOverride = {0, 0, 0, 0, 0, 0};
}

void GeometrySet(uint16_t columns, uint16_t rows) {
    if (gOverride.addedColumns == 0 && gOverride.rowsAbove == 0 && gOverride.spacing == 0) {
        // The copy gives kCellAll something to keep: from the start state, columns 40 with rows
        // kept yields 40 by 25.
        gOverride = gDefault;
    }
    if (columns != kCellAll) gOverride.columns = columns;
    if (rows != kCellAll) gOverride.rows = rows;
    // Zero columns also take the override out of force, whatever rows it holds.
    if (columns == 0) gOverride.addedColumns = 0;
    if (rows == 0) {
        gOverride.rowsAbove = 0;
        gOverride.rowsBelow = 0;
        gOverride.spacing = 0;
    }
}

void GeometryAdjust(uint16_t addedColumns, uint16_t rowsAbove, uint16_t rowsBelow,
                    int16_t spacing) {
    ScreenGeometry& g = InForce();
    if (addedColumns != kCellAll) g.addedColumns = addedColumns;
    if (rowsAbove != kCellAll) g.rowsAbove = rowsAbove;
    if (rowsBelow != kCellAll) g.rowsBelow = rowsBelow;
    if (spacing != -1) g.spacing = static_cast<uint16_t>(spacing);
}

void GeometryRestore(const ScreenGeometry& override) {
    gOverride = override;
}

GeometryState GeometryKeep() {
    return {GeometryDefault(), GeometryOverride()};
}

void GeometryPutBack(const GeometryState& g) {
    const uint16_t settings[6] = {g.normal.columns,   g.normal.rows,      g.normal.addedColumns,
                                  g.normal.rowsAbove, g.normal.rowsBelow, g.normal.spacing};
    // This must come before GeometryRestore, because it clears the override.
    GeometryDefaultsSet(settings);
    GeometryRestore(g.override);
}

void GeometryReset() {
    gDefault = kGeometryStart;
    gOverride = {0, 0, 0, 0, 0, 0};
}

int32_t UiCellWidth() {
    uint16_t w, h;
    CellSize(&w, &h);
    return w;
}

int32_t UiCellHeight() {
    uint16_t w, h;
    CellSize(&w, &h);
    return h;
}

// A zero dimension becomes 1, as window placement divides by the cell width.
void CellSize(uint16_t* width, uint16_t* height) {
    uint16_t w = 0, h = 0;
    FontCell(&w, &h);
    *width = w == 0 ? 1 : w;
    *height = h == 0 ? 1 : h;
}

uint16_t CellX(uint16_t column) {
    const ScreenGeometry& g = InForce();
    if (column == kCellAll) return Position(int32_t{g.columns} * UiCellWidth() + 1);
    // With 2 added columns and a cell width of 8, column 3 starts at (2 + 3 - 1) * 8 + 1 = 33.
    return Position((int32_t{g.addedColumns} + column - 1) * UiCellWidth() + 1);
}

uint16_t CellY(uint16_t row) {
    const ScreenGeometry& g = InForce();
    int32_t row0 = row == kCellAll ? int32_t{g.rows} : int32_t{row} + g.rowsAbove - 1;
    return Position(RowTop(row0));
}

uint16_t CellWidth(uint16_t cells) {
    const ScreenGeometry& g = InForce();
    int32_t n = cells == kCellAll ? int32_t{g.columns} + g.addedColumns : int32_t{cells};
    // Zero is tested first because Size would turn it into 1.
    return n == 0 ? 0 : Size(n * UiCellWidth());
}

uint16_t CellHeight(uint16_t rows) {
    const ScreenGeometry& g = InForce();
    int32_t n = rows == kCellAll ? int32_t{g.rows} + g.rowsAbove + g.rowsBelow : int32_t{rows};
    return n == 0 ? 0 : Size(IntDivRound(n * (100 + g.spacing) * UiCellHeight(), 100));
}

uint16_t CellXFromRight(uint16_t cells) {
    const ScreenGeometry& g = InForce();
    // Capping cells at the column count keeps the subtraction from wrapping; of 80 columns, 10
    // from the right is column 70.
    return CellX(static_cast<uint16_t>(g.columns - (cells < g.columns ? cells : g.columns)));
}

uint16_t CellYFromBottom(uint16_t rows) {
    const ScreenGeometry& g = InForce();
    int32_t row = int32_t{g.rows} + g.rowsBelow - rows;
    // RowTop is called directly so that a negative row survives until Position clamps it.
    return Position(RowTop(row + g.rowsAbove - 1));
}

void CellWindowSize(uint16_t columns, uint16_t rows, uint16_t* width, uint16_t* height) {
    const ScreenGeometry& g = InForce();
    // The zero tests below use the counts before added cells, so a 0 request stays 0 under any
    // adjustment.
    int32_t c = columns == kCellAll ? g.columns : columns;
    int32_t r = rows == kCellAll ? g.rows : rows;
    *width = c == 0 ? 0 : Size(UiCellWidth() * (c + g.addedColumns));
    *height = r == 0
                  ? 0
                  : Size(IntDivRound(
                        UiCellHeight() * (100 + g.spacing) * (r + g.rowsAbove + g.rowsBelow), 100));
}

uint16_t CellEntryWidth(uint16_t characters) {
    int32_t n = characters;
    int32_t cw = UiCellWidth();
    // Each full ten characters takes off half a cell, and a last digit below 6 gives one half
    // back. At cell width 8, 25 characters give 200 - 4 = 196, 27 give 216 - 8 = 208, and 5 give
    // 40 + 4 = 44.
    int32_t w = n * cw - (n / 10 - (n % 10 < 6 ? 1 : 0)) * (cw / 2);
    return Size(w < 15 ? 15 : w);
}
