// Captions, the field controls of a screen, the OK button, painted
// messages and scrolling.
#include "ui/controls.h"

#include <algorithm>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "expr/numbers.h"
#include "expr/variables.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/geometry.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

namespace {

constexpr char16_t kClassStatic[] = u"STATIC";
constexpr char16_t kClassEdit[] = u"EDIT";
constexpr char16_t kClassButton[] = u"BUTTON";
// Letters and digits that count as numeric field types. 'L' is among them, so an 'L' field not
// shown as a check box becomes a right-aligned entry control.
constexpr char kNumericTypes[] = "NL123456789";
constexpr int16_t kAuxStatCheckBoxes = 16;
constexpr uint16_t kModeTyped = 118;
constexpr uint16_t kLastFieldNumber = 80;
constexpr uint16_t kCaptionSpareBase = 0x8000;  // captions past the last column
constexpr ErrorCode kFocusMoved = 32;
constexpr uint16_t kOkColumnsFromRight = 14;
constexpr uint16_t kOkWidthCells = 12;

bool IsNumericType(char type) {
    // strchr also matches the terminating zero, so without the first test a type of 0 would count
    // as numeric.
    return type != 0 && std::strchr(kNumericTypes, type) != nullptr;
}

bool IsCheckBoxField(const UiField& f) {
    return f.type == 'L' && VarSysTest(kSysAuxStat, kAuxStatCheckBoxes);
}

// The client origin of a framed top-level window in screen pixels.
PlatPoint ClientOrigin(PlatHwnd window) {
    PlatRect r{0, 0, 0, 0};
    PlatGetWindowRect(window, &r);
    // The frame is taken to be one character cell wide and high. ScrollIntoView measures controls
    // against this origin, so a window with another frame would scroll by the wrong amount.
    int cw = 0, ch = 0;
    PlatGetCharCell(&cw, &ch);
    return {r.left + cw, r.top + ch};
}

// Scrolls a bar of the window by delta pixels (positive: towards the end)
// within its range; the content moves the other way.
void ScrollBy(PlatHwnd window, int bar, int32_t delta) {
    PlatScrollInfo si{sizeof(PlatScrollInfo), kSifAll, 0, 0, 0, 0, 0};
    if (!PlatGetScrollInfo(window, bar, &si)) return;
    int32_t pos = si.pos + delta;
    if (pos > si.max) pos = si.max;
    if (pos < si.min) pos = si.min;
    // The platform keeps the position within what the page lets it reach;
    // the content moves by what the position really moved.
    PlatScrollInfo set{sizeof(PlatScrollInfo), kSifPos, 0, 0, 0, pos, 0};
    // The content must follow the position the platform settled on. With range 0 to 99, page 40
    // and position 50, a delta of 30 asks for 80 but ends at 60, so the content moves by 10.
    int32_t moved = PlatSetScrollInfo(window, bar, &set, 1) - si.pos;
    if (moved == 0) return;
    // The child controls are scrolled along with the content. The strip that comes into view is
    // invalidated and erased so that it gets repainted.
    PlatScrollWindowEx(window, bar == kSbHorz ? -moved : 0, bar == kSbVert ? -moved : 0, nullptr,
                       nullptr, kSwScrollChildren | kSwInvalidate | kSwErase);
}

// Brings a control of the top window into its client area by scrolling.
void ScrollIntoView(PlatHwnd window, PlatHwnd control) {
    uint32_t style = static_cast<uint32_t>(PlatGetWindowLong(window, kGwlStyle));
    if (!(style & (kWsVScroll | kWsHScroll))) return;
    PlatRect r{0, 0, 0, 0}, client{0, 0, 0, 0};
    PlatGetWindowRect(control, &r);
    PlatGetClientRect(window, &client);
    PlatPoint o = ClientOrigin(window);
    // From here on the control's edges are relative to the client area, so a negative top or left
    // means it is cut off there.
    int32_t top = r.top - o.y, bottom = r.bottom - o.y;
    int32_t left = r.left - o.x, right = r.right - o.x;
    if (style & kWsVScroll) {
        // With a client height of 400, a bottom edge at 430 scrolls by 30 and a top edge at -12
        // scrolls by -12. A control that sticks out at both ends is lined up with the bottom.
        if (bottom > client.bottom)
            ScrollBy(window, kSbVert, bottom - client.bottom);
        else if (top < 0)
            ScrollBy(window, kSbVert, top);
    }
    if (style & kWsHScroll) {
        if (right > client.right)
            ScrollBy(window, kSbHorz, right - client.right);
        else if (left < 0)
            ScrollBy(window, kSbHorz, left);
    }
}

}  // namespace

PlatHwnd UiControlCreate(PlatHwnd parent, const char16_t* cls, StrRef text, uint32_t style,
                         uint32_t exStyle, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint16_t id) {
    char16_t wide[kUiTextMax];
    UiWiden(text, wide, kUiTextMax);
    return PlatCreateWindowEx(exStyle, cls, wide, style, x, y, w, h, parent, id, WindowInstance(),
                              nullptr);
}

// ---- Captions ------------------------------------------------------------------------

uint16_t CaptionId(uint16_t row, uint16_t column) {
    uint16_t columns = GeometryInForce().columns;
    // The plain formula would run into the next row: with 80 columns, row 2 column 81 gives 4241,
    // the same as row 3 column 1. Such cells get row and column packed under the high bit instead,
    // so row 3 column 90 becomes 0x835A. This stays unique for rows below 128 and columns below
    // 256.
    if (column > columns) {
        return static_cast<uint16_t>(kCaptionSpareBase | ((row & 0x7F) << 8) | (column & 0xFF));
    }
    return static_cast<uint16_t>(kIdCaptionBase + uint32_t{columns} * row + column);
}

PlatHwnd CaptionCreate(PlatHwnd window, uint16_t row, uint16_t column, StrRef text) {
    uint16_t id = CaptionId(row, column);
    PlatHwnd old = PlatGetDlgItem(window, id);
    // Two controls with one identifier would leave PlatGetDlgItem able to find just one of them,
    // so the earlier caption goes first.
    if (old != 0) PlatDestroyWindow(old);
    // A null text counts as length 0. The control is still created, with no width, and so still
    // replaces the earlier caption.
    int32_t len = text.ptr != nullptr ? text.len : 0;
    PlatHwnd h = UiControlCreate(window, kClassStatic, text, kStyleCaption, 0, CellX(column),
                                 CellY(row), len * UiCellWidth(), UiCellHeight(), id);
    if (h != 0) FontApply(h, kFontCurrent);
    return h;
}

// ---- Field controls ----------------------------------------------------------------

PlatHwnd FieldControlCreate(PlatHwnd window, uint16_t n, bool grid) {
    if (gUiScreenHooks.field == nullptr) return 0;
    UiField f{};
    if (gUiScreenHooks.field(n, &f) != 0 || f.editOrder == kEditOrderHidden) return 0;
    UiScreen s{};
    bool haveScreen = gUiScreenHooks.screen != nullptr && gUiScreenHooks.screen(&s);
    // A field is read-only when its edit order is 0 or when it is the screen's start field. A
    // start field of 0 means there is none.
    bool readOnly = f.editOrder == 0 || (haveScreen && s.startField != 0 && s.startField == n);
    int32_t h = UiCellHeight();
    // The control begins a quarter cell left of its column, so with 8-pixel cells a column at 40
    // gives 38. The next line keeps it at least one pixel inside the window.
    int32_t x = CellX(f.column) - UiCellWidth() / 4;
    if (x < 1) x = 1;
    int32_t y = CellY(f.row);
    if (grid) y += h / 8;
    uint16_t id = static_cast<uint16_t>(kIdFieldBase + n);
    PlatHwnd c;
    if (IsCheckBoxField(f)) {
        uint32_t style = kStyleCheckBox | (readOnly ? kEsReadOnly : 0);
        c = UiControlCreate(window, kClassButton, StrEmpty(), style, 0, x, y, 4 * UiCellWidth(), h,
                            id);
        if (c != 0) CheckBoxSubclass(c);
    } else {
        uint32_t style = kStyleEntry;
        // At most one of these styles is added, and read-only comes first: a read-only numeric
        // field is therefore not right-aligned.
        if (readOnly)
            style |= kEsReadOnly;
        else if (f.type == 'P')
            style |= kEsPassword;
        else if (IsNumericType(f.type))
            style |= kEsRight;
        c = UiControlCreate(window, kClassEdit, StrEmpty(), style, grid ? 0 : kExStyleEntry, x, y,
                            CellEntryWidth(f.entryWidth), h, id);
        if (c != 0) {
            EntrySubclass(c);
            // The typing limit is the field's width, while the visible size comes from its entry
            // width, so the two can differ.
            PlatSendMessage(c, kEmLimitText, f.width, 0);
        }
    }
    if (c == 0) return 0;
    FontApply(c, kFontCurrent);
    // Only the stacking order changes here. The flags make the platform ignore the zero position
    // and size.
    if (grid) PlatSetWindowPos(c, kHwndTopMost, 0, 0, 0, 0, kSwpNoSize | kSwpNoMove);
    return c;
}

ErrorCode ScreenSetWin(uint16_t flags) {
    UiScreen s{};
    bool haveScreen = gUiScreenHooks.screen != nullptr && gUiScreenHooks.screen(&s);
    if (!haveScreen) {
        Assert(0, STR("ScreenSetWin"));
        return kErrScreenStruct;
    }
    // The flags are handed over before the early return below, so the screen gets them even when
    // no control is created. Only the low eight bits are passed on.
    if (gUiScreenHooks.setScreenFlags != nullptr) {
        gUiScreenHooks.setScreenFlags(static_cast<uint8_t>(flags));
    }
    if (flags & kSetWinNoControls) return DynTruncate(kListCaptions, 0);
    PlatHwnd window = WindowTop();
    if (gUiScreenHooks.queuedCaptions != nullptr) gUiScreenHooks.queuedCaptions(window);
    // A first bound of 0, or a last bound below the first, means the screen has no range, and
    // every field is then treated as an ordinary one.
    bool range = s.boundsFirst != 0 && s.boundsLast >= s.boundsFirst;
    for (uint16_t n = 1; n <= s.fieldCount; n++) {
        bool inRange = range && n >= s.boundsFirst && n <= s.boundsLast;
        // With ten fields, bounds 4 to 7 and this flag, controls are made for 1 to 3 and 8 to 10
        // only. Without the flag, 4 to 7 are made too, in their grid variant.
        if (inRange && (flags & kSetWinOwnGrid)) continue;
        FieldControlCreate(window, n, inRange);
    }
    return 0;
}

namespace {

// The short status line as wide as its text needs (at least its own seven
// cells, and leaving the long line room for a counter), the long line from
// its end to where it ended.
void StatusShortFit(PlatHwnd window, uint16_t length) {
    constexpr int32_t kLongLineRoom = 8;  // cells kept for the long line
    PlatHwnd line = PlatGetDlgItem(window, kIdStatusShort);
    PlatHwnd next = PlatGetDlgItem(window, kIdStatusLong);
    if (line == 0 || next == 0) return;
    PlatRect parent{0, 0, 0, 0}, r{0, 0, 0, 0}, n{0, 0, 0, 0}, client{0, 0, 0, 0};
    PlatGetWindowRect(window, &parent);
    PlatGetWindowRect(line, &r);
    PlatGetWindowRect(next, &n);
    PlatGetClientRect(window, &client);
    int32_t cw = UiCellWidth();
    int32_t originX = parent.left + cw;  // the client's left edge, past the frame
    int32_t x = r.left - originX, y = r.top - (parent.top + UiCellHeight());
    int32_t want = std::max<int32_t>(CellWidth(kStatusShortCells), (length + 1) * cw);
    want = std::min<int32_t>(want, std::max<int32_t>(CellWidth(kStatusShortCells),
                                                     client.right - x - kLongLineRoom * cw));
    if (want == r.right - r.left) return;
    int32_t right = n.right - originX;
    PlatSetWindowPos(line, 0, x, y, want, r.bottom - r.top, kSwpNoZOrder);
    int32_t nextX = x - 1 + want;
    PlatSetWindowPos(next, 0, nextX, y, std::max<int32_t>(right - nextX, 1), n.bottom - n.top,
                     kSwpNoZOrder);
}

}  // namespace

ErrorCode ControlTextSet(PlatHwnd window, uint16_t id, StrRef text) {
    char16_t wide[kUiTextMax];
    UiWiden(text, wide, kUiTextMax);
    if (!PlatSetDlgItemText(window, id, wide)) return kErrWindowsControl;
    if (id == kIdStatusShort) StatusShortFit(window, text.ptr != nullptr ? text.len : 0);
    return 0;
}

namespace {

// The status line shown until the next key, and what it held before.
struct HeldStatus {
    PlatHwnd window;  // 0: none
    uint16_t id;
    char16_t before[kUiTextMax];
};
HeldStatus gHeld;

}  // namespace

namespace {

ErrorCode StatusTextFit(PlatHwnd window, uint16_t id, StrRef text) {
    PlatHwnd line = PlatGetDlgItem(window, id);
    if (line == 0) return kErrWindowsControl;
    PlatRect r{0, 0, 0, 0};
    PlatGetWindowRect(line, &r);
    int32_t cells = (r.right - r.left + UiCellWidth() / 2) / UiCellWidth();
    if (text.ptr != nullptr && text.len > cells) {
        uint16_t open = text.len;
        while (open > 0 && text.ptr[open - 1] != '[') open--;
        bool hint = open > 1 && text.ptr[text.len - 1] == ']' && text.ptr[open - 2] == ' ';
        if (hint) {
            StrRef bare =
                StrTrimBlank(StrMake(text.ptr, static_cast<uint16_t>(open - 1)), kTrimBoth);
            if (bare.len <= cells) text = bare;
        }
    }
    return ControlTextSet(window, id, text);
}

}  // namespace

ErrorCode StatusTextSet(PlatHwnd window, uint16_t id, StrRef text) {
    // A new text for the line held is what the line shows from now on.
    if (gHeld.window == window && gHeld.id == id) gHeld.window = 0;
    return StatusTextFit(window, id, text);
}

ErrorCode StatusTextHold(PlatHwnd window, uint16_t id, StrRef text) {
    StatusTextRelease();
    PlatHwnd line = PlatGetDlgItem(window, id);
    if (line == 0) return kErrWindowsControl;
    PlatGetWindowText(line, gHeld.before, kUiTextMax);
    ErrorCode st = StatusTextFit(window, id, text);
    gHeld.window = window;
    gHeld.id = id;
    return st;
}

void UiStatusForget() {
    gHeld.window = 0;
}

void StatusTextRelease() {
    if (gHeld.window == 0) return;
    PlatHwnd line = PlatGetDlgItem(gHeld.window, gHeld.id);
    if (line != 0) PlatSetWindowText(line, gHeld.before);
    gHeld.window = 0;
}

StrRef ControlText(PlatHwnd window, uint16_t id) {
    PlatHwnd c = PlatGetDlgItem(window, id);
    return c == 0 ? StrError(kErrUndefWarning) : UiWindowText(c);
}

int ControlRect(PlatHwnd window, uint16_t id, PlatRect* rect) {
    PlatHwnd c = PlatGetDlgItem(window, id);
    // When the control does not exist the rectangle is left untouched, so callers must check the
    // result before using it.
    return c != 0 && PlatGetWindowRect(c, rect) ? 1 : 0;
}

ErrorCode FieldControlText(PlatHwnd window, uint16_t n, StrRef text) {
    return ControlTextSet(window, static_cast<uint16_t>(kIdFieldBase + n), text);
}

void FieldControlCheck(PlatHwnd window, uint16_t n, bool ticked) {
    PlatHwnd c = PlatGetDlgItem(window, kIdFieldBase + n);
    if (c == 0) return;
    uint32_t style = static_cast<uint32_t>(PlatGetWindowLong(c, kGwlStyle));
    if ((style & kBsTypeMask) != kBsCheckBox) return;
    // A button of this style does not toggle itself when clicked, so its tick has to be set by
    // message.
    PlatSendMessage(c, kBmSetCheck, ticked ? kBstChecked : kBstUnchecked, 0);
}

StrRef FieldControlRead(PlatHwnd window, uint16_t id) {
    PlatHwnd c = PlatGetDlgItem(window, id);
    if (c == 0) return StrError(kErrUndefWarning);
    // The mark is taken before the raw text is read, so that both returns below can keep just
    // their result from that point of the string area.
    uint16_t mark = AreaMark();
    StrRef text = UiWindowText(c);
    UiField f{};
    ErrorCode st = gUiScreenHooks.field != nullptr
                       ? gUiScreenHooks.field(static_cast<uint16_t>(id - kIdFieldBase), &f)
                       : kErrScreenStruct;
    if (st != 0) return AreaKeep(mark, StrError(st));
    // Password fields are converted as type 'A'; their own type matters for the display only.
    char type = f.type == 'P' ? 'A' : f.type;
    return AreaKeep(mark, FieldInput(type, text, f.displayWidth));
}

ErrorCode FieldControlStore(uint16_t id) {
    if (id < kIdFieldFirst || id >= kIdFieldEnd) return 0;
    if (VarSys(kSysLastKey) == 3) return 0;
    if (gUiScreenHooks.fieldSetValue == nullptr) return 0;
    // The text as typed: the screen reads it as the field's type and
    // refuses what it cannot read.
    PlatHwnd c = PlatGetDlgItem(WindowTop(), id);
    if (c == 0) return kErrUndefWarning;
    uint16_t mark = AreaMark();
    StrRef text = UiWindowText(c);
    ErrorCode st = StrStatus(text);
    if (st == 0) {
        st = gUiScreenHooks.fieldSetValue(kModeTyped, static_cast<uint16_t>(id - kIdFieldBase),
                                          text);
    }
    AreaRelease(mark);
    return st;
}

// ---- Focus ---------------------------------------------------------------------------

ErrorCode FieldFocus(uint16_t id) {
    PlatHwnd top = WindowTop();
    PlatHwnd c = PlatGetDlgItem(top, id);
    if (c == 0) return kErrWindowsControl;
    // Scrolling comes first, so the control is already in view when it receives the focus.
    ScrollIntoView(top, c);
    PlatSetFocus(c);
    // Setting the focus runs message handlers before it returns, and these may open or close a
    // window. Comparing with the window noted at the start tells the caller that its control may
    // no longer be in the top window.
    return WindowTop() != top ? kFocusMoved : 0;
}

ErrorCode FieldSelect(uint16_t id) {
    uint16_t n = static_cast<uint16_t>(id - kIdFieldBase);
    uint16_t current = gUiScreenHooks.currentField != nullptr ? gUiScreenHooks.currentField() : 0;
    // Identifiers below 1999 wrap to large numbers and fail the first test, while 1999 itself
    // gives 0 and needs the second. For example, 2100 gives 101, which is above 80, so the current
    // field is used, or field 1 when there is none.
    if (n > kLastFieldNumber || id < kIdFieldFirst) n = current != 0 ? current : 1;
    ErrorCode st = 0;
    if (n != current && gUiScreenHooks.fieldGoto != nullptr) st = gUiScreenHooks.fieldGoto(n);
    // The range 0 to -1 selects the whole text. The top window is looked up again here because
    // fieldGoto has run in between, and the selection is made even if that returned an error.
    PlatSendDlgItemMessage(WindowTop(), kIdFieldBase + n, kEmSetSel, 0, -1);
    return st;
}

void WindowRedraw() {
    uint16_t current = gUiScreenHooks.currentField != nullptr ? gUiScreenHooks.currentField() : 0;
    if (current == 0) current = 1;
    uint16_t id = static_cast<uint16_t>(kIdFieldBase + current);
    PlatHwnd c = PlatGetDlgItem(WindowTop(), id);
    // A control that already has the focus is left alone, which keeps the user's caret and
    // selection.
    if (c != 0 && PlatGetFocus() == c) return;
    // The text is selected only if the focus arrived and the top window stayed the same; otherwise
    // the identifier could refer to a control in another window.
    if (FieldFocus(id) == 0) FieldSelect(id);
}

// ---- The OK button, painting, scrolling ----------------------------------------------

PlatHwnd OkButtonAdd(PlatHwnd window) {
    PlatHwnd ok = PlatGetDlgItem(window, kIdOkButton);
    if (ok != 0) return ok;
    int32_t y = int32_t{CellYFromBottom(0)} - UiCellHeight() / 2;
    ok = UiControlCreate(window, kClassButton, STR("Ok"), kStyleButton, 0,
                         CellXFromRight(kOkColumnsFromRight), y < 0 ? 0 : y,
                         CellWidth(kOkWidthCells), UiCellHeight(), kIdOkButton);
    if (ok == 0) return 0;
    FontApply(ok, kFontCurrent);
    OkButtonSubclass(ok);
    return ok;
}

void MessagePaint(PlatHwnd window, StrRef text) {
    // Painting is clipped to the invalid region, so the whole client area is invalidated first.
    // Otherwise only the parts already due for repainting would show the message.
    PlatInvalidateRect(window, nullptr, 1);
    PlatPaintStruct ps{};
    PlatHdc dc = PlatBeginPaint(window, &ps);
    if (dc == 0) return;
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(window, &client);
    PlatFillRect(dc, &client, PlatGetStockObject(kGrayBrush));
    PlatSetBkMode(dc, kTransparent);
    PlatSetTextColor(dc, 0xFFFFFF);
    int32_t lines = text.ptr != nullptr ? ListCount(text, '\r') : 0;
    // kDtCenter centres horizontally only, so the vertical start is worked out here. Three lines
    // of 16 pixels in a height of 200 start at 100 - 24 = 76. A message taller than the window
    // starts at 0.
    int32_t top = client.bottom / 2 - lines * UiCellHeight() / 2;
    PlatRect r{client.left, top < 0 ? 0 : top, client.right, client.bottom};
    char16_t wide[kUiTextMax];
    int n = UiWiden(text, wide, kUiTextMax);
    PlatDrawText(dc, wide, n, &r, kDtCenter);
    // Every successful PlatBeginPaint needs this call, so any new return after the check of dc
    // must make it as well.
    PlatEndPaint(window, &ps);
}

void ScrollHandle(PlatHwnd window, uint32_t message, uint32_t request) {
    int bar = message == kWmVScroll ? kSbVert : kSbHorz;
    PlatScrollInfo si{sizeof(PlatScrollInfo), kSifAll, 0, 0, 0, 0, 0};
    if (!PlatGetScrollInfo(window, bar, &si)) return;
    int32_t step = bar == kSbVert ? UiCellHeight() : UiCellWidth();
    int32_t pos = si.pos;
    // The line requests move by two pixels and the page requests by one character cell. The same
    // request codes serve both bars.
    switch (request) {
        case kSbLineUp:
            pos -= 2;
            break;
        case kSbLineDown:
            pos += 2;
            break;
        case kSbPageUp:
            pos -= step;
            break;
        case kSbPageDown:
            pos += step;
            break;
        case kSbThumbTrack:
            pos = si.trackPos;
            break;
        case kSbTop:
            pos = si.min;
            break;
        case kSbBottom:
            pos = si.max;
            break;
        default:
            // Other requests, such as the one that ends a scroll, leave the position as it is.
            return;
    }
    // The new position may lie outside the range here: a line up from 1 gives -1. ScrollBy limits
    // it and moves the content to match.
    ScrollBy(window, bar, pos - si.pos);
}

void ScrollRanges(PlatHwnd window, int32_t contentWidth, int32_t contentHeight) {
    uint32_t style = static_cast<uint32_t>(PlatGetWindowLong(window, kGwlStyle));
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(window, &client);
    struct Bar {
        uint32_t style;
        int bar;
        int32_t content, page;
    };
    const Bar bars[] = {{kWsHScroll, kSbHorz, contentWidth, client.right},
                        {kWsVScroll, kSbVert, contentHeight, client.bottom}};
    for (const Bar& b : bars) {
        // Setting a range can make a scroll bar appear, so a bar the window was not created with
        // is skipped.
        if (!(style & b.style)) continue;
        PlatScrollInfo si{sizeof(PlatScrollInfo),
                          kSifRange | kSifPage,
                          0,
                          b.content > 0 ? b.content - 1 : 0,
                          static_cast<uint32_t>(b.page > 0 ? b.page : 0),
                          0,
                          0};
        PlatSetScrollInfo(window, b.bar, &si, 1);
    }
}
