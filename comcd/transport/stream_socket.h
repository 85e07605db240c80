// One stream connection's socket calls, the platform's (posix/stream_socket.cpp,
// win32/stream_socket.cpp): the transport above them (stream_server.cpp) is
// the same everywhere. None of them blocks; the system's transient errors
// read as "would block", as the loop reports the socket again.
#pragma once

#include "comcd/core/event_loop.h"

#include <cstddef>
#include <string>

namespace comcd {

enum class AcceptStatus {
    Accepted,    // `fd` is a new connection, non-blocking
    NoneWaiting, // nobody waits now (or one gave up while waiting)
    Refused,     // one came but cannot be served: closed already, `error` says why
    Failed,      // `error` is the system's reason
};

struct AcceptResult {
    AcceptStatus status = AcceptStatus::NoneWaiting;
    Descriptor fd = -1;
    std::string error;
};

enum class IoStatus {
    Data,       // `count` bytes moved (never 0)
    WouldBlock, // nothing moved now
    End,        // the peer sent its last byte; it may still be sent to
    Reset,      // the peer is gone at once: nothing more either way
    Failed,     // `error` is the system's reason
};

struct IoResult {
    IoStatus status = IoStatus::WouldBlock;
    std::size_t count = 0;
    std::string error;
};

// Takes one connection waiting on the listening socket `listenFd`.
AcceptResult AcceptConnection(Descriptor listenFd);

// Who is at the other end, for the log: "127.0.0.1:4000", "[::1]:4000", a
// Unix socket's "pid 12, uid 1000"; empty when the system does not tell.
std::string PeerDetail(Descriptor fd);

// Reads what has arrived, up to `size` bytes.
IoResult ReceiveSome(Descriptor fd, char* buffer, std::size_t size);

// Sends as much of `size` bytes as the socket takes now. A peer gone is
// never a signal: it is an error here.
IoResult SendSome(Descriptor fd, const char* bytes, std::size_t size);

void CloseConnection(Descriptor fd);

} // namespace comcd
