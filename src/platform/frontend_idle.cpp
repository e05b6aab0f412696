// The idle wait of the front end in use.
#include "platform/frontend.h"

int PlatWaitIdle(uint32_t timeoutMs) {
    const PlatFrontEnd* f = PlatGetFrontEnd();
    if (f == nullptr) return 0;
    if (f->idleWait != nullptr) return f->idleWait(timeoutMs);
    return f->waitInput != nullptr ? f->waitInput(kPlatPeekWaitMs) : 0;
}
