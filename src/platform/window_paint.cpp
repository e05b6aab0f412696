// Painting and fonts: the drawing objects, device contexts and the painted
// items of each window that the renderer reads.
#include <cstring>

#include "platform/window_internal.h"

// Drawing calls are stored here as records instead of being turned into pixels, and PlatPaintItems
// later hands them to the renderer window by window. A device context, opened by PlatBeginPaint or
// PlatGetDC, carries the window, font and text colour that PlatFillRect and PlatDrawText copy into
// each record. Records stay in drawing order, with their text in one pool shared by the windows.
// PlatBeginPaint removes a window's old records first, so a new paint pass replaces the last one.
// Handles are table indexes plus one, which leaves 0 free to mean failure.
PlatHgdi WinGdiAdd(const GdiRecord& r) {
    for (int i = 0; i < kMaxGdi; i++) {
        if (gWs.gdi[i].kind == kGdiFree) {
            gWs.gdi[i] = r;
            return (PlatHgdi)(i + 1);
        }
    }
    return 0;
}

GdiRecord* WinGdiGet(PlatHgdi h) {
    if (h == 0 || h > (PlatHgdi)kMaxGdi) return nullptr;
    GdiRecord* r = &gWs.gdi[h - 1];
    return r->kind == kGdiFree ? nullptr : r;
}

// Frees a window's painted items.
void WinPaintClear(PlatHwnd window) {
    // Both arrays are packed in place, keeping the order of the records that stay. PaintAdd
    // appends text in record order, so textOut is never past the text being moved. With 3
    // characters of this window at offset 0 and 5 of another at offset 3, the 5 move down to
    // offset 0.
    int out = 0, textOut = 0;
    for (int i = 0; i < gWs.paintCount; i++) {
        PaintRecord r = gWs.paint[i];
        if (r.window == window) continue;
        if (r.item.length > 0) {
            // The old and new places of the text can overlap, which rules out memcpy.
            memmove(&gWs.paintText[textOut], &gWs.paintText[r.textOffset],
                    sizeof(char16_t) * (size_t)r.item.length);
            r.textOffset = textOut;
            textOut += r.item.length;
        }
        gWs.paint[out++] = r;
    }
    gWs.paintCount = out;
    gWs.paintTextUsed = textOut;
}

// ---- Painting and fonts ----------------------------------------------------------

static DcRecord* DcGet(PlatHdc dc) {
    if (dc == 0 || dc > (PlatHdc)kMaxDc) return nullptr;
    DcRecord* d = &gWs.dcs[dc - 1];
    return d->used ? d : nullptr;
}

static PlatHdc DcOpen(PlatHwnd window) {
    for (int i = 0; i < kMaxDc; i++) {
        if (!gWs.dcs[i].used) {
            DcRecord& d = gWs.dcs[i];
            // A reused slot must not keep the text colour or mode of its last user.
            d = DcRecord{};
            d.used = 1;
            d.window = window;
            WinRecord* w = WinGet(window);
            // The window's font may have been deleted since it was set, so its handle is looked up
            // before it is used.
            d.font = w && WinGdiGet(w->font) ? w->font : gWs.stock[kSystemFont];
            d.bkMode = kOpaque;
            return (PlatHdc)(i + 1);
        }
    }
    return 0;
}

PlatHdc PlatBeginPaint(PlatHwnd window, PlatPaintStruct* paint) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    // PaintTake reports a window for as long as this flag is set, so a program that never gets
    // here receives kWmPaint again and again.
    w->invalid = 0;
    WinPaintClear(window);
    WinChanged();
    PlatHdc dc = DcOpen(window);
    if (paint) {
        int32_t cw, ch;
        WinClientSize(w, &cw, &ch);
        paint->dc = dc;
        paint->erase = 1;
        // All earlier items are gone, so the whole client area has to be drawn again, not just a
        // part.
        paint->paint = PlatRect{0, 0, cw, ch};
    }
    return dc;
}

int PlatEndPaint(PlatHwnd, const PlatPaintStruct* paint) {
    if (paint) PlatReleaseDC(0, paint->dc);
    return 1;
}

PlatHdc PlatGetDC(PlatHwnd window) {
    WinStart();
    // Window 0 is allowed and gives a context for measuring text; PaintAdd refuses to record
    // anything for it.
    if (window && !WinGet(window)) return WinFail(kPlatErrInvalidWindowHandle);
    return DcOpen(window);
}

int PlatReleaseDC(PlatHwnd, PlatHdc dc) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    d->used = 0;
    return 1;
}

PlatHgdi PlatGetStockObject(int object) {
    WinStart();
    if (object < 0 || object > kSystemFont) return 0;
    return gWs.stock[object];
}

PlatHgdi PlatGetSysColorBrush(uint32_t color) {
    WinStart();
    return (color & ~kSysColorFlag) == kColorBtnFace ? gWs.buttonFace : gWs.stock[kLtGrayBrush];
}

PlatHgdi PlatCreateSolidBrush(uint32_t colorRef) {
    WinStart();
    GdiRecord r{};
    r.kind = kGdiBrush;
    r.color = colorRef & 0xFFFFFF;
    return WinGdiAdd(r);
}

PlatHgdi PlatCreateFontIndirect(const PlatLogFont* font) {
    WinStart();
    if (!font) return 0;
    GdiRecord r{};
    r.kind = kGdiFont;
    r.height = font->height < 0 ? -font->height : font->height;
    if (r.height == 0) r.height = kPlatSystemFontHeight;
    // Without a width, the system font's proportions are scaled to the height and rounded to
    // nearest. If that font were 8 by 16, height 20 would give (20 * 8 * 2 + 16) / 32 = 10.
    r.width = font->width > 0 ? font->width
                              : (r.height * kPlatSystemFontWidth * 2 + kPlatSystemFontHeight) /
                                    (2 * kPlatSystemFontHeight);
    if (r.width < 1) r.width = 1;
    r.weight = font->weight ? font->weight : 400;
    PlatHgdi h = WinGdiAdd(r);
    // The newest font sets the character cell for the whole screen, but only if it found a free
    // slot.
    if (h) {
        // The runtime's cell is its font plus the margins it adds around it.
        gWs.cellWidth = r.width + kPlatCellMarginWidth;
        gWs.cellHeight = r.height + kPlatCellMarginHeight;
        WinChanged();
    }
    return h;
}

int PlatDeleteObject(PlatHgdi object) {
    GdiRecord* r = WinGdiGet(object);
    if (!r || r->stock) return 0;
    // The slot can be handed out again at once. Until then a context or window still holding the
    // handle gets null from WinGdiGet and falls back to a default.
    r->kind = kGdiFree;
    return 1;
}

PlatHgdi PlatSelectObject(PlatHdc dc, PlatHgdi object) {
    DcRecord* d = DcGet(dc);
    GdiRecord* r = WinGdiGet(object);
    if (!d || !r) return 0;
    // Only fonts are remembered by a context. Other objects get a stock brush as the previous one,
    // so the caller sees success.
    if (r->kind != kGdiFont) return gWs.stock[kWhiteBrush];
    PlatHgdi previous = d->font;
    d->font = object;
    return previous;
}

int PlatSetBkMode(PlatHdc dc, int mode) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    int previous = d->bkMode;
    d->bkMode = mode;
    return previous;
}

uint32_t PlatSetTextColor(PlatHdc dc, uint32_t colorRef) {
    DcRecord* d = DcGet(dc);
    if (!d) return 0;
    uint32_t previous = d->textColor;
    d->textColor = colorRef & 0xFFFFFF;
    return previous;
}

static int PaintAdd(PlatHwnd window, const PlatPaintItem& item, const char16_t* text) {
    if (!window || gWs.paintCount >= kMaxPaintItems) return 0;
    // Text is stored whole or the item is refused; it is not cut to fit.
    if (item.length > kPaintTextPool - gWs.paintTextUsed) return 0;
    PaintRecord& r = gWs.paint[gWs.paintCount++];
    r.window = window;
    r.item = item;
    r.textOffset = gWs.paintTextUsed;
    if (item.length > 0) {
        memcpy(&gWs.paintText[gWs.paintTextUsed], text, sizeof(char16_t) * (size_t)item.length);
        gWs.paintTextUsed += item.length;
    }
    WinChanged();
    return 1;
}

int PlatFillRect(PlatHdc dc, const PlatRect* rect, PlatHgdi brush) {
    DcRecord* d = DcGet(dc);
    GdiRecord* b = WinGdiGet(brush);
    if (!d || !rect || !b || b->kind != kGdiBrush) return 0;
    // A null brush succeeds without leaving a record.
    if (b->nullBrush) return 1;
    PlatPaintItem item{};
    item.isFill = 1;
    item.rect = *rect;
    item.color = b->color;
    return PaintAdd(d->window, item, nullptr);
}

static int FontHeight(const DcRecord* d) {
    GdiRecord* f = WinGdiGet(d->font);
    return f ? f->height + kPlatCellMarginHeight : gWs.cellHeight;
}

int PlatDrawText(PlatHdc dc, const char16_t* text, int count, PlatRect* rect, uint32_t format) {
    DcRecord* d = DcGet(dc);
    if (!d || !text || !rect) return 0;
    if (count < 0) count = WinLength(text);
    int lines = count > 0 ? 1 : 0;
    for (int i = 0; i < count; i++) {
        // CR LF counts as one break, and a break at the very end adds no line: "a\r\nb" gives 2
        // lines, "a\r\n" gives 1.
        if (text[i] == '\r' && i + 1 < count && text[i + 1] == '\n') i++;
        if ((text[i] == '\r' || text[i] == '\n') && i + 1 < count) lines++;
    }
    PlatPaintItem item{};
    item.rect = *rect;
    item.color = d->textColor;
    item.format = format;
    item.length = count;
    // The height is returned even when the item could not be stored, so the caller's layout does
    // not depend on free space.
    PaintAdd(d->window, item, text);
    return lines * FontHeight(d);
}

int PlatGetTextMetrics(PlatHdc dc, PlatTextMetrics* metrics) {
    DcRecord* d = DcGet(dc);
    GdiRecord* f = d ? WinGdiGet(d->font) : nullptr;
    if (!f || !metrics) return 0;
    *metrics = PlatTextMetrics{};
    metrics->height = f->height;
    // Ascent and descent add up to the height exactly: 16 gives 13 and 3.
    metrics->ascent = f->height - f->height / 5;
    metrics->descent = f->height / 5;
    metrics->aveCharWidth = f->width;
    metrics->maxCharWidth = f->width;
    metrics->weight = f->weight;
    return 1;
}

int PlatPaintItems(PlatHwnd window, PlatPaintItem* items, int max) {
    int n = 0;
    for (int i = 0; i < gWs.paintCount; i++) {
        if (gWs.paint[i].window != window) continue;
        // Counting goes on past max, so the result can exceed the number of items written. The
        // text pointers lead into the shared pool and go stale when WinPaintClear packs it.
        if (n < max) {
            items[n] = gWs.paint[i].item;
            items[n].text = &gWs.paintText[gWs.paint[i].textOffset];
        }
        n++;
    }
    return n;
}
