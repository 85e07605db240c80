// lircd clients on POSIX sockets: accepts connections on the listening
// sockets and moves bytes between each socket and its Session. Nothing
// blocks: every socket is non-blocking and watched by the loop.
#pragma once

#include "comcd/event_loop.h"
#include "comcd/limited_log.h"
#include "comcd/lirc_session.h"

#include <map>
#include <memory>
#include <string>

namespace comcd {

// More connections than this are closed as soon as they are accepted.
constexpr std::size_t MaxClients = 2000;

class Clients {
public:
    Clients(EventLoop& loop, lirc::Service& service);
    ~Clients(); // closes every connection (not the listening sockets)
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    // Serves the connections `listenFd` accepts; `kind` names them in the log.
    void Serve(int listenFd, const std::string& kind);
    void StopServing(int listenFd);

    std::size_t Count() const { return connections_.size(); }

private:
    struct Connection {
        std::unique_ptr<lirc::Session> session;
        bool peerDone = false; // the client sent its last byte
    };

    void Accept(int listenFd, const std::string& kind);
    void OnEvents(int fd, unsigned events);
    void Update(int fd);
    bool ShouldClose(const Connection& c) const;
    void Close(int fd, const std::string& why);

    EventLoop& loop_;
    lirc::Service& service_;
    std::map<int, Connection> connections_;
    unsigned long serial_ = 0;
    LimitedLog refused_;
};

} // namespace comcd
