
#include "comcd/transport/stream_server.h"
#include "comcd/core/log.h"

#include "comcd/win32/winsock.h"
#include <utility>

namespace comcd {

namespace {

std::string PeerName(SOCKET s, const std::string& kind, unsigned long serial) {
    std::string name = kind + " client " + std::to_string(serial);
    sockaddr_storage address{};
    int length = sizeof address;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return name;
    }
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return name;
    }
    return address.ss_family == AF_INET6 ? name + " ([" + host + "]:" + port + ')'
                                         : name + " (" + host + ':' + port + ')';
}

bool Transient(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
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
        const SOCKET s = accept(static_cast<SOCKET>(listenFd), nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            if (const int error = WSAGetLastError(); !Transient(error) && error != WSAECONNRESET) {
                Log("cannot accept a " + kind + " connection: " + win32::SystemMessage(error));
            }
            return;
        }
        if (connections_.size() >= MaxClients) {
            closesocket(s);
            refused_.Log("refused a " + kind + " connection: " + std::to_string(MaxClients) +
                         " clients already connected");
            continue;
        }
        // Accepted sockets take the listener's mode; said again, as nothing may block.
        if (!win32::SetNonBlocking(s)) {
            refused_.Log("refused a " + kind +
                         " connection: " + win32::SystemMessage(WSAGetLastError()));
            closesocket(s);
            continue;
        }
        const auto fd = static_cast<Descriptor>(s);
        Connection& connection = connections_[fd];
        connection.peer = PeerName(s, kind, ++serial_);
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
    const SOCKET s = static_cast<SOCKET>(fd);
    if ((events & Failed) != 0) {
        Close(fd, "the connection failed");
        return;
    }
    // select() tells no hang-up: a closed peer reads as the end of the stream.
    if ((events & Readable) != 0) {
        char buffer[4096];
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.session->Received({buffer, static_cast<std::size_t>(n)});
        } else if (n == 0) {
            c.peerDone = true;
        } else if (const int error = WSAGetLastError(); !Transient(error)) {
            Close(fd, error == WSAECONNRESET || error == WSAECONNABORTED
                          ? "closed by the client"
                          : "cannot read: " + win32::SystemMessage(error));
            return;
        }
    }
    const std::string& output = c.session->Output();
    if (!output.empty()) {
        const int n = send(s, output.data(), static_cast<int>(output.size()), 0);
        if (n > 0) {
            c.session->Sent(static_cast<std::size_t>(n));
        } else if (n < 0 && !Transient(WSAGetLastError())) {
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
    closesocket(static_cast<SOCKET>(fd));
}

} // namespace comcd
