// Invariants of the runtime's own state, checked in debug builds. An
// invariant is what the code around it guarantees (a mark within the area,
// a chunk with room, a handle within the table); a false one is a fault of
// the runtime, so the check prints where it failed and aborts. Release
// builds (NDEBUG) do not evaluate the condition at all. Outside input is
// never checked this way: bad input gets its error code. The box the user
// sees for a failed application check is Assert (core/log.h), not this.
#pragma once

#ifdef NDEBUG
#define PL_ASSERT(condition) ((void)0)
#else
#define PL_ASSERT(condition) \
    ((condition) ? (void)0 : InvariantFailed(#condition, __FILE__, __LINE__))
#endif

// Prints the condition and its place on standard error and aborts.
[[noreturn]] void InvariantFailed(const char* condition, const char* file, int line);
