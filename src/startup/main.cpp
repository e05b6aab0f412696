// The application's entry: the stock terminal "Pellinor".
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
    if (PlatStartup(argc, argv) != 0) return 1;
    std::fprintf(stderr, "Pellinor: the runtime is not complete yet; nothing to run.\n");
    return 0;
}
