// Button bars, the bottom line, the mode masks and the button grid.
#include "ui/buttons.h"

#include <algorithm>
#include <cstdio>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/ui_internal.h"
#include "ui/windows.h"

namespace {

// Builds the rows of buttons a window shows and keeps their state in step with its mode. Bar flags
// choose one of three fixed sets; a position in that set gives a button name, ButtonCode turns the
// name into a code, and the code added to a base gives the control identifier by which the button
// is found again later. ButtonBarCreate makes the controls, after which ButtonBarModes and
// ButtonKeyHelp look them up in the top window. Grids take a separate path: GridLayout computes
// sizes and GridPicture splits captions before ButtonGridCreate makes the controls. Texts come
// from a shared area, so methods that build them mark it first and release it at the end.
constexpr uint16_t kBarButtons = 8;
constexpr uint16_t kSymbolColumns = 30;  // geometries this narrow label with symbols
constexpr uint16_t kGlobButtonLabels = 9;
constexpr int32_t kBarTop = 2;
constexpr int32_t kSecondButtonWidth = 60;
// A mask with the bits of modes 0 to 7 set, put in place of a button's own mask.
constexpr uint16_t kAlwaysDisabled = 255;
constexpr uint16_t kNoCurrentRecord = 2;
constexpr char16_t kClassButton[] = u"BUTTON";
constexpr char16_t kClassEdit[] = u"EDIT";

// One kind of bar. The item names, the labels in the message and the masks run in parallel: entry
// i of each belongs to the same button, so a change of order must be made in all of them.
struct BarSet {
    const char* items;
    const char* message;  // its labels
    // Bit m set means disabled in mode m; 56, for instance, is 8 + 16 + 32 and disables in modes
    // 3, 4 and 5. A mask of 0 makes ButtonBarModes leave the button as it is.
    uint16_t masks[kBarButtons];
};

// The order matters: SetOf and ButtonMask refer to the sets by index, and SetOfWindow takes the
// first one that fits.
constexpr BarSet kSets[3] = {
    {"NEW,TOP,PRV,NXT,BOT,FND,SVE,DEL", "0028", {0, 0, 0, 0, 0, 4, 0xFF4, 0}},
    {"NEW,FND,SVE,INS,DEL,IMP,DDE,PRN", "0029", {0, 56, 7, 47, 47, 47, 7, 0}},
    {"NEW,NLS,BLS,SVE,INS,DEL,IMP,MDE", "0030", {0, 47, 47, 255, 47, 47, 7, 0}},
};
// Eight labels in the order of the first set; the first is "/ / /", since only commas separate
// items.
constexpr char kSymbols[] = "/ / /,<<,<,>,>>,?,[x],X";

// The set the low four flag bits choose, or null.
const BarSet* SetOf(uint16_t flags) {
    // Higher bits ask for the bottom line and do not affect the choice. If several low bits are
    // set, maintenance wins over header, and header over the third set.
    uint16_t low = flags & 15;
    if (low == 0) return nullptr;
    if (low & kBarMaintenance) return &kSets[0];
    if (low & kBarHeader) return &kSets[1];
    return &kSets[2];
}

// The labels of a set: the application's own, then the symbols of a narrow
// maintenance bar, then the set's message. A view or a new text.
StrRef LabelsOf(const BarSet* set) {
    StrRef own = DynGet(kListGlobals, kGlobButtonLabels);
    if (own.ptr != nullptr && own.len != 0) return own;
    if (set == &kSets[0] && GeometryInForce().columns <= kSymbolColumns) return STR(kSymbols);
    return MessageText(StrFromC(set->message));
}

// Whether the filter names set position i, and how many distinct known
// positions it names.
bool FilterHas(StrRef filter, uint16_t i) {
    uint16_t n = ListCount(filter, ',');
    for (uint16_t k = 1; k <= n; k++) {
        StrRef item = StrTrimBlank(ListItem(filter, ',', k), kTrimBoth);
        // A blank item is skipped before the conversion, so that stray commas name no position.
        if (item.len != 0 && StrToInt(item) == i) return true;
    }
    return false;
}

// Counts positions rather than items, so that the bar is centred on the buttons really made:
// "2,2,5,9" gives 2, as the repeat counts once and 9 is beyond the last position.
uint16_t FilterCount(StrRef filter) {
    uint16_t k = 0;
    for (uint16_t i = 1; i <= kBarButtons; i++) k = static_cast<uint16_t>(k + FilterHas(filter, i));
    return k;
}

int32_t Div(int32_t a, int32_t b, int32_t ifZero) {
    return b == 0 ? ifZero : a / b;
}

// Clamps instead of wrapping: a negative size becomes 0, where a plain cast would turn -1 into
// 65535.
uint16_t U16(int32_t v) {
    return static_cast<uint16_t>(v < 0 ? 0 : v > 0xffff ? 0xffff : v);
}

}  // namespace

// The code is the 1-based place of the name in the master list, after trimming, upper-casing and
// at most one alias step. An empty or unknown name gives 0, which callers treat as no button.
// Reordering the master list would change the codes that the key maps use.
uint16_t ButtonCode(StrRef name) {
    uint16_t mark = AreaMark();
    StrRef upper = StrCase(StrTrimBlank(name, kTrimBoth), kCaseUpper);
    StrRef alias = ParamValue(STR(kButtonAliases), upper, 0);
    if (StrStatus(alias) == 0 && alias.len != 0) upper = alias;
    uint16_t code = 0;
    uint16_t n = ListCount(STR(kButtonMaster), ',');
    for (uint16_t i = 1; i <= n && code == 0 && upper.len != 0; i++) {
        if (StrCompare(ListItem(STR(kButtonMaster), ',', i), upper) == 0) code = i;
    }
    AreaRelease(mark);
    return code;
}

uint16_t ButtonPosition(uint16_t flags, uint16_t code) {
    const BarSet* set = SetOf(flags);
    if (set == nullptr || code == 0) return 0;
    uint16_t mark = AreaMark();
    uint16_t position = 0;
    for (uint16_t i = 1; i <= kBarButtons && position == 0; i++) {
        // Both sides are compared as codes, so an alias in the set's items matches as well as the
        // master name.
        if (ButtonCode(ListItem(StrFromC(set->items), ',', i)) == code) position = i;
    }
    AreaRelease(mark);
    return position;
}

uint16_t ButtonMask(uint16_t flags, uint16_t position) {
    const BarSet* set = SetOf(flags);
    if (set == nullptr || position == 0 || position > kBarButtons) return 0;
    uint16_t mask = set->masks[position - 1];
    // Only the header's masks depend on the screen and the file; the other two sets use the table
    // as it stands.
    if (set != &kSets[1]) return mask;
    // The document header disables what its screen or file cannot do.
    auto has = [](const char* p) {
        return gUiScreenHooks.hasParam != nullptr && gUiScreenHooks.hasParam(p);
    };
    // The two hooks differ when they are null: without hasParam no parameter is found and the
    // buttons that need one are disabled, while without currentFileStatus a record is assumed.
    bool noRecord = gUiScreenHooks.currentFileStatus != nullptr &&
                    gUiScreenHooks.currentFileStatus() == kNoCurrentRecord;
    switch (position) {
        case 2:
            return has("FASTFIND$") ? mask : kAlwaysDisabled;
        case 3:
        case 7:
            return noRecord ? kAlwaysDisabled : mask;
        case 6:
            return has("LOAD_IMPORT$") ? mask : kAlwaysDisabled;
        case 8:
            return has("DOC$") ? mask : kAlwaysDisabled;
        default:
            return mask;
    }
}

// A failed control does not stop the work: the remaining ones are still created and the error is
// returned at the end. The filter picks positions but does not order them; buttons appear in the
// set's order.
ErrorCode ButtonBarCreate(PlatHwnd window, uint16_t flags, StrRef filter) {
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    int32_t full = CellWidth(kCellAll);
    uint16_t cw, ch;
    CellSize(&cw, &ch);
    const BarSet* set = SetOf(flags);
    if (set != nullptr) {
        StrRef labels = LabelsOf(set);
        bool filtered = filter.ptr != nullptr && filter.len != 0;
        int32_t k = filtered ? FilterCount(filter) : kBarButtons;
        // The pitch stays an eighth of the width even for a filtered bar; only the start moves.
        // With a width of 240 and 3 buttons the pitch is 30 and x starts at (240 - 90) / 2 = 75,
        // giving buttons at 75, 105 and 135, each 28 wide.
        int32_t pitch = full / kBarButtons;
        int32_t x = (full - k * pitch) / 2;
        for (uint16_t i = 1; i <= kBarButtons; i++) {
            if (filtered && !FilterHas(filter, i)) continue;
            StrRef item = ListItem(StrFromC(set->items), ',', i);
            // CommandAction subtracts the same base to get the code back, so a click and a key
            // mapped to the button produce the same action.
            uint16_t id = static_cast<uint16_t>(kIdBarFirst + ButtonCode(item));
            PlatHwnd b = UiControlCreate(window, kClassButton, ListItem(labels, ',', i),
                                         kStyleButton, 0, x, kBarTop, pitch - 2, ch, id);
            if (b == 0) st = kErrWindowsControl;
            x += pitch;
        }
    }
    int32_t y = CellYFromBottom(0);
    // The width already used at the left of the bottom line; the long status field starts there
    // and gets the rest.
    int32_t taken = 0;
    if (flags & kBarSecondButton) {
        PlatHwnd b = UiControlCreate(window, kClassButton, StrEmpty(), kStyleButton, 0, 0, y,
                                     kSecondButtonWidth, ch, kIdBarSecond);
        if (b == 0) st = kErrWindowsControl;
        taken = kSecondButtonWidth;
    }
    struct Line {
        uint16_t flag, id;
    };
    // The short field must come first, because its width decides where the long one begins.
    for (Line line : {Line{kBarStatusShort, kIdStatusShort}, Line{kBarStatusLong, kIdStatusLong}}) {
        if (!(flags & line.flag)) continue;
        int32_t x = line.id == kIdStatusShort ? 1 : taken;
        int32_t w = line.id == kIdStatusShort ? CellWidth(kStatusShortCells) : full - taken;
        // Created disabled, so the field shows text but takes neither focus nor typing.
        PlatHwnd e = UiControlCreate(window, kClassEdit, StrEmpty(), kStyleEntry | kWsDisabled,
                                     kExStyleEntry, x, y, w < 1 ? 1 : w, ch, line.id);
        if (e == 0) {
            st = kErrWindowsControl;
            continue;
        }
        FontApply(e, kFontCurrent);
        if (line.id == kIdStatusShort) taken = CellWidth(kStatusShortCells);
    }
    AreaRelease(mark);
    return st;
}

void ButtonEnable(uint16_t code, int enable) {
    // Looks in the top window only. A missing button is no error, which lets ButtonBarModes go
    // through all positions of a filtered bar.
    PlatHwnd b = PlatGetDlgItem(WindowTop(), kIdBarFirst + code);
    if (b != 0) PlatEnableWindow(b, enable);
}

void ButtonBarModes(uint16_t mode, uint16_t flags) {
    uint16_t low = flags & 15;
    // Exactly one kind of bar must be given; none or a combination changes nothing.
    if (low != kBarMaintenance && low != kBarHeader && low != kBarLines) return;
    const BarSet* set = SetOf(low);
    // A shift by 32 or more is undefined in C++, so such modes get no bit, and each button with a
    // mask is then enabled.
    uint32_t bit = mode < 32 ? uint32_t{1} << mode : 0;
    uint16_t mark = AreaMark();
    for (uint16_t i = 1; i <= kBarButtons; i++) {
        uint16_t mask = ButtonMask(low, i);
        if (mask == 0) continue;
        // In mode 2 of the maintenance bar the bit is 4, which is in both 4 and 0xFF4, so FND and
        // SVE are disabled; in mode 3 the bit is 8, which is in neither, so both are enabled.
        ButtonEnable(ButtonCode(ListItem(StrFromC(set->items), ',', i)), (mask & bit) == 0);
    }
    AreaRelease(mark);
}

// ---- The key help ------------------------------------------------------------------------

namespace {

// Key codes (as KeyCode gives them) by name, for the key help.
struct KeyCodeName {
    uint16_t code;
    const char* name;
};
// The table's order is the order in which the help lists several keys of one button. A key missing
// here still works but is not shown.
constexpr KeyCodeName kKeyCodeNames[] = {
    {0, "Enter"}, {3, "Escape"}, {8, "Shift+Tab"}, {9, "Tab"},   {11, "F1"},
    {12, "F2"},   {13, "F3"},    {14, "F4"},       {15, "F5"},   {16, "F6"},
    {17, "F7"},   {18, "F8"},    {19, "F9"},       {20, "F10"},  {21, "F11"},
    {22, "Up"},   {23, "PgUp"},  {28, "Down"},     {29, "PgDn"}, {32, "Ctrl+End"}};

// The set whose items hold every bar button of the window (the maintenance
// set first), or null.
const BarSet* SetOfWindow(PlatHwnd window) {
    // Buttons absent from the window are skipped, so a filtered bar still finds a set. One with
    // only NEW, SVE and DEL fits all three, and the first is taken; so it is for a window without
    // bar buttons.
    for (const BarSet& set : kSets) {
        bool all = true;
        for (uint16_t code = 1; code <= 20 && all; code++) {
            if (PlatGetDlgItem(window, kIdBarFirst + code) == 0) continue;
            uint16_t flags = static_cast<uint16_t>(&set == &kSets[0]   ? kBarMaintenance
                                                   : &set == &kSets[1] ? kBarHeader
                                                                       : kBarLines);
            all = ButtonPosition(flags, code) != 0;
        }
        if (all) return &set;
    }
    return nullptr;
}

}  // namespace

// Writes one line per visible button, with its label, its name and its keys, and returns the
// length without the final zero. Without a top window the text is empty; a size of 0 leaves the
// buffer untouched.
size_t ButtonKeyHelp(char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = 0;
    PlatHwnd window = WindowTop();
    if (window == 0) return 0;
    uint16_t mark = AreaMark();
    const BarSet* set = SetOfWindow(window);
    // The names come from the set's message and not from LabelsOf, so that a bar labelled with
    // symbols or the application's own texts is still explained in words.
    StrRef names = set != nullptr ? MessageText(StrFromC(set->message)) : StrEmpty();
    size_t used = 0;
    // The columns as wide as their longest entry, so that the lines fit a
    // narrow screen's help.
    int labelWidth = 0, nameWidth = 0;
    bool measuring = true;
    auto shown = [](PlatHwnd b) {
        return b != 0 && (static_cast<uint32_t>(PlatGetWindowLong(b, kGwlStyle)) & kWsVisible);
    };
    auto line = [&](PlatHwnd b, StrRef name, uint16_t code) {
        if (measuring) {
            labelWidth = std::max<int>(labelWidth, UiWindowText(b).len);
            nameWidth = std::max<int>(nameWidth, name.len);
            return;
        }
        StrRef label = UiWindowText(b);
        char keys[64] = "";
        size_t k = 0;
        for (const KeyCodeName& n : kKeyCodeNames) {
            // Asking KeyAction makes the help follow the key map in force: button 16 shows "F10,
            // F11" in map 0 but only "F10" in map 1. Code 0 stands for buttons outside the bar,
            // which get "-".
            if (code == 0 || KeyAction(n.code) != ActionMake(kActButton, code)) continue;
            int w = std::snprintf(keys + k, sizeof keys - k, "%s%s", k != 0 ? ", " : "", n.name);
            if (w > 0 && k + static_cast<size_t>(w) < sizeof keys) k += static_cast<size_t>(w);
        }
        if (k == 0) std::snprintf(keys, sizeof keys, "-");
        // The precision limits each text to its own length, so no ending zero is relied on.
        int w = std::snprintf(out + used, size - used, "%-*.*s %-*.*s%s%s%s\n", labelWidth,
                              label.len, label.ptr != nullptr ? label.ptr : "", nameWidth, name.len,
                              name.ptr != nullptr ? name.ptr : "", nameWidth != 0 ? " " : "", keys,
                              PlatIsWindowEnabled(b) ? "" : " (not now)");
        // A line that does not fit is not counted, so the next one overwrites it.
        if (w > 0 && used + static_cast<size_t>(w) < size) used += static_cast<size_t>(w);
    };
    // The first pass only measures the columns and the second writes; both must visit the same
    // buttons.
    for (int pass = 0; pass < 2; pass++, measuring = false) {
        if (set != nullptr) {
            for (uint16_t i = 1; i <= kBarButtons; i++) {
                uint16_t code = ButtonCode(ListItem(StrFromC(set->items), ',', i));
                PlatHwnd b = PlatGetDlgItem(window, kIdBarFirst + code);
                if (shown(b)) line(b, ListItem(names, ',', i), code);
            }
        }
        for (uint16_t id : {kIdBarSecond, kIdOkButton}) {
            PlatHwnd b = PlatGetDlgItem(window, id);
            if (shown(b)) line(b, StrEmpty(), 0);
        }
    }
    AreaRelease(mark);
    // Cuts off the start of a last line that did not fit.
    out[used] = 0;
    return used;
}

// ---- Grids ------------------------------------------------------------------------------

ErrorCode GridLayout(ButtonGrid* g) {
    const int32_t aw = g->areaWidth, ah = g->areaHeight, n = g->count;
    const bool colsAsked = g->columns != kGridChoose, rowsAsked = g->rows != kGridChoose;
    const int32_t c = g->columns, r = g->rows;
    int32_t w = g->cellWidth != kGridChoose ? g->cellWidth : 200;
    int32_t h = g->cellHeight != kGridChoose ? g->cellHeight : 50;
    // Asked columns that do not fit get narrower cells, with a sixteenth of the width kept for
    // gaps: 4 columns of 100 in 320 become (320 - 20) / 4 = 75 wide. The product is taken in 64
    // bits because it can exceed 32.
    if (colsAsked && aw < int64_t{c} * w) w = Div(aw - aw / 16, c, 0);
    if (rowsAsked && ah < int64_t{r} * h) h = Div(ah - ah / 64, r, 0);
    // A zero divisor gives one column or no rows.
    auto columnsFit = [&]() { return std::max<int32_t>(Div(aw, w + w / 4, 1), 1); };
    auto rowsFit = [&]() { return Div(ah, h + h / 4, 0); };
    int32_t rows = rowsAsked ? r : rowsFit();
    int32_t columns = colsAsked ? c : columnsFit();
    // A single chosen column would look lost in a wide area, so it takes at least three quarters
    // of it.
    if (!colsAsked && columns == 1) w = std::max(w, aw - aw / 4);
    // Products in 64 bits: counts and sizes up to 65535 each.
    auto cells = [](int32_t a, int32_t b) { return int64_t{a} * b; };
    // Shrinks the cells by a tenth until there is room for all. With 4 buttons in 320 by 240 and
    // nothing asked, one column of 240 by 50 has 3 rows; one round gives 216 by 45 and 4 rows,
    // which is enough. A product of 0 ends the loop at once.
    while (cells(columns, rows) != 0 && cells(columns, rows) < n) {
        if (colsAsked && rowsAsked) break;
        int32_t w0 = w, h0 = h;
        if (!colsAsked) w = IntDivRound(w * 90, 100);
        if (!rowsAsked) h = IntDivRound(h * 90, 100);
        columns = columnsFit();
        rows = rowsFit();
        // Small cells stop shrinking: then nothing would change again.
        if (w == w0 && h == h0) break;
    }
    // Drops rows that would stay empty: 5 buttons in 2 columns need 3 of 4 rows. Columns are
    // trimmed afterwards, against the reduced number of rows.
    if (!rowsAsked && (g->flags & kGridFitRows)) {
        while (rows > 0 && cells(columns, rows - 1) >= n) rows--;
    }
    if (!colsAsked && (g->flags & kGridFitColumns)) {
        while (n != 0 && columns > 1 && cells(rows, columns - 1) >= n) columns--;
    }
    int32_t gapH = 6, gapV = 6;
    // Spreads the unused width over the columns: 4 cells of 60 in 320 leave 80, so the gap is 20
    // and the left edge half of it, 10. The minimum keeps the rest from going negative when the
    // cells are wider than the area.
    if (g->flags & kGridFitColumns)
        gapH = IntDivRound(static_cast<int32_t>(aw - std::min<int64_t>(aw, cells(w, columns))),
                           columns);
    if (g->flags & kGridFitRows)
        gapV = IntDivRound(static_cast<int32_t>(ah - std::min<int64_t>(ah, cells(h, rows))), rows);
    g->columns = U16(columns);
    g->rows = U16(rows);
    g->cellWidth = U16(w);
    g->cellHeight = U16(h);
    g->gapHorizontal = U16(gapH);
    g->gapVertical = U16(gapV);
    g->left = U16(gapH / 2);
    g->top = U16(gapV / 2);
    return 0;
}

// Accepts the picture number behind the caption or as a first item: "Items/#12" and "/#12,Items"
// both give 12 with the caption "Items". 0xffff means no picture, and the caption is then the
// whole text, so "In/Out" keeps its slash.
uint16_t GridPicture(StrRef text, StrRef* caption) {
    *caption = text;
    if (text.ptr == nullptr || text.len == 0) return 0xffff;
    // A single item is one whose first comma item is all of it (an open
    // quote runs to the end).
    StrRef first = ListItem(text, ',', 1);
    bool single = first.ptr == nullptr || first.len >= text.len;
    uint16_t slash = StrFind(text, STR("/"), 1);
    if (single && slash != kNotFound) {
        StrRef after = StrSub(text, static_cast<int16_t>(slash + 1), kNotFound);
        if (after.len != 0 && after.ptr[0] == '#') {
            *caption = StrSub(text, 0, slash);
            return static_cast<uint16_t>(StrToInt(StrSub(after, 1, kNotFound)));
        }
    }
    // A single item beginning with "/" names no picture (it would be its own
    // first item again).
    if (single || text.ptr[0] != '/') return 0xffff;
    StrRef rest;
    uint16_t picture = GridPicture(first, &rest);
    // An empty rest shows that the first item was nothing but the picture, so the caption starts
    // after its comma.
    if (picture != 0xffff && rest.len == 0) {
        *caption = StrSub(text, static_cast<int16_t>(first.len + 1), kNotFound);
    }
    return picture;
}

// Reads or writes the value paired with a control identifier. A value of 0xffff asks for the
// stored one and so can never be stored itself; as a result it means no screen, no such pair or no
// free pair.
uint16_t AttributeMap(PlatHwnd window, uint16_t id, uint16_t value) {
    UiScreen s{};
    uint16_t record = WindowRecordOf(window);
    if (gUiScreenHooks.screenOfRecord == nullptr || !gUiScreenHooks.screenOfRecord(record, &s) ||
        s.attributes1 == nullptr || s.attributes2 == nullptr) {
        return 0xffff;
    }
    uint16_t at = kNotFound;
    for (uint16_t i = 0; i < s.attributeCount && at == kNotFound; i++) {
        if (s.attributes1[i] == id) at = i;
    }
    // Free pairs are tried only after the whole table was searched for the identifier, so that a
    // second call replaces the value and does not add another pair.
    if (at == kNotFound && value != 0xffff) {
        for (uint16_t i = 0; i < s.attributeCount && at == kNotFound; i++) {
            if (s.attributes1[i] == 0) at = i;
        }
    }
    if (at == kNotFound) return 0xffff;
    if (value == 0xffff) return s.attributes2[at];
    // The screen structure is a local copy, but its pointers lead to the arrays supplied by the
    // hook, so these writes outlast the call.
    s.attributes1[at] = id;
    s.attributes2[at] = value;
    return value;
}

ErrorCode ButtonGridCreate(PlatHwnd window, StrRef captions, uint16_t first, uint16_t flags) {
    uint16_t mark = AreaMark();
    uint16_t g = flags == kGridDefault ? (kGridFitRows | kGridFitColumns) : flags;
    // A first item ⟨/#n⟩ gives every caption that names no picture the
    // picture n.
    StrRef group = StrEmpty();
    StrRef head = ListItem(captions, ',', 1);
    if (head.len > 2 && head.ptr[0] == '/' && head.ptr[1] == '#') {
        // Kept with its slash, because it is appended to each caption below: "Items" and "/#12"
        // become "Items/#12", the form GridPicture reads.
        group = head;
        captions = ListCount(captions, ',') > 1
                       ? StrSub(captions, static_cast<int16_t>(head.len + 1), kNotFound)
                       : StrEmpty();
    }
    uint16_t count = captions.len != 0 ? ListCount(captions, ',') : 0;
    uint16_t longest = 0;
    for (uint16_t e = 1; e <= count; e++) {
        uint16_t len = StrUnquote(ListItem(captions, ',', e)).len;
        if (len > longest) longest = len;
    }
    ScreenGeometry geo = GeometryInForce();
    uint16_t cw, ch;
    CellSize(&cw, &ch);
    PlatRect client{0, 0, 0, 0};
    PlatGetClientRect(window, &client);
    int32_t areaW = client.right - int32_t{geo.addedColumns} * cw;
    int32_t areaH = client.bottom - (int32_t{geo.rowsAbove} + geo.rowsBelow) * ch;
    ButtonGrid grid{};
    grid.areaWidth = U16(areaW);
    grid.areaHeight = U16(areaH);
    grid.count = count;
    // The grid is a single row or a single column. As both counts are given, GridLayout only
    // adapts cell sizes and gaps; the size set below is the starting size it may cut.
    grid.columns = (g & kGridOneRow) ? (count != 0 ? count : 1) : 1;
    grid.rows = static_cast<uint16_t>(IntDivRound(count, grid.columns));
    if (uint32_t{grid.rows} * grid.columns < count) grid.rows++;
    grid.cellWidth = CellWidth(static_cast<uint16_t>(longest + 5));
    grid.cellHeight = CellHeight(2);
    grid.flags = g;
    GridLayout(&grid);
    int32_t left = grid.left, top = grid.top;
    if (!(g & kGridNoMargin)) {
        left += int32_t{geo.addedColumns} * cw;
        top += int32_t{geo.rowsAbove} * ch;
    }
    ErrorCode st = 0;
    for (uint16_t e = 1; e <= count; e++) {
        // Releases the texts of each button before the next, so that a long list does not pile up
        // in the area.
        uint16_t inner = AreaMark();
        uint16_t c = static_cast<uint16_t>((e - 1) % grid.columns);
        uint16_t r = static_cast<uint16_t>((e - 1) / grid.columns);
        StrRef item = StrConcat(ListItem(captions, ',', e), group);
        StrRef caption;
        uint16_t picture = GridPicture(item, &caption);
        uint16_t id = static_cast<uint16_t>(first + e - 1);
        int32_t x = left + c * (int32_t{grid.gapHorizontal} + grid.cellWidth);
        int32_t y = top + r * (int32_t{grid.cellHeight} + grid.gapVertical);
        // Owner drawing needs the picture number on record. If there is no free pair, the button
        // becomes a plain one with its caption. The number is stored before the control exists, so
        // it is there for the first drawing.
        bool drawn = picture != 0xffff && AttributeMap(window, id, picture) != 0xffff;
        PlatHwnd b = UiControlCreate(window, kClassButton, StrUnquote(caption),
                                     drawn ? kStyleOwnerDraw : kStyleButton, 0, x, y,
                                     grid.cellWidth, grid.cellHeight, id);
        if (b == 0)
            st = kErrWindowsControl;
        else
            FontApply(b, kFontSystem);
        AreaRelease(inner);
    }
    AreaRelease(mark);
    return st;
}
