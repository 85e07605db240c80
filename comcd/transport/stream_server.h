// Stream connections (a Unix socket's, TCP's): accepts them on listening
// sockets and moves bytes between each socket and its Session, whatever the
// protocol. Nothing blocks: every socket is non-blocking and watched by the
// loop. The same on every platform: the socket calls are the platform's
// (stream_socket.h).
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/limited_log.h"
#include "comcd/transport/session.h"

#include <map>
#include <memory>
#include <string>

namespace comcd {

// More connections than this (over all the daemon's servers) are closed as
// soon as they are accepted.
constexpr std::size_t MaxClients = 2000;

class StreamServer {
public:
    StreamServer(EventLoop& loop, SessionFactory sessions);
    ~StreamServer(); // closes every connection (not the listening sockets)
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Serves the connections `listenFd` accepts; `kind` names them in the log.
    void Serve(Descriptor listenFd, const std::string& kind);
    void StopServing(Descriptor listenFd);

    std::size_t Count() const { return connections_.size(); }

private:
    struct Connection {
        std::unique_ptr<Session> session;
        std::string peer;
        bool peerDone = false; // the client sent its last byte
    };

    void Accept(Descriptor listenFd, const std::string& kind);
    void OnEvents(Descriptor fd, unsigned events);
    void Update(Descriptor fd);
    bool ShouldClose(const Connection& c) const;
    void Close(Descriptor fd, const std::string& why);

    EventLoop& loop_;
    SessionFactory sessions_;
    std::map<Descriptor, Connection> connections_;
    unsigned long serial_ = 0;
    LimitedLog refused_;
    // A client can connect and close in a loop: its lines are bounded too.
    LimitedLog closed_;
};

} // namespace comcd
