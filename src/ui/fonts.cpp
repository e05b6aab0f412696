// The font table's calls into the platform: measuring the system font and
// the font in use, and setting a window's font. One platform font is kept
// for the font record in use and made again when the record changes.
#include "services/fonts.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

namespace {

PlatHgdi gFont;
FontDesc gFontDesc;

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

// The platform font of a description, made once per description.
PlatHgdi FontOf(const FontDesc& desc) {
    if (gFont != 0 && std::memcmp(&desc, &gFontDesc, sizeof(desc)) == 0) return gFont;
    PlatLogFont lf{};
    lf.height = desc.height;
    lf.width = desc.width;
    lf.weight = desc.weight;
    lf.charSet = desc.charSet;
    UiWiden(StrFromC(desc.face), lf.faceName, 32);
    PlatHgdi font = PlatCreateFontIndirect(&lf);
    if (font == 0) return 0;
    if (gFont != 0) PlatDeleteObject(gFont);
    gFont = font;
    gFontDesc = desc;
    return gFont;
}

int SystemMetrics(FontMetrics* out) {
    return MetricsOf(PlatGetStockObject(kSystemFont), out);
}

int CurrentMetrics(FontMetrics* out) {
    FontDesc desc;
    if (!FontDescOfCurrent(&desc)) return SystemMetrics(out);
    PlatHgdi font = FontOf(desc);
    return font != 0 ? MetricsOf(font, out) : 0;
}

ErrorCode SetFont(uint32_t window, const FontDesc* desc) {
    PlatHgdi font = desc == nullptr ? PlatGetStockObject(kSystemFont) : FontOf(*desc);
    if (font == 0) return kErrWindowsControl;
    PlatSendMessage(window, kWmSetFont, font, 1);
    return 0;
}

}  // namespace

void UiFontHooksInstall() {
    gFont = 0;
    gFontWindowHooks = {SystemMetrics, CurrentMetrics, SetFont};
}
