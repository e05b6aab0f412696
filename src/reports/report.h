// Report selection: the Report process, the choice of the device, the
// document and the limits, the record range, and the repetition with the
// limits form. The engine (reports/engine.h) prints the document.
//
// A Report request takes one of these argument forms:
//   ⟨PLREP.PPN,2⟩        a definition screen: the report's parameters are
//                        the lines of key 2 of the PPN file;
//   five items or more   the report runs as an accept window;
//   ⟨device:document⟩    a device and a document (each evaluated when it is
//                        an expression), with an optional ⟨/FILE=name⟩ open
//                        set; a document alone prints on the chosen device.
// Any other second item is a syntax error (147).
//
// The report's parameters (DEVICE$, DOCNAME$, ACBOUND$, INDEX%, LIMITS$,
// AUXLOAD$, DOCSETS$, OPEN$, COND$) are read from the running process's
// parameter text, the top of list 31.
#pragma once

#include <cstdint>

#include "core/types.h"

// Run flags.
constexpr uint16_t kReportFromScreen = 0x01;
constexpr uint16_t kReportOnce = 0x02;       // no limits form, no repetition
constexpr uint16_t kReportFormFirst = 0x04;  // the limits form before the run
constexpr uint16_t kReportTellFile = 0x08;   // after each print to a file, a box says where

constexpr char kMsgLimitsTitle[] = "0081 Report Limits Capture";
constexpr char kReportProposal[] = "\\My Documents\\reports.txt";
constexpr char kReportConsole[] = "CON";
// The device proposal's question, under the title of message 0082
// ("Device Selection"), and what a report to a file says afterwards.
constexpr char kMsgDeviceTitle[] = "0082";
constexpr char kReportProposalAsk[] = "Print to %s?";
constexpr char kReportPrintedTo[] = "Printed to %s";
// The limits when LIMITS$ is empty: the first two values of the limits form.
constexpr char kReportDefaultLimits[] =
    "FN$TRIM(FN$PARM(_$(.envvar;.dialog);1);'FIT'),FN$TRIM(FN$PARM(_$(.envvar;.dialog);2);'FIT')";

// Shows the limits form (its inline field list, already expanded) under
// title. 0 when confirmed, with *condition the captured condition (a new
// entry); 122 when cancelled; or an error.
using ReportFormRunner = ErrorCode (*)(StrRef title, StrRef form, StrRef* condition);
// The device to print on when none is given (new), or an empty text when
// the user declined.
using ReportDeviceChooser = StrRef (*)(StrRef device);
// Runs a report given as an accept window (five items or more).
using ReportAcceptRunner = ErrorCode (*)(StrRef args);

// The accept windows a report uses: the limits form runner and the
// accept-window form of the request, filled in by start-up (which sees both
// the screens and the reports). Null while none is installed: a report with
// a limits form prints once, and the accept form answers 148.
struct ReportWindows {
    ReportFormRunner form;
    ReportAcceptRunner accept;
};
extern ReportWindows gReportWindows;

// The Report process (a process hook): the argument forms above.
ErrorCode ReportProcess(uint32_t code, StrRef args);

// Runs a report: the document (a second ";" item names a procedure loaded
// for the run) on device (chooser asked when it is empty), with the DOCSETS$
// settings and the open set, repeated with the limits form while the user
// confirms it; with kReportTellFile each print to a file is followed by a
// box that names the file. 0, or the first error; "Out of Data" (127) when
// no record is in the range or meets the conditions.
ErrorCode ReportRun(StrRef device, StrRef document, StrRef settings, StrRef openSet,
                    StrRef limitsForm, uint16_t flags, ReportDeviceChooser chooser,
                    ReportFormRunner runner);

// The device chooser of the menus: PRN$ when set, else the proposal of
// "\My Documents\reports.txt" asked in a box ("Print to ...?", titled
// "Device Selection"); empty when declined.
StrRef ReportChooseDevice(StrRef device);

// New: a DEVICE$ text with the commas that begin an option item (NAME=value)
// turned into " /": ⟨COM1:9600,8,N,1,WD=40⟩ gives ⟨COM1:9600,8,N,1 /WD=40⟩.
StrRef ReportDeviceText(StrRef device);

// New: the lines an AUXLOAD$ text selects (items ⟨file;N⟩: the lines of
// layout N whose number is N), joined with ":"; *count gets their number,
// or 0xffff when a file cannot be read.
StrRef ReportAuxLoad(StrRef text, uint16_t* count);
