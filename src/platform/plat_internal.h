// Pieces shared by the platform layer's own files: the last-error register,
// the Windows-1252 <-> UTF-8 conversion at the Linux boundary, name folding
// and wildcard matching, and path mapping with the facts about what it found.
// Nothing above src/platform/ includes this header.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// ---- Last error -------------------------------------------------------------

void PlatSetLastError(uint32_t code);
// The device's error for a failed Linux call; missing is the code to give for
// ENOENT (kPlatErrFileNotFound or kPlatErrPathNotFound).
uint32_t PlatErrorFromErrno(int err, uint32_t missing);

// ---- Code page --------------------------------------------------------------

// The code point of a Windows-1252 byte (the five unassigned bytes keep their
// C1 values), and the byte of a code point, or -1 when the code page has none.
uint32_t PlatCodePoint(unsigned char c);
int PlatByteOf(uint32_t cp);

// Converts len Windows-1252 bytes to NUL-terminated UTF-8. Every byte has a
// code point (the five unassigned ones keep their C1 values), so this only
// fails when out is too small: returns the UTF-8 length, or -1.
int PlatToUtf8(const char* text, size_t len, char* out, size_t outSize);

// Converts NUL-terminated UTF-8 to NUL-terminated Windows-1252. With
// substitute 0 a character 1252 cannot hold (or a malformed sequence) makes
// the call fail; with substitute set, such a character becomes that byte and
// a malformed byte is kept as it is. Returns the length, or -1.
int PlatFromUtf8(const char* text, char* out, size_t outSize, char substitute);

// The lower-case form of a Windows-1252 byte, for names compared without
// regard to case.
unsigned char PlatFold(unsigned char c);
int PlatNamesEqual(const char* a, size_t aLen, const char* b, size_t bLen);

// Matches a Windows-1252 name against a pattern with * and ?, without regard
// to case. A pattern ending in ".*" also matches names with no full stop, so
// "*.*" matches every name, as on the device.
int PlatWildcardMatch(const char* pattern, const char* name);

// ---- Path mapping -----------------------------------------------------------

// PlatSetRoot for a folder that may lie below resolvedFolder, a folder whose
// path holds no links (the program's own, as the kernel gives it): only the
// components below it are looked at.
void PlatSetRootBelow(const char* linuxDir, const char* resolvedFolder);

// What PlatMapPathInfo found at the end of the path.
struct PlatPathInfo {
    int exists;        // the mapped entry exists (st is then valid)
    struct stat st;    // its status, following symbolic links
    size_t nameStart;  // offset of the last component within the Linux path
};

// PlatMapPath with the status of the mapped entry. Sets the last error on
// failure.
int PlatMapPathInfo(const char* devicePath, char* out, size_t outSize, int create,
                    PlatPathInfo* info);

// Forgets the folder listings kept for finding names without regard to
// case; called whenever this program creates, renames or deletes an entry.
void PlatListingsForget();

// A search that reads a whole folder keeps its listing for that fallback
// too: begun with the folder's status taken before the read, fed every
// entry's Linux name in order, and ended when the read reached the end.
// A listing forgotten or given out meanwhile is dropped.
struct PlatListingTicket {
    int slot;  // -1: nothing is being kept
    uint32_t generation;
};
PlatListingTicket PlatListingBegin(const char* dir, const struct stat& st);
void PlatListingAdd(PlatListingTicket* t, const char* name);
void PlatListingEnd(PlatListingTicket* t);

// Copies a Linux file to a Linux path through a temporary file in the target
// folder, so that the target is either the old file or the whole copy. The
// copy keeps the source's permissions and times. With failIfExists an
// existing target is left alone (kPlatErrFileExists). Returns 1 or 0 with the
// last error set.
int PlatCopyLinuxFile(const char* from, const char* to, int failIfExists);

// Copies a Linux folder tree (folders and regular files) into to, which is
// created when missing. Returns 1 or 0 with the last error set.
int PlatCopyLinuxTree(const char* from, const char* to);

// ---- Start-up and settings ---------------------------------------------------

// Chooses the device root: the --root= option when given (null otherwise),
// $PELLINOR_ROOT, the folder "device" in exeDir, else the per-user data
// folder, created and seeded from exeDir/../share/pellinor/Pellinor (or with
// empty application and data folders) when it has no application folder.
// Writes the Linux folder to out. Returns 0, or 1 with a message on standard
// error.
int PlatChooseRoot(const char* rootOption, const char* exeDir, char* out, size_t outSize);

// Forgets the settings read so far; the next PlatSetting reads the new root's.
void PlatSettingsRootChanged();

// ---- Fault injection ---------------------------------------------------------

// 1 when the armed fault of the kind (PlatFaultKind) falls on this call; the
// last error is then set to the fault's error.
int PlatFaultHit(int kind);

// An I/O point of the kind (kPlatPoint...): counted, and the armed crash
// falls here when it is due right before or right after it.
void PlatPointBefore(uint32_t kind);
void PlatPointAfter(uint32_t kind);
// What a power cut must undo, kept before each change of a file (fd): a
// write of length bytes at offset, a truncation to size; and forgotten once
// the file is forced to disk.
void PlatShadowWrite(int fd, uint64_t offset, const void* bytes, uint32_t length);
void PlatShadowTruncate(int fd, uint64_t size);
void PlatShadowSynced(int fd);
