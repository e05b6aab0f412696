// Fault injection for tests: a write, sync or rename that fails as on a
// full disk, and crashes at a chosen I/O point of the program: a kill (the
// kernel keeps every write made so far) or a power cut (every write not yet
// forced to disk is lost, or torn at a sector boundary).
//
// Every positioned write, sync, truncation, rename, delete and creation of a
// file is an I/O point, counted from the moment a crash mode is armed. A
// power-cut mode keeps, for every write not yet synced, the bytes it
// overwrote and the file's size before it, in a shadow; a sync of the file
// forgets them. At the cut the shadow is written back over the file, last
// write first, so that the file holds what was on the disk at its last
// sync; the tearing mode then puts back the first sectors of each file's
// last write, as a disk that lost power part-way through it would. Folder
// entries (creations, renames, deletes) count as on the disk at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

constexpr int kFaultKinds = 3;
constexpr uint64_t kSectorBytes = 512;

// Per kind: calls left before the failing one (0 = not armed), and the
// error it gives.
struct Fault {
    uint32_t countdown;
    uint32_t error;
};
Fault gFaults[kFaultKinds];
bool gFaultsRead;

struct Crash {
    int mode;         // 0 none, else a PlatCrashMode
    uint32_t points;  // the kinds of point counted towards nth
    uint32_t nth;
    int after;  // 1: right after the point's call, 0: right before it
    uint32_t counted[6];
};
Crash gCrash;

// A write not yet synced: what it overwrote, the file's size before it,
// and the first bytes it wrote up to a sector boundary (for tearing).
struct ShadowWrite {
    dev_t dev;
    ino_t ino;
    int fd;  // a duplicate, so that the file can be put back after a close
    uint64_t offset;
    uint64_t oldSize;
    std::string old;
    std::string head;
};
std::vector<ShadowWrite>* gShadow;

bool Shadowing() {
    return gCrash.mode == kPlatCrashPower || gCrash.mode == kPlatCrashTear;
}

int PointIndex(uint32_t kind) {
    for (int i = 0; i < 6; ++i) {
        if (kind == (1u << i)) return i;
    }
    return 0;
}

void ShadowForget(dev_t dev, ino_t ino) {
    if (gShadow == nullptr) return;
    std::vector<ShadowWrite>& v = *gShadow;
    size_t kept = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].dev == dev && v[i].ino == ino) {
            close(v[i].fd);
            continue;
        }
        if (kept != i) v[kept] = std::move(v[i]);
        ++kept;
    }
    v.resize(kept);
}

void ShadowClear() {
    if (gShadow == nullptr) return;
    for (ShadowWrite& w : *gShadow) close(w.fd);
    delete gShadow;
    gShadow = nullptr;
}

// Keeps what a change of size bytes at offset (or a truncation to offset,
// with size 0 and truncating set) is about to overwrite.
void ShadowKeep(int fd, uint64_t offset, uint64_t size, const void* bytes, bool truncating) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (gShadow == nullptr) gShadow = new std::vector<ShadowWrite>();
    ShadowWrite w;
    w.dev = st.st_dev;
    w.ino = st.st_ino;
    w.fd = dup(fd);
    if (w.fd < 0) return;
    w.offset = offset;
    w.oldSize = static_cast<uint64_t>(st.st_size);
    uint64_t end = truncating ? w.oldSize : offset + size;
    if (end > w.oldSize) end = w.oldSize;
    if (end > offset) {
        w.old.resize(static_cast<size_t>(end - offset));
        if (pread(fd, &w.old[0], w.old.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(w.old.size())) {
            w.old.clear();
        }
    }
    if (!truncating) {
        uint64_t boundary = (offset / kSectorBytes + 1) * kSectorBytes;
        if (offset + size > boundary) {
            w.head.assign(static_cast<const char*>(bytes), static_cast<size_t>(boundary - offset));
        }
    }
    gShadow->push_back(std::move(w));
}

// Puts every file back as it was at its last sync, tearing each file's last
// write when asked, and ends the program as a power cut would.
[[noreturn]] void Cut(bool tear) {
    if (gShadow != nullptr) {
        std::vector<ShadowWrite>& v = *gShadow;
        for (size_t i = v.size(); i-- > 0;) {
            const ShadowWrite& w = v[i];
            if (!w.old.empty()) {
                ssize_t ignored =
                    pwrite(w.fd, w.old.data(), w.old.size(), static_cast<off_t>(w.offset));
                (void)ignored;
            }
            if (ftruncate(w.fd, static_cast<off_t>(w.oldSize)) != 0) continue;
        }
        if (tear) {
            for (size_t i = 0; i < v.size(); ++i) {
                bool last = true;
                for (size_t j = i + 1; j < v.size() && last; ++j) {
                    last = v[j].dev != v[i].dev || v[j].ino != v[i].ino;
                }
                if (!last || v[i].head.empty()) continue;
                ssize_t ignored = pwrite(v[i].fd, v[i].head.data(), v[i].head.size(),
                                         static_cast<off_t>(v[i].offset));
                (void)ignored;
            }
        }
    }
    raise(SIGKILL);
    _exit(137);
}

[[noreturn]] void CrashNow() {
    if (gCrash.mode == kPlatCrashKill) {
        raise(SIGKILL);
        _exit(137);
    }
    Cut(gCrash.mode == kPlatCrashTear);
}

// PELLINOR_FAULT arms one fault for tests that run a program: "write:N",
// "sync:N" or "rename:N" make the Nth such call fail as on a full disk;
// "kill:N", "power:N" or "tear:N" crash at the Nth I/O point, right before
// it, or right after it with "-after" ("kill-after:N"); ":syncs" counts
// syncs only ("power:2:syncs").
void ReadFaultVariable() {
    if (gFaultsRead) return;
    gFaultsRead = true;
    const char* v = std::getenv("PELLINOR_FAULT");
    if (v == nullptr) return;
    static const char* const kNames[kFaultKinds] = {"write:", "sync:", "rename:"};
    for (int k = 0; k < kFaultKinds; ++k) {
        size_t n = std::strlen(kNames[k]);
        if (std::strncmp(v, kNames[k], n) != 0) continue;
        long nth = std::strtol(v + n, nullptr, 10);
        if (nth > 0) gFaults[k] = Fault{static_cast<uint32_t>(nth), kPlatErrDiskFull};
        return;
    }
    static const struct {
        const char* name;
        int mode;
    } kCrashes[] = {{"kill", kPlatCrashKill}, {"power", kPlatCrashPower}, {"tear", kPlatCrashTear}};
    for (const auto& c : kCrashes) {
        size_t n = std::strlen(c.name);
        if (std::strncmp(v, c.name, n) != 0) continue;
        const char* p = v + n;
        int after = 0;
        if (std::strncmp(p, "-after", 6) == 0) {
            after = 1;
            p += 6;
        }
        if (*p != ':') return;
        char* end = nullptr;
        long nth = std::strtol(p + 1, &end, 10);
        uint32_t points = std::strcmp(end, ":syncs") == 0 ? kPlatPointSync : kPlatPointAll;
        if (nth > 0) PlatCrashInject(c.mode, points, static_cast<uint32_t>(nth), after);
        return;
    }
}

}  // namespace

int PlatFaultHit(int kind) {
    ReadFaultVariable();
    Fault& f = gFaults[kind];
    if (f.countdown == 0 || --f.countdown != 0) return 0;
    PlatSetLastError(f.error);
    return 1;
}

void PlatFaultInject(int kind, uint32_t nth, uint32_t error) {
    ReadFaultVariable();
    if (kind < 0 || kind >= kFaultKinds) return;
    gFaults[kind] = Fault{nth, error};
}

void PlatCrashInject(int mode, uint32_t points, uint32_t nth, int after) {
    gFaultsRead = true;  // what a test arms is not overridden by the variable
    ShadowClear();
    gCrash = Crash{};
    if (nth == 0) mode = 0;
    gCrash.mode = mode;
    gCrash.points = points;
    gCrash.nth = nth;
    gCrash.after = after;
}

uint32_t PlatIoPoints(uint32_t points) {
    uint32_t total = 0;
    for (int i = 0; i < 6; ++i) {
        if (points & (1u << i)) total += gCrash.counted[i];
    }
    return total;
}

void PlatPointBefore(uint32_t kind) {
    ReadFaultVariable();
    ++gCrash.counted[PointIndex(kind)];
    if (gCrash.mode == 0 || gCrash.after || !(gCrash.points & kind)) return;
    if (PlatIoPoints(gCrash.points) == gCrash.nth) CrashNow();
}

void PlatPointAfter(uint32_t kind) {
    if (gCrash.mode == 0 || !gCrash.after || !(gCrash.points & kind)) return;
    if (PlatIoPoints(gCrash.points) == gCrash.nth) CrashNow();
}

void PlatShadowWrite(int fd, uint64_t offset, const void* bytes, uint32_t length) {
    if (Shadowing()) ShadowKeep(fd, offset, length, bytes, false);
}

void PlatShadowTruncate(int fd, uint64_t size) {
    if (Shadowing()) ShadowKeep(fd, size, 0, nullptr, true);
}

void PlatShadowSynced(int fd) {
    struct stat st;
    if (gShadow != nullptr && fstat(fd, &st) == 0) ShadowForget(st.st_dev, st.st_ino);
}

void PlatShadowSyncedPath(const char* linuxPath) {
    struct stat st;
    if (gShadow != nullptr && stat(linuxPath, &st) == 0) ShadowForget(st.st_dev, st.st_ino);
}
