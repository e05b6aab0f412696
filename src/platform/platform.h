// Services of the device the runtime was written for, provided on Linux:
// device paths mapped onto one folder (the device root), file search with
// wildcards, attributes, sizes and times, folder creation, delete, move and
// copy, local time, tick count, the command line, settings and the message
// box. The runtime above this layer never calls Linux for any of these.
//
// Texts are single bytes of the Windows-1252 code page, as in the runtime.
// Functions that mirror a device call answer as the device does: 1 for
// success and 0 for failure, with PlatGetLastError telling why.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Device root and paths -------------------------------------------------

// Chooses the device root (--root=DIR, $PELLINOR_ROOT, device/ beside the
// executable, the per-user data folder) and takes the platform's own options
// off the command line (--root=, --headless, --script=, --terminal). The rest
// becomes the command line PlatGetCommandLine returns. Returns 0, or 1 when
// no usable root could be had (a message is then on standard error).
int PlatStartup(int argc, char** argv);

// Sets the device root to a Linux folder directly (tests, tools).
void PlatSetRoot(const char* linuxDir);
const char* PlatRoot();

// Whether the platform's own options asked for a front end.
enum PlatFrontEndKind { kFrontEndAuto = 0, kFrontEndHeadless = 1, kFrontEndTerminal = 2 };
int PlatFrontEndRequested();
const char* PlatScriptPath();  // --script=FILE, or null

// Maps a device path onto a Linux path. Existing components are matched
// without regard to case; with create set, a missing last component keeps
// the case given. Returns 1, or 0 when the path cannot be mapped (an
// ambiguous component, a missing folder, too long).
int PlatMapPath(const char* devicePath, char* out, size_t outSize, int create);

// The device path of a Linux folder inside the device root (the root itself
// is "\\"), written to out. 1; 0 when linuxPath is not an existing folder;
// -1 when it lies outside the root (links resolved) or does not fit.
int PlatDevicePathOf(const char* linuxPath, char* out, size_t outSize);

// 1 when the stream is a terminal (a person typing or reading), else 0.
int PlatIsTerminal(FILE* stream);

// Opens a file by device path with a standard library mode ("rb+", "wb"...).
// A mode with 'w' or 'a' may create the file; a folder is never opened.
FILE* PlatFileOpen(const char* devicePath, const char* mode);

// 1 when the device path names an existing file (not a folder), else 0.
int PlatFileExists(const char* devicePath);
// 1 when the device path names an existing folder, else 0.
int PlatIsFolder(const char* devicePath);

// ---- Files and folders -----------------------------------------------------

constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;

// The device's last-error values.
constexpr uint32_t kPlatErrFileNotFound = 2;
constexpr uint32_t kPlatErrPathNotFound = 3;
constexpr uint32_t kPlatErrTooManyOpenFiles = 4;
constexpr uint32_t kPlatErrAccessDenied = 5;
constexpr uint32_t kPlatErrInvalidHandle = 6;
constexpr uint32_t kPlatErrNoMoreFiles = 18;
constexpr uint32_t kPlatErrFileExists = 80;
constexpr uint32_t kPlatErrDiskFull = 112;
constexpr uint32_t kPlatErrInvalidName = 123;
constexpr uint32_t kPlatErrAlreadyExists = 183;

// 100-nanosecond intervals since 1 January 1601, as the device counts them.
struct PlatFileTime {
    uint64_t ticks;
};

struct PlatSystemTime {
    uint16_t year;
    uint16_t month;      // 1 to 12
    uint16_t dayOfWeek;  // 0 = Sunday
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

struct PlatFindData {
    uint32_t attributes;
    PlatFileTime creationTime;
    PlatFileTime lastAccessTime;
    PlatFileTime lastWriteTime;
    uint64_t size;
    char name[256];  // the entry's name, NUL-terminated
};

using PlatFindHandle = int32_t;
constexpr PlatFindHandle kPlatInvalidFind = -1;

// Wildcards * and ? in the last component, matched without regard to case
// ("*.*" matches every name). Entries whose Linux names Windows-1252 cannot
// hold are not listed, so every name found can be opened again. File times
// are universal time, as the device keeps them. No match: kPlatInvalidFind
// with kPlatErrFileNotFound (kPlatErrPathNotFound for a missing folder).
PlatFindHandle PlatFindFirstFile(const char* pattern, PlatFindData* data);
int PlatFindNextFile(PlatFindHandle handle, PlatFindData* data);
int PlatFindClose(PlatFindHandle handle);
int PlatFileTimeToSystemTime(const PlatFileTime* fileTime, PlatSystemTime* systemTime);
// A universal file time as the local time of the same instant (the zone's
// offset at that instant, summer time included). Fails with
// kPlatErrInvalidName for a time the calendar cannot hold.
int PlatFileTimeToLocalFileTime(const PlatFileTime* fileTime, PlatFileTime* localTime);

// Fails with kPlatErrAlreadyExists when the folder (in any case) is there.
int PlatCreateDirectory(const char* devicePath);
// A missing file fails with kPlatErrFileNotFound; a folder is not deleted.
int PlatDeleteFile(const char* devicePath);
// Renames a file or folder; fails with kPlatErrAlreadyExists when the target
// exists, as on the device (a change of case only of the same name is
// allowed). Use PlatReplaceFile to put a file in place of another.
int PlatMoveFile(const char* from, const char* to);
// Puts the file from in the place of to in one atomic step, whether or not to
// exists: after a crash, to is either the old file or the whole new one. The
// new file's data are forced to disk first, so the caller closes it before.
int PlatReplaceFile(const char* from, const char* to);
// Forces the folder that holds the file to disk, so that a file just made
// there stays after a power cut.
int PlatSyncFolderOf(const char* devicePath);
// Copies a file, keeping its times; an existing target is overwritten unless
// failIfExists (then kPlatErrFileExists). The target is replaced only when
// the whole copy is written.
int PlatCopyFile(const char* from, const char* to, int failIfExists);
uint32_t PlatGetLastError();

// ---- Time and command line -------------------------------------------------

void PlatGetLocalTime(PlatSystemTime* time);
uint32_t PlatGetTickCount();  // milliseconds, monotonic
// The program's device path, then the arguments as given, joined by spaces.
const char* PlatGetCommandLine();
void PlatSetCommandLine(const char* text);  // tests and tools
void PlatSleep(uint32_t milliseconds);

// ---- Settings (platform.cfg at the root, name=value lines) -----------------

const char* PlatSetting(const char* name);  // null when not set
void PlatReloadSettings();

// ---- The user's own files (Linux paths, outside the device root) ----------
// A variable of the program's environment (null when not set), and the
// user's home folder ($HOME, else the password database's; null when none).
const char* PlatEnvironment(const char* name);
const char* PlatHomeFolder();
// Reads a whole file of the user's into out (at most room - 1 bytes, then
// a NUL): its length, or -1 when it cannot be read (last error set); a
// file longer than room - 1 bytes is refused as too long.
long PlatUserFileRead(const char* path, char* out, size_t room);
// Replaces a file of the user's with data, readable and writable by the
// user alone (mode 0600): written beside it, forced to disk and renamed
// over it, so that it is either the old file or the new one. 1, or 0 with
// the last error set.
int PlatUserFileWrite(const char* path, const char* data, size_t length);

// ---- Shared libraries loaded at run time -----------------------------------
// A library the program needs only for some runs (the database client) is
// loaded when first needed, so that a start without it loads nothing more
// than the C library. PlatLibraryOpen gives a handle, or null with the
// loader's reason in PlatLibraryFailure (a text that lives until the next
// call); PlatLibrarySymbol gives a function or object of it, or null.
void* PlatLibraryOpen(const char* name);
void* PlatLibrarySymbol(void* library, const char* name);
const char* PlatLibraryFailure();

// ---- Message boxes ---------------------------------------------------------

// Styles: buttons in the low four bits, icon in the next four.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbAbortRetryIgnore = 0x2;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbRetryCancel = 0x5;
constexpr uint32_t kMbIconStop = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconExclamation = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbDefButton2 = 0x100;  // the second button has the focus first

// Answers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The box is shown by the front end in use (installed with
// PlatSetMessageBoxHandler). Without one, a queued answer (headless runs)
// is taken; otherwise the answer is the box's default button (the first,
// unless the style makes another the default, as a question whose safe
// answer is No does) and the text is written to standard error, so that
// unattended runs never hang and never confirm what nobody was asked.
int PlatMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t style);
using PlatMessageBoxFn = int (*)(uint32_t owner, const char* text, const char* caption,
                                 uint32_t style);
void PlatSetMessageBoxHandler(PlatMessageBoxFn handler);
void PlatQueueMessageBoxAnswer(int answer);
void PlatDropMessageBoxAnswers();       // every queued answer
int PlatFirstButton(uint32_t style);    // the answer of a style's first button
int PlatDefaultAnswer(uint32_t style);  // the answer of its default button

// ---- Files by handle: positioned reads and writes, maps, locks --------------
//
// What the record store needs beyond buffered streams: each read or write is
// one positioned call at an offset, a file can be forced to disk, mapped
// read-only, and guarded by an advisory lock of the operating system that
// is released when the holder closes it or dies. Handles are small
// non-negative integers; failures answer 0 (or kPlatNoFile) with the reason
// in PlatGetLastError.

using PlatFile = int32_t;
constexpr PlatFile kPlatNoFile = -1;
constexpr uint32_t kPlatErrLockViolation = 33;  // another open holds the lock

enum PlatOpenHow {
    kPlatOpenRead = 0,       // an existing file, read only
    kPlatOpenReadWrite = 1,  // read and write, created when missing
    kPlatOpenCreateNew = 2,  // read and write; kPlatErrFileExists when it is there
    kPlatOpenTruncate = 3,   // read and write, created or emptied
    kPlatOpenExisting = 4,   // read and write an existing file
};

PlatFile PlatFileOpenHandle(const char* devicePath, int how);
int PlatFileClose(PlatFile f);
// 1 when all length bytes were read at offset.
int PlatFileReadAt(PlatFile f, uint64_t offset, void* buffer, uint32_t length);
// One positioned write of all length bytes at offset; 1, or 0 (a short
// write counts as a failure, kPlatErrDiskFull when the disk is full).
int PlatFileWriteAt(PlatFile f, uint64_t offset, const void* bytes, uint32_t length);
int PlatFileGetSize(PlatFile f, uint64_t* size);
int PlatFileSync(PlatFile f);  // data forced to disk
int PlatFileTruncate(PlatFile f, uint64_t size);
// Takes an advisory lock on the whole file without waiting: exclusive, or
// shared. Locks belong to the handle: a second handle of the same file,
// in this program or another, conflicts (kPlatErrLockViolation).
int PlatFileLock(PlatFile f, int exclusive);
// The same on length bytes from offset (length 0: to the end of any file),
// shared, exclusive or released (kPlatLock...), waiting for other holders
// to let go when wait is set. A second call on the same handle changes the
// lock it holds on those bytes.
enum PlatLockMode { kPlatLockNone = 0, kPlatLockShared = 1, kPlatLockExclusive = 2 };
int PlatFileLockRange(PlatFile f, uint64_t offset, uint64_t length, int mode, int wait);
// 1 when the device path still names the file the handle has open.
int PlatFileIsPath(PlatFile f, const char* devicePath);
// Maps length bytes of the file read-only and shared, so that writes
// through the handle show at once; length may run past the file's end as
// long as only bytes within the file are read. Null on failure.
const char* PlatFileMap(PlatFile f, uint64_t length);
void PlatFileUnmap(const char* map, uint64_t length);
// Lets go of the memory of the first length bytes of a map (whole pages);
// reading them again reads the file.
void PlatFileMapRelease(const char* map, uint64_t length);

// A short text for a last-error value ("no space left on the device").
const char* PlatErrorText(uint32_t code);

// ---- Fault injection (tests) --------------------------------------------------
//
// Makes the nth next call of a kind fail with the given last error (for
// example kPlatErrDiskFull): writes count PlatFileWriteAt calls, syncs
// PlatFileSync calls, renames PlatReplaceFile and PlatMoveFile calls.
// nth 0 clears the kind. The variable PELLINOR_FAULT="write:N",
// "sync:N" or "rename:N" arms one at start-up.
enum PlatFaultKind { kPlatFaultWrite = 0, kPlatFaultSync = 1, kPlatFaultRename = 2 };
void PlatFaultInject(int kind, uint32_t nth, uint32_t error);
// Stops the program where it stands (the signal STOP), as a terminal that
// stops answering does, until it is continued or killed: for tests that
// need a program held at a given step.
void PlatStopSelf();

// The I/O points a crash can be put at: positioned writes, syncs (of a file,
// and the forcing inside PlatReplaceFile, which counts as its rename),
// truncations, renames (PlatReplaceFile, PlatMoveFile), deletes, and the
// opens that create a file.
constexpr uint32_t kPlatPointWrite = 0x01;
constexpr uint32_t kPlatPointSync = 0x02;
constexpr uint32_t kPlatPointRename = 0x04;
constexpr uint32_t kPlatPointDelete = 0x08;
constexpr uint32_t kPlatPointCreate = 0x10;
constexpr uint32_t kPlatPointTruncate = 0x20;
constexpr uint32_t kPlatPointAll = 0x3f;
// A kill leaves every write made so far (the kernel keeps them); a power
// cut loses every write not yet forced to disk by a sync of its file; a
// torn power cut also keeps the first sectors (of 512 bytes) of each file's
// last such write.
enum PlatCrashMode { kPlatCrashKill = 1, kPlatCrashPower = 2, kPlatCrashTear = 3 };
// Ends the program at the nth I/O point of the kinds in points, counted
// from this call, right before the point's call or right after it, as the
// mode says. nth 0 disarms (the counting goes on). The program dies of
// SIGKILL. PELLINOR_FAULT="kill:N", "power:N", "tear:N", with "-after"
// ("power-after:N") and ":syncs" (points = syncs only) arms one at start-up.
void PlatCrashInject(int mode, uint32_t points, uint32_t nth, int after);
// The I/O points of the kinds in points counted since the last
// PlatCrashInject (or the start), for a harness that walks every one.
uint32_t PlatIoPoints(uint32_t points);
