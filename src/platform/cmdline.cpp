// Start-up of the platform layer: the device root, the platform's own
// options and the command line the runtime sees.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"
#include "platform/programs.h"

namespace {

// The application folder as the runtime sees it on its own command line,
// wherever the program really is.
const char kProgramFolder[] = "\\Pellinor\\";
const char kAppFolder[] = "Pellinor";
const char kDataFolder[] = "My Documents";

char gCommandLine[8192];
// The program's name for its messages: the last part of argv[0], copied,
// since the caller's argv need not outlive the start-up.
char gProgram[64] = "pellinor";
int gFrontEnd;
char gScript[PATH_MAX];

// Formats a path into out; 0 when it does not fit.
__attribute__((format(printf, 3, 4))) int Format(char* out, size_t outSize, const char* format,
                                                 ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, outSize, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < outSize;
}

int IsFolder(const char* linuxPath) {
    struct stat st;
    return stat(linuxPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a Linux folder and any missing parents.
int MakeFolders(const char* linuxPath) {
    char path[PATH_MAX];
    if (!Format(path, sizeof path, "%s", linuxPath)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (char* p = path + 1; *p != '\0'; p++) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(path, 0777) != 0 && errno != EEXIST) return -1;
        *p = '/';
    }
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return -1;
    return IsFolder(path) ? 0 : -1;
}

// A folder the user named must be there: a mistyped name must not quietly
// give a new, empty device.
int UseNamedFolder(const char* what, const char* dir, char* out, size_t outSize) {
    if (!IsFolder(dir)) {
        std::fprintf(stderr, "%s: %s '%s' is not a folder\n", gProgram, what, dir);
        return 1;
    }
    if (!Format(out, outSize, "%s", dir)) {
        std::fprintf(stderr, "%s: %s '%s' is too long\n", gProgram, what, dir);
        return 1;
    }
    return 0;
}

// Gives a new per-user root its application folder, from the installed
// sample application when there is one. The copy is made under a hidden
// name and renamed into place, so an interrupted first run is seeded again
// the next time rather than left with half an application.
int SeedUserRoot(const char* root, const char* exeDir) {
    char app[PATH_MAX];
    char seed[PATH_MAX];
    char temp[PATH_MAX];
    char data[PATH_MAX];
    if (!Format(app, sizeof app, "%s/%s", root, kAppFolder) ||
        !Format(data, sizeof data, "%s/%s", root, kDataFolder) ||
        !Format(temp, sizeof temp, "%s/.%s-seed", root, kAppFolder)) {
        std::fprintf(stderr, "%s: the device root %s is too long\n", gProgram, root);
        return 1;
    }
    if (!IsFolder(app)) {
        if (exeDir != nullptr &&
            Format(seed, sizeof seed, "%s/../share/pellinor/%s", exeDir, kAppFolder) &&
            IsFolder(seed)) {
            if (!PlatCopyLinuxTree(seed, temp) || rename(temp, app) != 0) {
                std::fprintf(stderr, "%s: cannot copy the sample application %s to %s\n", gProgram,
                             seed, app);
                return 1;
            }
        } else if (mkdir(app, 0777) != 0) {
            std::fprintf(stderr, "%s: cannot create %s: %s\n", gProgram, app, std::strerror(errno));
            return 1;
        }
    }
    if (!IsFolder(data) && mkdir(data, 0777) != 0) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", gProgram, data, std::strerror(errno));
        return 1;
    }
    return 0;
}

// Appends a Linux text (UTF-8) as Windows-1252 at gCommandLine + *len.
int AppendArgument(size_t* len, const char* text) {
    int n = PlatFromUtf8(text, gCommandLine + *len, sizeof gCommandLine - *len, '?');
    if (n < 0) return 0;
    *len += static_cast<size_t>(n);
    return 1;
}

int StartsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int PlatChooseRoot(const char* rootOption, const char* exeDir, char* out, size_t outSize) {
    if (rootOption != nullptr) return UseNamedFolder("--root", rootOption, out, outSize);
    const char* env = std::getenv("PELLINOR_ROOT");
    if (env != nullptr && env[0] != '\0') return UseNamedFolder("PELLINOR_ROOT", env, out, outSize);

    char path[PATH_MAX];
    if (exeDir != nullptr) {
        if (Format(path, sizeof path, "%s/device", exeDir) && IsFolder(path))
            return UseNamedFolder("the device folder", path, out, outSize);
    }

    // Only an absolute $XDG_DATA_HOME counts; otherwise ~/.local/share.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    int fits;
    if (dataHome != nullptr && dataHome[0] == '/') {
        fits = Format(path, sizeof path, "%s/pellinor", dataHome);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            std::fprintf(stderr, "%s: no device root: give --root=DIR or set PELLINOR_ROOT\n",
                         gProgram);
            return 1;
        }
        fits = Format(path, sizeof path, "%s/.local/share/pellinor", home);
    }
    if (!fits) {
        std::fprintf(stderr, "%s: the per-user data folder's name is too long\n", gProgram);
        return 1;
    }
    if (MakeFolders(path) != 0) {
        std::fprintf(stderr, "%s: cannot create the device root %s: %s\n", gProgram, path,
                     std::strerror(errno));
        return 1;
    }
    if (SeedUserRoot(path, exeDir) != 0) return 1;
    return UseNamedFolder("the device root", path, out, outSize);
}

// Takes the platform's options off the command line wherever they stand;
// the runtime sees the rest, in order, after the program's device path.
int PlatStartup(int argc, char** argv) {
    gFrontEnd = kFrontEndAuto;
    gScript[0] = '\0';
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
        const char* base = std::strrchr(argv[0], '/');
        std::snprintf(gProgram, sizeof gProgram, "%s",
                      base != nullptr && base[1] != '\0' ? base + 1 : argv[0]);
    }
    const char* rootOption = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (StartsWith(a, "--root=")) {
            rootOption = a + 7;
            if (rootOption[0] == '\0') {
                std::fprintf(stderr, "%s: --root= needs a folder\n", gProgram);
                return 1;
            }
        } else if (std::strcmp(a, "--headless") == 0) {
            gFrontEnd = kFrontEndHeadless;
        } else if (std::strcmp(a, "--terminal") == 0) {
            gFrontEnd = kFrontEndTerminal;
        } else if (StartsWith(a, "--script=")) {
            if (!Format(gScript, sizeof gScript, "%s", a + 9) || gScript[0] == '\0') {
                std::fprintf(stderr, "%s: --script= needs a file name\n", gProgram);
                gScript[0] = '\0';
                return 1;
            }
        }
    }

    char exeBuf[PATH_MAX];
    const char* exeDir = PlatProgramFolder(exeBuf, sizeof exeBuf);
    char root[PATH_MAX];
    if (PlatChooseRoot(rootOption, exeDir, root, sizeof root) != 0) return 1;
    PlatSetRootBelow(root, exeDir);

    // The program's name with the device's extension, in the application folder.
    const char* name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "pellinor";
    const char* slash = std::strrchr(name, '/');
    if (slash != nullptr && slash[1] != '\0') name = slash + 1;
    size_t len = std::strlen(kProgramFolder);
    std::memcpy(gCommandLine, kProgramFolder, len + 1);
    size_t nameLen = std::strlen(name);
    int ok = AppendArgument(&len, name);
    if (ok && !(nameLen > 4 && PlatNamesEqual(name + nameLen - 4, 4, ".exe", 4)))
        ok = AppendArgument(&len, ".exe");
    for (int i = 1; ok && i < argc; i++) {
        const char* a = argv[i];
        if (StartsWith(a, "--root=") || std::strcmp(a, "--headless") == 0 ||
            std::strcmp(a, "--terminal") == 0 || StartsWith(a, "--script="))
            continue;
        ok = AppendArgument(&len, " ") && AppendArgument(&len, a);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: the command line is longer than %zu bytes\n", gProgram,
                     sizeof gCommandLine - 1);
        gCommandLine[0] = '\0';
        return 1;
    }
    return 0;
}

int PlatFrontEndRequested() {
    return gFrontEnd;
}

const char* PlatScriptPath() {
    return gScript[0] != '\0' ? gScript : nullptr;
}

const char* PlatGetCommandLine() {
    return gCommandLine;
}

void PlatSetCommandLine(const char* text) {
    std::snprintf(gCommandLine, sizeof gCommandLine, "%s", text != nullptr ? text : "");
}
