// The user's own files and environment, outside the device root: what a
// client library of the platform reads from them (a password file in the
// home folder) is read and written here with Linux paths.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"

// Finds environment values and the home folder, and reads or replaces whole files by Linux path.
// The functions share no state of their own. A failed read returns -1 and a failed write 0, each
// after setting the platform's last error.
const char* PlatEnvironment(const char* name) {
    return std::getenv(name);
}

// A non-empty HOME wins over the password database; null when neither gives a folder. The C
// library owns the text, so later environment or getpwuid calls may overwrite it.
const char* PlatHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr ? pw->pw_dir : nullptr;
}

long PlatUserFileRead(const char* path, char* out, size_t room) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PlatSetLastError(PlatErrorFromErrno(errno, kPlatErrFileNotFound));
        return -1;
    }
    size_t got = 0;
    for (;;) {
        // One byte stays reserved for the terminator. With room 8, a 7-byte file fills the buffer
        // and the probe must then find the end; an eighth byte makes the read fail instead of
        // returning cut text.
        if (got + 1 >= room) {
            char extra;
            ssize_t more = read(fd, &extra, 1);
            close(fd);
            if (more == 0 && room > 0) break;
            PlatSetLastError(kPlatErrAccessDenied);
            return -1;
        }
        ssize_t n = read(fd, out + got, room - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may change errno.
            int err = errno;
            close(fd);
            PlatSetLastError(PlatErrorFromErrno(err, kPlatErrFileNotFound));
            return -1;
        }
        if (n == 0) {
            close(fd);
            break;
        }
        got += static_cast<size_t>(n);
    }
    out[got] = '\0';
    return static_cast<long>(got);
}

int PlatUserFileWrite(const char* path, const char* data, size_t length) {
    char temp[4096];
    // Written beside the target, so rename stays within one file system and replaces it in one
    // step.
    int n = std::snprintf(temp, sizeof temp, "%s.new%ld", path, static_cast<long>(getpid()));
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) {
        PlatSetLastError(kPlatErrPathNotFound);
        return 0;
    }
    PlatListingsForget();  // a Linux path, but it may lie below the device root
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        PlatSetLastError(PlatErrorFromErrno(errno, kPlatErrPathNotFound));
        return 0;
    }
    int err = 0;
    for (size_t done = 0; done < length && err == 0;) {
        ssize_t w = write(fd, data + done, length - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) err = errno;
        if (w > 0) done += static_cast<size_t>(w);
    }
    // Data must reach the disk before rename exposes it under the final name.
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp, path) != 0) err = errno;
    if (err != 0) {
        unlink(temp);
        PlatSetLastError(PlatErrorFromErrno(err, kPlatErrPathNotFound));
        return 0;
    }
    return 1;
}
