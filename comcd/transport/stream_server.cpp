#include "comcd/transport/stream_server.h"

#include "comcd/core/log.h"
#include "comcd/transport/stream_socket.h"

#include <utility>

namespace comcd {

namespace {

std::string PeerName(Descriptor fd, const std::string& kind, unsigned long serial) {
    const std::string name = kind + " client " + std::to_string(serial);
    const std::string detail = PeerDetail(fd);
    return detail.empty() ? name : name + " (" + detail + ')';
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
        const AcceptResult accepted = AcceptConnection(listenFd);
        if (accepted.status == AcceptStatus::NoneWaiting) {
            return;
        }
        if (accepted.status == AcceptStatus::Failed) {
            Log("cannot accept a " + kind + " connection: " + accepted.error);
            return;
        }
        if (accepted.status == AcceptStatus::Refused) {
            refused_.Log("refused a " + kind + " connection: " + accepted.error);
            continue;
        }
        const Descriptor fd = accepted.fd;
        if (connections_.size() >= MaxClients) {
            CloseConnection(fd);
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
        const IoResult got = ReceiveSome(fd, buffer, sizeof buffer);
        switch (got.status) {
        case IoStatus::Data:
            c.session->Received({buffer, got.count});
            break;
        case IoStatus::End:
            c.peerDone = true;
            break;
        case IoStatus::WouldBlock:
            break;
        case IoStatus::Reset:
            Close(fd, "closed by the client");
            return;
        case IoStatus::Failed:
            Close(fd, "cannot read: " + got.error);
            return;
        }
    } else if ((events & HungUp) != 0) {
        // Where the wait tells no hang-up (select()), a closed peer reads as
        // the end of the stream instead.
        Close(fd, "closed by the client");
        return;
    }
    const std::string& output = c.session->Output();
    if (!output.empty()) {
        const IoResult sent = SendSome(fd, output.data(), output.size());
        if (sent.status == IoStatus::Data) {
            c.session->Sent(sent.count);
        } else if (sent.status != IoStatus::WouldBlock) {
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
    CloseConnection(fd);
}

} // namespace comcd
