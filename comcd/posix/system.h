// What comcd needs of the system beyond its sockets: its own path, files,
// the signals that stop it and the number of descriptors it may hold.
#pragma once

#include "comcd/event_loop.h"

#include <string>

namespace comcd {

// The running program's path; empty when the system will not say.
std::string ExecutablePath();

bool FileExists(const std::string& path);

// Lets the process hold at least `wanted` descriptors, as far as its hard
// limit allows; returns what it may hold.
unsigned long RaiseDescriptorLimit(unsigned long wanted);

// From now on SIGTERM, SIGINT and SIGHUP stop `loop` (through a descriptor
// it watches, so a signal never cuts into a handler); `signalName` then says
// which came. SIGPIPE is ignored: a client gone is seen as a failed write.
bool StopOnSignals(EventLoop& loop, std::string& signalName);

} // namespace comcd
