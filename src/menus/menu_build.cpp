// Menu files and the level walk that picks one level of a menu tree.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/dates.h"
#include "menus/menus.h"
#include "screens/params.h"
#include "services/paths.h"

namespace {

constexpr char kBlankBytes[] = " \t";
// Room for ⟨Menu ⟩, the comma, the parentheses, a comma and five digits.
constexpr uint16_t kRequestRoom = 16;

// The request arguments split at their first "(": the head before it, the
// path inside it (without the last byte, the closing parenthesis), the menu
// name and the depth of the path.
struct MenuRequest {
    StrRef head;
    StrRef path;
    StrRef name;
    uint16_t depth;
};

MenuRequest MenuRequestSplit(StrRef args) {
    MenuRequest r{args, StrEmpty(), StrEmpty(), 0};
    uint16_t open = StrFindChar(args, 0, '(', 1);
    if (open != kNotFound) {
        r.head = StrSub(args, 0, open);
        uint16_t inside = static_cast<uint16_t>(args.len - open - 1);
        r.path = StrSub(args, static_cast<int16_t>(open + 1), inside > 0 ? inside - 1 : 0);
    }
    r.name = StrUnquote(StrTrimBlank(ListItem(r.head, ',', 1), kTrimBoth));
    r.depth = ListCount(r.path, ',');
    return r;
}

// Removes n lines of the queue from position at on.
void MenuLinesDrop(uint16_t at, uint16_t n) {
    for (uint16_t i = 0; i < n && DynCount(kListLines) > at; ++i) DynDelete(kListLines, at);
}

// MenuFileLoad giving where its lines start and how many there are.
uint16_t MenuLinesRead(StrRef name, uint16_t* at) {
    *at = DynCount(kListLines);
    uint16_t mark = AreaMark();
    uint16_t n = DefinitionLines(DefinitionFileName(name, kDefFilePmt), kDefPlain, 0, kListLines);
    AreaRelease(mark);
    if (n == kNotFound) MenuLinesDrop(*at, static_cast<uint16_t>(DynCount(kListLines) - *at));
    return n;
}

// Stores entry k's command (a copy: line may be a view that the store
// moves) and appends its title to the title list *titles; false when the
// command could not be stored.
bool MenuEntryTake(const MenuRequest& r, const MenuLine& line, uint16_t base, uint16_t k,
                   StrRef* titles, uint16_t mark) {
    uint16_t inner = AreaMark();
    StrRef command = line.command.len != 0 ? line.command : MenuRequestText(r.head, r.path, k);
    if (StrStatus(command) != 0 || DynSet(kListMenuCommands, base + k, command) != 0) {
        AreaRelease(inner);
        return false;
    }
    StrRef joined =
        k == 0 ? StrCopy(line.title) : StrConcat(StrConcat(*titles, STR(",")), line.title);
    *titles = AreaKeep(mark, joined);
    return StrStatus(*titles) == 0;
}

}  // namespace

MenuLine MenuLineSplit(StrRef line) {
    MenuLine l{true, 0, StrEmpty(), StrEmpty()};
    if (StrStatus(line) != 0) return l;
    for (uint16_t i = 0; i < line.len; ++i) {
        if (line.ptr[i] == '\t') ++l.depth;
    }
    StrRef rest = StrTrim(line, kTrimLeading, STR("\t"));
    l.blank = StrTrim(rest, kTrimBoth, STR(kBlankBytes)).len == 0;
    uint16_t comma = StrFindChar(rest, 0, ',', 0);
    if (comma == kNotFound) {
        l.title = rest;
        return l;
    }
    l.title = StrSub(rest, 0, comma);
    l.command = StrTrim(StrSub(rest, static_cast<int16_t>(comma + 1), kNotFound), kTrimBoth,
                        STR(kBlankBytes));
    return l;
}

uint16_t MenuFileLoad(StrRef name) {
    uint16_t at = 0;
    return MenuLinesRead(name, &at) == kNotFound ? kNotFound : 0;
}

StrRef MenuRequestText(StrRef head, StrRef path, uint16_t k) {
    ErrorCode st = StrStatus(head) != 0 ? StrStatus(head) : StrStatus(path);
    if (st != 0) return StrError(st);
    uint32_t max = static_cast<uint32_t>(head.len) + path.len + kRequestRoom;
    if (max > 0xfffe) return StrError(kErrStringTooLong);
    int index = k;
    if (path.len == 0)
        return StrFormat(static_cast<uint16_t>(max), STR("Menu %s,(%d)"), head, index);
    return StrFormat(static_cast<uint16_t>(max), STR("Menu %s,(%s,%d)"), head, path, index);
}

// The walk over the file's lines, each removed from the queue once handled:
// m is the level matched so far and j the position of the current line
// among its siblings. A line at level m above the target is the chosen
// entry of that level when j is the path's next position; a line above the
// matched level ends the selected branch, whether or not it had entries.
StrRef MenuBuild(StrRef args, MenuLevel* level) {
    ErrorCode st = StrStatus(args);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    MenuRequest r = MenuRequestSplit(args);
    const uint16_t base = DynCount(kListMenuCommands);
    StrRef titles = AreaKeep(mark, StrCopy(StrEmpty()));
    uint16_t k = 0;

    uint16_t at = 0;
    uint16_t n = MenuLinesRead(r.name, &at);
    if (n == kNotFound) n = 0;
    uint16_t m = 0;
    uint16_t j = 0;
    uint16_t handled = 0;
    for (; handled < n; ++handled) {
        uint16_t inner = AreaMark();
        StrRef text = StrCopy(DynGet(kListLines, at));
        DynDelete(kListLines, at);
        MenuLine line = MenuLineSplit(text);
        bool ended = false;
        if (!line.blank) {
            const uint16_t c = line.depth;
            if (c < m) {
                ended = true;
            } else if (c == m && m < r.depth) {
                if (j == ListItemInt(r.path, ',', m + 1) && k == 0) {
                    ++m;
                    j = 0;
                } else {
                    ++j;
                }
            } else if (c == m && m == r.depth && k < kMenuMaxEntries &&
                       MenuEntryTake(r, line, base, k, &titles, mark)) {
                ++k;
            }
        }
        AreaRelease(inner);
        if (ended || StrStatus(titles) != 0) {
            ++handled;
            break;
        }
    }
    MenuLinesDrop(at, static_cast<uint16_t>(n - handled));
    if (level != nullptr) *level = MenuLevel{base, k};
    return titles;
}
