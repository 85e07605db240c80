// What comcd needs of the system beyond its sockets and what every program
// asks of it (host/host.h): the signals that stop it, the number of
// descriptors it may hold, the way in that LIRC clients expect, and the
// platform's part of --help. The implementation is the platform's
// (posix/system.cpp, win32/system.cpp).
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
// On Windows: Ctrl+C, Ctrl+Break, the console's closing and the service
// manager's stop, each named by its Win32 name ("CTRL_C_EVENT").
bool StopOnSignals(EventLoop& loop, std::string& signalName);

// Whether LIRC clients here come through lircd's Unix socket (POSIX: served
// unless --no-socket, TCP only with --listen), or only through TCP (Windows:
// served on DefaultTcpAddress:DefaultTcpPort unless --listen says otherwise,
// and the socket's options are refused).
bool HasUnixSockets();

// The lines of --help that differ between platforms.
struct PlatformHelp {
    std::string synopsis;    // the transport's options in the synopsis, before [--remote NAME]
    std::string modes;       // further synopsis lines: other ways to run
    std::string options;     // the transport's options, after --caption-file
    std::string tokenFile;   // --http-token-file's words: how it is made, where by default
    std::string modeOptions; // the other ways to run, before --help
};

PlatformHelp PlatformUsage();

} // namespace comcd
