// The program: its usage and version when asked; otherwise the platform
// chooses its device root and front end and takes its own options off the
// command line, and the application's entry does the rest and gives the
// exit code.
#include "platform/platform.h"
#include "startup/startup.h"
#include "startup/usage.h"

int main(int argc, char** argv) {
    int info = ProgramInfo(argc, argv);
    if (info >= 0) return info;
    if (PlatStartup(argc, argv) != 0) return 1;
    return AppMain(nullptr);
}
