// Rendering of the window system into terminal cells, the picture both
// front ends show. Pixels become cells by the runtime's character cell,
// rounding to the nearest cell; a window covers the cells from its rounded
// left edge to its rounded right edge.
//
// What each kind of window looks like:
//   framed window   +- Title -----+   the title bar and left border take
//                   |client       |   the window's first row and column;
//                   +-------------+   the right and bottom borders follow
//                                     the client area
//   caption         its text, aligned as its style says
//   entry field     text padded with '_' ('.' when read-only), '*' for each
//                   character of a password; the terminal cursor at the caret;
//                   right-aligned text leaves the last cell for the caret
//   push button     [Label], >Label< when focused, (Label) when disabled;
//                   a row of buttons too narrow for that shows the labels
//                   bare, one blank apart, the focused one as [Label] and a
//                   run of disabled ones in ( ), never a label cut
//   check box       [X] text or [ ] text, with > < and ( ) as for buttons
//   focused field   a '>' in the blank cell before it; its selected text
//                   in its own colour (a snapshot names it on its last line)
//   message box     a framed box centred on the window that raised it (on
//                   the screen when there is none), its text wrapped at
//                   blanks to fit the screen, its buttons always shown
#include <cstdio>
#include <cstring>

#include "platform/frontend.h"
#include "platform/plat_internal.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

// Rounded division of possibly negative pixel positions.
int PlatCellOf(int32_t pixels, int cell) {
    if (cell <= 0) return 0;
    // Doubling both sides adds the half cell in whole numbers: rounding p / c is the floor of (2p
    // + c) / 2c. With a cell of 8, 11 pixels give 30 / 16 = 1 and 12 pixels give 32 / 16 = 2. The
    // 64-bit type keeps the doubling from overflowing.
    int64_t twice = 2 * (int64_t)pixels + cell;
    int64_t d = 2 * (int64_t)cell;
    int64_t q = twice / d;
    // Division in C++ cuts towards zero, so a negative result with a remainder needs one more step
    // down. With a cell of 8, -5 pixels give -2 / 16, which is 0 before the step and -1 after it.
    if (twice % d != 0 && twice < 0) q--;
    return (int)q;
}

// Cells drawn into are clipped to a rectangle of cells.
using Clip = WinCellArea;

static void Put(PlatScreen* s, const Clip& c, int row, int column, char16_t ch, uint8_t attr) {
    // Right and bottom edges are exclusive, here and in the other cell areas of the renderer.
    if (row < c.top || row >= c.bottom || column < c.left || column >= c.right) return;
    // A clip may reach past the screen, so this test is what keeps writes inside the cell array.
    if (row < 0 || row >= s->rows || column < 0 || column >= s->columns) return;
    s->cells[row][column] = PlatCell{ch, attr};
}

static void Fill(PlatScreen* s, const Clip& c, int row, int column, int width, int height,
                 char16_t ch, uint8_t attr) {
    // A width or height of zero or less draws nothing, so callers can pass the size of an empty
    // intersection as it is.
    for (int r = row; r < row + height; r++)
        for (int k = column; k < column + width; k++) Put(s, c, r, k, ch, attr);
}

static void PutText(PlatScreen* s, const Clip& c, int row, int column, const char16_t* text,
                    int length, uint8_t attr) {
    for (int i = 0; i < length; i++) Put(s, c, row, column + i, text[i], attr);
}

static Clip Intersect(const Clip& a, const Clip& b) {
    // Areas that do not meet give a right edge at or before the left, or a bottom at or above the
    // top. Put rejects every cell of such an area.
    Clip r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

WinCellArea WinClientCells(const WinRecord* w) {
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    PlatRect client;
    PlatGetClientRect(w->handle, &client);
    PlatPoint o = WinClientOrigin(w);
    // Each edge is rounded by itself, not the size, so that neighbours sharing a pixel edge also
    // share a cell edge. With a cell of 8, areas from 0 to 12 and from 12 to 24 meet at cell 2
    // with no gap or overlap.
    Clip c{PlatCellOf(o.x, cw), PlatCellOf(o.y, ch), PlatCellOf(o.x + client.right, cw),
           PlatCellOf(o.y + client.bottom, ch)};
    return c;
}

WinCellArea WinCells(const WinRecord* w) {
    if (!(w->style & kWsChild)) {
        // A top-level window is measured from its client area. The frame adds its left column and
        // top row here; the right and bottom borders are left out, and PlatRenderScreen adds them
        // where it needs them.
        Clip c = WinClientCells(w);
        if (WinHasFrame(w)) {
            c.left--;
            c.top--;
        }
        return c;
    }
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    PlatPoint o = WinClientOrigin(w);
    Clip cells{PlatCellOf(o.x, cw), PlatCellOf(o.y, ch), PlatCellOf(o.x + w->width, cw),
               PlatCellOf(o.y + w->height, ch)};
    // A control at least a few pixels high takes its row.
    if (cells.bottom <= cells.top) cells.bottom = cells.top + 1;
    return cells;
}

// Gives the cell of the thumb on a bar that runs from the cell from up to, but not including, to,
// with an arrow in each end cell.
int WinScrollThumb(const PlatScrollInfo& info, int from, int to) {
    int length = to - from;
    // The last page of the range cannot be scrolled past, so it shortens the distance the position
    // can travel. Range 0 to 99 with a page of 10 leaves 99 - 9 = 90.
    int span = info.max - info.min - (info.page > 0 ? (int)info.page - 1 : 0);
    // With nothing to scroll, or no cell between the arrows, the thumb rests just after the first
    // arrow. This also prevents a division by zero.
    if (span <= 0 || length <= 2) return from + 1;
    // The thumb has length - 3 steps between the arrows. On cells 0 to 9 with a span of 90,
    // position 0 gives cell 1, position 45 gives 1 + 45 * 7 / 90 = 4 and position 90 gives cell 8,
    // next to the last arrow.
    return from + 1 + (int)((int64_t)(info.pos - info.min) * (length - 3) / span);
}

static int Aligned(int style, int width, int length) {
    // Text that fills or exceeds the width starts at the left edge, whatever its alignment, so
    // that its beginning is what shows.
    if (length >= width) return 0;
    // The low two bits of the style hold the alignment. In a width of 10, a text of 4 starts at 6
    // when right-aligned and at 3 when centred.
    if ((style & 3) == kSsRight) return width - length;
    if ((style & 3) == kSsCenter) return (width - length) / 2;
    return 0;
}

static void DrawStatic(PlatScreen* s, const Clip& clip, const WinRecord* w, const Clip& cells) {
    int width = cells.right - cells.left;
    int start = Aligned((int)w->style, width, w->textLength);
    uint8_t attr = WinEnabledChain(w) ? kCellText : kCellDisabled;
    // The text goes on the top row only, cut at the width; it is not wrapped.
    int n = w->textLength < width ? w->textLength : width;
    PutText(s, Intersect(clip, cells), cells.top, cells.left + start, w->text, n, attr);
}

static void DrawEdit(PlatScreen* s, const Clip& clip, WinRecord* w, const Clip& cells) {
    int width = cells.right - cells.left;
    if (width <= 0) return;
    int readOnly = (w->style & kEsReadOnly) != 0;
    int enabled = WinEnabledChain(w);
    // While bar mode works the buttons the keys do not reach the field.
    int focused = enabled && PlatGetFocus() == w->handle && PlatBarFocus() == 0;
    uint8_t attr = !enabled   ? kCellDisabled
                   : focused  ? kCellFieldFocus
                   : readOnly ? kCellReadOnly
                              : kCellField;
    char16_t pad = readOnly || !enabled ? u'.' : u'_';
    Clip c = Intersect(clip, cells);
    Fill(s, c, cells.top, cells.left, width, 1, pad, attr);
    int len = w->textLength;
    // A text that fits is shown whole (a full password shows every star);
    // a longer one scrolls with the caret, keeping a cell free for it.
    int room = width - 1 > 0 ? width - 1 : 1;
    if (len <= width) {
        w->firstVisible = 0;
    } else {
        if ((int)w->caret < (int)w->firstVisible) w->firstVisible = w->caret;
        if ((int)w->caret - (int)w->firstVisible > room)
            w->firstVisible = w->caret - (uint32_t)room;
        if (len - (int)w->firstVisible < room) w->firstVisible = (uint32_t)(len - room);
    }
    // Right-aligned text ends one cell short of the edge while it leaves a
    // cell free, so that the caret at its end stands apart from the caret
    // before its last character.
    int start = 0;
    if ((w->style & kEsRight) && len < width)
        start = width - 1 - len;
    else if ((w->style & kEsCenter) && len < width)
        start = (width - len) / 2;
    int first = (int)w->firstVisible;
    int selFrom = (int)(w->anchor < w->caret ? w->anchor : w->caret);
    int selTo = (int)(w->anchor < w->caret ? w->caret : w->anchor);
    if (!focused) selFrom = selTo = 0;
    for (int i = first; i < len && start + i - first < width; i++) {
        char16_t ch = (w->style & kEsPassword) ? u'*' : w->text[i];
        int column = cells.left + start + i - first;
        int selected = i >= selFrom && i < selTo;
        Put(s, c, cells.top, column, ch, selected ? (uint8_t)kCellSelection : attr);
        if (selected && column >= c.left && column < c.right && cells.top >= c.top &&
            cells.top < c.bottom) {
            if (s->selectionRow != cells.top) {
                s->selectionRow = cells.top;
                s->selectionFrom = column;
            }
            s->selectionTo = column + 1;
        }
    }
    if (focused) {
        int column = cells.left + start + (int)w->caret - first;
        if (column >= cells.right) column = cells.right - 1;
        if (column >= c.left && column < c.right && cells.top >= c.top && cells.top < c.bottom) {
            s->cursorVisible = 1;
            s->cursorRow = cells.top;
            s->cursorColumn = column;
        }
    }
}

// A push button has the focus of the keys: the window's focus, or bar
// mode's; a pressed one shows as focused too.
static int ButtonFocused(const WinRecord* w) {
    PlatHwnd bar = PlatBarFocus();
    if (bar != 0) return bar == w->handle;
    return PlatGetFocus() == w->handle || w->pressedBy != 0;
}

static int IsPushButton(const WinRecord* w) {
    uint32_t type = w->style & kBsTypeMask;
    return w->control == kWinButton &&
           (type == kBsPushButton || type == kBsDefPushButton || type == kBsOwnerDraw);
}

// A button of a row drawn bare (LayOutButtonRows): its label where the
// row put it, with the marks its neighbours leave it.
static void DrawFlowed(PlatScreen* s, const Clip& clip, const WinRecord* w) {
    int enabled = WinEnabledChain(w);
    uint8_t attr = !enabled ? kCellDisabled : ButtonFocused(w) ? kCellFocus : kCellButton;
    PutText(s, clip, w->flowTop, w->flowLeft, w->text, w->flowLength, attr);
}

static void DrawButton(PlatScreen* s, const Clip& clip, const WinRecord* w, const Clip& cells) {
    int width = cells.right - cells.left;
    if (width <= 0) return;
    if (w->flowed && IsPushButton(w)) {
        DrawFlowed(s, clip, w);
        return;
    }
    Clip c = Intersect(clip, cells);
    int focused =
        (w->style & kBsTypeMask) == kBsCheckBox || (w->style & kBsTypeMask) == kBsAutoCheckBox
            ? PlatGetFocus() == w->handle
            : ButtonFocused(w);
    int enabled = WinEnabledChain(w);
    uint8_t attr = !enabled ? kCellDisabled : focused ? kCellFocus : kCellButton;
    char16_t open = !enabled ? u'(' : focused ? u'>' : u'[';
    char16_t close = !enabled ? u')' : focused ? u'<' : u']';
    uint32_t type = w->style & kBsTypeMask;
    if (type == kBsCheckBox || type == kBsAutoCheckBox) {
        Fill(s, c, cells.top, cells.left, width, 1, u' ', kCellWindow);
        Put(s, c, cells.top, cells.left, open, attr);
        Put(s, c, cells.top, cells.left + 1, w->check == kBstChecked ? u'X' : u' ', attr);
        Put(s, c, cells.top, cells.left + 2, close, attr);
        PutText(s, c, cells.top, cells.left + 4, w->text, w->textLength, kCellText);
        return;
    }
    Fill(s, c, cells.top, cells.left, width, 1, u' ', attr);
    int inner = width - 2;
    int n = w->textLength < inner ? w->textLength : (inner > 0 ? inner : 0);
    int start = 1 + (inner > n ? (inner - n) / 2 : 0);
    // The brackets hug the label, so that a wide button reads [Label].
    if (width >= 2) {
        Put(s, c, cells.top, cells.left + start - 1, open, attr);
        Put(s, c, cells.top, cells.left + start + n, close, attr);
    }
    PutText(s, c, cells.top, cells.left + start, w->text, n, attr);
}

static void DrawPainted(PlatScreen* s, const Clip& clip, const WinRecord* w) {
    int cw, ch;
    PlatGetCharCell(&cw, &ch);
    PlatPoint o = WinClientOrigin(w);
    PlatPaintItem items[64];
    int n = PlatPaintItems(w->handle, items, 64);
    // PlatPaintItems returns how many items the window has, which can be more than the array
    // holds. The earliest ones are drawn.
    if (n > 64) n = 64;
    for (int i = 0; i < n; i++) {
        const PlatPaintItem& it = items[i];
        // The client origin is added in pixels before rounding, so painted edges line up with the
        // controls, which are rounded the same way.
        Clip r{PlatCellOf(o.x + it.rect.left, cw), PlatCellOf(o.y + it.rect.top, ch),
               PlatCellOf(o.x + it.rect.right, cw), PlatCellOf(o.y + it.rect.bottom, ch)};
        Clip c = Intersect(clip, r);
        if (it.isFill) {
            // The item's own colour is not used: a fill becomes blanks with the kCellPaint
            // attribute.
            Fill(s, c, c.top, c.left, c.right - c.left, c.bottom - c.top, u' ', kCellPaint);
            continue;
        }
        int row = r.top;
        int at = 0;
        // Each pass draws one line of the text. Lines are not wrapped at the rectangle, only cut
        // by it.
        while (at <= it.length) {
            int end = at;
            while (end < it.length && it.text[end] != '\r' && it.text[end] != '\n') end++;
            int length = end - at;
            int width = r.right - r.left;
            int start = 0;
            if ((it.format & 3) == kDtCenter && length < width) start = (width - length) / 2;
            if ((it.format & 3) == kDtRight && length < width) start = width - length;
            for (int k = 0; k < length; k++) {
                int column = r.left + start + k;
                // The cell is read below before Put can check it, so the position is tested here.
                // The clip was already cut to the screen in DrawTopWindow, which makes the read
                // stay inside the array.
                if (column < c.left || column >= c.right || row < c.top || row >= c.bottom)
                    continue;
                // Text over a painted fill keeps the fill's attribute, so the filled area is not
                // broken up behind the letters.
                uint8_t attr = s->cells[row][column].attr == kCellPaint ? kCellPaint : kCellWindow;
                Put(s, c, row, column, it.text[at + k], attr);
            }
            row++;
            // Stepping onto the LF of a CR LF pair makes the two count as one break, as in
            // PlatDrawText.
            if (end < it.length && it.text[end] == '\r' && end + 1 < it.length &&
                it.text[end + 1] == '\n')
                end++;
            if (end >= it.length) break;
            at = end + 1;
        }
    }
}

// Draws a scroll bar along a border: arrows at the ends, the thumb between.
static void DrawScrollBar(PlatScreen* s, const Clip& clip, const PlatScrollInfo& info, int vertical,
                          int fixed, int from, int to) {
    if (to - from <= 0) return;
    int at = WinScrollThumb(info, from, to);
    for (int i = from; i < to; i++) {
        // The arrows are tested before the thumb, so they win on a short bar. With two cells the
        // thumb falls on the last one and only the arrows show.
        char16_t ch = i == from     ? (vertical ? u'^' : u'<')
                      : i == to - 1 ? (vertical ? u'v' : u'>')
                      : i == at     ? u'#'
                                    : (vertical ? u'|' : u'-');
        if (vertical)
            Put(s, clip, i, fixed, ch, kCellFrame);
        else
            Put(s, clip, fixed, i, ch, kCellFrame);
    }
}

static void DrawChildren(PlatScreen* s, const Clip& clip, const WinRecord* parent);

static void DrawChild(PlatScreen* s, const Clip& clip, WinRecord* w) {
    Clip cells = WinCells(w);
    switch (w->control) {
        case kWinStatic:
            DrawStatic(s, clip, w, cells);
            break;
        case kWinEdit:
            DrawEdit(s, clip, w, cells);
            break;
        case kWinButton:
            DrawButton(s, clip, w, cells);
            break;
        default: {
            // Any other child is a container. Its children get a clip already cut to its own area,
            // so nested windows cannot draw outside any of their parents.
            Clip c = Intersect(clip, cells);
            Fill(s, c, c.top, c.left, c.right - c.left, c.bottom - c.top, u' ', kCellWindow);
            DrawPainted(s, c, w);
            DrawChildren(s, c, w);
            break;
        }
    }
}

// The push buttons of a row (visible children of one parent whose cells
// begin on the same screen row) that cannot all show [Label] in their own
// cells are laid out bare: the labels one blank apart, with a cell at each
// end for the marks, centred on the cells the buttons take and kept inside
// the clip. When even that is wider than the clip, the labels that fit are
// shown, from the one bar mode focuses when it is in the row; the others
// are left out, never cut. Draws the row's blanks and marks (the labels are
// drawn with their buttons, in stacking order) and sets each button's flow
// fields.
static void LayOutRow(PlatScreen* s, const Clip& clip, WinRecord** row, int n) {
    int fits = 1, from = 0x7FFFFFFF, to = -0x7FFFFFFF;
    for (int i = 0; i < n; i++) {
        Clip cells = WinCells(row[i]);
        if (row[i]->textLength + 2 > cells.right - cells.left) fits = 0;
        if (cells.left < from) from = cells.left;
        if (cells.right > to) to = cells.right;
    }
    for (int i = 0; i < n; i++) row[i]->flowed = 0;
    if (fits) return;
    int room = clip.right - clip.left;
    // The buttons shown: all, or a run that fits and holds the focused one.
    int first = 0, last = n - 1;
    auto width = [&](int a, int b) {
        int total = 1;
        for (int i = a; i <= b; i++) total += row[i]->textLength + 1;
        return total;
    };
    if (width(first, last) > room) {
        int focused = 0;
        for (int i = 0; i < n; i++)
            if (row[i]->handle == PlatBarFocus()) focused = i;
        first = last = focused;
        while (last + 1 < n && width(first, last + 1) <= room) last++;
        while (first > 0 && width(first - 1, last) <= room) first--;
    }
    int total = width(first, last);
    int left = from + (to - from - total) / 2;
    if (left + total > clip.right) left = clip.right - total;
    if (left < clip.left) left = clip.left;
    int top = WinCells(row[0]).top;
    Fill(s, clip, top, from, to - from, 1, u' ', kCellWindow);
    Fill(s, clip, top, left, total, 1, u' ', kCellWindow);
    // Marks: the focused button between [ and ] (> and < would read as
    // labels of a bar of arrows), a run of disabled ones between ( and );
    // the focus marks win a cell both want.
    int at = left + 1;
    int runOpen = 0;
    for (int i = first; i <= last; i++) {
        WinRecord* b = row[i];
        int len = b->textLength < room - 2 ? b->textLength : (room - 2 > 0 ? room - 2 : 0);
        b->flowed = 1;
        b->flowLeft = at;
        b->flowTop = top;
        b->flowLength = len;
        int disabled = !WinEnabledChain(b);
        if (disabled && !runOpen) Put(s, clip, top, at - 1, u'(', kCellWindow);
        int nextDisabled = i < last && !WinEnabledChain(row[i + 1]);
        if (disabled && !nextDisabled) Put(s, clip, top, at + len, u')', kCellWindow);
        runOpen = disabled;
        at += len + 1;
    }
    // A row shown in part says so at the end where buttons are left out.
    if (first > 0) Put(s, clip, top, left, u'<', kCellWindow);
    if (last < n - 1) Put(s, clip, top, left + total - 1, u'>', kCellWindow);
    for (int i = first; i <= last; i++) {
        WinRecord* b = row[i];
        if (!WinEnabledChain(b) || !ButtonFocused(b)) continue;
        Put(s, clip, top, b->flowLeft - 1, u'[', kCellFocus);
        Put(s, clip, top, b->flowLeft + b->flowLength, u']', kCellFocus);
    }
    // Buttons left out are not drawn and take no clicks.
    for (int i = 0; i < n; i++)
        if (i < first || i > last) {
            row[i]->flowed = 1;
            row[i]->flowLength = 0;
            row[i]->flowLeft = -1;
        }
}

static void LayOutButtonRows(PlatScreen* s, const Clip& clip, PlatHwnd* list, int n) {
    WinRecord* buttons[kWinMaxWindows];
    int count = 0;
    for (int i = 0; i < n; i++) {
        WinRecord* c = WinGet(list[i]);
        if (!IsPushButton(c)) continue;
        c->flowed = 0;
        if (c->style & kWsVisible) buttons[count++] = c;
    }
    // By row, then from the left.
    for (int i = 1; i < count; i++) {
        WinRecord* b = buttons[i];
        Clip cb = WinCells(b);
        int j = i;
        for (; j > 0; j--) {
            Clip ca = WinCells(buttons[j - 1]);
            if (ca.top < cb.top || (ca.top == cb.top && ca.left <= cb.left)) break;
            buttons[j] = buttons[j - 1];
        }
        buttons[j] = b;
    }
    for (int i = 0; i < count;) {
        int top = WinCells(buttons[i]).top, j = i;
        while (j < count && WinCells(buttons[j]).top == top) j++;
        LayOutRow(s, clip, buttons + i, j - i);
        i = j;
    }
}

// Children are drawn lowest in the stacking order first, so that upper ones
// cover them.
static void DrawChildren(PlatScreen* s, const Clip& clip, const WinRecord* parent) {
    PlatHwnd list[kWinMaxWindows];
    int n = PlatChildWindows(parent->handle, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    for (int i = 1; i < n; i++) {
        PlatHwnd h = list[i];
        uint32_t z = WinGet(h)->z;
        int j = i;
        for (; j > 0 && WinGet(list[j - 1])->z > z; j--) list[j] = list[j - 1];
        list[j] = h;
    }
    LayOutButtonRows(s, clip, list, n);
    for (int i = 0; i < n; i++) {
        WinRecord* c = WinGet(list[i]);
        if (c->style & kWsVisible) DrawChild(s, clip, c);
    }
}

static void DrawTopWindow(PlatScreen* s, WinRecord* w, int active) {
    Clip screen{0, 0, s->columns, s->rows};
    Clip client = WinClientCells(w);
    if (WinHasFrame(w)) {
        // The borders lie one cell outside the client area on each side, so the frame takes no
        // room from the contents.
        int left = client.left - 1, top = client.top - 1;
        int right = client.right, bottom = client.bottom;
        uint8_t frame = active ? kCellFrameActive : kCellFrame;
        Fill(s, screen, top, left, right - left + 1, 1, u'-', frame);
        Fill(s, screen, bottom, left, right - left + 1, 1, u'-', frame);
        Fill(s, screen, top, left, 1, bottom - top + 1, u'|', frame);
        Fill(s, screen, top, right, 1, bottom - top + 1, u'|', frame);
        // The lines cross in the corners, so the corner signs have to be put down after them.
        Put(s, screen, top, left, u'+', frame);
        Put(s, screen, top, right, u'+', frame);
        Put(s, screen, bottom, left, u'+', frame);
        Put(s, screen, bottom, right, u'+', frame);
        // The title leaves the corners alone and has a blank on either side. With left 0 and right
        // 19, room is 15: the title takes at most cells 3 to 17 and its closing blank cell 18.
        int room = right - left - 4;
        if (w->textLength > 0 && room > 0) {
            int n = w->textLength < room ? w->textLength : room;
            Put(s, screen, top, left + 2, u' ', kCellTitle);
            PutText(s, screen, top, left + 3, w->text, n, kCellTitle);
            Put(s, screen, top, left + 3 + n, u' ', kCellTitle);
        }
        // Scroll bars replace parts of the border already drawn, between the corners, so they must
        // come after the frame.
        if (w->style & kWsVScroll)
            DrawScrollBar(s, screen, w->scroll[kSbVert], 1, right, client.top, client.bottom);
        if (w->style & kWsHScroll)
            DrawScrollBar(s, screen, w->scroll[kSbHorz], 0, bottom, client.left, client.right);
    }
    Clip c = Intersect(screen, client);
    // The background goes first, then the painted items, then the children, so that controls cover
    // what their parent has painted.
    Fill(s, c, c.top, c.left, c.right - c.left, c.bottom - c.top, u' ', kCellWindow);
    DrawPainted(s, c, w);
    DrawChildren(s, c, w);
}

// Splits box text into lines at CR, LF or CRLF, and wraps lines longer than
// width at their last blank within it (a word longer than width is split
// after its last folder separator, else at the width, as nothing else can
// show it). The blank a line wraps at is dropped.
static int BoxLines(const char* text, int width, int* starts, int* lengths, int max) {
    int n = 0, at = 0;
    int len = text ? (int)strlen(text) : 0;
    if (width < 1) width = 1;
    while (at <= len && n < max) {
        int end = at;
        while (end < len && text[end] != '\r' && text[end] != '\n' && end - at < width) end++;
        int next = end;
        if (end < len && text[end] != '\r' && text[end] != '\n') {
            // Cut at width inside a line: back to the last blank, if any;
            // in a word too long for the line (a path), just after its last
            // folder separator, so that a file's name stays whole.
            int blank = end;
            while (blank > at && text[blank] != ' ') blank--;
            int separator = end - 1;
            while (separator > at && text[separator] != '\\' && text[separator] != '/') separator--;
            if (blank > at) {
                end = blank;
                next = blank + 1;
            } else if (separator > at) {
                end = separator + 1;
                next = end;
            }
            while (end > at && text[end - 1] == ' ') end--;
        } else if (end < len) {
            if (text[end] == '\r' && end + 1 < len && text[end + 1] == '\n') next++;
            next++;
        }
        starts[n] = at;
        lengths[n] = end - at;
        n++;
        if (next >= len && (end >= len || next > len)) break;
        if (next >= len) {
            // A text ending in a line break has an empty last line: not shown.
            break;
        }
        at = next;
    }
    return n;
}

static const char* IconMark(uint32_t style) {
    switch (style & 0xF0) {
        case kMbIconStop:
            return "(x) ";
        case kMbIconQuestion:
            return "(?) ";
        case kMbIconExclamation:
            return "(!) ";
        case kMbIconInformation:
            return "(i) ";
        default:
            return "";
    }
}

static void PutBytes(PlatScreen* s, const Clip& c, int row, int column, const char* text, int n,
                     uint8_t attr) {
    // The cast keeps bytes from 0x80 up in the range 0x80 to 0xFF where char is signed. PlatUtf8Of
    // converts units below 0x100 as single bytes.
    for (int i = 0; i < n; i++) Put(s, c, row, column + i, (unsigned char)text[i], attr);
}

// A box laid out for a screen: its buttons, its text's lines, how many of
// them are shown and its size.
struct BoxFit {
    int answers[3];
    int count;
    int gap;  // blanks between buttons
    int buttonsWidth;
    const char* icon;
    int iconWidth;
    int starts[64], lengths[64];
    int lines;  // of the wrapped text
    int shown;  // of them on the screen at once
    int inner;  // the width inside the frame's blank margins
    int width, height;
};

static void FitBox(int columns, int rows, const PlatBoxState* box, BoxFit* f) {
    f->count = PlatBoxButtons(box->style, f->answers);
    // The button row: [Label] with two blanks between, or fewer on a screen
    // too narrow for them.
    int labels = 0;
    for (int i = 0; i < f->count; i++) labels += (int)strlen(PlatBoxLabel(f->answers[i])) + 2;
    int maxInner = columns - 4 > 1 ? columns - 4 : 1;
    f->gap = 2;
    while (f->gap > 0 && labels + f->gap * (f->count - 1) > maxInner) f->gap--;
    f->buttonsWidth = labels + f->gap * (f->count - 1);
    f->icon = IconMark(box->style);
    f->iconWidth = (int)strlen(f->icon);
    if (f->iconWidth + 8 > maxInner) {
        f->icon = "";
        f->iconWidth = 0;
    }
    f->lines = BoxLines(box->text, maxInner - f->iconWidth, f->starts, f->lengths, 64);
    // A blank either side of the buttons where the screen has the room.
    int inner = f->buttonsWidth + 2 < maxInner ? f->buttonsWidth + 2 : maxInner;
    if (inner < f->buttonsWidth) inner = f->buttonsWidth;
    for (int i = 0; i < f->lines; i++)
        if (f->lengths[i] + f->iconWidth > inner) inner = f->lengths[i] + f->iconWidth;
    int captionLength = box->caption ? (int)strlen(box->caption) : 0;
    if (captionLength + 4 > inner) inner = captionLength + 4;
    if (inner > maxInner) inner = maxInner;
    f->inner = inner;
    // The frame, the text, a blank row and the buttons; on a screen too low
    // the blank row goes first, then lines of the text, never the buttons.
    int blankRow = 1;
    f->shown = f->lines;
    if (f->shown + 4 > rows) blankRow = 0;
    if (f->shown + 3 > rows) f->shown = rows - 3 > 1 ? rows - 3 : 1;
    f->width = inner + 4;
    f->height = f->shown + 3 + blankRow;
}

int PlatBoxHiddenLines(const PlatBoxState* box) {
    BoxFit f;
    FitBox(gWs.screenColumns, gWs.screenRows, box, &f);
    return f.lines - f.shown;
}

static void DrawBox(PlatScreen* s, const PlatBoxState* box, const Clip* ownerCells) {
    Clip screen{0, 0, s->columns, s->rows};
    BoxFit f;
    FitBox(s->columns, s->rows, box, &f);
    int width = f.width, height = f.height, inner = f.inner, iconWidth = f.iconWidth;
    // Centred on the window that raised it as it is drawn (its frame
    // included); on the screen when there is none.
    Clip over{0, 0, s->columns, s->rows};
    if (ownerCells != nullptr) over = *ownerCells;
    int left = over.left + (over.right - over.left - width) / 2;
    int top = over.top + (over.bottom - over.top - height) / 2;
    if (left + width > s->columns) left = s->columns - width;
    if (top + height > s->rows) top = s->rows - height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    Fill(s, screen, top, left, width, height, u' ', kCellBox);
    Fill(s, screen, top, left, width, 1, u'-', kCellBox);
    Fill(s, screen, top + height - 1, left, width, 1, u'-', kCellBox);
    Fill(s, screen, top, left, 1, height, u'|', kCellBox);
    Fill(s, screen, top, left + width - 1, 1, height, u'|', kCellBox);
    Put(s, screen, top, left, u'+', kCellBox);
    Put(s, screen, top, left + width - 1, u'+', kCellBox);
    Put(s, screen, top + height - 1, left, u'+', kCellBox);
    Put(s, screen, top + height - 1, left + width - 1, u'+', kCellBox);
    int captionLength = box->caption ? (int)strlen(box->caption) : 0;
    if (captionLength > 0 && width > 6) {
        int n = captionLength < width - 6 ? captionLength : width - 6;
        Put(s, screen, top, left + 2, u' ', kCellBox);
        PutBytes(s, screen, top, left + 3, box->caption, n, kCellBox);
        Put(s, screen, top, left + 3 + n, u' ', kCellBox);
    }
    // A text longer than the box shows the lines from box->first on (Up and
    // Down scroll it): the last line shown ends in "..." while more follow,
    // and the frame beside the first one shows '^' while lines are above.
    int first = box->first;
    if (first > f.lines - f.shown) first = f.lines - f.shown;
    if (first < 0) first = 0;
    Clip text{left + 2, top + 1, left + 2 + inner, top + 1 + f.shown};
    for (int i = 0; i < f.shown; i++) {
        if (i == 0) PutBytes(s, text, top + 1, left + 2, f.icon, iconWidth, kCellBox);
        int line = first + i;
        int n = f.lengths[line];
        int more = i == f.shown - 1 && line + 1 < f.lines;
        if (more && n > inner - iconWidth - 3)
            n = inner - iconWidth - 3 > 0 ? inner - iconWidth - 3 : 0;
        PutBytes(s, text, top + 1 + i, left + 2 + iconWidth, box->text + f.starts[line], n,
                 kCellBox);
        if (more) PutBytes(s, text, top + 1 + i, left + 2 + iconWidth + n, "...", 3, kCellBox);
    }
    if (first > 0) Put(s, screen, top + 1, left + width - 1, u'^', kCellBox);
    int x = left + (width - f.buttonsWidth) / 2;
    for (int i = 0; i < f.count; i++) {
        const char* label = PlatBoxLabel(f.answers[i]);
        int n = (int)strlen(label);
        int focused = i == box->focus;
        uint8_t attr = focused ? kCellBoxFocus : kCellBox;
        Put(s, screen, top + height - 2, x, focused ? u'>' : u'[', attr);
        PutBytes(s, screen, top + height - 2, x + 1, label, n, attr);
        Put(s, screen, top + height - 2, x + 1 + n, focused ? u'<' : u']', attr);
        x += n + 2 + f.gap;
    }
}

// The cells a top-level window takes as drawn, its right and bottom
// borders (just past it) included.
static Clip DrawnCells(const WinRecord* w) {
    Clip c = WinCells(w);
    if (WinHasFrame(w)) {
        c.right++;
        c.bottom++;
    }
    return c;
}

// A screen smaller than the program needs: the size it has and the size it
// needs, centred, wrapped at blanks to the screen's width.
static void DrawTooSmall(PlatScreen* s) {
    char text[160];
    snprintf(text, sizeof text,
             "The screen is %d x %d; this program needs at least %d x %d. Make it larger.",
             gWs.screenColumns, gWs.screenRows, gWs.neededColumns, gWs.neededRows);
    Clip screen{0, 0, s->columns, s->rows};
    int starts[16], lengths[16];
    int lines = BoxLines(text, s->columns, starts, lengths, 16);
    int top = (s->rows - lines) / 2 > 0 ? (s->rows - lines) / 2 : 0;
    for (int i = 0; i < lines && top + i < s->rows; i++) {
        int left = (s->columns - lengths[i]) / 2 > 0 ? (s->columns - lengths[i]) / 2 : 0;
        PutBytes(s, screen, top + i, left, text + starts[i], lengths[i], kCellBox);
    }
}

// The focused entry field of the window on top gets a '>' in the blank
// cell before it, so that a picture without colours shows it too.
static void MarkFocusedField(PlatScreen* s, PlatHwnd topmost) {
    WinRecord* f = WinGet(PlatGetFocus());
    if (!f || f->control != kWinEdit || WinRootOf(f->handle) != topmost || PlatBarFocus() != 0 ||
        !WinVisibleChain(f) || !WinEnabledChain(f))
        return;
    Clip cells = WinCells(f);
    Clip client = WinClientCells(WinGet(topmost));
    int row = cells.top, column = cells.left - 1;
    if (row < 0 || row >= s->rows || column < 0 || column >= s->columns) return;
    if (column < client.left || row < client.top || row >= client.bottom) return;
    PlatCell& cell = s->cells[row][column];
    if (cell.ch == u' ' && cell.attr == kCellWindow) cell = PlatCell{u'>', kCellWindow};
}

void PlatRenderScreen(PlatScreen* s) {
    int columns, rows;
    PlatGetScreenCells(&columns, &rows);
    s->columns = columns < kPlatScreenMaxColumns ? columns : kPlatScreenMaxColumns;
    s->rows = rows < kPlatScreenMaxRows ? rows : kPlatScreenMaxRows;
    s->cursorVisible = 0;
    s->cursorRow = s->cursorColumn = 0;
    s->selectionRow = -1;
    s->selectionFrom = s->selectionTo = 0;
    for (int r = 0; r < s->rows; r++)
        for (int c = 0; c < s->columns; c++) s->cells[r][c] = PlatCell{u' ', kCellDesktop};
    if (PlatScreenTooSmall()) {
        DrawTooSmall(s);
        return;
    }
    PlatHwnd tops[kWinMaxWindows];
    int n = PlatTopWindows(tops, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    PlatHwnd active = PlatGetActiveWindow();
    PlatHwnd topmost = 0;
    Clip topCells{0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        WinRecord* w = WinGet(tops[i]);
        if (w && (w->style & kWsVisible)) {
            DrawTopWindow(s, w, w->handle == active);
            topmost = w->handle;
            topCells = DrawnCells(w);
        }
    }
    // The cursor and the selection show only in the window on top.
    if (WinRootOf(PlatGetFocus()) != topmost) {
        s->cursorVisible = 0;
        s->selectionRow = -1;
    }
    if (topmost != 0) MarkFocusedField(s, topmost);
    PlatBoxState* box = PlatOpenBox();
    if (box) {
        // Over the window that raised it when that is on the screen.
        WinRecord* owner = WinGet(WinRootOf(box->owner));
        Clip ownerCells = owner && WinVisibleChain(owner) ? DrawnCells(owner) : topCells;
        DrawBox(s, box, owner || topmost != 0 ? &ownerCells : nullptr);
        s->cursorVisible = 0;
        s->selectionRow = -1;
    }
}

// Writes at most three bytes and no terminating zero; the caller adds that.
int PlatUtf8Of(char16_t unit, char* out) {
    // Control characters, zero included, become '?', so a cell cannot break a line or end the text
    // in PlatScreenText.
    if (unit < 0x20) unit = u'?';
    if (unit < 0x100) {
        char byte = (char)unit;
        char utf8[8];
        int n = PlatToUtf8(&byte, 1, utf8, sizeof utf8);
        if (n > 0 && n <= 3) {
            memcpy(out, utf8, (size_t)n);
            return n;
        }
        out[0] = '?';
        return 1;
    }
    if (unit < 0x800) {
        // Two bytes carry 5 and 6 bits: 0x3A9 becomes CE A9.
        out[0] = (char)(0xC0 | (unit >> 6));
        out[1] = (char)(0x80 | (unit & 0x3F));
        return 2;
    }
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out[0] = (char)(0xE0 | (unit >> 12));
    out[1] = (char)(0x80 | ((unit >> 6) & 0x3F));
    out[2] = (char)(0x80 | (unit & 0x3F));
    return 3;
}

size_t PlatScreenText(const PlatScreen* s, char* out, size_t size) {
    size_t used = 0;
    if (size == 0) return 0;
    for (int r = 0; r < s->rows; r++) {
        // Blanks at the end of a row are left out. An empty row gives last = -1 and only its line
        // break.
        int last = s->columns - 1;
        while (last >= 0 && s->cells[r][last].ch == u' ') last--;
        for (int c = 0; c <= last; c++) {
            char bytes[4];
            int n = PlatUtf8Of(s->cells[r][c].ch, bytes);
            // The 2 reserves room for the line break and the terminating zero, so output that is
            // too long is cut between characters and still ends properly.
            if (used + (size_t)n + 2 > size) break;
            memcpy(out + used, bytes, (size_t)n);
            used += (size_t)n;
        }
        if (used + 2 > size) break;
        out[used++] = '\n';
    }
    out[used] = 0;
    // The length returned does not count the terminating zero.
    return used;
}
