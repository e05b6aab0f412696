// The report engine: prints a report document over the records of the
// current data file.
//
// A report document is a text file of lines. Each line holds, from position
// 0: the row on the page (two digits; 00 marks a conditional line), the
// column (three digits), the print text (literal text and column layouts
// separated by "|"), a marker byte, the column expressions (a comma list) and,
// after " /", the line's section parameters as NAME=value items:
//
//     0105 Stock list  [FN$DATE()]
//     0301 Code|Description
//     0501 \        \|##########,.#<0x19>CODE{1},STOCK{1} /TOTALBASE%=1
//
// Markers: none, a line printed once at its row; 0x18, a row relative to
// the previous printed line; 0x19, a detail line, printed once per record
// of a detail walk; 0x17, a footer line. A doubled marker after the detail
// lines makes a line part of the page footer printed when a page breaks. A
// conditional line carries its condition before a tab and prints one row
// below the previous printed line when the condition holds.
//
// Lines beginning with five characters and ":INCLUDE" or ":DYNAMIC_LINE"
// are directives followed by an expression naming a file: ":INCLUDE" puts
// that file's lines in its place, ":DYNAMIC_LINE" appends them each
// prefixed with "    1" (conditional lines at column 1). Includes nest at
// most kReportIncludeDepth deep and never into a file being read (129).
//
// The loaded document is a line table in blocks of owner kOwnerReportLines,
// removed when the run ends. Totals go to the number array _#( (highest
// index 256), cleared before each document unless _AUXSTAT bit 0x01.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "reports/devices.h"

constexpr uint16_t kReportIncludeDepth = 8;
constexpr char kMsgNotDefined[] = "0010 Not defined";  // a run without a document
constexpr int32_t kReportAccumulators = 256;           // highest index of _#(

// Marker bytes of a document line.
constexpr char kMarkFooter = 0x17;
constexpr char kMarkRelative = 0x18;
constexpr char kMarkDetail = 0x19;

// Section parameters of a line, numbered as the process parameters 71 to 81.
enum ReportSectionParam : uint16_t {
    kSecAtEnd = 71,
    kSecBrkEnd,
    kSecBreak,
    kSecCond,
    kSecMaxLine,
    kSecLineStep,
    kSecTotalBase,
    kSecContinue,
    kSecExtraStep,
    kSecTitle,
    kSecWidth,  // 81, "WD"
};

// Bits of _AUXSTAT the engine reads and clears at the end of a run.
constexpr int16_t kAuxStatKeepTotals = 0x01;  // no clearing of _#( before a document
constexpr int16_t kAuxStatRunBits = 0x07;
// _UPSTAT bit: the files are reached through a server; the range read is
// left out and the default record move is StatMove('NEXT').
constexpr int16_t kUpStatServer = 0x04;

// The progress window of a run. open is called when a run starts with its
// progress mode (one of ",PROGRESS,NONE": an expression's text, the current
// key's first field, nothing; runs take the first); cancelled after each document: 0 or 148 (there
// is no window) go on, 122 means the user cancelled and ends the run. This build has no such
// window: the defaults answer 148 and note nothing.
struct ReportProgress {
    ErrorCode (*open)(StrRef mode);
    ErrorCode (*cancelled)();
};
extern ReportProgress gReportProgress;

// The line table of a loaded document.
struct ReportLineEntry {
    uint32_t offset;
    uint16_t length;
};
struct ReportLines {
    ReportLineEntry* entries;  // block of owner kOwnerReportLines
    char* text;                // block of owner kOwnerReportLines
    uint32_t count;
    uint32_t room;      // entries
    uint32_t used;      // text bytes
    uint32_t textRoom;  // text bytes
};

// Where the body of a document stands: the device line and the layout row
// of the line printed last (0 before the first on a page), and the page
// prepared last. On a device without paging a document starts on a new line
// rather than a fresh page, and its rows count from that line, the origin.
struct ReportBody {
    uint16_t line;
    uint16_t rowNumber;
    uint16_t preparedPage;
    uint16_t origin;
};

// One run of a document.
struct ReportContext {
    StrRef document;     // the document's file name
    StrRef prefix;       // the key prefix that bounds the walk ("to")
    StrRef recordCond;   // the record condition
    StrRef settings[4];  // the DOCSETS$ items
    uint16_t progress;   // 1 expression, 2 PROGRESS, 3 NONE
    uint16_t copies;     // further copies of each document
    DeviceRecord* device;
    ReportLines lines;
    ReportBody body;
    uint16_t stop;  // set by the body: the run ends after this document
    // Set when a detail walk ended at a group end (BRKEND$) with the next
    // record current: the next document starts on it, without a move.
    uint16_t atNext;
    ErrorCode error;  // the first error of the run
    // The lines taken apart, each the first time it is looked at (a block
    // of kOwnerReportLines, engine.cpp's), freed with the lines.
    void* parsed;
};

// Runs a document: deviceText names the device to open, or device is an
// open device that stays open (and keeps the new position). settings is the
// DOCSETS$ text, condition the record condition of the selection, prefix the
// "to" bound of the keys. 0, 127 when the first settings item is false, 164
// for a missing document (with its name, or "Not defined"), or the first
// error of the run.
ErrorCode ReportDocumentRun(StrRef deviceText, DeviceRecord* device, StrRef document,
                            StrRef settings, StrRef condition, StrRef prefix, uint16_t copies);

// Notes an error of a report (module Devices) with its detail text;
// returns code.
ErrorCode ReportNoted(ErrorCode code, StrRef detail);

// Loads the document with its directives into run->lines. 0, 164 with the
// name of a missing file, 129 for an include too deep or into itself.
ErrorCode ReportLoad(ReportContext* run);
void ReportLinesFree(ReportLines* lines);
// The line of the document (counted from 1) at which the last ReportLoad
// failed, the line of the directive when the failure lies in a file it
// names; 0 when it failed before reading.
uint32_t ReportLoadErrorLine();
// View of line n (0-based) of the table; empty outside it.
StrRef ReportLine(const ReportLines* lines, uint32_t n);

// Prints line n at the device's current position (the caller has moved
// there): its columns evaluated and laid out. The row bookkeeping is the
// body's.
ErrorCode ReportPrintLine(ReportContext* run, uint32_t n);
// New: the value of a section parameter of line n; with useDefault, the
// engine's default when the line does not give it.
StrRef ReportSectionValue(ReportContext* run, uint32_t n, uint16_t param, int useDefault);
