#include "comcd/transport/stream_socket.h"

#include "comcd/win32/winsock.h"

#include <string>
#include <utility>

namespace comcd {

namespace {

bool Transient(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

} // namespace

AcceptResult AcceptConnection(Descriptor listenFd) {
    const SOCKET s = accept(static_cast<SOCKET>(listenFd), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        // A reset: the client gave up while it waited.
        if (const int error = WSAGetLastError(); !Transient(error) && error != WSAECONNRESET) {
            return {AcceptStatus::Failed, -1, win32::SystemMessage(error)};
        }
        return {};
    }
    // Accepted sockets take the listener's mode; said again, as nothing may block.
    if (!win32::SetNonBlocking(s)) {
        std::string why = win32::SystemMessage(WSAGetLastError());
        closesocket(s);
        return {AcceptStatus::Refused, -1, std::move(why)};
    }
    return {AcceptStatus::Accepted, static_cast<Descriptor>(s), {}};
}

std::string PeerDetail(Descriptor fd) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (getpeername(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    return address.ss_family == AF_INET6 ? '[' + std::string(host) + "]:" + port
                                         : std::string(host) + ':' + port;
}

IoResult ReceiveSome(Descriptor fd, char* buffer, std::size_t size) {
    const int n = recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
    if (n > 0) {
        return {IoStatus::Data, static_cast<std::size_t>(n), {}};
    }
    if (n == 0) {
        return {IoStatus::End, 0, {}};
    }
    const int error = WSAGetLastError();
    if (Transient(error)) {
        return {};
    }
    if (error == WSAECONNRESET || error == WSAECONNABORTED) {
        return {IoStatus::Reset, 0, {}};
    }
    return {IoStatus::Failed, 0, win32::SystemMessage(error)};
}

IoResult SendSome(Descriptor fd, const char* bytes, std::size_t size) {
    const int n = send(static_cast<SOCKET>(fd), bytes, static_cast<int>(size), 0);
    if (n > 0) {
        return {IoStatus::Data, static_cast<std::size_t>(n), {}};
    }
    if (n == 0) {
        return {};
    }
    const int error = WSAGetLastError();
    return Transient(error) ? IoResult{}
                            : IoResult{IoStatus::Failed, 0, win32::SystemMessage(error)};
}

void CloseConnection(Descriptor fd) {
    closesocket(static_cast<SOCKET>(fd));
}

} // namespace comcd
