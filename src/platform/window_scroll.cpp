// The scroll state of windows and scrolling their children.
#include "platform/window_internal.h"

// ---- Scroll state ----------------------------------------------------------------

static void ClampScroll(PlatScrollInfo* s) {
    // With a page set, the last position is the one that still shows a full page: range 0 to 99
    // with page 10 gives 99 - 9 = 90. A page of 0 leaves max itself as the limit.
    int32_t top = s->max - (s->page > 0 ? (int32_t)s->page - 1 : 0);
    // A page larger than the range would put top below min; pulling it up leaves min as the one
    // possible position.
    if (top < s->min) top = s->min;
    if (s->pos > top) s->pos = top;
    if (s->pos < s->min) s->pos = s->min;
}

// Only the fields selected by info->mask are stored, but the clamp runs whatever the mask, so a
// new range or page can move the position too. The result is the position after clamping.
int PlatSetScrollInfo(PlatHwnd window, int bar, const PlatScrollInfo* info, int redraw) {
    WinRecord* w = WinGetOrFail(window);
    if (!w || !info || (bar != kSbHorz && bar != kSbVert)) return 0;
    PlatScrollInfo* s = &w->scroll[bar];
    if (info->mask & kSifRange) {
        s->min = info->min;
        s->max = info->max < info->min ? info->min : info->max;
    }
    if (info->mask & kSifPage) s->page = info->page;
    if (info->mask & kSifPos) s->pos = info->pos;
    ClampScroll(s);
    if (redraw) WinChanged();
    return s->pos;
}

int PlatGetScrollInfo(PlatHwnd window, int bar, PlatScrollInfo* info) {
    WinRecord* w = WinGetOrFail(window);
    if (!w || !info || (bar != kSbHorz && bar != kSbVert)) return 0;
    const PlatScrollInfo& s = w->scroll[bar];
    if (info->mask & kSifRange) {
        info->min = s.min;
        info->max = s.max;
    }
    if (info->mask & kSifPage) info->page = s.page;
    if (info->mask & kSifPos) info->pos = s.pos;
    // A stored trackPos of 0 counts as unset and pos is reported instead.
    if (info->mask & kSifTrackPos) info->trackPos = s.trackPos ? s.trackPos : s.pos;
    return 1;
}

int PlatScrollWindowEx(PlatHwnd window, int dx, int dy, const PlatRect*, const PlatRect*,
                       uint32_t flags) {
    WinRecord* w = WinGetOrFail(window);
    if (!w) return 0;
    if (flags & kSwScrollChildren) {
        for (WinRecord& c : gWs.windows) {
            // Only direct children are shifted; the stored coordinates of grandchildren stay as
            // they are.
            if (c.handle && WinIsChild(&c) && c.parent == window) {
                c.x += dx;
                c.y += dy;
            }
        }
    }
    if (flags & kSwInvalidate) w->invalid = w->control == kWinPlain;
    WinChanged();
    return 1;
}
