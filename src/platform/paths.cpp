// The device root and device paths: a device path (backslashes or slashes,
// an optional drive part, names in any case) is mapped onto a Linux path
// below the root, matching each existing component without regard to case.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"
#include "platform/serial.h"

namespace {

char gRoot[PATH_MAX];  // the Linux folder of the device root, without a trailing '/'

int IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Looks in the Linux folder dir for the single entry whose name equals the
// Windows-1252 name without regard to case. Returns the number of such
// entries (0, 1, or 2 meaning "more than one") and copies the Linux name of
// the first to found. Names Windows-1252 cannot hold never match.
int FindFolded(const char* dir, const char* name, size_t nameLen, char* found, size_t foundSize) {
    DIR* d = opendir(dir);
    if (d == nullptr) return -1;
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        char entry[NAME_MAX + 1];
        int len = PlatFromUtf8(e->d_name, entry, sizeof entry, 0);
        if (len < 0 || !PlatNamesEqual(entry, static_cast<size_t>(len), name, nameLen)) continue;
        if (++count == 1) {
            size_t n = std::strlen(e->d_name);
            if (n >= foundSize) {
                count = 0;
                break;
            }
            std::memcpy(found, e->d_name, n + 1);
        } else {
            break;
        }
    }
    closedir(d);
    return count;
}

// The status of an entry, as stat gives it; *linked is set when it is a
// symbolic link (which is followed).
int StatEntry(const char* path, struct stat* st, int* linked) {
    if (lstat(path, st) != 0) return -1;
    if (!S_ISLNK(st->st_mode)) return 0;
    *linked = 1;
    return stat(path, st);
}

// True when the existing Linux path resolves (links followed) to the root
// or below it.
bool InsideRoot(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return false;
    size_t rootLen = std::strcmp(gRoot, "/") == 0 ? 0 : std::strlen(gRoot);
    return std::strncmp(resolved, gRoot, rootLen) == 0 &&
           (resolved[rootLen] == '/' || resolved[rootLen] == '\0');
}

}  // namespace

void PlatSetRoot(const char* linuxDir) {
    char resolved[PATH_MAX];
    const char* dir = linuxDir;
    if (realpath(linuxDir, resolved) != nullptr) dir = resolved;
    size_t n = std::strlen(dir);
    while (n > 1 && dir[n - 1] == '/') n--;
    if (n >= sizeof gRoot) n = sizeof gRoot - 1;
    std::memcpy(gRoot, dir, n);
    gRoot[n] = '\0';
    PlatSettingsRootChanged();
}

const char* PlatRoot() {
    return gRoot;
}

// Maps component by component. The Linux path grows in out; each component
// is first tried with the exact name (one stat, the common case) and only
// then looked for without regard to case. ".." steps back one component but
// never above the root, so no device path reaches outside the device root.
int PlatMapPathInfo(const char* devicePath, char* out, size_t outSize, int create,
                    PlatPathInfo* info) {
    info->exists = 0;
    if (devicePath == nullptr || gRoot[0] == '\0') {
        PlatSetLastError(kPlatErrPathNotFound);
        return 0;
    }
    // The root "/" itself contributes no characters: components add "/name".
    size_t rootLen = std::strcmp(gRoot, "/") == 0 ? 0 : std::strlen(gRoot);
    if (rootLen + 1 >= outSize) {
        PlatSetLastError(kPlatErrInvalidName);
        return 0;
    }
    std::memcpy(out, gRoot, rootLen);
    out[rootLen] = '\0';
    size_t len = rootLen;
    info->nameStart = rootLen;

    // A leading drive or device part ("X:") names nothing on this platform.
    const char* p = devicePath;
    for (const char* q = p; *q != '\0' && !IsSeparator(*q); q++) {
        if (*q == ':') {
            p = q + 1;
            break;
        }
    }

    int stale = 1;   // info->st does not describe out yet
    int linked = 0;  // a symbolic link was followed: the end must lie inside the root
    // A path that a link took outside the root is refused as a name that
    // cannot be had, so that no file outside it is read or written.
    auto outside = [&](size_t upTo) {
        if (!linked) return false;
        char saved = out[upTo];
        out[upTo] = '\0';
        bool inside = InsideRoot(out[0] != '\0' ? out : "/");
        out[upTo] = saved;
        if (!inside) PlatSetLastError(kPlatErrAccessDenied);
        return !inside;
    };
    while (true) {
        while (IsSeparator(*p)) p++;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) p++;
        size_t compLen = static_cast<size_t>(p - start);
        const char* rest = p;
        while (IsSeparator(*rest)) rest++;
        int last = *rest == '\0';

        if (compLen == 1 && start[0] == '.') continue;
        if (compLen == 2 && start[0] == '.' && start[1] == '.') {
            if (len == rootLen) {
                PlatSetLastError(kPlatErrInvalidName);  // would leave the device root
                return 0;
            }
            while (len > rootLen && out[len - 1] != '/') len--;
            len--;  // the '/' before the dropped component
            out[len] = '\0';
            stale = 1;
            continue;
        }

        char name[NAME_MAX + 1];
        int nameLen = PlatToUtf8(start, compLen, name, sizeof name);
        if (nameLen < 0 || len + 1 + static_cast<size_t>(nameLen) >= outSize) {
            PlatSetLastError(kPlatErrInvalidName);
            return 0;
        }
        uint32_t missing = last ? kPlatErrFileNotFound : kPlatErrPathNotFound;
        out[len] = '/';
        std::memcpy(out + len + 1, name, static_cast<size_t>(nameLen) + 1);
        if (StatEntry(out, &info->st, &linked) != 0) {
            int err = errno;
            out[len] = '\0';
            char found[NAME_MAX + 1];
            int count = err == ENOENT
                            ? FindFolded(out[0] ? out : "/", start, compLen, found, sizeof found)
                            : -1;
            if (count < 0) {
                PlatSetLastError(PlatErrorFromErrno(err, kPlatErrPathNotFound));
                return 0;
            }
            if (count > 1) {  // names differing only in case: never a silent pick
                PlatSetLastError(missing);
                return 0;
            }
            if (count == 1) {
                size_t foundLen = std::strlen(found);
                if (len + 1 + foundLen >= outSize) {
                    PlatSetLastError(kPlatErrInvalidName);
                    return 0;
                }
                out[len] = '/';
                std::memcpy(out + len + 1, found, foundLen + 1);
                if (StatEntry(out, &info->st, &linked) != 0) count = 0;  // e.g. a dangling link
            } else {
                out[len] = '/';  // the name as given
            }
            if (count == 0) {
                if (!(last && create)) {
                    PlatSetLastError(missing);
                    return 0;
                }
                // A new entry is never made through a link left dangling,
                // which could lead anywhere.
                struct stat entry;
                if (lstat(out, &entry) == 0) {
                    PlatSetLastError(kPlatErrAccessDenied);
                    return 0;
                }
                if (outside(len)) return 0;
                info->nameStart = len + 1;
                return 1;  // a new entry, named with the case given
            }
        }
        info->nameStart = len + 1;
        len += 1 + std::strlen(out + len + 1);
        stale = 0;
        if (!last && !S_ISDIR(info->st.st_mode)) {
            PlatSetLastError(kPlatErrPathNotFound);
            return 0;
        }
    }
    if (stale) {  // the root itself, or where ".." led back to
        if (len == 0) {
            out[0] = '/';
            out[1] = '\0';
        }
        if (stat(out, &info->st) != 0) {
            PlatSetLastError(PlatErrorFromErrno(errno, kPlatErrPathNotFound));
            return 0;
        }
        info->nameStart = static_cast<size_t>(std::strrchr(out, '/') - out) + 1;
    }
    if (outside(std::strlen(out))) return 0;
    info->exists = 1;
    return 1;
}

int PlatMapPath(const char* devicePath, char* out, size_t outSize, int create) {
    PlatPathInfo info;
    return PlatMapPathInfo(devicePath, out, outSize, create, &info);
}

// A mode that writes or appends may create the file; any other needs it.
// Folders are refused as the device refuses them.
FILE* PlatFileOpen(const char* devicePath, const char* mode) {
    if (mode == nullptr) {
        PlatSetLastError(kPlatErrInvalidName);
        return nullptr;
    }
    int create = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
    char path[PATH_MAX];
    // A printer port assigned in platform.cfg is written where the installer chose.
    PlatPathInfo info;
    if (PlatPrinterPortDevice(devicePath, path, sizeof path)) {
        info.exists = 0;
    } else if (!PlatMapPathInfo(devicePath, path, sizeof path, create, &info)) {
        return nullptr;
    }
    if (info.exists && S_ISDIR(info.st.st_mode)) {
        PlatSetLastError(kPlatErrAccessDenied);
        return nullptr;
    }
    FILE* f = std::fopen(path, mode);
    if (f == nullptr) PlatSetLastError(PlatErrorFromErrno(errno, kPlatErrFileNotFound));
    return f;
}

int PlatFileExists(const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    return PlatMapPathInfo(devicePath, path, sizeof path, 0, &info) && info.exists &&
           !S_ISDIR(info.st.st_mode);
}

int PlatIsFolder(const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    return PlatMapPathInfo(devicePath, path, sizeof path, 0, &info) && info.exists &&
           S_ISDIR(info.st.st_mode);
}

int PlatDevicePathOf(const char* linuxPath, char* out, size_t outSize) {
    char folder[PATH_MAX];
    char root[PATH_MAX];
    struct stat st;
    if (linuxPath == nullptr || realpath(linuxPath, folder) == nullptr || stat(folder, &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return 0;
    }
    if (gRoot[0] == '\0' || realpath(gRoot, root) == nullptr) return -1;
    size_t rootLen = std::strcmp(root, "/") == 0 ? 0 : std::strlen(root);
    if (std::strncmp(folder, root, rootLen) != 0 ||
        (folder[rootLen] != '/' && folder[rootLen] != '\0')) {
        return -1;
    }
    const char* rest = folder + rootLen;
    if (*rest == '\0') rest = "/";
    int n = PlatFromUtf8(rest, out, outSize, '?');
    if (n < 0) return -1;
    for (char* p = out; *p != '\0'; p++) {
        if (*p == '/') *p = '\\';
    }
    return 1;
}

int PlatIsTerminal(FILE* stream) {
    return stream != nullptr && isatty(fileno(stream));
}
