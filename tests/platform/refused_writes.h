// A disk that refuses every write, for the tests of what a failed write
// reports: while a RefusedWrites lives, the process may not make any
// regular file longer (its file size limit is 0), so that each write that
// would fails with EFBIG, as a full disk fails it with ENOSPC; the signal
// such a write raises is ignored meanwhile. Both come back as they were.
// (A link to /dev/full would do as much, but the device root follows no
// link that leads outside it.)
#pragma once

#include <signal.h>
#include <sys/resource.h>

class RefusedWrites {
   public:
    RefusedWrites() {
        getrlimit(RLIMIT_FSIZE, &limit_);
        struct rlimit none = limit_;
        none.rlim_cur = 0;
        armed_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &signal_);
    }
    ~RefusedWrites() {
        if (armed_) setrlimit(RLIMIT_FSIZE, &limit_);
        sigaction(SIGXFSZ, &signal_, nullptr);
    }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;
    // False when the limit could not be lowered (the test cannot run).
    bool Armed() const { return armed_; }

   private:
    struct rlimit limit_ {};
    struct sigaction signal_ {};
    bool armed_ = false;
};
