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
//   push button     [Label], >Label< when focused, (Label) when disabled
//   check box       [X] text or [ ] text, with > < and ( ) as for buttons
//   message box     a framed box centred on the window on top (on the
//                   screen when there is none), buttons in a row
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

// Besides drawing, this moves firstVisible, the scroll position kept in the window from one
// rendering to the next. That is why the window is not const here.
static void DrawEdit(PlatScreen* s, const Clip& clip, WinRecord* w, const Clip& cells) {
    int width = cells.right - cells.left;
    if (width <= 0) return;
    int readOnly = (w->style & kEsReadOnly) != 0;
    int enabled = WinEnabledChain(w);
    // Disabled outranks read-only for the colour, while both use the dotted padding.
    uint8_t attr = !enabled ? kCellDisabled : readOnly ? kCellReadOnly : kCellField;
    char16_t pad = readOnly || !enabled ? u'.' : u'_';
    Clip c = Intersect(clip, cells);
    // The padding fills the row first, and the text then replaces the part it needs.
    Fill(s, c, cells.top, cells.left, width, 1, pad, attr);
    int len = w->textLength;
    // A text that fits is shown whole (a full password shows every star);
    // a longer one scrolls with the caret, keeping a cell free for it.
    int room = width - 1 > 0 ? width - 1 : 1;
    if (len <= width) {
        w->firstVisible = 0;
    } else {
        // The view moves only when the caret would leave it, so moving the caret inside the
        // visible part does not shift the text.
        if ((int)w->caret < (int)w->firstVisible) w->firstVisible = w->caret;
        // With a width of 10, room is 9. A text of 15 with the caret at its end moves firstVisible
        // from 0 to 6, which shows characters 6 to 14 and leaves the tenth cell for the caret.
        if ((int)w->caret - (int)w->firstVisible > room)
            w->firstVisible = w->caret - (uint32_t)room;
        // After text is deleted the view slides back to stay filled. In the same field, a text cut
        // to 12 with firstVisible at 6 would show only 6 characters, so firstVisible becomes 3.
        if (len - (int)w->firstVisible < room) w->firstVisible = (uint32_t)(len - room);
    }
    // Right-aligned text ends one cell short of the edge while it leaves a
    // cell free, so that the caret at its end stands apart from the caret
    // before its last character.
    int start = 0;
    // A text of 4 in a width of 10 starts at 5, and the caret after it stands in cell 9.
    if ((w->style & kEsRight) && len < width)
        start = width - 1 - len;
    else if ((w->style & kEsCenter) && len < width)
        start = (width - len) / 2;
    int first = (int)w->firstVisible;
    for (int i = first; i < len && start + i - first < width; i++) {
        char16_t ch = (w->style & kEsPassword) ? u'*' : w->text[i];
        Put(s, c, cells.top, cells.left + start + i - first, ch, attr);
    }
    if (PlatGetFocus() == w->handle) {
        int column = cells.left + start + (int)w->caret - first;
        // A text exactly as wide as the field leaves no free cell, so a caret at its end is held
        // on the last character's cell.
        if (column >= cells.right) column = cells.right - 1;
        // The cursor is set directly and not through Put, so it needs its own test against the
        // clip.
        if (column >= c.left && column < c.right && cells.top >= c.top && cells.top < c.bottom) {
            s->cursorVisible = 1;
            s->cursorRow = cells.top;
            s->cursorColumn = column;
        }
    }
}

static void DrawButton(PlatScreen* s, const Clip& clip, const WinRecord* w, const Clip& cells) {
    int width = cells.right - cells.left;
    if (width <= 0) return;
    Clip c = Intersect(clip, cells);
    int focused = PlatGetFocus() == w->handle;
    int enabled = WinEnabledChain(w);
    // Disabled is tested before focus, so a disabled button shows round brackets even if it still
    // has the focus.
    uint8_t attr = !enabled ? kCellDisabled : focused ? kCellFocus : kCellButton;
    char16_t open = !enabled ? u'(' : focused ? u'>' : u'[';
    char16_t close = !enabled ? u')' : focused ? u'<' : u']';
    uint32_t type = w->style & kBsTypeMask;
    if (type == kBsCheckBox || type == kBsAutoCheckBox) {
        // The mark takes three cells and a blank follows, so the label starts in the fifth cell. A
        // label too long for the control is cut by the clip.
        Fill(s, c, cells.top, cells.left, width, 1, u' ', kCellWindow);
        Put(s, c, cells.top, cells.left, open, attr);
        Put(s, c, cells.top, cells.left + 1, w->check == kBstChecked ? u'X' : u' ', attr);
        Put(s, c, cells.top, cells.left + 2, close, attr);
        PutText(s, c, cells.top, cells.left + 4, w->text, w->textLength, kCellText);
        return;
    }
    Fill(s, c, cells.top, cells.left, width, 1, u' ', attr);
    int inner = width - 2;
    // Two cells are kept for the brackets. In a button one cell wide inner is -1, and the length
    // must not follow it below zero.
    int n = w->textLength < inner ? w->textLength : (inner > 0 ? inner : 0);
    // For "OK" in a width of 10, inner is 8 and start is 1 + 3 = 4. The brackets land in cells 3
    // and 6, around the label in 4 and 5.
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

// Children are drawn lowest in the stacking order first, so that upper ones
// cover them.
static void DrawChildren(PlatScreen* s, const Clip& clip, const WinRecord* parent) {
    PlatHwnd list[kWinMaxWindows];
    int n = PlatChildWindows(parent->handle, list, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    // This insertion sort puts the lowest z first. Equal values keep the order of the list,
    // because only a strictly greater z is moved up.
    for (int i = 1; i < n; i++) {
        PlatHwnd h = list[i];
        uint32_t z = WinGet(h)->z;
        int j = i;
        for (; j > 0 && WinGet(list[j - 1])->z > z; j--) list[j] = list[j - 1];
        list[j] = h;
    }
    for (int i = 0; i < n; i++) {
        WinRecord* c = WinGet(list[i]);
        // Skipping a hidden child also skips everything inside it, since its own children are
        // reached only through DrawChild.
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

// Splits box text into lines at CR, LF or CRLF, and at width.
static int BoxLines(const char* text, int width, int* starts, int* lengths, int max) {
    int n = 0, at = 0;
    int len = text ? (int)strlen(text) : 0;
    // An empty or null text still gives one line of length 0. Text beyond max lines is left out.
    while (at <= len && n < max) {
        int end = at;
        while (end < len && text[end] != '\r' && text[end] != '\n' && end - at < width) end++;
        starts[n] = at;
        lengths[n] = end - at;
        n++;
        if (end >= len) break;
        if (text[end] == '\r' && end + 1 < len && text[end + 1] == '\n') end++;
        // A break character is skipped, but a line cut at the width loses nothing: "abcdef" at
        // width 4 gives "abcd" and "ef". With "abcd\nef" the break falls right at the width and no
        // empty line appears between.
        at = (text[end] == '\r' || text[end] == '\n') ? end + 1 : end;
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

static void DrawBox(PlatScreen* s, const PlatBoxState* box, const Clip* ownerCells) {
    Clip screen{0, 0, s->columns, s->rows};
    int answers[3];
    int count = PlatBoxButtons(box->style, answers);
    int buttonsWidth = 0;
    // Each button counts its label, two brackets and two blanks after it.
    for (int i = 0; i < count; i++) buttonsWidth += (int)strlen(PlatBoxLabel(answers[i])) + 4;
    const char* icon = IconMark(box->style);
    int iconWidth = (int)strlen(icon);
    int maxText = s->columns - 8 - iconWidth;
    if (maxText < 10) maxText = 10;
    int starts[16], lengths[16];
    int lines = BoxLines(box->text, maxText, starts, lengths, 16);
    int inner = buttonsWidth;
    // Every line is indented by the icon's width, not just the first, so the icon counts towards
    // each.
    for (int i = 0; i < lines; i++)
        if (lengths[i] + iconWidth > inner) inner = lengths[i] + iconWidth;
    int captionLength = box->caption ? (int)strlen(box->caption) : 0;
    if (captionLength + 4 > inner) inner = captionLength + 4;
    // The limit keeps width, which is inner + 4, from exceeding the screen.
    if (inner > s->columns - 4) inner = s->columns - 4;
    // The 4 columns are the borders and a blank inside each. The 4 rows are the borders, an empty
    // row and the row of buttons.
    int width = inner + 4, height = lines + 4;
    // Centred on the window on top as it is drawn (its frame included), as
    // a box is centred on its owner; on the screen when none is shown.
    Clip over{0, 0, s->columns, s->rows};
    if (ownerCells != nullptr) over = *ownerCells;
    int left = over.left + (over.right - over.left - width) / 2;
    int top = over.top + (over.bottom - over.top - height) / 2;
    // The box is first pushed back from the right and bottom edges, then held at 0. In this order
    // a box larger than the screen keeps its top left corner in view.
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
    if (captionLength > 0) {
        int n = captionLength < width - 6 ? captionLength : width - 6;
        Put(s, screen, top, left + 2, u' ', kCellBox);
        PutBytes(s, screen, top, left + 3, box->caption, n, kCellBox);
        Put(s, screen, top, left + 3 + n, u' ', kCellBox);
    }
    for (int i = 0; i < lines; i++) {
        // The icon stands before the first line only, and later lines start below that line's
        // text.
        if (i == 0) PutBytes(s, screen, top + 1, left + 2, icon, iconWidth, kCellBox);
        PutBytes(s, screen, top + 1 + i, left + 2 + iconWidth, box->text + starts[i], lengths[i],
                 kCellBox);
    }
    // The button width includes two blanks after the last button, and the 1 shares them out to
    // both sides. A single "OK" in a box of 20 gives (20 - 6) / 2 + 1 = 8, with 8 cells free on
    // each side.
    int x = left + (width - buttonsWidth) / 2 + 1;
    for (int i = 0; i < count; i++) {
        const char* label = PlatBoxLabel(answers[i]);
        int n = (int)strlen(label);
        int focused = i == box->focus;
        uint8_t attr = focused ? kCellBoxFocus : kCellBox;
        Put(s, screen, top + height - 2, x, focused ? u'>' : u'[', attr);
        PutBytes(s, screen, top + height - 2, x + 1, label, n, attr);
        Put(s, screen, top + height - 2, x + 1 + n, focused ? u'<' : u']', attr);
        x += n + 4;
    }
}

// The whole picture is built anew from the window state on each call: desktop, top-level windows,
// then an open message box over them.
void PlatRenderScreen(PlatScreen* s) {
    int columns, rows;
    PlatGetScreenCells(&columns, &rows);
    // The cell array has a fixed size, so a larger screen is cut to what it can hold.
    s->columns = columns < kPlatScreenMaxColumns ? columns : kPlatScreenMaxColumns;
    s->rows = rows < kPlatScreenMaxRows ? rows : kPlatScreenMaxRows;
    s->cursorVisible = 0;
    s->cursorRow = s->cursorColumn = 0;
    for (int r = 0; r < s->rows; r++)
        for (int c = 0; c < s->columns; c++) s->cells[r][c] = PlatCell{u' ', kCellDesktop};
    PlatHwnd tops[kWinMaxWindows];
    int n = PlatTopWindows(tops, kWinMaxWindows);
    if (n > kWinMaxWindows) n = kWinMaxWindows;
    PlatHwnd active = PlatGetActiveWindow();
    PlatHwnd topmost = 0;
    Clip topCells{0, 0, 0, 0};
    // Windows are drawn in the order of the list, each over those before it, so the last visible
    // one ends up as topmost.
    for (int i = 0; i < n; i++) {
        WinRecord* w = WinGet(tops[i]);
        if (w && (w->style & kWsVisible)) {
            DrawTopWindow(s, w, w->handle == active);
            topmost = w->handle;
            topCells = WinCells(w);
            // The right and bottom borders lie just past the window.
            if (WinHasFrame(w)) {
                topCells.right++;
                topCells.bottom++;
            }
        }
    }
    // The cursor shows only in the window on top.
    if (WinRootOf(PlatGetFocus()) != topmost) s->cursorVisible = 0;
    if (PlatOpenBox()) {
        DrawBox(s, PlatOpenBox(), topmost != 0 ? &topCells : nullptr);
        // The box covers the windows, and a cursor from an entry field must not show through it.
        s->cursorVisible = 0;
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
