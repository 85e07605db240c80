// A protocol's side of one connection: bytes in, bytes out, no I/O. The
// transport (stream_server.h) moves the bytes between the socket and the
// session and closes the connection when the session says so; a protocol is
// a Session class and a factory for it, over whichever transport.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace comcd {

class Session {
public:
    virtual ~Session() = default;

    // Bytes that arrived from the peer.
    virtual void Received(std::string_view bytes) = 0;
    // True while it will take more bytes now (back-pressure: what the peer
    // sends ahead waits in the socket, not in the daemon).
    virtual bool WantsInput() const = 0;

    // Output waiting to be sent.
    virtual const std::string& Output() const = 0;
    // The transport wrote the first `count` bytes of Output. A session that
    // held requests back while its output was at its bound takes them up
    // again here.
    virtual void Sent(std::size_t count) = 0;
    // True when the connection should be closed once Output is empty.
    virtual bool Finished() const = 0;
    // True while a request waits for the unit: a peer that has sent its last
    // byte still gets the answer.
    virtual bool Busy() const = 0;

    // Why the session ended itself; empty when the peer ended it.
    virtual const std::string& EndReason() const = 0;
    // For the log line when the connection closes: "3 commands".
    virtual std::string Summary() const = 0;
};

// Makes the session of a new connection. `peer` names it in the log; `wake`
// is what the session calls, from the loop, when output is waiting or it
// wants to be closed.
using SessionFactory =
    std::function<std::unique_ptr<Session>(const std::string& peer, std::function<void()> wake)>;

} // namespace comcd
