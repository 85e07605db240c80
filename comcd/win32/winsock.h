// Winsock for comcd's Windows files, with select()'s sets sized for every
// client the transport takes (Winsock's own default holds 64 sockets). Every
// file of this folder that uses sockets includes it after the project's
// headers (whose names the system's macros would otherwise take) and before
// any system header.
#pragma once

#include "comcd/transport/stream_server.h"
#include "comcd/win32/system_message.h"

#define FD_SETSIZE 2100

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace comcd::win32 {

// Clients, the listeners, the stop's socket and a broker's.
static_assert(FD_SETSIZE >= MaxClients + 64, "select() must take every client");

// Makes `s` non-blocking; false when the system refuses.
bool SetNonBlocking(SOCKET s);

} // namespace comcd::win32
