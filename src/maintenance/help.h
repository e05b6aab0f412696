// Help for the operator: help texts read from numbered text files and shown
// in a message box, help pages, the about box, the Help process that runs
// all three, and the pieces of a window's help key that need no window (its
// choice list and the request it builds for a field).
//
// A help file is a numbered text file: each line begins with its number, in
// two columns for texts 0 to 99 (⟨03 Quantity⟩) and in four for texts from
// 100 on (⟨0103 Quantity⟩), then one separator byte and the text. The lines
// of one number make one help text: the first is its title, the others,
// joined by CR LF, its body.
//
// Every function returning StrRef gives a new StringArea entry.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "screens/accept.h"
#include "screens/screens.h"

constexpr char kHelpFileSuffix[] = "HELP.HLP";  // after the application prefix
constexpr char kHelpPageName[] = "index.html";
constexpr char kHelpAbout[] = "About";
constexpr char kRuntimeVersion[] = "0.1.0";

constexpr char kMsgHelp[] = "0070";
constexpr char kMsgHelpPages[] = "0071";
constexpr char kMsgHelpNotDefined[] = "0072";
constexpr char kMsgUntitledWindow[] = "0073";
constexpr char kMsgAboutBox[] = "0075";

// Help text numbers from this one on have four digits.
constexpr int32_t kHelpFourDigitFrom = 100;

// The built-in auxiliary windows of a screen's WINDOWS$ list.
constexpr char kHelpBuiltinWindows[] = "Calculator,Add_Applet";

// ---- Numbered text files ------------------------------------------------------------
// The layout (definition-file kind) a help text of the number is read with.
uint16_t HelpLayoutOf(int32_t number);
// Whether line belongs to help text number: its number columns hold the
// number, a two-digit line is not the start of a four-digit one (the
// third byte of ⟨0103 Warehouse⟩ is a digit, so it is no line of text 1),
// and a four-digit line does not take in a two-digit one whose text begins
// with a digit (⟨01 3 per box⟩ is no line of text 103).
bool HelpLineMatches(StrRef line, int32_t number);
// Whether a line of a help file can be read as a numbered line of either
// layout (blank lines count as readable); what the authoring tool checks.
bool HelpLineReadable(StrRef line);

// ---- Help files, texts, pages -----------------------------------------------------
// The path of a help file (".HLP" added to a name without extension): the name as given, then in
// the application folder and the help folder; when none holds it, its language form (HELP_es.HLP)
// the same way. An empty name is the application prefix with "HELP.HLP". A name found without a
// folder is joined to the application folder. Empty when not found.
StrRef HelpFilePath(StrRef name);
// Reads help text number of the file at path: *title (a new entry) and
// *body (a new entry above it). 0, or 164 when no line has the number or
// the file cannot be read.
ErrorCode HelpTextRead(StrRef path, int32_t number, StrRef* title, StrRef* body);
// Shows the help text of a request "file,number" in a message box: 0; when
// it cannot be found the box says "Help Page not defined" with the request,
// titled "Help Pages", and the answer is 164.
ErrorCode HelpTextShow(StrRef request);
// The help page of a topic: topic + "index.html", else "index.html" alone,
// found as help files are. A page cannot be shown in this build (showing one
// needs an external viewer), so the application's help is shown instead
// when its help file has one (HelpAppShow). Without it, a missing page is
// said in the "Help Page not defined" box with the name looked for (164),
// and a page that exists gives 148 "ProcessChild".
ErrorCode HelpPageShow(StrRef topic);
// The application's help: text 0 of the application's help file (the
// prefix with "HELP.HLP"), what its menu entries do and the terminal's
// keys, shown in a window that fits any screen (HelpLinesShow). 0, or 164
// with nothing shown when the file has no text 0.
constexpr int32_t kHelpAppText = 0;
ErrorCode HelpAppShow();
// A help text too long for a message box: a window titled title with one
// line of body (lines separated by CR LF) per entry, moved through with
// the arrows, scrolling where the screen is small; Enter or Escape closes
// it. 0 or the error of building the list.
ErrorCode HelpLinesShow(StrRef title, StrRef body);
// The about box: the application's title, identifier, the runtime's
// version and the application folder, titled "About Box". 0.
ErrorCode HelpAboutShow();

// The Help process: "file,number" shows a help text, "About" the about box,
// anything else the help page of that topic (empty: the application
// prefix, the main menu's topic). It reports its own failures; its result
// is theirs (the dispatcher answers 0 for it).
ErrorCode HelpProcess(uint32_t code, StrRef args);

// ---- The help key of a window ---------------------------------------------------------
// The request of a window's own help for a field is HelpRequestFor of the
// accept windows.
// The entries of the help key's choice list, separated by TAB: "Help" when
// help (the screen's HELP$) is not empty, then one per window definition of
// windows (the screen's WINDOWS$, split at ";" outside quotes): its title
// (the ninth comma item), the built-in window's name, or "Untitled Window
// #n" with its position n.
StrRef HelpChoiceList(StrRef help, StrRef windows);

// Chooses an entry of a list of several (TAB-separated) like a menu: its
// number from 1, 0 when none was chosen.
using HelpChooserFn = uint16_t (*)(StrRef list);
// The help key's chooser: a window with one button per entry, moved
// through and chosen as a menu level is; Escape chooses nothing (0), and so
// does a quit or the end of input in a run without a front end (the window
// is gone again in every case).
uint16_t HelpChooseFromList(StrRef list);
// Replaces the chooser of the help key (null: HelpChooseFromList).
void HelpSetChooser(HelpChooserFn chooser);
// The help key of a window (the help hook): the current field becomes
// _CUREDFLD; the choice list is built from the screen's HELP$ and WINDOWS$;
// a single entry is taken directly, one of several through the chooser; the
// window's own help runs as a Help process, the built-in "Calculator" and
// "Add_Applet" run their accept forms and write the last value of the
// result into the current field, any other window definition opens as a
// MantMain sub-window. Without HELP$ or windows the request goes to the
// application's help file. Inside a built-in form the key does nothing.
// 0 or the error of the run.
ErrorCode HelpKey(ScreenWindow* window, FieldPositionFn position);
// Puts the help key in the help hook slot (the start-up step).
ErrorCode HelpInstall();
