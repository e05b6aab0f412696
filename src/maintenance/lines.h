// Lines maintenance: the capture of documents made of a header and lines
// (a stock movement with its items). The header is a record of one data
// file; the lines are records of a lines file whose key 1 is the document
// key followed by the line number field "N_LINE". A document is edited in
// three stages, each a maintenance window on a screen of its own: header
// (screen N), lines (N + 1) and summary (N + 2). The lines stage holds the
// document's lines in memory, in a lines list, and nothing reaches the
// disk until the document is saved from the summary.
//
// The header gives:
//   A. the lines list: its columns, its storage, moving records into lines
//      and storing lines into records, the screen's fields and the counter;
//   B. the document: its key, reading it, loading its lines, saving it
//      whole (a dry pass first, so that a failing line leaves the disk as it
//      was), deleting it, printing it;
//   C. the MantMovs process and the stage loop over maintenance windows.
//
// The whole capture shares one open set and one relational-update load:
// the stages' windows neither restore the files nor unload the updates, so
// that a header typed in stage 1 is still there when stage 3 saves it.
//
// Functions returning StrRef give a new StringArea entry unless they say
// "view".
#pragma once

#include <cstdint>

#include "core/types.h"

struct MantState;
struct ScreenDef;

// ---- A. The lines list -----------------------------------------------------------------
// The storage's owner tag: the lines share the tag of the selection they
// are loaded from.
constexpr uint16_t kOwnerLines = 20;
constexpr uint16_t kLinesMaxColumns = 40;
constexpr uint16_t kLinesDefaultMax = 100;  // "MAXLIN%" of 0 or less
constexpr uint16_t kLinesMaxLimit = 2000;   // "MAXLIN%" is clamped to 1 to this
constexpr uint16_t kLinesChanged = 0x2;     // state: the lines differ from the disk

// Navigation modes from "MODE$": items of kLinesModes map to 1, 2 and 4.
constexpr char kLinesModes[] = "ALONE,DOCUMENT,NAVIGATION";
constexpr uint16_t kLinesAlone = 1;
constexpr uint16_t kLinesDocument = 2;
constexpr uint16_t kLinesNavigation = 4;

constexpr char kLinesCounterFormat[] = " %s / %s";

// One column of a line: where it lies in the line, its width, the field of
// the lines file it is stored into (0: none, the field belongs to another
// file) and the screen field it is shown in (0: an extra column).
struct LinesColumn {
    uint32_t offset;
    uint16_t width;
    uint16_t fileField;
    uint16_t screenField;
    bool numeric;  // a number: zero counts as blank
};

// A document's lines as a table of fixed-width texts: line i (1-based)
// occupies bytes (i - 1) x lineWidth to i x lineWidth - 1 of storage, and
// column c of it starts at offset c within the line. Invariants: count <=
// maxLines; current between 1 and maxLines (it may stand on the free line
// after the last); lines 1 to count hold texts, the rest blanks.
struct LinesList {
    uint16_t file;  // the lines file
    uint16_t columnCount;
    uint16_t rangeCount;  // the first columns: the screen's navigation range
    LinesColumn columns[kLinesMaxColumns];
    uint32_t lineWidth;
    char* storage;  // lineWidth x maxLines bytes, owner kOwnerLines; null before the build
    uint16_t maxLines;
    uint16_t count;    // _LLST
    uint16_t current;  // _LNUM
    uint16_t state;    // kLinesChanged
    uint16_t navigation;
    bool readOnly;  // the document has more lines than the list holds
};

// "MAXLIN%" clamped: 0 or less gives the default, above the limit the limit.
uint16_t LinesMaxClamp(int32_t value);
// The navigation mode of a "MODE$" text; the document mode when empty or
// not one of kLinesModes.
uint16_t LinesNavigationOf(StrRef mode);
// Builds the columns of a lines list over the screen's fields bound to the
// lines file: the fields of the navigation range (all fields without one)
// in field order, then one extra column for each field of the lines file
// that no range field is bound to, in field order, leaving out the fields
// the document key and "N_LINE" fill. Then requests the storage of
// lineWidth x maxLines bytes, all blanks. 168 for more columns than the
// list holds, 154 when no memory can be had; the list is then empty.
ErrorCode LinesListBuild(LinesList* list, const ScreenDef* screen, uint16_t file, uint16_t maxLines,
                         uint16_t navigation);
// Frees the storage; the list is empty afterwards. Safe on an empty list.
void LinesListFree(LinesList* list);
// View of column c (1-based) of line n; empty outside the table.
StrRef LinesCell(const LinesList* list, uint16_t line, uint16_t column);
// Writes a text into a cell, padded with blanks or cut to its width, and
// sets the changed bit. 168 outside the table.
ErrorCode LinesCellSet(LinesList* list, uint16_t line, uint16_t column, StrRef text);
// Whether every range column of the line is blank (a line never typed): a
// text column all blanks, a number column blank or zero.
bool LinesLineBlank(const LinesList* list, uint16_t line);
// Opens a free line at position at by shifting it and the lines below it
// down by one (163 when the list is full or at lies past the free line).
ErrorCode LinesInsert(LinesList* list, uint16_t at);
// Removes a line; the lines below it move up by one. Nothing for a line
// past the last.
ErrorCode LinesRemove(LinesList* list, uint16_t at);
// _LLST and _LNUM from the list.
void LinesExport(const LinesList* list);
// " current / count", the counter of the bottom line, never past the lines:
// while lines are edited (editing) the line on the screen counts as one, a
// new line after the last being the next; otherwise the current line is
// kept within the lines (" 0 / 0" for none).
StrRef LinesCounter(const LinesList* list, bool editing);

// The current screen's fields and the list. These run on the window that is
// current (a lines stage).
// Moves the lines file's current record into a new line opened at the
// current line: item 1 of readLins evaluated, the range fields shown from
// the record and taken as the columns' texts, each extra column k given by
// item k of lnAssign (the record's field when that item is empty), item 2 of
// readLins evaluated; the current line then advances by one.
ErrorCode LinesMoveIn(LinesList* list, StrRef readLins, StrRef lnAssign);
// The screen's range fields into line n (a line past the last becomes the
// new last one; a blank line past the last is not added).
ErrorCode LinesFromScreen(LinesList* list, uint16_t line);
// Line n into the screen's fields (blanks for a line past the last), and
// into the lines file's current image, so that the window shows it.
ErrorCode LinesToScreen(const LinesList* list, uint16_t line);
// Stores line n into the lines file's current image: the image blanked,
// the document key spread over the leading fields of the lines file's key
// 1, "N_LINE" set to number, every column with a field number assigned to
// its field (stopping at the first error), _LNUM set to number and
// writeLins evaluated. The first error of 128 and above, else 0.
ErrorCode LinesStore(const LinesList* list, uint16_t line, StrRef docKey, uint16_t number,
                     StrRef writeLins);

// ---- B. The document ---------------------------------------------------------------------
constexpr uint16_t kDocKeyMax = 256;
// The status texts of message 0027; item 14 is "Read Only", what a document
// with more lines than its list holds shows.
constexpr char kMsgLinesModes[] = "0027";
constexpr uint16_t kLinesReadOnlyText = 14;
constexpr uint16_t kDocHeaderMax = 99;  // header records of one document

// The capture's state: its files, its parameters (the three stage screens'
// parameter texts joined, on list 31 at position paramsEntry) and the
// lines list of the document being edited.
// What the document on file was read as, under its key: the sums of its
// header records' and its lines' stamps (datafiles/store_ops.h), which a
// save or a delete reads again inside its transaction, so that a document
// another terminal changed meanwhile is not overwritten.
struct LinesStamps {
    bool header;  // headerSum holds for key
    bool lines;   // and so does linesSum
    uint64_t headerSum;
    uint64_t linesSum;
    char key[kDocKeyMax];
    uint16_t keyLength;
};

struct LinesDoc {
    uint16_t header;  // the header file
    uint16_t lines;   // the lines file
    uint16_t paramsEntry;
    uint16_t paramsDepth;  // list 31, the open sets and the relational updates
    uint16_t openDepth;    // as they were before the capture
    uint16_t updatesSize;
    bool hasList;          // the lines list exists (built when the lines stage is first entered)
    bool loaded;           // the document's lines were loaded into it
    char key[kDocKeyMax];  // the document key the list belongs to
    uint16_t keyLength;
    LinesList list;
    LinesStamps stamps;
};

constexpr uint16_t kLinesStages = 3;

// Starts a capture's document state over the screens first, first + 1 and
// first + 2 of the screen file: their parameters joined on list 31 (the
// header's first), the header and lines files (the screens' main files),
// the open set of "OPEN$" applied and both files' relational updates loaded
// (with "RELOPT%"), once for the whole capture; key 1 current in both.
// 169 when either file is not open. LinesDocEnd undoes it.
ErrorCode LinesDocBegin(LinesDoc* doc, StrRef screen, uint16_t first);
// Releases the list and puts back the relational updates, the open sets
// and list 31 as they were before LinesDocBegin. The first error.
ErrorCode LinesDocEnd(LinesDoc* doc);
// A document parameter by number (as ParamOf, item 0 for the whole value),
// from the capture's parameter text.
StrRef LinesParam(const LinesDoc* doc, uint16_t number, uint16_t item);
// The document key: key 1 of the header file's current image, fixed width,
// blanks kept. Error text 168 when it is longer than kDocKeyMax.
StrRef LinesDocKey(const LinesDoc* doc);
// Whether the key is empty or all blanks.
bool LinesKeyBlank(StrRef key);
// Reads the document by its key into the header file's record buffer.
// With a first item of "READCABS$", every header record whose key begins
// with the key (blank-padded to the width of "N_LINE" when the header has
// that field) is read through a selection, the first into both images, the
// others running that item; otherwise a read by key 1. Then the second
// item is evaluated. The read status (0 found, 1 or 2 not found).
uint16_t LinesDocRead(LinesDoc* doc, StrRef key);
// Loads the lines of the document key into the (empty) list, at most as
// many as it holds: a selection of the lines file by its current key from
// the key, each record moved into a line. A document with more lines than
// the list holds is marked read-only. The current line returns to where it
// was, the changed bit is cleared and _IER gets the status.
uint16_t LinesDocLoad(LinesDoc* doc, StrRef key);
// Deletes every record of file whose key 1 begins with key, with FileSave
// flags 0x0600 (its relational updates, chosen by selection, removed). The
// file's current key is kept. The first error. With stamps, the stamps of
// the records deleted are added to it.
ErrorCode LinesDeletePrefix(uint16_t file, StrRef key, StrRef selection,
                            uint64_t* stamps = nullptr);
// Saves the document whole. Refused with "Bad Key" (5) for a blank key and
// with kErrPermissionDenied for a read-only document, before anything is
// written. A dry pass stores every line into the lines record first; its
// first error ends the save with the disk unchanged. Then the old lines are
// deleted (with the header as it was saved in the current image), the old
// header records (when the header file is not the lines file), the header
// records written by "WRITECAB0$"/"NUMCAB$" or "WRITECABS$", the lines
// inserted from 1, skipping blank lines, and the files flushed; on success
// the changed bit is cleared and "SAVED$" evaluated. A failure part way
// leaves the list and the edited header as they were, so that the save can
// run again whole. 7 (kReadChanged) when another terminal changed or
// deleted the document (or saved one under its key) since this capture read
// it: nothing is written, and saving again replaces the document as it now
// is.
uint16_t LinesDocSave(LinesDoc* doc);
// Deletes the document: its lines (with their relational updates, the
// header as saved in place) and then its header records; flushed. Refused
// as LinesDocSave refuses; 7 when another terminal changed the document
// since this capture read it (deleting again then deletes it).
uint16_t LinesDocDelete(LinesDoc* doc);
// Prints the saved document with "DOC$" and "DOCSETS$" over the lines file
// on the device of "DEVICE$"; nothing when "DOC$" is empty. The run's
// status.
ErrorCode LinesDocPrint(LinesDoc* doc);
// The list made, or emptied, for a new document.
ErrorCode LinesDocListReady(LinesDoc* doc, const ScreenDef* screen);
void LinesDocListRelease(LinesDoc* doc);

// ---- C. The MantMovs process -------------------------------------------------------------
constexpr uint16_t kLinesStageHeader = 1;
constexpr uint16_t kLinesStageLines = 2;
constexpr uint16_t kLinesStageSummary = 3;
constexpr uint16_t kLinesBarFlags = 97;  // the document bar
constexpr uint16_t kLinesFirstFlags = 0x56;
constexpr uint16_t kLinesAgainFlags = 0x66;
constexpr uint16_t kLinesNewDocFlags = 0x46;

// The stage that follows a stage-exit code: back for 0, 2 and 3 (0 ends
// the capture), forward for 5 (after the summary: a new document at the
// header), the same stage for any other code.
uint16_t LinesNextStage(uint16_t stage, uint16_t exitCode);
// Runs the document capture on the request's arguments (item 1 the screen
// file, item 2 the header screen's number N) until the header stage is
// left backward.
ErrorCode MantMovs(StrRef args);
// The process handler of type MantMovs for the application's hook.
ErrorCode MantMovsProcess(uint32_t code, StrRef args);
