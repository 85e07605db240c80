#include "comcd/transport/stream_server.h"

#include "comcd/core/log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace comcd {

namespace {

std::string PeerName(int fd, const std::string& kind, unsigned long serial) {
    std::string name = kind + " client " + std::to_string(serial);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return name;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return name + " (" + text + ':' + std::to_string(ntohs(in->sin_port)) + ')';
    }
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return name + " ([" + text + "]:" + std::to_string(ntohs(in6->sin6_port)) + ')';
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
        return name + " (pid " + std::to_string(credentials.pid) + ", uid " +
               std::to_string(credentials.uid) + ')';
    }
    return name;
}

} // namespace

StreamServer::StreamServer(EventLoop& loop, SessionFactory sessions)
    : loop_(loop), sessions_(std::move(sessions)), refused_(loop, "refused connections"),
      closed_(loop, "closed connections") {}

StreamServer::~StreamServer() {
    while (!connections_.empty()) {
        Close(connections_.begin()->first, "the daemon is stopping");
    }
}

void StreamServer::Serve(Descriptor listenFd, const std::string& kind) {
    loop_.Watch(listenFd, Readable, [this, listenFd, kind](unsigned) { Accept(listenFd, kind); });
}

void StreamServer::StopServing(Descriptor listenFd) {
    loop_.Unwatch(listenFd);
}

void StreamServer::Accept(Descriptor listenFd, const std::string& kind) {
    // A few at a time, so a flood of connections cannot starve the line.
    for (int n = 0; n < 64; ++n) {
        const int fd =
            accept4(static_cast<int>(listenFd), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED) {
                Log("cannot accept a " + kind + " connection: " + std::strerror(errno));
            }
            return;
        }
        if (connections_.size() >= MaxClients) {
            close(fd);
            refused_.Log("refused a " + kind + " connection: " + std::to_string(MaxClients) +
                         " clients already connected");
            continue;
        }
        Connection& connection = connections_[fd];
        connection.peer = PeerName(fd, kind, ++serial_);
        connection.session = sessions_(connection.peer, [this, fd] { Update(fd); });
        loop_.Watch(fd, Readable, [this, fd](unsigned events) { OnEvents(fd, events); });
    }
}

bool StreamServer::ShouldClose(const Connection& c) const {
    return c.session->Output().empty() &&
           (c.session->Finished() || (c.peerDone && !c.session->Busy()));
}

void StreamServer::Update(Descriptor fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    const Connection& c = found->second;
    unsigned events = 0;
    if (!c.peerDone && c.session->WantsInput()) {
        events |= Readable;
    }
    // Closing waits for the handler: a socket that is writable comes back at once.
    if (!c.session->Output().empty() || ShouldClose(c)) {
        events |= Writable;
    }
    loop_.Change(fd, events);
}

void StreamServer::OnEvents(Descriptor fd, unsigned events) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    Connection& c = found->second;
    if ((events & Failed) != 0) {
        Close(fd, "the connection failed");
        return;
    }
    if ((events & Readable) != 0) {
        char buffer[4096];
        const ssize_t n = recv(static_cast<int>(fd), buffer, sizeof buffer, 0);
        if (n > 0) {
            c.session->Received({buffer, static_cast<std::size_t>(n)});
        } else if (n == 0) {
            c.peerDone = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Close(fd, std::string("cannot read: ") + std::strerror(errno));
            return;
        }
    } else if ((events & HungUp) != 0) {
        Close(fd, "closed by the client");
        return;
    }
    const std::string& output = c.session->Output();
    if (!output.empty()) {
        const ssize_t n =
            send(static_cast<int>(fd), output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.session->Sent(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Close(fd, "closed by the client");
            return;
        }
    }
    if (ShouldClose(c)) {
        Close(fd, c.session->EndReason().empty() ? "closed by the client" : c.session->EndReason());
        return;
    }
    Update(fd);
}

void StreamServer::Close(Descriptor fd, const std::string& why) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    closed_.Log(found->second.peer + ": " + found->second.session->Summary() + ", " + why);
    loop_.Unwatch(fd);
    connections_.erase(found);
    close(static_cast<int>(fd));
}

} // namespace comcd
