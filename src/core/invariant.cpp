// The end of a debug build whose invariant failed.
#include "core/invariant.h"

#include <cstdio>
#include <cstdlib>

void InvariantFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
    std::abort();
}
