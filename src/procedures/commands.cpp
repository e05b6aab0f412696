// The command handlers: the table through which an application (or a later
// part of the runtime) gives the commands of procedures their meaning. The
// runtime installs none, so commands answer FEATUREREMOVED until one is.
#include "core/errors.h"
#include "procedures/proc.h"

namespace {

ProcCommandHandler gHandlers[kProcHandlerSlots];

}  // namespace

ErrorCode ProcSetCommandHandler(uint16_t slot, ProcCommandHandler fn) {
    if (slot >= kProcHandlerSlots) return kErrNoSuchSlot;
    gHandlers[slot] = fn;
    return 0;
}

ProcCommandHandler ProcCommandHandlerFirst() {
    for (ProcCommandHandler h : gHandlers) {
        if (h != nullptr) return h;
    }
    return nullptr;
}
