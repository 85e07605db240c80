#include "comcd/transport/stream_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace comcd {

namespace {

bool Transient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

IoResult Moved(ssize_t n) {
    if (n > 0) {
        return {IoStatus::Data, static_cast<std::size_t>(n), {}};
    }
    if (n == 0) {
        return {IoStatus::End, 0, {}};
    }
    if (Transient(errno)) {
        return {};
    }
    return {IoStatus::Failed, 0, std::strerror(errno)};
}

} // namespace

AcceptResult AcceptConnection(Descriptor listenFd) {
    const int fd =
        accept4(static_cast<int>(listenFd), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        return {AcceptStatus::Accepted, fd, {}};
    }
    if (Transient(errno) || errno == ECONNABORTED) {
        return {};
    }
    return {AcceptStatus::Failed, -1, std::strerror(errno)};
}

std::string PeerDetail(Descriptor fd) {
    const int s = static_cast<int>(fd);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + ':' + std::to_string(ntohs(in->sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return '[' + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
        return "pid " + std::to_string(credentials.pid) + ", uid " +
               std::to_string(credentials.uid);
    }
    return {};
}

IoResult ReceiveSome(Descriptor fd, char* buffer, std::size_t size) {
    return Moved(recv(static_cast<int>(fd), buffer, size, 0));
}

IoResult SendSome(Descriptor fd, const char* bytes, std::size_t size) {
    const ssize_t n = send(static_cast<int>(fd), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Nothing taken is nothing moved, not the end: only a read tells that.
    return n == 0 ? IoResult{} : Moved(n);
}

void CloseConnection(Descriptor fd) {
    close(static_cast<int>(fd));
}

} // namespace comcd
