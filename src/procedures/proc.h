// Procedures: small line-oriented programs of the application, kept in text
// files in the application folder, compiled into a statement table with
// resolved jumps and blocks, and run by name (EXEC$, CALL, reports).
//
// A procedure file holds one statement per line, each line trimmed of
// spaces and tabs first:
//   - an empty line, or one starting with ";", "#" or "/", is a remark;
//   - ⟨:NAME⟩ is a label naming the next statement (NAME is the first word
//     after the colon, matched exactly by GOTO and GOSUB);
//   - ⟨DEF_FN NAME⟩ is an entry point naming the next statement (NAME is the
//     rest of the line, matched exactly when a procedure is run by entry);
//   - ⟨KEYWORD text⟩: the first space-separated word is a keyword of
//     kProcKeywords (looked up exactly, then upper-cased), the rest of the
//     line, trimmed, its text;
//   - any other line is an expression statement, the whole line its text.
// Remarks, labels and entry points are not statements. Statements are
// numbered from 1 in order; messages give that number followed by
// "(+ remmarks)", since the other lines are not counted.
//
// Loaded procedures are CompiledProc records in record table 10, oldest
// first; the newest one wins when two define the same entry name.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kProcMaxLabels = 128;
constexpr uint16_t kProcMaxEntries = 128;
constexpr uint16_t kProcMaxOpenBlocks = 16;
constexpr uint16_t kProcStackDepth = 64;  // pending GOSUB returns of one run
constexpr uint16_t kProcMaxArgs = 16;     // arguments of one command statement
constexpr uint16_t kProcHandlerSlots = 16;
// Record indexes stay below the first error code, so that ProcLoad's result
// is either an index or an ErrorCode.
constexpr uint16_t kProcMaxLoaded = 122;

// Run flags of ProcRun.
constexpr uint16_t kRunLocal = 0x01;   // variables created by the run are released after it
constexpr uint16_t kRunResult = 0x02;  // the run's value is pushed on DynStrings list 30

// Statement keywords, numbered from 1 as in kProcKeywords; 0 is the
// expression statement.
enum ProcKeyword : uint16_t {
    kPrcExpression = 0,
    kPrcGoto = 1,
    kPrcGosub,
    kPrcCall,
    kPrcReturn,
    kPrcEndif,
    kPrcLoop,
    kPrcLoopWhile,
    kPrcLoopUntil,
    kPrcElse,
    kPrcIf,
    kPrcIfTrue,
    kPrcDoWhile,
    kPrcIfFalse,
    kPrcDoUntil,
    kPrcDo,
    kPrcDefFn,
    kPrcLocalVars,
    kPrcEnd,
    kPrcFirstCommand = 19,  // ACCEPT
    kPrcLastCommand = 53,   // SYSTEM
};

// The keyword list, NUL-separated (item k is keyword k).
extern const char kProcKeywords[];
extern const uint16_t kProcKeywordsLength;
StrRef ProcKeywordList();                  // view of kProcKeywords
StrRef ProcKeywordName(uint16_t command);  // view; empty for 0 and unknown numbers

struct ProcStatement {
    uint16_t command;  // ProcKeyword
    // GOTO, GOSUB: the label's statement. Openers: the statement after their
    // closer, 0 while the block is not closed. Closers: their opener.
    uint16_t target;
};

// One loaded procedure. Everything it points at lives in its one block
// (owner kOwnerExecCompiler), which does not move while it is loaded.
struct CompiledProc {
    void* block;
    uint16_t count;                   // statements
    ProcStatement* statements;        // count of them
    StrRef texts;                     // the count statement texts, NUL-separated
    uint16_t entryCount;              // DEF_FN entry points
    uint16_t* entryIndex;             // statement index of each entry
    StrRef entries;                   // their names, NUL-separated, in file order
    uint16_t stack[kProcStackDepth];  // GOSUB return positions of a run
    uint16_t depth;
    uint16_t position;  // the statement to run next (0-based)
    ErrorCode error;    // status of the last compilation or run
};

// ---- Compiler ---------------------------------------------------------------------
// Loads and compiles the procedure file (found as given or in the application
// folder; the name is used as it stands) and appends it to table 10. Returns
// its index, or an ErrorCode: 164 with the name as detail when the file is
// missing or unreadable, the compiler's error, 141 when the table is full.
// A failed load leaves nothing loaded.
uint16_t ProcLoad(StrRef name);
// Compiles the last lineCount lines of the line queue (DynStrings list 37,
// the lines the caller has just read), removing them, into *proc. On an
// error (noted for the module EXEC_COMPILER, with its detail text) *proc owns
// no block. The first compilation installs the runner in hook slot 1.
ErrorCode ProcCompile(StrRef keywords, uint16_t lineCount, CompiledProc* proc);
// The statement number (1-based) at which the last failed compilation
// stopped; 0 when it failed before reading the statements.
uint16_t ProcErrorStatement();
// Frees record i's block and deletes the record (later records move down).
// An index above 121 is returned as it is (it is a code); a missing record
// gives 141.
ErrorCode ProcUnload(uint16_t index);
// The newest loaded procedure whose entry list holds name (matched exactly)
// and, in *start, that entry's statement index; kNotFound when none has it.
uint16_t ProcFind(StrRef name, uint16_t* start);
uint16_t ProcLoadedCount();
CompiledProc* ProcAt(uint16_t index);  // null outside the table

// Appends the trace line of the statement at proc->position to the trace
// when _TRACE has bit 8 set: ⟨number TAB keyword SPACE text CR LF⟩, the
// keyword empty for an expression statement.
void ProcTrace(const CompiledProc* proc, uint16_t command);
// Where trace lines go: by default appended to "PrcLog.txt". Null restores
// the default.
using ProcTraceWriter = void (*)(StrRef line);
void ProcSetTraceWriter(ProcTraceWriter fn);

// ---- Executor -----------------------------------------------------------------------
// Runs a procedure: from the entry point named entry (newest loaded
// procedure holding it), or with no entry from the first statement of file,
// which is loaded first when given and unloaded after the run. Flags: see
// kRunLocal, kRunResult. This is the runner of hook slot 1.
ErrorCode ProcRun(StrRef entry, StrRef file, uint16_t flags);
// Installs ProcRun as the procedure runner of hook slot 1 unless a runner
// is installed already. The first compilation does it; start-up does it too,
// so that EXEC$ and the reports can run a procedure before any other
// procedure was compiled.
void ProcInstallRunner();
// 0 to go on; otherwise the code that stops the run. Nothing in this build
// lets the user cancel a procedure, so it answers 0.
ErrorCode ProcCancelCheck();
// The kind of the value the last finished run handed back on list 30:
// 0 a number (pushed as its text), 1 a text.
uint16_t ProcResultKind();

// ---- Command handlers -----------------------------------------------------------
// A command statement (ACCEPT ... SYSTEM) goes to the first installed
// handler with its command number and its evaluated arguments, in order:
// kinds (1 text, 0 number), integers (a number's whole value rounded, 0 for
// a text) and texts (a number as its text with _PRECIS decimals). The texts
// are valid during the call only.
using ProcCommandHandler = ErrorCode (*)(uint16_t command, uint16_t count, const uint16_t* kinds,
                                         const int32_t* integers, const StrRef* texts);
// Installs fn in slot 0 to 15 (null empties it); kErrNoSuchSlot (255) for another slot.
ErrorCode ProcSetCommandHandler(uint16_t slot, ProcCommandHandler fn);
ProcCommandHandler ProcCommandHandlerFirst();  // null when none is installed
