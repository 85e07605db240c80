// What comcd needs of the system beyond its sockets and what every program
// asks of it (host/host.h): the signals that stop it and the number of
// descriptors it may hold. The implementation is the platform's
// (posix/system.cpp).
#pragma once

#include "comcd/core/event_loop.h"

#include <string>

namespace comcd {

// Lets the process hold at least `wanted` descriptors, as far as its hard
// limit allows; returns what it may hold.
unsigned long RaiseDescriptorLimit(unsigned long wanted);

// From now on SIGTERM, SIGINT and SIGHUP stop `loop` (through a descriptor
// it watches, so a signal never cuts into a handler); `signalName` then says
// which came. SIGPIPE is ignored: a client gone is seen as a failed write.
bool StopOnSignals(EventLoop& loop, std::string& signalName);

} // namespace comcd
