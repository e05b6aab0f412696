// The font table's calls into the platform: measuring the system font and
// the font in use, and setting a window's font. One platform font is kept
// for the font record in use and made again when the record changes.
#include "startup/fonts.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

namespace {

PlatHgdi gFont;
FontSpec gFontSpec;

int MetricsOf(PlatHgdi font, FontMetrics* out) {
    PlatHdc dc = PlatGetDC(0);
    if (dc == 0) return 0;
    PlatHgdi previous = font != 0 ? PlatSelectObject(dc, font) : 0;
    PlatTextMetrics tm{};
    int ok = PlatGetTextMetrics(dc, &tm);
    if (previous != 0) PlatSelectObject(dc, previous);
    PlatReleaseDC(0, dc);
    if (!ok) return 0;
    out->height = tm.height;
    out->aveCharWidth = tm.aveCharWidth;
    return 1;
}

// The platform font of a spec, made once per spec.
PlatHgdi FontOf(const FontSpec& spec) {
    if (gFont != 0 && std::memcmp(&spec, &gFontSpec, sizeof(spec)) == 0) return gFont;
    PlatLogFont lf{};
    lf.height = spec.height;
    lf.width = spec.width;
    lf.weight = spec.weight;
    lf.charSet = spec.charSet;
    UiWiden(StrFromC(spec.face), lf.faceName, 32);
    PlatHgdi font = PlatCreateFontIndirect(&lf);
    if (font == 0) return 0;
    if (gFont != 0) PlatDeleteObject(gFont);
    gFont = font;
    gFontSpec = spec;
    return gFont;
}

int SystemMetrics(FontMetrics* out) {
    return MetricsOf(PlatGetStockObject(kSystemFont), out);
}

int CurrentMetrics(FontMetrics* out) {
    FontSpec spec;
    if (!FontSpecOfCurrent(&spec)) return SystemMetrics(out);
    PlatHgdi font = FontOf(spec);
    return font != 0 ? MetricsOf(font, out) : 0;
}

ErrorCode SetFont(uint32_t window, const FontSpec* spec) {
    PlatHgdi font = spec == nullptr ? PlatGetStockObject(kSystemFont) : FontOf(*spec);
    if (font == 0) return kErrWindowsControl;
    PlatSendMessage(window, kWmSetFont, font, 1);
    return 0;
}

}  // namespace

void UiFontHooksInstall() {
    gFont = 0;
    gFontWindowHooks = {SystemMetrics, CurrentMetrics, SetFont};
}
