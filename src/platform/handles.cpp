// Files by handle: positioned reads and writes, syncs, advisory locks and
// read-only maps. Each write, sync, truncation and creation is an I/O point
// of the fault injection (faults.cpp).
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

// Always returns 0, so a function can record the error and report failure in one return; those
// returning a handle or pointer use it only to record.
int Fail(uint32_t code) {
    PlatSetLastError(code);
    return 0;
}

// Reads errno, so it must directly follow the failed call. ENOENT becomes kPlatErrFileNotFound.
int FailErrno() {
    return Fail(PlatErrorFromErrno(errno, kPlatErrFileNotFound));
}

}  // namespace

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
        // Codes without a text of their own, such as kPlatErrInvalidHandle, end here.
        default:
            return "input/output error";
    }
}

PlatFile PlatFileOpenHandle(const char* devicePath, int how) {
    char path[PATH_MAX];
    PlatPathInfo info;
    // kPlatOpenExisting also maps with create set: a missing last name then passes the mapping,
    // and open, lacking O_CREAT, fails with ENOENT.
    if (!PlatMapPathInfo(devicePath, path, sizeof path, how != kPlatOpenRead, &info)) {
        return kPlatNoFile;
    }
    // Linux would open a folder with O_RDONLY, so folders are refused before open.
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
            // O_EXCL makes the kernel refuse a file that appeared after the mapping looked.
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case kPlatOpenTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    bool creates = !info.exists && how != kPlatOpenRead && how != kPlatOpenExisting;
    if (creates) PlatPointBefore(kPlatPointCreate);
    int fd = open(path, flags, 0666);
    if (creates) PlatPointAfter(kPlatPointCreate);
    if (fd < 0) {
        Fail(errno == EEXIST ? kPlatErrFileExists
                             : PlatErrorFromErrno(errno, kPlatErrFileNotFound));
        return kPlatNoFile;
    }
    return fd;
}

int PlatFileClose(PlatFile f) {
    if (f < 0) return Fail(kPlatErrInvalidHandle);
    // Linux releases the descriptor even when close reports an error, so a 0 here must not be
    // answered with a second close.
    return close(f) == 0 ? 1 : FailErrno();
}

// Succeeds only when the whole length was read. With 100 bytes asked at offset 950 of a 1000-byte
// file, the first pread gives 50, the next gives 0 and the call fails, with those 50 bytes already
// in the buffer.
int PlatFileReadAt(PlatFile f, uint64_t offset, void* buffer, uint32_t length) {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t r = pread(f, out, length, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return FailErrno();
        if (r == 0) return Fail(kPlatErrFileNotFound);
        out += r;
        offset += static_cast<uint64_t>(r);
        length -= static_cast<uint32_t>(r);
    }
    return 1;
}

int PlatFileWriteAt(PlatFile f, uint64_t offset, const void* bytes, uint32_t length) {
    PlatPointBefore(kPlatPointWrite);
    // An injected failure returns before the shadow and the file are touched.
    if (PlatFaultHit(kPlatFaultWrite)) return 0;
    // Must precede pwrite, which overwrites the bytes a simulated power cut has to bring back.
    PlatShadowWrite(f, offset, bytes, length);
    const auto* in = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t w = pwrite(f, in, length, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        // A pwrite of 0 bytes counts as a full disk; retrying it could loop forever. Parts written
        // earlier stay in the file.
        if (w <= 0) return w == 0 ? Fail(kPlatErrDiskFull) : FailErrno();
        in += w;
        offset += static_cast<uint64_t>(w);
        length -= static_cast<uint32_t>(w);
    }
    PlatPointAfter(kPlatPointWrite);
    return 1;
}

int PlatFileGetSize(PlatFile f, uint64_t* size) {
    struct stat st;
    if (fstat(f, &st) != 0) return FailErrno();
    *size = static_cast<uint64_t>(st.st_size);
    return 1;
}

int PlatFileSync(PlatFile f) {
    PlatPointBefore(kPlatPointSync);
    if (PlatFaultHit(kPlatFaultSync)) return 0;
    if (fdatasync(f) != 0) return FailErrno();
    // Only after fdatasync succeeded may the undo data go; until then a power cut could still lose
    // the writes.
    PlatShadowSynced(f);
    PlatPointAfter(kPlatPointSync);
    return 1;
}

int PlatFileTruncate(PlatFile f, uint64_t size) {
    PlatPointBefore(kPlatPointTruncate);
    // Taken before ftruncate, since the bytes cut off cannot be read afterwards.
    PlatShadowTruncate(f, size);
    if (ftruncate(f, static_cast<off_t>(size)) != 0) return FailErrno();
    PlatPointAfter(kPlatPointTruncate);
    return 1;
}

// Locks of the open file description, so that they conflict between two
// handles of one program as between programs, and end with the last close.
int PlatFileLock(PlatFile f, int exclusive) {
    struct flock l;
    // The zeros matter: l_start and l_len of 0 cover the whole file however far it grows, and the
    // F_OFD commands require l_pid to be 0.
    std::memset(&l, 0, sizeof l);
    l.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    l.l_whence = SEEK_SET;
    if (fcntl(f, F_OFD_SETLK, &l) == 0) return 1;
    if (errno == EAGAIN || errno == EACCES) return Fail(kPlatErrLockViolation);
    return FailErrno();
}

// A mode other than exclusive or shared unlocks. Offset 100 with length 10 covers bytes 100 to
// 109; length 0 reaches from offset to the end of the file, growth included. With wait set, the
// call blocks until the range is free.
int PlatFileLockRange(PlatFile f, uint64_t offset, uint64_t length, int mode, int wait) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = static_cast<short>(mode == kPlatLockExclusive ? F_WRLCK
                                  : mode == kPlatLockShared  ? F_RDLCK
                                                             : F_UNLCK);
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(offset);
    l.l_len = static_cast<off_t>(length);
    for (;;) {
        if (fcntl(f, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return Fail(kPlatErrLockViolation);
        return FailErrno();
    }
}

int PlatFileIsPath(PlatFile f, const char* devicePath) {
    char path[PATH_MAX];
    PlatPathInfo info;
    struct stat st;
    if (!PlatMapPathInfo(devicePath, path, sizeof path, 0, &info) || fstat(f, &st) != 0) return 0;
    // Inode numbers are unique only within one device, so both must match. A file replaced by a
    // rename has another inode, and the old handle then gives 0.
    return info.exists && info.st.st_ino == st.st_ino && info.st.st_dev == st.st_dev;
}

const char* PlatFileMap(PlatFile f, uint64_t length) {
    // mmap refuses a length of 0. PlatFileUnmap makes the same adjustment, so callers pass both
    // the same length.
    if (length == 0) length = 1;
    void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, f, 0);
    if (p == MAP_FAILED) {
        FailErrno();
        return nullptr;
    }
    return static_cast<const char*>(p);
}

void PlatFileMapRelease(const char* map, uint64_t length) {
    long page = sysconf(_SC_PAGESIZE);
    if (map == nullptr || page <= 0) return;
    // Rounds down to whole pages, because madvise would round up: with 4096-byte pages, 10000
    // becomes 8192 and the last partial page stays. The map remains valid; a later read brings
    // dropped pages back from the file.
    uint64_t whole = length / static_cast<uint64_t>(page) * static_cast<uint64_t>(page);
    if (whole > 0) madvise(const_cast<char*>(map), static_cast<size_t>(whole), MADV_DONTNEED);
}

void PlatFileUnmap(const char* map, uint64_t length) {
    if (map == nullptr) return;
    if (length == 0) length = 1;
    munmap(const_cast<char*>(map), static_cast<size_t>(length));
}
