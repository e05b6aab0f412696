// Paths and folders over the platform's device paths.
#include "services/paths.h"

#include <cstdlib>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "platform/platform.h"

namespace {

constexpr char kFolderKindNames[] =
    "APPPATH_RUNPATH,APPPATH_DEFAULT,APPPATH_DATA,APPPATH_DOCS,APPPATH_HELP,APPPATH_BACKUP,"
    "APPPATH_BACKREL";
constexpr char kFileKindNames[] = ",FD,DIR,NDX,TMP,TXT";
constexpr uint16_t kFileKindCount = 6;
constexpr char kEnvNames[] =
    "ALLUSERSPROFILE,APPDATA,CommonProgramFiles,HOMEDRIVE,HOMEPATH,ProgramFiles,SYSTEMDRIVE,"
    "SystemRoot,TEMP,USERPROFILE";
// Names of the list-0 expansion: item k is list 0 entry k, except item 2,
// the short name (the identifier's first two characters). The fourth item
// is the single name ⟨LANGMODULE.DOCPATH⟩.
constexpr char kGlobalNames[] = "COMMANDLINE,APNAME,APDESCRIP,LANGMODULE.DOCPATH,DATAPATH,HELPPATH";
constexpr char kDatabaseNames[] = "DATABASE_HOST,DATABASE_DBNAME,DATABASE_USER,DATABASE_PASSW";
constexpr char kBackupFolder[] = "\\Backup\\Korvex\\Backups";
constexpr char kHelpFolder[] = "Help";
constexpr char kTempFormat[] = "tmp%s.%s";

// A ⟨%NAME%⟩ expansion replaces one name per round; a text whose references
// keep producing references (two folders naming each other) would never end,
// so the rounds are bounded far above what any file name holds.
constexpr int kExpandRounds = 256;

// A view of s from byte `from` up to, not including, byte `to`; empty when
// the range is empty or reversed.
StrRef Range(StrRef s, uint32_t from, uint32_t to) {
    if (to > s.len) to = s.len;
    if (from >= to) return StrMake(s.ptr, 0);
    return StrMake(s.ptr + from, static_cast<uint16_t>(to - from));
}

// A NUL-terminated copy of a device path for the platform, in the area.
const char* PathForPlatform(StrRef path) {
    return StrToC(path);
}

bool FileExists(StrRef path) {
    if (StrStatus(path) != 0 || path.len == 0) return false;
    uint16_t mark = AreaMark();
    bool found = PlatFileExists(PathForPlatform(path)) != 0;
    AreaRelease(mark);
    return found;
}

// The find data of the first entry matching path; false when none.
bool FindFirst(StrRef path, PlatFindData* data) {
    if (StrStatus(path) != 0 || path.len == 0) return false;
    uint16_t mark = AreaMark();
    PlatFindHandle h = PlatFindFirstFile(PathForPlatform(path), data);
    AreaRelease(mark);
    if (h == kPlatInvalidFind) return false;
    PlatFindClose(h);
    return true;
}

StrRef GlobalEntry(uint16_t entry) {
    StrRef s = DynGet(kListGlobals, entry);
    return s.ptr == nullptr ? StrEmpty() : s;
}

// Item n of list 0 entry 11 (host, database name, user, password) as a token.
StrRef DatabaseItem(uint16_t n) {
    return StrToken(ListItem(GlobalEntry(kGlobDatabase), ',', n));
}

// The value a name of the list-0 expansion stands for (new).
StrRef GlobalValue(StrRef name) {
    uint16_t k = ListIndex(STR(kGlobalNames), name, ',');
    if (k == 2) return StrCopy(StrSub(GlobalEntry(kGlobAppId), 0, 2));
    if (k != 0) return StrCopy(GlobalEntry(k));
    uint16_t j = ListIndex(STR(kDatabaseNames), name, ',');
    if (j != 0) return DatabaseItem(j);
    return StrCopy(StrEmpty());
}

// ⟨%name%⟩ as a new text.
StrRef Reference(StrRef name) {
    uint16_t mark = AreaMark();
    StrRef ref = StrConcat(StrConcat(STR("%"), name), STR("%"));
    return AreaKeep(mark, ref);
}

// The list-0 expansion over the whole of t: each first reference in turn is
// replaced everywhere (outside quotes) by its value. A reference that lies
// only inside quotes cannot be replaced, so the expansion stops there.
StrRef ExpandGlobals(StrRef t, int* rounds) {
    uint16_t mark = AreaMark();
    while (StrStatus(t) == 0 && (*rounds)++ < kExpandRounds) {
        StrRef name = StrBetween(t, '%', 1);
        if (name.len == 0) break;
        StrRef ref = Reference(name);
        if (StrCount(t, ref, 0) == 0) break;
        StrRef next = StrReplace(t, ref, GlobalValue(name), 0);
        t = AreaKeep(mark, next);
    }
    return AreaKeep(mark, t);
}

// Whether name is one of the environment names, as written or in lower case.
bool IsEnvName(StrRef name) {
    if (ListIndex(STR(kEnvNames), name, ',') != 0) return true;
    uint16_t mark = AreaMark();
    bool found = ListIndex(StrCase(STR(kEnvNames), 0), StrCase(name, 0), ',') != 0;
    AreaRelease(mark);
    return found;
}

}  // namespace

StrRef PathPart(StrRef path, uint16_t parts) {
    ErrorCode st = StrStatus(path);
    if (st != 0) return StrError(st);
    uint16_t c = StrFindChar(path, 0, ':', 0);
    uint16_t b = StrFindLast(path, STR("\\"), kFindByte, 1);
    uint16_t d = StrFindLast(path, STR("."), kFindByte, 1);
    // The name starts after the last backslash, else after the colon; a
    // full stop counts as the extension's only when it lies in the name.
    uint32_t nameStart = b != kNotFound ? b + 1u : (c != kNotFound ? c + 1u : 0u);
    if (d != kNotFound && d < nameStart) d = kNotFound;
    uint32_t folderStart = c != kNotFound ? c + 1u : 0u;

    uint16_t mark = AreaMark();
    StrRef r = StrCopy(StrEmpty());
    if ((parts & kPathDevice) && c != kNotFound) r = StrCopy(Range(path, 0, c + 1u));
    if ((parts & kPathFolder) && b != kNotFound) r = StrConcat(r, Range(path, folderStart, b));
    if (parts & kPathName) {
        if (StrStatus(r) == 0 && r.len != 0 && r.ptr[r.len - 1] != ':') r = StrConcat(r, STR("\\"));
        r = StrConcat(r, Range(path, nameStart, d != kNotFound ? d : path.len));
    }
    if ((parts & kPathExt) && d != kNotFound)
        r = StrJoin(r, STR("."), Range(path, d + 1u, path.len));
    return AreaKeep(mark, r);
}

StrRef PathJoin(StrRef folder, StrRef name) {
    ErrorCode st = StrStatus(folder);
    if (st == 0) st = StrStatus(name);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef f = StrReplace(folder, STR("/"), STR("\\"), 0);
    StrRef n = StrReplace(name, STR("/"), STR("\\"), 0);
    st = StrStatus(f);
    if (st == 0) st = StrStatus(n);
    if (st != 0) {
        AreaRelease(mark);
        return StrError(st);
    }
    bool between = f.len != 0 && f.ptr[f.len - 1] != '\\' && n.len != 0 && n.ptr[0] != '\\';
    StrRef r = between ? StrJoin(f, STR("\\"), n) : StrConcat(f, n);
    return AreaKeep(mark, r);
}

StrRef PathWithExt(StrRef name, StrRef ext) {
    return StrJoin(name, STR("."), ext);
}

StrRef PathResolve(StrRef base, StrRef relative) {
    ErrorCode st = StrStatus(base);
    if (st == 0) st = StrStatus(relative);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef b = StrCopy(base);
    StrRef rest = relative;
    // Each leading ⟨..⟩ component climbs one folder.
    for (;;) {
        uint16_t cut = StrFindChar(rest, 0, '\\', 1);
        StrRef first = cut == kNotFound ? rest : Range(rest, 0, cut);
        if (first.len != 2 || first.ptr[0] != '.' || first.ptr[1] != '.') break;
        b = AreaKeep(mark, PathPart(b, kPathDevice | kPathFolder));
        rest = cut == kNotFound ? Range(rest, 0, 0) : Range(rest, cut + 1u, rest.len);
    }
    StrRef r = PathJoin(b, rest);
    r = StrReplace(r, STR("\\.\\"), STR("\\"), 0);
    return AreaKeep(mark, r);
}

StrRef FolderOf(uint16_t kind) {
    uint16_t mark = AreaMark();
    StrRef r;
    switch (kind) {
        case APPPATH_RUNPATH: {
            StrRef word = StrUnquote(ListItem(GlobalEntry(kGlobCommandLine), ' ', 1));
            r = PathPart(word, kPathDevice | kPathFolder);
            break;
        }
        case APPPATH_DEFAULT:
            r = StrCopy(GlobalEntry(kGlobAppFolder));
            break;
        case APPPATH_DATA:
            r = StrCopy(STR(kDataFolder));
            break;
        case APPPATH_DOCS:
            r = StrCopy(StrOr(GlobalEntry(kGlobDocFolder), GlobalEntry(kGlobAppFolder)));
            break;
        case APPPATH_HELP: {
            StrRef help = GlobalEntry(kGlobHelpFolder);
            r = help.len != 0 ? StrCopy(help)
                              : PathResolve(GlobalEntry(kGlobAppFolder), STR(kHelpFolder));
            break;
        }
        case APPPATH_BACKUP:
            r = PathResolve(GlobalEntry(kGlobDocFolder), STR(kBackupFolder));
            break;
        case APPPATH_BACKREL:
            r = PathJoin(GlobalEntry(kGlobAppFolder), STR(kBackupFolder));
            r = PathJoin(r, DatabaseItem(1));
            r = PathJoin(r, DatabaseItem(2));
            break;
        default:
            r = StrCopy(StrEmpty());
            break;
    }
    return AreaKeep(mark, r);
}

StrRef FolderFile(StrRef name, uint16_t kind) {
    uint16_t mark = AreaMark();
    return AreaKeep(mark, PathJoin(FolderOf(kind), name));
}

StrRef FindInFolders(StrRef folders, StrRef name) {
    ErrorCode st = StrStatus(folders);
    if (st == 0) st = StrStatus(name);
    if (st != 0) return StrError(st);
    if (FileExists(name)) return StrCopy(name);
    uint16_t mark = AreaMark();
    uint16_t count = folders.len == 0 ? 0 : ListCount(folders, ',');
    for (uint16_t k = 1; k <= count; ++k) {
        StrRef candidate = PathJoin(ListItem(folders, ',', k), name);
        if (FileExists(candidate)) return AreaKeep(mark, candidate);
        AreaRelease(mark);
    }
    return StrCopy(StrEmpty());
}

ErrorCode FindFiles(StrRef pattern, StrRef* names) {
    *names = StrEmpty();
    ErrorCode st = StrStatus(pattern);
    if (st != 0) return st;
    uint16_t mark = AreaMark();
    const char* p = PathForPlatform(pattern);
    PlatFindData data;
    PlatFindHandle h = PlatFindFirstFile(p, &data);
    if (h == kPlatInvalidFind) {
        AreaRelease(mark);
        return kErrFileNotFound;
    }
    // The names are written straight into the area's free space and pushed
    // as one entry once their total length is known.
    StrRef rest = AreaRest();
    uint32_t used = 0;
    st = rest.ptr == nullptr ? rest.len : 0;
    do {
        size_t n = std::strlen(data.name);
        uint32_t need = used + (used != 0 ? 1u : 0u) + static_cast<uint32_t>(n);
        if (st == 0 && need >= rest.len) st = kErrOutOfMemory;
        if (st != 0) break;
        if (used != 0) rest.ptr[used++] = '\0';
        std::memcpy(rest.ptr + used, data.name, n);
        used = need;
    } while (PlatFindNextFile(h, &data));
    PlatFindClose(h);
    if (st != 0) {
        AreaRelease(mark);
        return st;
    }
    StrRef list = AreaPush(static_cast<uint16_t>(used));
    if (list.ptr == nullptr) {
        AreaRelease(mark);
        return list.len;
    }
    *names = AreaKeep(mark, list);
    return StrStatus(*names);
}

namespace {

// FileTime in universal time, as the device keeps file times, or in local
// time.
int32_t FileTimeIn(StrRef path, int which, int format, bool local) {
    PlatFindData data;
    if (which < kFileTimeCreation || which > kFileTimeWrite) return 0;
    if (format != kFileTimeMillis && format != kFileTimeDate) return 0;
    if (!FindFirst(path, &data)) return 0;
    const PlatFileTime* times[] = {&data.creationTime, &data.lastAccessTime, &data.lastWriteTime};
    PlatFileTime time = *times[which];
    PlatSystemTime t;
    if (local && !PlatFileTimeToLocalFileTime(times[which], &time)) return 0;
    if (!PlatFileTimeToSystemTime(&time, &t)) return 0;
    if (format == kFileTimeDate) return t.year * 10000 + t.month * 100 + t.day;
    return ((t.hour * 3600 + t.minute * 60 + t.second) * 1000) + t.milliseconds;
}

}  // namespace

int32_t FileTime(StrRef path, int which, int format) {
    return FileTimeIn(path, which, format, false);
}

int32_t FileLocalDate(StrRef path) {
    return FileTimeIn(path, kFileTimeWrite, kFileTimeDate, true);
}

uint32_t FileAttributes(StrRef path) {
    PlatFindData data;
    if (!FindFirst(path, &data)) return kErrFileNotFound;
    return data.attributes & 0xffffu;
}

ErrorCode MakeFolder(StrRef path) {
    if (StrStatus(path) != 0) return kNotFound;
    uint16_t mark = AreaMark();
    int made = PlatCreateDirectory(PathForPlatform(path));
    AreaRelease(mark);
    return made ? 0 : kNotFound;
}

// The parent of every folder is a prefix of the path (its text up to the
// last backslash), so the walk works on prefix lengths of one NUL-terminated
// copy: up to the first folder that exists or can be made, then down again
// making each folder below it. A walk, not a recursion, so that no path can
// run the stack out.
ErrorCode MakeFolderPath(StrRef path) {
    ErrorCode st = StrStatus(path);
    if (st != 0) return st;
    uint16_t mark = AreaMark();
    StrRef own = PathPart(path, kPathFolder | kPathName);
    bool noFolder = StrStatus(own) != 0 || own.len == 0;
    AreaRelease(mark);
    if (noFolder) return ErrorSetText(kErrBadInputData, path, 0);

    char* p = StrToC(path);
    if (p == nullptr) return kErrOutOfMemory;
    const uint32_t len = path.len;
    uint32_t top = len;  // length of the prefix tried, then of the one that exists
    for (;;) {
        p[top] = '\0';
        if (PlatIsFolder(p) || PlatCreateDirectory(p)) break;
        StrRef prefix = StrMake(p, static_cast<uint16_t>(top));
        uint16_t b = StrFindLast(prefix, STR("\\"), kFindByte, 1);
        uint16_t c = StrFindChar(prefix, 0, ':', 0);
        // A parent without a folder or name (the root, a bare device) cannot
        // be made, so the folder below it is refused.
        if (b == kNotFound || b == 0 || (c != kNotFound && b == c + 1u)) {
            AreaRelease(mark);
            return kNotFound;
        }
        top = b;
    }
    while (top < len) {
        p[top] = '\\';
        uint32_t next = top + 1;
        while (next < len && p[next] != '\\' && p[next] != '\0') ++next;
        p[next] = '\0';
        if (!PlatCreateDirectory(p) && !PlatIsFolder(p)) {
            AreaRelease(mark);
            return kNotFound;
        }
        top = next;
    }
    AreaRelease(mark);
    return 0;
}

StrRef EnvValue(StrRef name) {
    (void)name;
    return StrCopy(StrEmpty());
}

StrRef TempName(StrRef ext) {
    std::srand(PlatGetTickCount());
    char digits[34];
    IntToText(std::rand(), 10, digits);
    uint32_t max = sizeof(kTempFormat) + sizeof(digits) + ext.len;
    if (max > 0xfffe) max = 0xfffe;
    return StrFormat(static_cast<uint16_t>(max), STR(kTempFormat), StrFromC(digits), ext);
}

StrRef TempPath(StrRef ext) {
    uint16_t mark = AreaMark();
    return AreaKeep(mark, PathJoin(EnvValue(STR("TEMP")), TempName(ext)));
}

StrRef FileKindExt(uint16_t kind) {
    uint16_t n = static_cast<uint16_t>(kind & ~kFileKindLower);
    if (n < 1 || n > kFileKindCount) return StrEmpty();
    StrRef ext = ListItem(STR(kFileKindNames), ',', n);
    return (kind & kFileKindLower) ? StrCase(ext, 0) : ext;
}

StrRef PathExpand(StrRef text) {
    ErrorCode st = StrStatus(text);
    if (st != 0) return StrError(st);
    uint16_t mark = AreaMark();
    StrRef t = StrCopy(text);
    int rounds = 0;
    while (StrStatus(t) == 0 && rounds++ < kExpandRounds) {
        StrRef name = StrBetween(t, '%', 1);
        if (name.len == 0) break;
        uint16_t k = ListIndex(STR(kFolderKindNames), name, ',');
        StrRef next;
        if (k != 0) {
            next = StrReplace(t, Reference(name), FolderOf(k), 1);
        } else if (IsEnvName(name)) {
            next = StrReplace(t, Reference(name), EnvValue(name), 1);
        } else {
            next = ExpandGlobals(t, &rounds);
            if (StrStatus(next) == 0 && next.len == t.len && StrCompare(next, t) == 0) {
                t = AreaKeep(mark, next);
                break;
            }
        }
        t = AreaKeep(mark, next);
    }
    rounds = 0;
    if (StrStatus(t) == 0) t = ExpandGlobals(t, &rounds);
    return AreaKeep(mark, t);
}
