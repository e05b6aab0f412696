// Screen definitions: the in-memory record of a data-entry form, built from
// screen files ("PAN" layouts with "PPN" parameters) or from an inline field
// list, its field records, the tables of loaded screens and open windows,
// and the field-variable provider through which expressions reach the
// current window's fields by name.
//
// A screen is built once. Its parameter text is copied into the screen's own
// block, and every per-field parameter item is kept as a reference (offset
// and length, StrSpan) into that copy, so that showing, recomputing and
// checking fields never searches the parameter text again. An item reference
// {0, 0} means "none"; ScreenItem turns a reference into a view.
//
// Both tables keep their slots stable: closing a window or freeing a screen
// empties its record in place (the window layer and the window records hold
// these numbers), and only empty records at the end are removed, so every
// stored number stays valid. New records always go at the end.
//
// Every function returning StrRef gives a new StringArea entry unless its
// comment says "view".
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/window.h"

constexpr uint16_t kScreenMaxFields = 80;        // fields of one screen
constexpr uint16_t kScreenFieldLimit = 128;      // loader results stay below this
constexpr uint16_t kFieldMaxWidth = 999;         // widest field
constexpr uint16_t kScreenMaxImage = 32767;      // largest values image
constexpr uint16_t kScreenMaxAttributes = 1024;  // MAX_IDS_ATTR% is clamped to this
constexpr uint16_t kEditHidden = 81;             // edit order of a field with no control
constexpr uint16_t kDateShownWidth = 8;          // "D" fields show at most this many columns

// Field flags: an operation acts on a field when its mode and the field's
// flags share a bit.
constexpr uint16_t kFieldCleared = 1;      // cleared by clearing operations
constexpr uint16_t kFieldFileBound = 2;    // bound to a data file
constexpr uint16_t kFieldAssigned = 4;     // has an ASSIGN$ expression
constexpr uint16_t kFieldMainFile = 16;    // its file is the screen's main file
constexpr uint16_t kFieldPerform = 32;     // has a perform expression
constexpr uint16_t kFieldDependents = 64;  // has dependents
constexpr uint16_t kFieldSelection = 256;  // has a selection window
constexpr uint16_t kFieldEditable = 512;   // edit order non-zero
constexpr uint16_t kFieldChecked = 1024;   // has an ALARM$ check

// Bits of _SCRSTAT read or changed here.
constexpr int16_t kScrStatQueueCaptions = 1;  // text records go to list 38, not on screen
constexpr int16_t kScrStatUndefWarning = 2;   // FieldRecord out of range answers 124
constexpr int16_t kScrStatBindByName = 4;     // bind fields to main-file fields by name
constexpr int16_t kScrStatLoadClear = 8 | 16 | 32 | 64 | 128;  // cleared when a load starts
constexpr int16_t kScrStatLoadEnd = 1 | 2 | 4;                 // cleared when a load ends
// Bits of _COMPAT read here.
constexpr int16_t kCompatNoIndirect = 1024;  // "V" types are not resolved

// ScreenLoad options (low byte: the main file).
constexpr uint16_t kLoadEmptyOk = 0x100;  // a key without layout lines is an empty screen

// Accept options read by InlineFields.
constexpr uint16_t kAcceptHorizontal = 128;  // all fields on one row, no captions

// Window flags.
constexpr uint16_t kWindowLocked = 128;  // no action handler is set or called

// A field of a screen. The item references point into the screen's
// parameter text (ScreenItem).
struct ScreenField {
    uint16_t status;  // 0, or the error met resolving a "V" type
    uint16_t row, column;
    uint16_t displayWidth;  // columns on screen and in the value images
    uint16_t width;         // the width of the type
    uint16_t entryWidth;    // characters that may be typed
    uint16_t editOrder;     // 0 shown only, kEditHidden no control, else the place
    uint8_t file;           // data file (0 none)
    uint16_t fileField;
    uint16_t flags;
    StrSpan variable;      // FD$ item
    StrSpan assignment;    // ASSIGN$ item
    StrSpan check;         // ALARM$ item
    StrSpan perform;       // PERFORM$ item, or item 1 of <variable>$
    StrSpan dependents;    // UPDFIELDS$ item, or the rest of <variable>$
    StrSpan window;        // WINDOWS$ item
    uint16_t imageOffset;  // offset of its value in each values image
    char type;             // the type letter ("P" stays "P")
    uint16_t reserved;
};

// A screen in the screens table (a slot whose storage is null is free). Its
// block holds, in order, the field records, the two attribute arrays (kept
// next to the records so that they stay aligned), the name and the
// parameter text.
struct ScreenDef {
    uint16_t useCount;  // windows open on it; freed at 0
    uint16_t fieldCount;
    uint16_t boundsFirst, boundsLast;  // FD$ positions of BOUNDS$ (0 none)
    uint16_t startField;               // BEGINFLD% - 1, at least 0
    uint16_t listDepth;                // entries of list 7 when built
    uint16_t imageSize;                // bytes of one values image
    uint8_t mainFile;
    uint8_t indexOptions;  // 2 when UNICNDX% or AUTONDX%
    uint16_t status;       // _SCRSTAT when built; high byte: the ScreenSetWin flags
    uint8_t keyMap;
    void* storage;  // the block: fields, name, parameters, two attribute arrays
    StrRef name;    // view into storage
    StrRef params;  // view into storage; the item references point into it
    ScreenField* fields;
    StrSpan set;         // SET$
    StrSpan indexKey;    // item 1 of IK$(1)
    StrSpan relOptions;  // RELOPT%
    uint16_t attributeCount;
    uint16_t* attributes1;
    uint16_t* attributes2;
    uint8_t fromFile;   // loaded from screen files (shared by name)
    uint8_t openedSet;  // applied OPEN$: the open set is restored when freed
};

// Handlers of a window's actions (the accept and maintenance windows set
// them). The second handler gets the mode byte from before and after the
// first one ran and the action, and answers the next action (0xffff: none).
using ScreenActionFn = ErrorCode (*)(uint16_t action);
using ScreenSecondFn = uint16_t (*)(uint8_t modeBefore, uint8_t modeNow, uint16_t action);

// A window open on a screen, in the windows table (a slot whose screen is
// 0xffff is free). Its buffer holds the current and the saved values image
// and, with a main file, that file's current record and record as read;
// spaces when it opens.
struct ScreenWindow {
    uint16_t screen;  // number in the screens table (0xffff: a free slot)
    uint8_t mainFile;
    uint16_t cellHeight, cellWidth;
    uint16_t currentField;  // 0 none
    uint16_t keyNumber;     // current key of the main file
    int16_t entryFlag;
    uint8_t mode;
    uint16_t flags;
    PlatHwnd handle;
    ScreenActionFn handler;
    ScreenSecondFn second;
    ScreenActionFn data;
    void* buffer;  // current values, saved values, current record, record as read
    char* current;
    char* saved;
    char* record;
    char* recordRead;
    uint8_t geometrySaved;  // the screen set the geometry: put back on close
    uint16_t geometry[6];   // the override before, in ScreenGeometry order
};

// ---- Field types ---------------------------------------------------------------
// The columns a value of the type occupies: the width, at most 8 for "D".
uint16_t FieldShownWidth(char type, uint16_t width);
// The suffix of a default variable name: '$' for "ABCDF", else '#'.
char FieldNameSuffix(char type);
// Resolves a "V" type through the text variable _V<number>$ (its first
// character the type, the rest the width); unchanged with _COMPAT bit 1024
// or for other types. 181 when the text gives no type or names "V" again.
ErrorCode FieldTypeResolve(char* type, uint16_t* width);
// Sets type, width, display width and entry width of a field from a type
// letter and width (widths capped at 999), resolving "V"; the status of the
// resolution is kept in the field.
void FieldTypeSet(ScreenField* field, char type, uint16_t width);

// ---- Screen file records ---------------------------------------------------------
enum ScreenRecordType : int { kRecordText = 0, kRecordField = 1, kRecordOther = -1 };
// The type of a layout record and, for a text record, its row, column and
// text (a view); for a field record, the field's place, file, file field,
// type and width are set in *field (which may be null).
int ScreenRecordRead(StrRef record, uint16_t* row, uint16_t* column, StrRef* text,
                     ScreenField* field);
// Whether a text record sets the window's title (row 1, column 1, text
// beginning with "<"); *title is then the text after its first three bytes.
int ScreenTitleOf(StrRef record, StrRef* title);

// ---- Inline field lists -----------------------------------------------------------
// The field list of a request text (before the first " /") and its
// parameter text (after it); views.
StrRef InlineFieldList(StrRef text);
StrRef InlineParams(StrRef text);
// The list with every ";" read as ":" when it holds ";" but no ":" (outside
// quotes), else the list itself.
StrRef InlineNormal(StrRef list);
// A field entry without its "/ROW" or "/COL" marker and what
// follows (view); the marker's numbers when present (0 otherwise).
StrRef InlineEntryText(StrRef entry, uint16_t* row, uint16_t* column);
// Caption text of field entry i of the list as shown (evaluated, after the last "}").
// For a data-file reference: the field's name with its comparison caption.
StrRef InlineCaption(StrRef list, uint16_t i);
// The caption of field i of a list built into field f, and where it goes:
// at the braces' row and column, else on the field's row ending where the
// field begins (the field's column minus the caption's length).
StrRef InlineCaptionAt(StrRef list, uint16_t i, const ScreenField& f, uint16_t* row,
                       uint16_t* column);
// Fills one field record per field entry of the list; at most count.
// 168 for more than count fields; a type expression that fails is the
// result.
ErrorCode InlineFields(StrRef list, uint16_t options, ScreenField* fields, uint16_t count,
                       uint16_t* filled);
// The name made from the captions, at most 8 bytes.
StrRef InlineScreenName(StrRef list);

// ---- Building and the tables ----------------------------------------------------
// Completes the fields from the parameter text on top of list 31 (which
// gets the completed FD$ in front when needed), stores the screen at the end
// of the screens table and makes it current. def holds the field count, the
// main file and, in its status, the build status.
ErrorCode ScreenBuild(ScreenDef* def, const ScreenField* fields, StrRef name);
// Loads screen key of the "PAN" and "PPN" files of file (or reuses the
// loaded file screen of that name), makes it current and opens a window on
// it. options: the main file in the low byte, kLoadEmptyOk. The follow-up
// text (may be empty) is pushed onto list 34. 0 or the first error.
ErrorCode ScreenLoad(StrRef file, StrRef name, int32_t key, uint16_t options, StrRef followUp);
// The number of fields of the screen layout key of file, as ScreenLoad
// reads them (nothing is drawn); 0 when it has none.
uint16_t ScreenFieldCount(StrRef file, int32_t key);
// The window title of a layout key (new): the text of its title record,
// empty when it has none.
StrRef ScreenTitle(StrRef file, int32_t key);
// Builds an inline screen from a field list with its parameters already on
// list 31 (the accept windows' build): InlineFields, InlineScreenName,
// ScreenBuild.
ErrorCode ScreenBuildInline(StrRef list, uint16_t options);
// Index of the loaded screen of that name, from the last back; 0xffff none.
// fromFile limits the search to screens loaded from screen files.
uint16_t ScreenFind(StrRef name, int fromFile = 0);
ScreenDef ScreenCurrent();  // a zero record when none
// Pointer to a screen record (null for a free or missing slot), valid until
// the next change of the screens table.
ScreenDef* ScreenAt(uint16_t index);
// View of the parameter text piece an item reference points at.
StrRef ScreenItem(const ScreenDef& def, StrSpan item);
// Copy of field n (1-based) of the current screen; out of range: status 168,
// or 124 when the screen status has _SCRSTAT bit 2.
ScreenField FieldRecord(uint16_t n);
// First field whose variable name equals name; 0 when none or no screen.
uint16_t FieldByName(StrRef name);
// The field numbers of the names of a comma list that are fields, in list
// order, into out (at most max); their count.
uint16_t FieldList(StrRef names, uint16_t* out, uint16_t max);
// The editable fields of the current screen (edit order neither 0 nor
// hidden) in edit order, equal orders by field number, into out (at most
// max); their count.
uint16_t FieldEditSequence(uint16_t* out, uint16_t max);

ErrorCode WindowOpen(uint16_t cellWidth, uint16_t cellHeight, PlatHwnd handle);
ErrorCode WindowClose(uint16_t window);  // 0xffff = the current window
uint16_t WindowSelect(uint16_t window);  // 0xffff = only report
ScreenWindow WindowCurrent();            // flags 128 when none
// Pointer to the current window record (null when none), valid until the
// next change of the windows table.
ScreenWindow* WindowCurrentRecord();
void ScreenActionSet(ScreenActionFn handler, ScreenSecondFn second, ScreenActionFn data);
// 0 current screen, 1 number of screens, 2 current window, 3 number of
// windows; 0xffff for a current one not below its count and above 3.
uint16_t ScreenCounters(uint16_t index);

// ---- Start-up ---------------------------------------------------------------------
// Installs the field-variable provider (hook slot 0) and the window layer's
// screen hooks. The start-up step.
void ScreenInstall();
// The field-variable provider itself.
StrRef ScreenFieldVariable(StrRef name, int mode);
// Frees every window and screen (shutdown, tests).
void ScreensFree();
