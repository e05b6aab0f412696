// Process parameters and keyed definition files.
//
// Every process runs with a parameter text (⟨FD$="_SUM#,_TOT#":ASSIGN$=...⟩),
// the top entry of DynStrings list 31: whoever starts a process pushes its
// text there and pops it at the end. Parameters are addressed by number; the
// numbers form seven groups whose names are fixed lists (kParamGroups in
// params.cpp). A parameter that is missing from the text reads as the
// variable of the same name, so an application can set a default once.
//
// Definitions (screens, parameters, menus, help pages) live in text files
// whose lines carry a numeric key in fixed columns; the file kind says where
// the key lies and where the line's text begins.
//
// Every function returning StrRef gives a new StringArea entry.
#pragma once

#include <cstdint>

#include "core/types.h"

// Parameter numbers read by screens, accept windows and the processes.
enum ParamNumberName : uint16_t {
    kParamModules = 1,
    kParamMenu = 2,
    kParamExec = 6,
    kParamMaxIdsAttr = 8,
    kParamStatMsg = 9,
    kParamScreenSize = 11,
    kParamSet = 12,
    kParamOpen = 13,
    kParamEdit = 14,
    kParamNoEdit = 15,
    kParamWrite = 16,
    kParamHelp = 19,
    kParamSaved = 20,
    kParamHidden = 21,
    kParamRelOpt = 22,
    kParamUnicNdx = 23,
    kParamAutoNdx = 24,
    kParamKeyMap = 25,
    kParamVoidMode = 29,
    kParamAlarmLins = 41,  // a document's checks of every line before it is saved
    kParamBounds = 42,
    kParamBeginFld = 47,
    kParamFd = 51,
    kParamAlarm = 52,
    kParamAssign = 53,
    kParamLnAssign = 54,
    kParamFileDef = 55,
    kParamPerform = 56,
    kParamUpdFields = 57,
    kParamWidths = 58,
    kParamTypes = 59,
    kParamWindows = 60,
    kParamClear = 61,
    kParamOnConfirm = 62,
    kParamOnCancel = 63,
    kParamUsrCond = 64,
    kParamIndexKey1 = 65,  // IK$(1); IK$(2) and IK$(3) follow
    kParamAlarmDel = 68,   // a maintenance window's checks before a delete
    kParamDevice = 91,
    kParamDocName = 92,
    kParamAcBound = 93,
    kParamIndex = 94,
    kParamLimits = 95,
    kParamSteps = 98,
    kParamPrcName = 99,
    kParamAcceptPrc = 101,
    kParamWinName = 102,
    kParamParmFile = 104,
    kParamAcceptRepeat = 117,  // the form comes again after each confirmation
};

// Kinds of keyed definition files: where the key lies and where the text
// of a line begins.
enum DefinitionKind : uint16_t {
    kDefPlain = 0,      // no key; the whole line
    kDefParams = 1,     // key columns 0-1; text from column 3 ("PPN")
    kDefScreen = 2,     // key columns 1-2; text from column 3 without the last byte ("PAN")
    kDefFourDigit = 3,  // key columns 0-3; text from column 5
    kDefTwoDigit = 4,   // key columns 0-1; text from column 2
    kDefNoText = 5,     // no key, no text
    kDefFiveDigit = 6,  // key columns 0-4; the whole line
};
constexpr uint16_t kDefinitionKinds = 7;

// Definition file types: item n of kDefinitionExtensions.
enum DefinitionFileType : uint16_t {
    kDefFilePpn = 1,
    kDefFilePan = 2,
    kDefFileStp = 3,
    kDefFilePmt = 9,
    kDefFileHlp = 13,
    kDefFileCfg = 14,
};
constexpr char kDefinitionExtensions[] = "PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG";

// ---- Process parameters ---------------------------------------------------------
// The name of parameter number, prefixed with item _AUX of the comma list in
// list 9 entry 8 and "." while _AUX is non-zero; empty for a group base (0,
// 10, 30, 50, 70, 90, 100) and for numbers past the end of a group.
StrRef ParamName(uint16_t number);
// View of the name of parameter number without the prefix; empty as above.
StrRef ParamBareName(uint16_t number);
// The value of parameter number in params: the prefixed name, then the bare
// name, then (for names without "(") the value of the expression made of the
// bare name without its "%" (empty when that fails). With item between 1 and
// 0xfffe, item of the value as a comma list. The first form reads the
// running process's text, the top of list 31.
StrRef ParamOf(uint16_t number, uint16_t item);
StrRef ParamOf(uint16_t number, uint16_t item, StrRef params);
// The value read as ParamOf does, evaluated as an expression and taken as
// a number (a text result read as a number text); its integer part,
// rounded. 0 when the evaluation fails.
int32_t ParamNumber(uint16_t number, uint16_t item);

// ---- Keyed definition files -------------------------------------------------------
// View of the extension of definition file type n; empty outside 1 to 14.
StrRef DefinitionExt(uint16_t type);
// The name with "." and the extension of type appended when it has none.
StrRef DefinitionFileName(StrRef name, uint16_t type);
// The key of a line of the kind (0 for the kinds without key).
int32_t DefinitionKey(StrRef line, uint16_t kind);
// View of the text of a line of the kind.
StrRef DefinitionText(StrRef line, uint16_t kind);
// Opens a definition file for reading: as named (after PathExpand), then
// once more by its bare name in the application's folder. The stream
// handle, or 0xffff when neither opens.
uint16_t DefinitionOpen(StrRef name);
// Pushes the texts of the lines of the file whose key equals key, in file
// order, onto the target list; returns their number, or 0xffff when the file
// can be opened neither as named nor in the application's folder (or a push
// fails, with the error noted by the store).
uint16_t DefinitionLines(StrRef name, uint16_t kind, int32_t key, uint16_t targetList);
// DefinitionLines onto the lines queue (list 37), behind what it holds:
// *first gets the position of the key's first line; the number of lines
// queued (those a failed read left there too, 0 when the file cannot be
// opened). DefinitionUnqueue takes them out again.
uint16_t DefinitionQueue(StrRef name, uint16_t kind, int32_t key, uint16_t* first);
void DefinitionUnqueue(uint16_t first, uint16_t count);
// Pushes onto list 31 the process parameters of screen key: the lines of key
// of the "PPN" file name, joined with ":" (the empty text when the file or
// the key gives none). 0, or the error of the push.
ErrorCode ScreenParams(StrRef name, int32_t key);
