// Menus: an application's menu trees, kept in text files with the extension
// "PMT", and the menu window that shows one level of a tree as a column of
// buttons.
//
// A menu file has one entry per line, indented with TAB bytes to form the
// tree: ⟨TAB…TAB title,command⟩. The depth of a line is the number of its
// TAB bytes; an entry of depth d + 1 that follows one of depth d belongs to
// that entry's submenu. The command is a process request; an entry without
// one opens its submenu. Lines that hold nothing but TABs and spaces are
// left out.
//
// The Menu process takes ⟨name⟩ for a menu's top level and
// ⟨name,(p1,...,pk)⟩ for a submenu, the numbers being the 0-based positions
// of the chosen entries among their siblings, level by level from the top.
//
// The commands of the entries of open menu windows live in DynStrings list 5:
// a menu window takes the count of list 5 as its base, and the command of its
// entry k is list 5 entry base + k. A closed window's commands are released:
// when no open menu window has a higher base, list 5 is cut back to the
// window's base; otherwise its entries are emptied in place, and the cut of
// the highest window removes them later. Each window's base and count are
// kept in a record of its own.
//
// Every function returning StrRef gives a new StringArea entry.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "ui/windows.h"

// Identifiers of the menu window's buttons: entry k is button 1500 + k, so a
// level shows at most 200 entries; the rest are left out as entries whose
// command could not be stored.
constexpr uint16_t kMenuFirstButton = 1500;
constexpr uint16_t kMenuMaxEntries = 200;

// ---- Menu files -----------------------------------------------------------------

// One line of a menu file, split. The views point into the line.
struct MenuLine {
    bool blank;      // nothing but TABs and spaces: not an entry
    uint16_t depth;  // the number of TAB bytes anywhere in the line
    StrRef title;    // without the leading TABs, up to the first comma outside quotes
    StrRef command;  // after that comma, trimmed of spaces and TABs; empty: a submenu
};
MenuLine MenuLineSplit(StrRef line);

// Reads the lines of the menu file of name (with ".PMT" when it has no
// extension), as named and then in the application folder, onto the back of
// the line queue (list 37). A missing file is never created. 0, or 0xffff
// when the file cannot be read (nothing is left on the queue then).
uint16_t MenuFileLoad(StrRef name);

// ---- Levels ---------------------------------------------------------------------

// The level a Menu request selects, as MenuBuild found it.
struct MenuLevel {
    uint16_t base;   // list 5 entry of the first command
    uint16_t count;  // entries taken, at most kMenuMaxEntries
};

// The titles of the level that the Menu request arguments select, as a comma
// list; their commands are stored in list 5 from the count it had on entry
// (an entry without a command gets the request of its submenu). A missing
// menu file gives an empty level. When level is given it receives the base
// and the count.
StrRef MenuBuild(StrRef args, MenuLevel* level = nullptr);

// The Menu request of entry k of the level whose request head (the
// arguments before their first "(") is head and whose path is path:
// ⟨Menu head,(path,k)⟩, or ⟨Menu head,(k)⟩ for an empty path.
StrRef MenuRequestText(StrRef head, StrRef path, uint16_t k);

// ---- Menu windows ---------------------------------------------------------------

// The Menu process: builds and shows a menu window for the request
// arguments. 0, or the error that kept the window from being shown.
ErrorCode MenuRun(StrRef args);
// MenuRun in the process handlers' form, for the dispatcher.
ErrorCode MenuProcess(uint32_t code, StrRef args);

// Forgets the records of every menu window (tests, and a runtime whose
// window layer was reset).
void MenuWindowsReset();

// The menu window's action handler: action 16 runs the command of the entry
// given as the argument (high byte), 17 and 28 close the window (4), 19 opens
// the help of the application (0); other actions answer 0.
ErrorCode MenuCommand(uint32_t window, uint16_t action);
