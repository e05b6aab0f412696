// File maintenance: a window that browses and edits the records of one data
// file through a screen bound to it, with a bar of action buttons (browsing
// by key, search, insert, save, delete) and the file's relational updates on
// every save.
//
// This header gives the parts that work on the data-file control alone:
//   A. the master actions and their action words (the FileSave flags in the
//      high byte, the move flags in the low byte), reduced by the screen's
//      "VOIDMODE%";
//   B. running an action over a file: the key 1 guard, the save with its
//      flush and "SAVED$", the move with the key 1 restriction, the status
//      shown from message 0023 and the mode that follows;
//   C. opening and closing the window's files, the quick find on the key
//      entry, the next key, FND's form and search, and Escape;
//   D. the MantMain process: its arguments and its entry;
//   E. the window: opening it over a screen, its bar and nested loop, and
//      the events through which the document capture runs its stages in it.
// The window itself (its screen, bar and message loop) steps in through
// MantWindowSteps: every entry may be null, and then that step does nothing.
//
// Functions returning StrRef give a new StringArea entry unless they say
// "view".
#pragma once

#include <cstdint>

#include "core/types.h"

// ---- A. Actions -----------------------------------------------------------------------
// An action is identified by its 1-based position in the master list every
// button bar shares (kButtonMaster).
enum MantAction : uint16_t {
    kMantNew = 1,
    kMantTop,
    kMantPrv,
    kMantRld,
    kMantNxt,
    kMantBot,
    kMantFnd,
    kMantSve,
    kMantIns,
    kMantDel,
    kMantLst,
    kMantNls,
    kMantBls,
    kMantImp,
    kMantMde,
    kMantDde,
    kMantPrn,
    kMantTsl,  // 18
};
constexpr uint16_t kMantActionCount = 18;
constexpr uint16_t kMantNoAction = 255;  // the word of an action that does nothing

constexpr uint16_t kMantSaveBits = 0xff00;  // the FileSave flags of a word
constexpr uint16_t kMantMoveBits = 0x00ff;  // the move flags of a word
constexpr uint16_t kMantWriteBits = 0x0700;

// Messages of the maintenance window.
constexpr char kMsgMantTitles[] = "0022";    // "File Maintenance,Data Capture"
constexpr char kMsgMantStatuses[] = "0023";  // item n: the text of status n
constexpr char kMsgKeyCanceled[] = "0024";   // "Key Updated Canceled"
constexpr char kMsgDeleteAsk[] = "0025";     // "Delete Record(s)?"
constexpr char kMsgDataLoss[] = "0018";      // "Posible loss of data. Please Confirm"
// A save or a delete refused because another terminal changed or deleted
// the record since it was read (status 7 of a shared database).
constexpr char kMsgChangedMeanwhile[] = "0102";        // save: changed; shown as now, typed kept
constexpr char kMsgDeletedMeanwhile[] = "0103";        // save: deleted; typed kept
constexpr char kMsgChangedBeforeDelete[] = "0104";     // delete: changed; shown as now
constexpr char kMsgDeletedAlready[] = "0105";          // delete: deleted already
constexpr char kMsgDocChanged[] = "0106";              // a document's save
constexpr char kMsgDocChangedBeforeDelete[] = "0107";  // a document's delete

// The word of action 1 to 18 as the action table gives it; kMantNoAction
// for the actions without one and for numbers outside the list.
uint16_t MantActionWord(uint16_t action);
// The word with the bits of voidMode removed. A removed 0x0100 or 0x0200
// means "no relational updates": 0x1000 is added and the write kind kept.
// Otherwise the write bits stay only while they are still the word's own
// kind (0x0700 update, 0x0500 insert, 0x0600 delete); a word whose kind is
// broken (0x0400 removed) writes nothing and runs no relational updates,
// keeping its move bits. kMantNoAction stays as it is.
uint16_t MantActionReduce(uint16_t word, uint16_t voidMode);

// ---- B. Running an action -------------------------------------------------------------
// Modes of the window: the status line shows item min(mode, 8) + 1 of
// message 0027.
constexpr uint16_t kMantModeClosed = 0;
constexpr uint16_t kMantModeBrowse = 2;  // browsing by key, "Index search"
constexpr uint16_t kMantModeEdit = 3;
constexpr uint16_t kMantModeNew = 8;

// The window's steps an action calls; null entries do nothing.
struct MantWindowSteps {
    // Runs the current field's own action; false stops the button action.
    bool (*fieldAction)(uint16_t action);
    void (*transfer)();       // the screen's values to their targets
    void (*showKeyFields)();  // key 1's fields drawn again
    void (*prepareNew)();     // the screen prepared for a new entry
    void (*redraw)();
    // FND: the search form and the conditional search it drives; its
    // status (0 found, or the status to show).
    uint16_t (*search)();
};

// One maintenance window's state over its file.
struct MantState {
    uint16_t file;
    uint16_t mode;
    uint16_t voidMode;             // "VOIDMODE%"
    StrRef selection;              // the relational-update selection ("RELOPT%"); view
    StrRef saved;                  // "SAVED$", evaluated after a successful save; view
    StrRef restriction;            // browsing keeps to records whose key 1 begins with it; view
    const MantWindowSteps* steps;  // null: no window steps
    uint16_t depth;                // the open-set depth when the window opened
    uint16_t updatesSize;          // the relational-update table's size before it
    bool justSaved;                // the last action saved: a record written, or SVE done
};

// What the record part of an action did.
struct MantOutcome {
    uint16_t result;   // 0, a status 1 to 121, or an ErrorCode
    uint16_t word;     // the word used: 0 after a refused key 1 change
    bool keyRestored;  // key 1 had been edited: 0024 shown, its bytes put back
    bool saved;        // a FileSave ran and the open files were flushed
    bool wrote;        // and the record was written (a save of a changed record)
    bool gone;         // result 7: the record is no longer on file
};

// Steps 3 to 6 of an action over the state's file, with a word already
// reduced: the key 1 guard (not for DEL), the save with FileSave, the flush
// of every file open for writing and "SAVED$", the move with the key 1
// restriction. The result is also out->result.
uint16_t MantRecordAction(const MantState* s, uint16_t action, uint16_t word, MantOutcome* out);
// The whole action: the word looked up and reduced, the field's own action,
// DEL's question, the record part, NEW's preparation, the status shown and
// the new mode. The result of the record part (0 when nothing ran).
uint16_t MantActionRun(MantState* s, uint16_t action);
// Shows a status: 1 to 121 as item n of message 0023 in a box (nothing
// when that item is empty), 128 and above in the error report; others show
// nothing.
void MantStatusShow(uint16_t status);
// Shows why a save or a delete was refused with 7 (another terminal's
// change or delete), and what the window now shows: 0102 to 0105.
void MantConflictShow(const MantOutcome* out);
// The mode after an action with the given word and result. A refused
// insert ("Bad Key") and an error keep the mode, so that what was typed can
// be mended and saved again.
uint16_t MantModeAfter(uint16_t action, uint16_t word, uint16_t result, uint16_t mode);
// The restriction of browsing from "IK$(1)": its comma items evaluated as
// texts and joined. Empty when the parameter is.
StrRef MantRestriction(StrRef ik1);
// Whether key 1 of the file's current image begins with prefix.
bool MantKey1Begins(uint16_t file, StrRef prefix);
// Copies the bytes of a key's fields from one image of the file to the
// other (kHalfCurrent, kHalfStored), leaving the other fields as they are:
// an edited key put back, or the key of a record just written noted as the
// stored one.
void MantKeyCopy(uint16_t file, uint16_t key, uint16_t from, uint16_t to);

// ---- C. Browsing, searching, leaving ------------------------------------------------
// The window's files: the open-set depth and the relational-update table's
// size noted, the screen's open set applied (none when empty), the file's
// relational updates loaded unless selection is "NONE", and the start mode
// set (8 with no current record, else 3 with kMantFlagStartEdit, else 2).
ErrorCode MantFilesOpen(MantState* s, StrRef openSet, uint16_t windowFlags);
// The start mode of a window over file: 8 with no current record, else 3
// with kMantFlagStartEdit, else 2.
uint16_t MantStartMode(uint16_t file, uint16_t windowFlags);
// Undoes MantFilesOpen: the updates unloaded and the open sets restored to
// the depth noted, one "RESTORE" per set pushed. The first failure, or 0.
ErrorCode MantFilesClose(MantState* s);
// The key entry: a blank text moves to the next key; otherwise the file is
// read by its current key with the text, accepting the next greater record
// when none matches exactly. A status other than 0 is shown. When nothing
// is read ("End of file") the record shown stays the file's current one
// and its key's fields drop the text typed for the search.
uint16_t MantQuickFind(MantState* s, StrRef text);
// The next key (after the last, key 1) becomes the file's current key.
uint16_t MantNextKey(MantState* s);
// "[ n ]", the caption of the key number.
StrRef MantKeyCaption(uint16_t key);
// The accept form of FND: per field of the file, in field order,
// 'NAME:':'TW':NAME{}== (T the type letter, W the width), joined by ",".
StrRef MantSearchForm(uint16_t file);
// The condition of a filled search form from its values list (one quoted
// value per field of the file, in field order): NAME{}==value for every
// text typed (in the field's storage form, so that it matches the field as
// stored, and quoted with ExprQuoteValue) and every number other than
// zero, joined by "&&". Empty when nothing was typed.
StrRef MantSearchCondition(uint16_t file, StrRef values);
// FND's search with the form's condition: forward from the record shown
// (from the first record when none is), within the restriction under key
// 1. When no record satisfies it the file moves to its first record and
// the status is shown. A search with an empty condition does nothing (a
// cancelled form).
uint16_t MantSearch(MantState* s, StrRef condition);
// Escape: what leaving the current mode does.
enum MantEscapeResult { kMantEscapeStay = 0, kMantEscapeStepped = 1, kMantEscapeClose = 2 };
// In an editing mode (3 or above), when the record changed or request has
// 0x8000, asks 0018; declining stays; confirming blanks the buffer. Then
// editing steps back to browsing, browsing to 0, and below 2 the window is
// to close.
MantEscapeResult MantEscape(MantState* s, uint16_t request);
constexpr uint16_t kMantEscapeAsk = 0x8000;

// ---- D. The MantMain process --------------------------------------------------------
// Window flags (item 7 of the arguments).
constexpr uint16_t kMantFlagTitle = 0x04;      // "File Maintenance", else "Data Capture"
constexpr uint16_t kMantFlagGenerated = 0x08;  // the screen is a generated file, deleted
constexpr uint16_t kMantFlagStartEdit = 0x20;  // start editing instead of browsing
constexpr uint16_t kMantFromMenu = 0x56;       // default flags of a request
constexpr uint16_t kMantFromAccept = 0x66;     // default flags of an accept window's link

// The arguments of a MantMain request, a comma list.
struct MantArgs {
    StrRef screen;          // item 1: the screen definition's name (view)
    uint16_t screenNumber;  // item 2: default 1
    int16_t x, y;           // items 3 and 4: placement, -1 when absent
    uint16_t flags;         // item 7: the default when 0 or absent
    bool hasMaxRow;         // item 10 given
    int16_t maxRow;         // item 10: the value for _WMAXROW
};

// Parses the arguments; the flags default to defaultFlags. 163 with the
// request as detail when item 1 is empty.
ErrorCode MantArgsParse(StrRef args, uint16_t defaultFlags, MantArgs* out);
// Opens the maintenance window on the request's arguments and runs it until
// it is closed.
ErrorCode MantMain(StrRef args, uint16_t defaultFlags);
// The process handler of type MantMain for the application's hook: MantMain
// with the defaults of a request.
ErrorCode MantMainProcess(uint32_t code, StrRef args);

// ---- E. The window ------------------------------------------------------------------
// What a caller adds to a window: the document capture runs each of its
// stages as a maintenance window and takes its events. Every entry may be
// null.
struct MantEvents {
    // After the window is built and shown with its record (a stage's entry).
    ErrorCode (*entered)(MantState* s);
    // Before an action (1 to 18, or 19 the help key) runs; *handled set when
    // the hook did all there is to do, and the window's own action is skipped.
    ErrorCode (*action)(MantState* s, uint16_t action, bool* handled);
    // The screen confirmed (Enter past the last field, Ctrl+End).
    ErrorCode (*confirm)(MantState* s);
    // The window is about to close by Escape or its close box, still in
    // front (so that a question is asked over it); false keeps it open.
    // Null: it closes.
    bool (*leaving)(MantState* s);
};

constexpr uint16_t kMantBarFlags = 81;  // the file maintenance bar

// How a window is opened.
struct MantWindowSetup {
    MantArgs args;
    uint16_t barFlags;         // kMantBarFlags, or a document stage's bar
    StrRef barFilter;          // view; empty: every button of the bar's set
    bool sharedFiles;          // the caller applied the open set and loaded the
                               // relational updates, and undoes them itself
    const MantEvents* events;  // null: plain file maintenance
};

// How a window was left (its stage-exit code): the close box, Escape, or
// the code given to MantLeave.
constexpr uint16_t kMantLeftClosed = 0;
constexpr uint16_t kMantLeftEscape = 3;

// Opens the window, runs its nested message loop until the window is gone
// (the window below then takes input again) and gives in *exitCode how it
// was left.
ErrorCode MantWindowRun(const MantWindowSetup* setup, uint16_t* exitCode);
// Ends the window of s with a stage-exit code.
void MantLeave(MantState* s, uint16_t exitCode);

// Fills the accept windows' slot of the screen form: the maintenance window
// without a bar, run by the accept window as its form (the start-up step).
void MantInstall();
// Forgets every window's state (tests).
void MantWindowsReset();
