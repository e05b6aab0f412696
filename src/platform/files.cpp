// Files and folders by device path: searches with wildcards, attributes and
// times, folder creation, delete, move, replace and copy, and the last-error
// register every failure leaves its reason in.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

uint32_t gLastError;

// ---- Searches ---------------------------------------------------------------

constexpr int kMaxFinds = 16;

// An open search: the folder being read and the pattern of names. A search
// for one plain name has no folder: its single entry was given at once.
struct FindSlot {
    int used;
    DIR* dir;
    PlatListingTicket keep;  // the folder's listing, kept as it is read
    char pattern[256];
};

FindSlot gFinds[kMaxFinds];

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

PlatFileTime Ticks(const struct timespec& ts) {
    int64_t s = static_cast<int64_t>(ts.tv_sec) + kSecondsFrom1601To1970;
    if (s < 0) return PlatFileTime{0};
    return PlatFileTime{static_cast<uint64_t>(s) * kTicksPerSecond +
                        static_cast<uint64_t>(ts.tv_nsec) / 100};
}

// The device's attribute bits for an entry. Linux keeps no creation time, so
// the last status change stands in for it.
void FillFindData(const struct stat& st, const char* name, int writable, PlatFindData* data) {
    uint32_t attr = 0;
    // No write permission bit at all also counts, so that a file marked
    // read-only reads so even for a user whom permissions do not bind.
    if (!writable || (st.st_mode & 0222) == 0) attr |= kAttrReadOnly;
    if (name[0] == '.') attr |= kAttrHidden;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    if (S_ISREG(st.st_mode)) attr |= kAttrArchive;
    if (attr == 0) attr = kAttrNormal;
    data->attributes = attr;
    data->creationTime = Ticks(st.st_ctim);
    data->lastAccessTime = Ticks(st.st_atim);
    data->lastWriteTime = Ticks(st.st_mtim);
    data->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    std::snprintf(data->name, sizeof data->name, "%s", name);
}

// Reads the slot's folder on to the next entry matching its pattern.
int FindNextMatch(FindSlot* slot, PlatFindData* data) {
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(slot->dir);
        if (e == nullptr) {
            if (errno == 0) PlatListingEnd(&slot->keep);
            break;
        }
        PlatListingAdd(&slot->keep, e->d_name);
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        char name[sizeof data->name];
        if (PlatFromUtf8(e->d_name, name, sizeof name, 0) < 0) continue;
        if (!PlatWildcardMatch(slot->pattern, name)) continue;
        struct stat st;
        int fd = dirfd(slot->dir);
        if (fstatat(fd, e->d_name, &st, 0) != 0) continue;  // gone, or a dangling link
        FillFindData(st, name, faccessat(fd, e->d_name, W_OK, AT_EACCESS) == 0, data);
        return 1;
    }
    return 0;
}

FindSlot* FreeSlot() {
    for (FindSlot& s : gFinds) {
        if (!s.used) return &s;
    }
    return nullptr;
}

int IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The length of the folder part of a device path: up to its last separator,
// or past a leading drive part, or nothing.
size_t FolderPartLength(const char* path) {
    size_t n = 0;
    for (size_t i = 0; path[i] != '\0'; i++) {
        if (IsSeparator(path[i]) || (path[i] == ':' && n == 0)) n = i + 1;
    }
    return n;
}

// Renames without replacing an existing target (EEXIST when there is one).
// File systems without the atomic form get a check and a rename.
int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

int FsyncPath(const char* path, int flags) {
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    if (rc == 0) PlatShadowSynced(fd);
    close(fd);
    return rc;
}

int Fail(uint32_t code) {
    gLastError = code;
    return 0;
}

int FailErrno(uint32_t missing) {
    return Fail(PlatErrorFromErrno(errno, missing));
}

// Maps a device path that must name an existing file (not a folder).
int MapExistingFile(const char* devicePath, char* out, PlatPathInfo* info) {
    if (!PlatMapPathInfo(devicePath, out, PATH_MAX, 0, info)) return 0;
    if (S_ISDIR(info->st.st_mode)) return Fail(kPlatErrAccessDenied);
    return 1;
}

// The two ends of a move, replace or copy: an existing source and a target
// that may be new.
struct PathPair {
    char fromPath[PATH_MAX];
    char toPath[PATH_MAX];
    PlatPathInfo fromInfo;
    PlatPathInfo toInfo;
};

int MapPair(const char* from, const char* to, int fromMustBeFile, PathPair* pair) {
    if (fromMustBeFile ? !MapExistingFile(from, pair->fromPath, &pair->fromInfo)
                       : !PlatMapPathInfo(from, pair->fromPath, PATH_MAX, 0, &pair->fromInfo))
        return 0;
    return PlatMapPathInfo(to, pair->toPath, PATH_MAX, 1, &pair->toInfo);
}

}  // namespace

// ---- Last error ---------------------------------------------------------------

void PlatSetLastError(uint32_t code) {
    gLastError = code;
}
uint32_t PlatGetLastError() {
    return gLastError;
}

uint32_t PlatErrorFromErrno(int err, uint32_t missing) {
    switch (err) {
        case ENOENT:
            return missing;
        case ENOTDIR:
            return kPlatErrPathNotFound;
        case EEXIST:
        case ENOTEMPTY:
            return kPlatErrAlreadyExists;
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
            return kPlatErrInvalidName;
        case EMFILE:
        case ENFILE:
            return kPlatErrTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
            return kPlatErrDiskFull;
        default:  // EACCES, EPERM, EROFS, EISDIR, EBUSY, EXDEV...
            return kPlatErrAccessDenied;
    }
}

// ---- Searches -----------------------------------------------------------------

PlatFindHandle PlatFindFirstFile(const char* pattern, PlatFindData* data) {
    if (pattern == nullptr || data == nullptr) {
        Fail(kPlatErrInvalidName);
        return kPlatInvalidFind;
    }
    size_t folderLen = FolderPartLength(pattern);
    const char* last = pattern + folderLen;
    size_t lastLen = std::strlen(last);
    if (lastLen == 0 || lastLen >= sizeof gFinds[0].pattern) {
        Fail(lastLen == 0 ? kPlatErrFileNotFound : kPlatErrInvalidName);
        return kPlatInvalidFind;
    }
    FindSlot* slot = FreeSlot();
    if (slot == nullptr) {
        Fail(kPlatErrTooManyOpenFiles);
        return kPlatInvalidFind;
    }
    char path[PATH_MAX];
    PlatPathInfo info;

    // A plain name is looked up as a path is opened, so that a search and an
    // open always agree on which entry a name means.
    if (std::strpbrk(last, "*?") == nullptr) {
        if (!PlatMapPathInfo(pattern, path, sizeof path, 0, &info)) return kPlatInvalidFind;
        char name[sizeof data->name];
        if (PlatFromUtf8(path + info.nameStart, name, sizeof name, 0) < 0) {
            Fail(kPlatErrFileNotFound);
            return kPlatInvalidFind;
        }
        FillFindData(info.st, name, access(path, W_OK) == 0, data);
        *slot = FindSlot{1, nullptr, {-1, 0}, {0}};
        return static_cast<PlatFindHandle>(slot - gFinds);
    }

    char folder[PATH_MAX];
    if (folderLen >= sizeof folder) {
        Fail(kPlatErrInvalidName);
        return kPlatInvalidFind;
    }
    std::memcpy(folder, pattern, folderLen);
    folder[folderLen] = '\0';
    if (!PlatMapPathInfo(folder, path, sizeof path, 0, &info)) {
        Fail(kPlatErrPathNotFound);
        return kPlatInvalidFind;
    }
    if (!S_ISDIR(info.st.st_mode)) {
        Fail(kPlatErrPathNotFound);
        return kPlatInvalidFind;
    }
    DIR* dir = opendir(path);
    if (dir == nullptr) {
        FailErrno(kPlatErrPathNotFound);
        return kPlatInvalidFind;
    }
    slot->used = 1;
    slot->dir = dir;
    slot->keep = PlatListingBegin(path, info.st);
    std::memcpy(slot->pattern, last, lastLen + 1);
    if (!FindNextMatch(slot, data)) {
        PlatFindClose(static_cast<PlatFindHandle>(slot - gFinds));
        Fail(kPlatErrFileNotFound);
        return kPlatInvalidFind;
    }
    return static_cast<PlatFindHandle>(slot - gFinds);
}

int PlatFindNextFile(PlatFindHandle handle, PlatFindData* data) {
    if (handle < 0 || handle >= kMaxFinds || !gFinds[handle].used || data == nullptr)
        return Fail(kPlatErrInvalidHandle);
    FindSlot* slot = &gFinds[handle];
    if (slot->dir == nullptr || !FindNextMatch(slot, data)) return Fail(kPlatErrNoMoreFiles);
    return 1;
}

int PlatFindClose(PlatFindHandle handle) {
    if (handle < 0 || handle >= kMaxFinds || !gFinds[handle].used)
        return Fail(kPlatErrInvalidHandle);
    FindSlot* slot = &gFinds[handle];
    if (slot->dir != nullptr) closedir(slot->dir);
    slot->used = 0;
    slot->dir = nullptr;
    return 1;
}

// Converts ticks to the universal date and time they stand for. Days are
// counted from 1 March so that the leap day ends each four-year cycle.
int PlatFileTimeToLocalFileTime(const PlatFileTime* fileTime, PlatFileTime* localTime) {
    if (fileTime == nullptr || localTime == nullptr || fileTime->ticks > INT64_MAX)
        return Fail(kPlatErrInvalidName);
    time_t instant = static_cast<time_t>(static_cast<int64_t>(fileTime->ticks / kTicksPerSecond) -
                                         kSecondsFrom1601To1970);
    struct tm local;
    if (localtime_r(&instant, &local) == nullptr) return Fail(kPlatErrInvalidName);
    int64_t ticks = static_cast<int64_t>(fileTime->ticks) +
                    static_cast<int64_t>(local.tm_gmtoff) * static_cast<int64_t>(kTicksPerSecond);
    if (ticks < 0) return Fail(kPlatErrInvalidName);
    localTime->ticks = static_cast<uint64_t>(ticks);
    return 1;
}

int PlatFileTimeToSystemTime(const PlatFileTime* fileTime, PlatSystemTime* systemTime) {
    if (fileTime == nullptr || systemTime == nullptr || fileTime->ticks > INT64_MAX)
        return Fail(kPlatErrInvalidName);
    uint64_t t = fileTime->ticks;
    uint64_t ms = (t / 10000) % 1000;
    uint64_t secs = t / kTicksPerSecond;
    int64_t days = static_cast<int64_t>(secs / 86400);
    uint64_t daySecs = secs % 86400;

    // 1601-01-01 was a Monday.
    systemTime->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);

    int64_t z = days - 134774 + 719468;  // days from 0000-03-01
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    systemTime->year = static_cast<uint16_t>(year);
    systemTime->month = static_cast<uint16_t>(month);
    systemTime->day = static_cast<uint16_t>(day);
    systemTime->hour = static_cast<uint16_t>(daySecs / 3600);
    systemTime->minute = static_cast<uint16_t>(daySecs / 60 % 60);
    systemTime->second = static_cast<uint16_t>(daySecs % 60);
    systemTime->milliseconds = static_cast<uint16_t>(ms);
    return 1;
}

// ---- Folders and files ----------------------------------------------------------

int PlatCreateDirectory(const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    if (!PlatMapPathInfo(devicePath, path, sizeof path, 1, &info)) return 0;
    if (info.exists) return Fail(kPlatErrAlreadyExists);
    PlatListingsForget();
    if (mkdir(path, 0777) != 0) return FailErrno(kPlatErrPathNotFound);
    return 1;
}

int PlatDeleteFile(const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    if (!MapExistingFile(devicePath, path, &info)) return 0;
    PlatPointBefore(kPlatPointDelete);
    PlatListingsForget();
    if (unlink(path) != 0) return FailErrno(kPlatErrFileNotFound);
    PlatPointAfter(kPlatPointDelete);
    return 1;
}

namespace {

int MoveMapped(const char* from, const char* to) {
    PathPair p;
    if (!MapPair(from, to, 0, &p)) return 0;
    PlatListingsForget();
    char* fromPath = p.fromPath;
    char* toPath = p.toPath;
    if (p.toInfo.exists) {
        // The target found without regard to case may be the source itself:
        // then the move changes the case of its name, as the device allows.
        if (std::strcmp(fromPath, toPath) != 0) return Fail(kPlatErrAlreadyExists);
        const char* given = to + FolderPartLength(to);
        char name[NAME_MAX + 1];
        if (PlatToUtf8(given, std::strlen(given), name, sizeof name) < 0)
            return Fail(kPlatErrInvalidName);
        size_t nameStart = p.toInfo.nameStart;
        if (name[0] == '\0' || std::strcmp(name, toPath + nameStart) == 0)
            return Fail(kPlatErrAlreadyExists);
        if (nameStart + std::strlen(name) >= sizeof p.toPath) return Fail(kPlatErrInvalidName);
        std::strcpy(toPath + nameStart, name);
        if (rename(fromPath, toPath) != 0) return FailErrno(kPlatErrFileNotFound);
        return 1;
    }
    if (RenameNoReplace(fromPath, toPath) != 0) return FailErrno(kPlatErrPathNotFound);
    return 1;
}

}  // namespace

int PlatMoveFile(const char* from, const char* to) {
    PlatPointBefore(kPlatPointRename);
    if (PlatFaultHit(kPlatFaultRename)) return 0;
    int moved = MoveMapped(from, to);
    if (moved) PlatPointAfter(kPlatPointRename);
    return moved;
}

int PlatReplaceFile(const char* from, const char* to) {
    PlatPointBefore(kPlatPointRename);
    if (PlatFaultHit(kPlatFaultRename)) return 0;
    PathPair p;
    if (!MapPair(from, to, 1, &p)) return 0;
    if (p.toInfo.exists && S_ISDIR(p.toInfo.st.st_mode)) return Fail(kPlatErrAccessDenied);
    if (FsyncPath(p.fromPath, O_RDONLY) != 0) return FailErrno(kPlatErrFileNotFound);
    PlatListingsForget();
    if (rename(p.fromPath, p.toPath) != 0) return FailErrno(kPlatErrPathNotFound);
    // The rename itself is made durable through the folder that holds it.
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(p.toInfo.nameStart), p.toPath);
    FsyncPath(dir, O_RDONLY | O_DIRECTORY);
    PlatPointAfter(kPlatPointRename);
    return 1;
}

int PlatSyncFolderOf(const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    if (!PlatMapPathInfo(devicePath, path, sizeof path, 0, &info)) return 0;
    path[info.nameStart] = '\0';
    if (FsyncPath(path[0] != '\0' ? path : "/", O_RDONLY | O_DIRECTORY) != 0) {
        return FailErrno(kPlatErrPathNotFound);
    }
    return 1;
}

int PlatCopyFile(const char* from, const char* to, int failIfExists) {
    PathPair p;
    if (!MapPair(from, to, 1, &p)) return 0;
    if (p.toInfo.exists) {
        if (failIfExists) return Fail(kPlatErrFileExists);
        if (S_ISDIR(p.toInfo.st.st_mode)) return Fail(kPlatErrAccessDenied);
    }
    return PlatCopyLinuxFile(p.fromPath, p.toPath, failIfExists);
}

// ---- Linux-side copies ------------------------------------------------------------

int PlatCopyLinuxFile(const char* from, const char* to, int failIfExists) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailErrno(kPlatErrFileNotFound);
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        return Fail(kPlatErrAccessDenied);
    }
    const char* slash = std::strrchr(to, '/');
    int dirLen = slash == nullptr ? 0 : static_cast<int>(slash - to + 1);
    char temp[PATH_MAX];
    if (std::snprintf(temp, sizeof temp, "%.*s.plcopyXXXXXX", dirLen, to) >=
        static_cast<int>(sizeof temp)) {
        close(in);
        return Fail(kPlatErrInvalidName);
    }
    PlatListingsForget();
    int out = mkostemp(temp, O_CLOEXEC);
    if (out < 0) {
        int err = errno;
        close(in);
        return Fail(PlatErrorFromErrno(err, kPlatErrPathNotFound));
    }

    int err = 0;
    char buf[65536];
    while (err == 0) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && err == 0;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                err = errno;
            else
                done += w;
        }
    }
    close(in);
    if (err == 0) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        fchmod(out, st.st_mode & 0777);
        futimens(out, times);
    }
    if (close(out) != 0 && err == 0) err = errno;
    if (err == 0) {
        int rc = failIfExists ? RenameNoReplace(temp, to) : rename(temp, to);
        if (rc != 0) err = errno;
    }
    if (err != 0) {
        unlink(temp);
        return Fail(err == EEXIST ? kPlatErrFileExists
                                  : PlatErrorFromErrno(err, kPlatErrPathNotFound));
    }
    return 1;
}

int PlatCopyLinuxTree(const char* from, const char* to) {
    PlatListingsForget();
    if (mkdir(to, 0777) != 0 && errno != EEXIST) return FailErrno(kPlatErrPathNotFound);
    DIR* dir = opendir(from);
    if (dir == nullptr) return FailErrno(kPlatErrPathNotFound);
    int ok = 1;
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        char src[PATH_MAX];
        char dst[PATH_MAX];
        if (std::snprintf(src, sizeof src, "%s/%s", from, e->d_name) >=
                static_cast<int>(sizeof src) ||
            std::snprintf(dst, sizeof dst, "%s/%s", to, e->d_name) >=
                static_cast<int>(sizeof dst)) {
            ok = Fail(kPlatErrInvalidName);
            break;
        }
        struct stat st;
        if (lstat(src, &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ok = PlatCopyLinuxTree(src, dst);
        else if (S_ISREG(st.st_mode))
            ok = PlatCopyLinuxFile(src, dst, 0);
        if (!ok) break;
    }
    closedir(dir);
    return ok;
}
