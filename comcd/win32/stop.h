// How the daemon is asked to stop on Windows, from any thread: a console's
// Ctrl+C, Ctrl+Break or closing (system.cpp) and the service manager's stop
// (service.cpp). The request reaches the loop as a byte on a loopback socket
// it watches, so it never cuts into a handler.
#pragma once

#include "comcd/core/event_loop.h"

#include <string>

namespace comcd::win32 {

// Asks the loop to stop; `why` (a literal: "SERVICE_CONTROL_STOP") names the
// cause in the log. Asked before the loop runs, the daemon stops as soon as
// it has started.
void RequestStop(const char* why);

// Lets `loop` hear the requests; `why` then names the cause. False when the
// sockets that carry them cannot be made.
bool ListenForStop(EventLoop& loop, std::string& why);

// The daemon has let go of the port and its sockets: a console's closing,
// which ends the process once its handler returns, waits for this.
void Stopped();

// Waits up to `ms` for Stopped.
void AwaitStopped(unsigned long ms);

} // namespace comcd::win32
