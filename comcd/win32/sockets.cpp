// TCP only: Windows has no Unix socket for LIRC clients, so the lircd front
// end serves TCP in its place (system.cpp's HasUnixSockets).
#include "comcd/transport/listeners.h"

#include "comcd/win32/winsock.h"

#include <cstring>

namespace comcd {

namespace {

// Enough for 1000 clients connecting at once (the system may lower it).
constexpr int Backlog = 1024;

std::string FailedTo(const std::string& what, int error) {
    return what + ": " + win32::SystemMessage(static_cast<unsigned long>(error));
}

} // namespace

std::string DefaultSocketPath() {
    return {};
}

Descriptor ListenUnix(const std::string& path, const std::string& /*group*/, SocketFile& /*made*/,
                      std::string& error) {
    error = "cannot serve the Unix socket " + path + ": Windows has none; use --listen";
    return -1;
}

void RemoveUnix(const SocketFile& /*made*/) {}

Descriptor ListenTcp(const ListenAddress& where, bool& loopback, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric address only: a name would depend on the resolver at boot.
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(where.port);
    if (const int status = getaddrinfo(where.address.c_str(), port.c_str(), &hints, &found);
        status != 0 || found == nullptr) {
        error = "--listen: \"" + where.address + "\" is not a numeric IPv4 or IPv6 address";
        return -1;
    }
    const SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = FailedTo("cannot make a TCP socket", WSAGetLastError());
        freeaddrinfo(found);
        return -1;
    }
    // Exclusive: on Windows SO_REUSEADDR would let another program bind the
    // same port and take the clients.
    const BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (found->ai_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        static const in6_addr Loopback6 = IN6ADDR_LOOPBACK_INIT;
        loopback = std::memcmp(&in6->sin6_addr, &Loopback6, sizeof Loopback6) == 0;
    } else {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const bool bound = bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
    const int bindError = WSAGetLastError();
    freeaddrinfo(found);
    if (!bound || listen(s, Backlog) != 0 || !win32::SetNonBlocking(s)) {
        error = FailedTo("cannot listen on " + where.address + " port " + port,
                         bound ? WSAGetLastError() : bindError);
        closesocket(s);
        return -1;
    }
    return static_cast<Descriptor>(s);
}

void CloseListener(Descriptor fd) {
    closesocket(static_cast<SOCKET>(fd));
}

} // namespace comcd
