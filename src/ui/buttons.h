// Button bars, the status line and button grids. A bar of command buttons
// along a window's top edge (one of three sets), the bottom line with its
// status texts, the masks that enable the bar's buttons by the window's
// mode, and the grid layout that fits any number of buttons into a window
// (the menu window's entries).
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

constexpr char kButtonMaster[] =
    "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
constexpr char kButtonAliases[] = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT";

// Bar flags: the low four bits choose the set.
constexpr uint16_t kBarMaintenance = 1;
constexpr uint16_t kBarHeader = 2;
constexpr uint16_t kBarLines = 4;
constexpr uint16_t kBarSecondButton = 16;
constexpr uint16_t kBarStatusShort = 32;
constexpr uint16_t kBarStatusLong = 64;

// Grid flags.
constexpr uint16_t kGridFitRows = 1;
constexpr uint16_t kGridFitColumns = 2;
constexpr uint16_t kGridNoMargin = 4;
constexpr uint16_t kGridOneRow = 8;
constexpr uint16_t kGridDefault = 255;  // stands for 3
constexpr uint16_t kGridChoose = 0xffff;

// The grid request: what GridLayout reads and fills.
struct ButtonGrid {
    uint16_t areaWidth, areaHeight;
    uint16_t count;
    uint16_t columns, rows;          // requested (kGridChoose) -> chosen
    uint16_t cellWidth, cellHeight;  // requested (kGridChoose = 200, 50) -> chosen
    uint16_t flags;
    uint16_t gapHorizontal, gapVertical;
    uint16_t left, top;
};

// The code of a button name in the master list (1-based, case ignored,
// after the aliases); 0 when not found.
uint16_t ButtonCode(StrRef name);
// Creates the bar of window for the flags (the low four bits choose the
// set; empty filter = all buttons, else a comma list of set positions) and
// the bottom line controls (16, 32, 64). 0 or 179.
ErrorCode ButtonBarCreate(PlatHwnd window, uint16_t flags, StrRef filter);
// Enables and disables the bar's buttons of the top window for a mode.
void ButtonBarModes(uint16_t mode, uint16_t flags);
// The set position (1-based) of a button code in the set the flags choose;
// 0 when the set does not hold it.
uint16_t ButtonPosition(uint16_t flags, uint16_t code);
// EnableWindow of the top window's control 3000 + code.
void ButtonEnable(uint16_t code, int enable);
// The mode mask of set position i (1-based) of the set the flags choose,
// with the document header's adjustments; 0 when always enabled.
uint16_t ButtonMask(uint16_t flags, uint16_t position);
// The key help's lines about the top window's buttons: one line per button
// of its bar and bottom line, with the label as shown, the label of the
// bar's message (for a bar of symbols) and the keys of the key map in force
// that press it ("-" for none; every button is reached by the bar key).
// Lines end with '\n'; returns the length written (out always ends with a
// NUL). 0 when the window has no such buttons.
size_t ButtonKeyHelp(char* out, size_t size);
// Creates one button per caption of the list with identifiers from first.
// 0 or 179.
ErrorCode ButtonGridCreate(PlatHwnd window, StrRef captions, uint16_t first, uint16_t flags);
// Fills the chosen columns, rows, cell size, gaps and margins; 0.
ErrorCode GridLayout(ButtonGrid* grid);
// The picture written after "/#" in a caption (0xffff when none) and, in
// *caption, the caption without it.
uint16_t GridPicture(StrRef text, StrRef* caption);
// Stores (value) or reads (value 0xffff) the attribute of an identifier in
// the attribute map of the window's screen; 0xffff when the window has no
// screen or the map has no room.
uint16_t AttributeMap(PlatHwnd window, uint16_t id, uint16_t value);
