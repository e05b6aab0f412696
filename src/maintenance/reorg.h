// Reorganising, backing up and restoring the data files: the Reorg process
// with its proposal and options, the run over the files of the dictionary
// with its progress window, and the copy of the data folder to and from the
// backup folder.
#pragma once

#include <cstdint>

#include "core/types.h"

// Reorganisation flags, the bits of the options.
constexpr uint16_t kReorgUnlock = 1;
constexpr uint16_t kReorgReorganize = 2;
constexpr uint16_t kReorgBackup = 4;
constexpr uint16_t kReorgRestore = 8;
constexpr uint16_t kReorgFlagsAll = 15;
// The proposals: with a backup, or (a backup of today exists) without.
constexpr uint16_t kReorgProposeBackup = kReorgUnlock | kReorgReorganize | kReorgBackup;
constexpr uint16_t kReorgProposeDaily = kReorgUnlock | kReorgReorganize;

constexpr char kReorgTitle[] = "Reorg. Options";
constexpr char kReorgCaptions[] = "UnLock,Reorg.,Backup,Restore";
// _AUXSTAT: the options window is running.
constexpr int16_t kAuxStatReorg = 0x10;

constexpr char kMsgInProgress[] = "0016";

// The options window: one yes/no field per caption over the bits of the
// integer variable (its number), set from them and written back to them on
// confirmation; 0, or 122 when cancelled.
using ReorgOptionsFn = ErrorCode (*)(StrRef title, StrRef captions, uint16_t variable);
// Replaces the options window (null: the accept windows' flag checklist).
void ReorgSetOptions(ReorgOptionsFn options);

// The proposed options: kReorgProposeDaily when a plain file of the backup
// folder was last changed today, else kReorgProposeBackup; a missing
// backup folder is created.
uint16_t ReorgProposal();

// Copies a file over the target (written under a temporary name in the
// target's folder and renamed into place, so a stopped copy never leaves a
// half file under the real name). 0; 164 when the source is missing, 175
// when access is refused, 131 for any other failure, each with the source
// as error text and noted under Streams.
ErrorCode ReorgCopyFile(StrRef source, StrRef target);
// Copies every plain file of a folder (not folders, not system files) over
// the file of the same name in another; the first failure stops it.
// *copied: the files copied.
ErrorCode ReorgCopyFolder(StrRef from, StrRef to, uint16_t* copied);

// The question a restore asks first: the data folder it replaces and the
// backup's date and time (short, so that the box fits the device's screen).
constexpr char kMsgRestoreAsk[] = "Replace %s with the backup of %s %s?";

// Runs the options of flags: for each file of the dictionary, its lock file
// deleted (1) and the file reorganised (2), a file with no data file
// skipped; then the data folder copied to the backup folder (4) or back (8).
// A restore destroys the live data, so before anything is done it asks
// kMsgRestoreAsk, No being the default (No: 122, nothing done); a backup
// folder without files answers 164 with its name, also before anything is
// done. Every data file is closed first and the open set on top of list 33
// applied again afterwards. Back up and restore together are refused with
// a message before anything is done (122). The first error stops the run.
ErrorCode ReorgRun(uint16_t flags);

// The Reorg process: the proposal in _USER01, the options window, the run
// and its outcome in the error box. Cancelling ends with no action (122).
// Answers 0 once the outcome has been shown (the box said it), 122 when
// nothing was done.
ErrorCode ReorgProcess(uint32_t code, StrRef args);
