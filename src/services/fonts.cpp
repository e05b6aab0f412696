// The font table and the font settings file.
#include "services/fonts.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"

FontWindowHooks gFontWindowHooks = {nullptr, nullptr, nullptr};

namespace {

FontRecord gFonts[kFontRecords];
uint16_t gFontCount = 0;

// The cell FontCell gives when there is nothing to measure.
constexpr uint16_t kFallbackCellWidth = 80;
constexpr uint16_t kFallbackCellHeight = 25;
// Width taken off the cell for the font: a 48th of it, at least 3 pixels.
constexpr int32_t kFontWidthShare = 48;
constexpr int32_t kFontWidthMinGap = 3;

bool Measure(int (*fn)(FontMetrics*), FontMetrics* m) {
    return fn != nullptr && fn(m) != 0;
}

}  // namespace

void FontReset() {
    gFontCount = 0;
}

void FontAdd(uint16_t height, uint16_t width, uint16_t weight, StrRef face) {
    if (gFontCount >= kFontRecords) return;
    FontRecord& r = gFonts[gFontCount];
    if (height == kFontMeasure || width == kFontMeasure) {
        FontMetrics m{};
        bool measured = Measure(gFontWindowHooks.systemMetrics, &m);
        if (height == kFontMeasure)
            height = measured ? static_cast<uint16_t>(m.height + kFontMarginHeight) : 0;
        if (width == kFontMeasure)
            width = measured ? static_cast<uint16_t>(m.aveCharWidth + kFontMarginWidth) : 0;
    }
    r.cellHeight = height;
    r.cellWidth = width;
    r.weight = weight == 0 ? kFontWeightNormal : weight == 1 ? kFontWeightBold : weight;
    r.face[0] = '\0';
    if (face.ptr != nullptr && face.len < kFontFaceMax) {
        std::memcpy(r.face, face.ptr, face.len);
        r.face[face.len] = '\0';
    }
    ++gFontCount;
}

uint16_t FontCount() {
    return gFontCount;
}

const FontRecord* FontCurrent() {
    return gFontCount == 0 ? nullptr : &gFonts[gFontCount - 1];
}

void FontCell(uint16_t* width, uint16_t* height) {
    const FontRecord* r = FontCurrent();
    if (r != nullptr && r->cellHeight != 0) {
        *width = r->cellWidth;
        *height = r->cellHeight;
        return;
    }
    FontMetrics m{};
    bool measured = Measure(
        r != nullptr ? gFontWindowHooks.currentMetrics : gFontWindowHooks.systemMetrics, &m);
    if (!measured) {
        *width = kFallbackCellWidth;
        *height = kFallbackCellHeight;
        return;
    }
    *width = static_cast<uint16_t>(m.aveCharWidth + kFontMarginWidth);
    *height = static_cast<uint16_t>(m.height + kFontMarginHeight);
}

bool FontDescOfCurrent(FontDesc* font) {
    const FontRecord* r = FontCurrent();
    if (r == nullptr) return false;
    std::memset(font, 0, sizeof(*font));
    int32_t w = r->cellWidth;
    int32_t gap = IntDivRound(w, kFontWidthShare);
    if (gap < kFontWidthMinGap) gap = kFontWidthMinGap;
    font->height = static_cast<int32_t>(r->cellHeight) - kFontMarginHeight;
    font->width = w - gap;
    font->weight = r->weight;
    font->charSet = 1;
    std::memcpy(font->face, r->face, sizeof(font->face));
    return true;
}

ErrorCode FontApply(uint32_t window, int kind) {
    if (kind != kFontSystem && kind != kFontCurrent) return kErrBadInputData;
    if (gFontWindowHooks.setFont == nullptr) return 0;
    if (kind == kFontSystem) return gFontWindowHooks.setFont(window, nullptr);
    FontDesc font;
    if (!FontDescOfCurrent(&font)) return gFontWindowHooks.setFont(window, nullptr);
    return gFontWindowHooks.setFont(window, &font);
}

int FontReadSettings(StrRef fileName) {
    uint16_t mark = AreaMark();
    uint16_t h = StreamOpen(fileName, kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) {
        AreaRelease(mark);
        return 0;
    }
    StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
    StreamClose(h);
    if (StrStatus(line) != 0) {
        AreaRelease(mark);
        return 0;
    }
    int height = ListItemInt(line, ';', 1);
    int width = ListItemInt(line, ';', 2);
    bool bold = StrFind(ListItem(line, ';', 3), STR("BOLD"), 1) != kNotFound;
    StrRef face = StrTrimBlank(ListItem(line, ';', 4), kTrimBoth);
    FontAdd(static_cast<uint16_t>(height), static_cast<uint16_t>(width), bold ? 1 : 0, face);
    AreaRelease(mark);
    return 1;
}
