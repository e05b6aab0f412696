// The device root and device paths: a device path (backslashes or slashes,
// an optional drive part, names in any case) is mapped onto a Linux path
// below the root, matching each existing component without regard to case.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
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

// ---- Folder listings ----------------------------------------------------------
//
// A name not found as given is looked for in its folder without regard to
// case, which reads the whole folder. A start looks up several names that
// are not in the device root (they are in the application folder), so the
// names of the folders read (there, or by a search for a pattern that read
// a whole folder) are kept, for that fallback only, and read again only
// when the folder changed: its identity and its modification and
// change times must be those of the stat taken when it was read. This
// program forgets every kept listing when it creates, renames or deletes a
// file or folder through this layer. Another program's change stamps the
// folder's modification and change times with the clock; one made within
// the same timestamp tick as the read could leave them as they were, so a
// listing is only kept when both lie at least kSettledSeconds before the
// clock taken after the stat and before the read: any change after the
// read then stamps a later time. The change time cannot be set back by
// anyone, so a folder whose times were set does not pass for settled.

constexpr int kListings = 4;
constexpr size_t kListingBytes = 32768;
// Above the timestamp granularity of every file system in use (two seconds
// on FAT, a clock tick on the others).
constexpr time_t kSettledSeconds = 2;

// What is known of a kept listing. Its text (the folder's Linux path, then
// its entries' names as read, each ending in NUL) lies in the text shared by
// all, one after the other, so that the few folders a start reads touch a
// page or two; when the text is full, every listing is forgotten.
struct Listing {
    int used;
    uint32_t generation;  // moves on whenever the slot is given out or forgotten
    uint32_t lastUse;
    dev_t dev;
    ino_t ino;
    struct timespec mtime;
    struct timespec ctime;
    size_t start;    // of its text
    size_t pathLen;
    size_t bytes;    // of its text, the path's included
};

struct Listings {
    Listing slot[kListings];
    uint32_t uses;
    size_t textUsed;  // 0: no listing given out since the last forgetting
    char text[kListingBytes];
};

Listings gKept;

// Whether a time lies at least kSettledSeconds before now.
bool Settled(const struct timespec& t, const struct timespec& now) {
    return t.tv_sec < now.tv_sec - kSettledSeconds ||
           (t.tv_sec == now.tv_sec - kSettledSeconds && t.tv_nsec <= now.tv_nsec);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ListsFolder(const Listing& l, const char* dir, size_t dirLen) {
    return l.pathLen == dirLen && std::memcmp(gKept.text + l.start, dir, dirLen) == 0;
}

Listing* KeptListing(const char* dir, size_t dirLen, const struct stat& st) {
    if (gKept.textUsed == 0) return nullptr;
    for (Listing& l : gKept.slot) {
        if (l.used && l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) &&
            SameTime(l.ctime, st.st_ctim) && ListsFolder(l, dir, dirLen)) {
            l.lastUse = ++gKept.uses;
            return &l;
        }
    }
    return nullptr;
}

void ForgetAll() {
    for (Listing& l : gKept.slot) {
        l.used = 0;
        l.pathLen = 0;
        l.generation++;
    }
    gKept.textUsed = 0;
}

// The slot a new listing of dir goes to, its path written at the end of the
// text: its old one, a free one, or the one used longest ago. Null when the
// folder is too recent to be kept.
Listing* NewListing(const char* dir, size_t dirLen, const struct stat& st) {
    struct timespec now;
    if (dirLen >= kListingBytes / 4 || clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return nullptr;
    if (!Settled(st.st_mtim, now) || !Settled(st.st_ctim, now)) return nullptr;
    if (kListingBytes - gKept.textUsed <= dirLen) ForgetAll();
    Listing* slot = nullptr;
    for (Listing& l : gKept.slot) {
        if (l.pathLen != 0 && ListsFolder(l, dir, dirLen)) {
            slot = &l;
            break;
        }
        if (slot == nullptr || (slot->pathLen != 0 && (l.pathLen == 0 || l.lastUse < slot->lastUse)))
            slot = &l;
    }
    slot->used = 0;
    slot->generation++;
    slot->lastUse = ++gKept.uses;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->start = gKept.textUsed;
    slot->pathLen = dirLen;
    std::memcpy(gKept.text + slot->start, dir, dirLen);
    gKept.text[slot->start + dirLen] = '\0';
    slot->bytes = dirLen + 1;
    gKept.textUsed += slot->bytes;
    return slot;
}

// Adds an entry's name to a listing being read, which must still end the
// text; false when it cannot.
bool ListingAdd(Listing* l, const char* name) {
    size_t n = std::strlen(name) + 1;
    if (l->start + l->bytes != gKept.textUsed || kListingBytes - gKept.textUsed < n) return false;
    std::memcpy(gKept.text + gKept.textUsed, name, n);
    l->bytes += n;
    gKept.textUsed += n;
    return true;
}

// The search for the single entry whose name equals a Windows-1252 name
// without regard to case, fed one Linux name at a time.
struct FoldedSearch {
    const char* name;
    size_t nameLen;
    char* found;
    size_t foundSize;
    int count;
    bool done;
};

void Consider(FoldedSearch* s, const char* entryName) {
    if (s->done) return;
    char entry[NAME_MAX + 1];
    int len = PlatFromUtf8(entryName, entry, sizeof entry, 0);
    if (len < 0 || !PlatNamesEqual(entry, static_cast<size_t>(len), s->name, s->nameLen)) return;
    if (++s->count == 1) {
        size_t n = std::strlen(entryName);
        if (n >= s->foundSize) {
            s->count = 0;
            s->done = true;
            return;
        }
        std::memcpy(s->found, entryName, n + 1);
    } else {
        s->done = true;
    }
}

// Looks in the Linux folder dir for the single entry whose name equals the
// Windows-1252 name without regard to case. Returns the number of such
// entries (0, 1, or 2 meaning "more than one") and copies the Linux name of
// the first to found. Names Windows-1252 cannot hold never match. dirSt is
// the folder's status when the caller has it.
int FindFolded(const char* dir, const struct stat* dirSt, const char* name, size_t nameLen,
               char* found, size_t foundSize) {
    FoldedSearch search{name, nameLen, found, foundSize, 0, false};
    struct stat own;
    if (dirSt == nullptr && stat(dir, &own) == 0) dirSt = &own;
    size_t dirLen = std::strlen(dir);
    Listing* kept = dirSt != nullptr ? KeptListing(dir, dirLen, *dirSt) : nullptr;
    if (kept != nullptr) {
        const char* text = gKept.text + kept->start;
        for (size_t at = kept->pathLen + 1; at < kept->bytes && !search.done;) {
            const char* entry = text + at;
            Consider(&search, entry);
            at += std::strlen(entry) + 1;
        }
        return search.count;
    }
    Listing* fill = dirSt != nullptr ? NewListing(dir, dirLen, *dirSt) : nullptr;
    DIR* d = opendir(dir);
    if (d == nullptr) return -1;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) {
            // A listing is kept only when the folder was read to its end.
            if (fill != nullptr && errno == 0) fill->used = 1;
            break;
        }
        Consider(&search, e->d_name);
        if (fill != nullptr && !ListingAdd(fill, e->d_name)) fill = nullptr;
        if (fill == nullptr && search.done) break;
    }
    closedir(d);
    return search.count;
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

void PlatListingsForget() {
    if (gKept.textUsed != 0) ForgetAll();
}

PlatListingTicket PlatListingBegin(const char* dir, const struct stat& st) {
    size_t dirLen = std::strlen(dir);
    Listing* l = KeptListing(dir, dirLen, st);
    if (l != nullptr) return PlatListingTicket{-1, 0};  // kept already
    l = NewListing(dir, dirLen, st);
    if (l == nullptr) return PlatListingTicket{-1, 0};
    return PlatListingTicket{static_cast<int>(l - gKept.slot), l->generation};
}

void PlatListingAdd(PlatListingTicket* t, const char* name) {
    if (t->slot < 0) return;
    Listing* l = &gKept.slot[t->slot];
    if (l->generation != t->generation || !ListingAdd(l, name)) t->slot = -1;
}

void PlatListingEnd(PlatListingTicket* t) {
    if (t->slot >= 0 && gKept.slot[t->slot].generation == t->generation) gKept.slot[t->slot].used = 1;
    t->slot = -1;
}

namespace {

// The resolved form of dir (no links, no "." or ".." components) when it
// lies below the folder known, which is resolved already: the components
// after it are each looked at, and dir is its own resolved form when none
// is a link. False when that cannot be told so; realpath then decides.
bool ResolvedBelow(const char* dir, const char* known, char* out, size_t outSize) {
    size_t k = known != nullptr ? std::strlen(known) : 0;
    size_t n = std::strlen(dir);
    if (k < 2 || known[0] != '/' || known[k - 1] == '/' || n >= outSize ||
        std::strncmp(dir, known, k) != 0 || dir[k] != '/')
        return false;
    std::memcpy(out, known, k);
    size_t len = k;
    for (const char* p = dir + k;;) {
        while (*p == '/') p++;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != '/') p++;
        size_t compLen = static_cast<size_t>(p - start);
        if ((compLen == 1 && start[0] == '.') ||
            (compLen == 2 && start[0] == '.' && start[1] == '.'))
            return false;
        out[len++] = '/';
        std::memcpy(out + len, start, compLen);
        len += compLen;
        out[len] = '\0';
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return len > k;
}

}  // namespace

void PlatSetRootBelow(const char* linuxDir, const char* resolvedFolder) {
    char resolved[PATH_MAX];
    const char* dir = linuxDir;
    if (ResolvedBelow(linuxDir, resolvedFolder, resolved, sizeof resolved) ||
        realpath(linuxDir, resolved) != nullptr)
        dir = resolved;
    size_t n = std::strlen(dir);
    while (n > 1 && dir[n - 1] == '/') n--;
    if (n >= sizeof gRoot) n = sizeof gRoot - 1;
    std::memcpy(gRoot, dir, n);
    gRoot[n] = '\0';
    PlatListingsForget();
    PlatSettingsRootChanged();
}

void PlatSetRoot(const char* linuxDir) {
    PlatSetRootBelow(linuxDir, nullptr);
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
        struct stat folder;  // the folder's status, when the walk has it
        if (!stale) folder = info->st;
        if (StatEntry(out, &info->st, &linked) != 0) {
            int err = errno;
            out[len] = '\0';
            char found[NAME_MAX + 1];
            int count = err == ENOENT ? FindFolded(out[0] ? out : "/", stale ? nullptr : &folder,
                                                   start, compLen, found, sizeof found)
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
                PlatListingsForget();  // the caller is about to make it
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
