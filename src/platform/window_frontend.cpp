// Choosing the front end: the command line's choice, else the terminal when
// standard input and output are terminals, else the headless one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/frontend.h"
#include "platform/platform.h"

static int gRunning;  // kFrontEndHeadless or kFrontEndTerminal while started

static int StartHeadless() {
    const char* path = PlatScriptPath();
    int fd = 0;
    if (path && *path && !(path[0] == '-' && path[1] == 0)) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
            close(fd);
            fprintf(stderr, "the key script %s is a folder, not a file\n", path);
            return 1;
        }
        if (fd < 0) {
            fprintf(stderr, "cannot read the key script %s\n", path);
            return 1;
        }
    }
    PlatHeadlessStart(fd, stdout);
    gRunning = kFrontEndHeadless;
    return 0;
}

int PlatFrontEndStart() {
    int kind = PlatFrontEndRequested();
    if (kind == kFrontEndAuto && PlatScriptPath()) kind = kFrontEndHeadless;
    if (kind == kFrontEndAuto && (!isatty(0) || !isatty(1))) {
        // Chosen without being asked for: said before anything else, since
        // a person at a terminal whose output goes to a pipe would otherwise
        // look at a blank screen that ignores the keys.
        fprintf(stderr,
                "%s is not a terminal: running headless, reading a key script from standard "
                "input (see docs/key-scripts.md); --terminal uses the terminal all the same\n",
                !isatty(1) ? "standard output" : "standard input");
        kind = kFrontEndHeadless;
    }
    if (kind == kFrontEndAuto) kind = kFrontEndTerminal;
    if (kind == kFrontEndTerminal) {
        if (PlatTerminalStart() != 0) {
            fprintf(stderr, "the terminal cannot be used; run with --headless --script=FILE\n");
            return 1;
        }
        gRunning = kFrontEndTerminal;
        return 0;
    }
    return StartHeadless();
}

int PlatFrontEndStop() {
    int status = 0;
    if (gRunning == kFrontEndTerminal) PlatTerminalStop();
    if (gRunning == kFrontEndHeadless) {
        status = PlatHeadlessFailures() > 0 ? 1 : 0;
        PlatHeadlessStop();
    }
    gRunning = 0;
    return status;
}
