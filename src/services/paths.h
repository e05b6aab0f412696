// Paths and folders: splitting and joining backslash-separated paths, the
// seven named folder kinds, ⟨%NAME%⟩ references in file names, file search,
// file times and attributes, folder creation, temporary names and the
// file-kind extensions. Files are reached through the platform layer only.
//
// Every function returning StrRef gives a new StringArea entry unless its
// comment says "view".
#pragma once

#include <cstdint>

#include "core/types.h"

// PathPart selections.
constexpr uint16_t kPathDevice = 1;
constexpr uint16_t kPathFolder = 2;
constexpr uint16_t kPathName = 4;
constexpr uint16_t kPathExt = 8;

// Folder kinds, numbered as in kFolderKindNames.
enum FolderKind : uint16_t {
    APPPATH_RUNPATH = 1,  // folder of the program on the command line
    APPPATH_DEFAULT,      // the application folder
    APPPATH_DATA,         // "\My Documents"
    APPPATH_DOCS,         // the documents folder, else the application folder
    APPPATH_HELP,         // the help folder, else Help in the application folder
    APPPATH_BACKUP,       // backups below the documents folder
    APPPATH_BACKREL,      // backups of one database below the application folder
};

// File kinds of FileKindExt; add kFileKindLower for the lower-case form.
enum FileKind : uint16_t {
    kFileKindNone = 1,
    kFileKindStruct,  // FD
    kFileKindDir,     // DIR
    kFileKindIndex,   // NDX
    kFileKindTemp,    // TMP
    kFileKindText,    // TXT
};
constexpr uint16_t kFileKindLower = 0x80;

// FileTime selections.
constexpr int kFileTimeCreation = 0;
constexpr int kFileTimeAccess = 1;
constexpr int kFileTimeWrite = 2;
constexpr int kFileTimeMillis = 0;  // milliseconds since midnight
constexpr int kFileTimeDate = 1;    // year x 10000 + month x 100 + day

// The data folder, absolute on the device.
constexpr char kDataFolder[] = "\\My Documents";

StrRef PathPart(StrRef path, uint16_t parts);
StrRef PathJoin(StrRef folder, StrRef name);
StrRef PathWithExt(StrRef name, StrRef ext);
StrRef PathResolve(StrRef base, StrRef relative);
StrRef FolderOf(uint16_t kind);  // empty outside 1 to 7
StrRef FolderFile(StrRef name, uint16_t kind);
// The name itself when that file exists, else the first folder of the comma
// list holding it, joined with the name; empty when none has it.
StrRef FindInFolders(StrRef folders, StrRef name);
// 0 and *names: the matching names (no folder), separated by NUL bytes, as
// one new entry; 164 when nothing matches.
ErrorCode FindFiles(StrRef pattern, StrRef* names);
// File times are universal time, as the device keeps them.
int32_t FileTime(StrRef path, int which, int format);  // 0 when missing
// The last-write date in local time (year x 10000 + month x 100 + day), the
// day the clock showed when the file was written; 0 when missing.
int32_t FileLocalDate(StrRef path);
uint32_t FileAttributes(StrRef path);  // low 16 bits, or 164
ErrorCode MakeFolder(StrRef path);     // 0, or 0xffff
// Creates the folder and its missing parents: 0, 0xffff when the platform
// refuses, 163 (with the path as error detail) when there is no folder.
ErrorCode MakeFolderPath(StrRef path);
StrRef EnvValue(StrRef name);  // always empty: the device has no environment
StrRef TempName(StrRef ext);
StrRef TempPath(StrRef ext);
StrRef FileKindExt(uint16_t kind);  // view for upper case, new for lower case
StrRef PathExpand(StrRef text);
