// The program: the platform chooses its device root and front end and takes
// its own options off the command line; the application's entry does the
// rest and gives the exit code.
#include "platform/platform.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    if (PlatStartup(argc, argv) != 0) return 1;
    return AppMain(nullptr);
}
