// The one blocking call of the daemon, per platform: poll() on POSIX
// (posix/wait_ready.cpp); WSAPoll would be the Winsock file. The loop waits
// here, and so does a front end's goodbye once the loop has stopped.
#pragma once

#include "comcd/core/event_loop.h"

#include <vector>

namespace comcd {

struct ReadyEntry {
    Descriptor fd = -1;
    unsigned events = 0;   // Readable | Writable asked for
    unsigned occurred = 0; // Event bits that came, set by WaitReady
};

// Waits until one of `entries` is ready or `timeoutMs` passes (-1: no
// bound). An interrupted wait counts as a timeout. False when the system
// refused to wait.
bool WaitReady(std::vector<ReadyEntry>& entries, int timeoutMs);

} // namespace comcd
