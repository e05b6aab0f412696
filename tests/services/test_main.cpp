// The services' tests' program (folders and paths, the command line, the
// fonts): each test starts from the state a program starts with.
#include "fresh_state.h"

int main(int argc, char** argv) {
    return FreshMain(argc, argv, FreshStartup);
}
