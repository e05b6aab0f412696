// Files by handle: positioned reads and writes, syncs, advisory locks and
// read-only maps, and the fault-injection point tests use to make writes,
// syncs and renames fail.
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

// File operations here pass errno through PlatErrorFromErrno and leave the resulting code with
// PlatSetLastError. PlatFileOpenHandle maps a device path to a Linux one and returns a plain
// descriptor, which the read, write, sync, lock and map calls then use directly. Writes and syncs
// first ask PlatFaultHit, which counts down the shared gFaults table filled from the environment
// or by PlatFaultInject.
constexpr int kFaultKinds = 3;

// Per kind: calls left before the failing one (0 = not armed), and the
// error it gives.
struct Fault {
    uint32_t countdown;
    uint32_t error;
};
Fault gFaults[kFaultKinds];
bool gFaultsRead;

int Fail(uint32_t code) {
    PlatSetLastError(code);
    return 0;
}

// Call this straight after the failing system call, because another call may overwrite errno.
int FailErrno() {
    return Fail(PlatErrorFromErrno(errno, kPlatErrFileNotFound));
}

// PELLINOR_FAULT="kind:N" arms one fault, for tests that run a program.
void ReadFaultVariable() {
    // The variable is read once, so a fault that has fired or been replaced is not armed again
    // from the environment.
    if (gFaultsRead) return;
    gFaultsRead = true;
    const char* v = std::getenv("PELLINOR_FAULT");
    if (v == nullptr) return;
    // A name's position is its index in gFaults, so this order must agree with the kinds passed to
    // PlatFaultHit.
    static const char* const kNames[kFaultKinds] = {"write:", "sync:", "rename:"};
    for (int k = 0; k < kFaultKinds; ++k) {
        size_t n = std::strlen(kNames[k]);
        if (std::strncmp(v, kNames[k], n) != 0) continue;
        // "write:3" makes the third write fail as disk full; text without a positive number gives
        // no fault.
        long nth = std::strtol(v + n, nullptr, 10);
        if (nth > 0) gFaults[k] = Fault{static_cast<uint32_t>(nth), kPlatErrDiskFull};
    }
}

}  // namespace

// The kind indexes gFaults directly, so it must lie between 0 and kFaultKinds - 1.
int PlatFaultHit(int kind) {
    ReadFaultVariable();
    Fault& f = gFaults[kind];
    // From 3, two calls pass and the third brings the count to 0 and fails. The zero test comes
    // first so that an unarmed count cannot wrap, and it makes each fault fire once.
    if (f.countdown == 0 || --f.countdown != 0) return 0;
    PlatSetLastError(f.error);
    return 1;
}

void PlatFaultInject(int kind, uint32_t nth, uint32_t error) {
    // Reading the variable first keeps a later PlatFaultHit from overwriting the fault set here.
    // An nth of 0 disarms the kind.
    ReadFaultVariable();
    if (kind < 0 || kind >= kFaultKinds) return;
    gFaults[kind] = Fault{nth, error};
}

const char* PlatErrorText(uint32_t code) {
    switch (code) {
        case kPlatErrFileNotFound:
            return "file not found";
        case kPlatErrPathNotFound:
            return "folder not found";
        case kPlatErrTooManyOpenFiles:
            return "too many open files";
        case kPlatErrAccessDenied:
            return "access denied";
        case kPlatErrDiskFull:
            return "no space left on the device";
        case kPlatErrLockViolation:
            return "locked by another program";
        case kPlatErrFileExists:
        case kPlatErrAlreadyExists:
            return "file exists";
        case kPlatErrInvalidName:
            return "invalid name";
        default:
            return "input/output error";
    }
}

PlatFile PlatFileOpenHandle(const char* devicePath, int how) {
    char path[PATH_MAX];
    PlatPathInfo info;
    // Every mode but reading lets the last component be missing; whether the file is then created
    // depends on the open flags below.
    if (!PlatMapPathInfo(devicePath, path, sizeof path, how != kPlatOpenRead, &info)) {
        return kPlatNoFile;
    }
    // The stat data is looked at only when the entry exists. The check is needed because Linux
    // would open a folder for reading.
    if (info.exists && S_ISDIR(info.st.st_mode)) {
        Fail(kPlatErrAccessDenied);
        return kPlatNoFile;
    }
    int flags = O_CLOEXEC;
    switch (how) {
        case kPlatOpenRead:
            flags |= O_RDONLY;
            break;
        case kPlatOpenReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
        case kPlatOpenCreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case kPlatOpenTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        // Any other mode opens for reading and writing but needs an existing file.
        default:
            flags |= O_RDWR;
            break;
    }
    int fd = open(path, flags, 0666);
    if (fd < 0) {
        Fail(errno == EEXIST ? kPlatErrFileExists
                             : PlatErrorFromErrno(errno, kPlatErrFileNotFound));
        return kPlatNoFile;
    }
    return fd;
}

int PlatFileClose(PlatFile f) {
    if (f < 0) return Fail(kPlatErrInvalidHandle);
    // No retry on EINTR: Linux has already released the descriptor, and its number may belong to
    // another file.
    return close(f) == 0 ? 1 : FailErrno();
}

int PlatFileReadAt(PlatFile f, uint64_t offset, void* buffer, uint32_t length) {
    auto* out = static_cast<char*>(buffer);
    // pread may return less than asked: after 5000 of 8192 bytes, the next turn asks for 3192 at
    // offset + 5000.
    while (length > 0) {
        ssize_t r = pread(f, out, length, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return FailErrno();
        // End of file before the full length is a failure, though bytes read so far are already in
        // the buffer.
        if (r == 0) return Fail(kPlatErrFileNotFound);
        out += r;
        offset += static_cast<uint64_t>(r);
        length -= static_cast<uint32_t>(r);
    }
    return 1;
}

int PlatFileWriteAt(PlatFile f, uint64_t offset, const void* bytes, uint32_t length) {
    // Counted once per call, however many pwrite calls follow, and before any byte reaches the
    // file.
    if (PlatFaultHit(kPlatFaultWrite)) return 0;
    const auto* in = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t w = pwrite(f, in, length, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        // Taking 0 as a full disk also keeps the loop from spinning. Earlier pieces stay written.
        if (w <= 0) return w == 0 ? Fail(kPlatErrDiskFull) : FailErrno();
        in += w;
        offset += static_cast<uint64_t>(w);
        length -= static_cast<uint32_t>(w);
    }
    return 1;
}

int PlatFileGetSize(PlatFile f, uint64_t* size) {
    struct stat st;
    if (fstat(f, &st) != 0) return FailErrno();
    *size = static_cast<uint64_t>(st.st_size);
    return 1;
}

int PlatFileSync(PlatFile f) {
    if (PlatFaultHit(kPlatFaultSync)) return 0;
    return fdatasync(f) == 0 ? 1 : FailErrno();
}

int PlatFileTruncate(PlatFile f, uint64_t size) {
    return ftruncate(f, static_cast<off_t>(size)) == 0 ? 1 : FailErrno();
}

// Locks of the open file description, so that they conflict between two
// handles of one program as between programs, and end with the last close.
int PlatFileLock(PlatFile f, int exclusive) {
    struct flock l;
    // Open file description locks need l_pid to be 0, and a zero start and length cover the whole
    // file, however far it grows.
    std::memset(&l, 0, sizeof l);
    l.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    l.l_whence = SEEK_SET;
    // This form does not wait: a conflicting lock is reported at once.
    if (fcntl(f, F_OFD_SETLK, &l) == 0) return 1;
    if (errno == EAGAIN || errno == EACCES) return Fail(kPlatErrLockViolation);
    return FailErrno();
}

int PlatFileIsPath(PlatFile f, const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    struct stat st;
    if (!PlatMapPathInfo(devicePath, path, sizeof path, 0, &info) || fstat(f, &st) != 0) return 0;
    // Inode numbers are unique only within one device, so both must match. A file renamed over the
    // path makes this 0 while the handle still refers to the old one.
    return info.exists && info.st.st_ino == st.st_ino && info.st.st_dev == st.st_dev;
}

const char* PlatFileMap(PlatFile f, uint64_t length) {
    // mmap refuses a length of 0, so an empty file gets a one-byte mapping whose contents must not
    // be read.
    if (length == 0) length = 1;
    void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, f, 0);
    if (p == MAP_FAILED) {
        FailErrno();
        return nullptr;
    }
    return static_cast<const char*>(p);
}

void PlatFileUnmap(const char* map, uint64_t length) {
    if (map == nullptr) return;
    // Repeats the adjustment in PlatFileMap, so callers pass the same length to both.
    if (length == 0) length = 1;
    munmap(const_cast<char*>(map), static_cast<size_t>(length));
}
