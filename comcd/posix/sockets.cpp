#include "comcd/transport/listeners.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace comcd {

namespace {

// Enough for 1000 clients connecting at once.
constexpr int Backlog = 1024;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket of ours at `path` that refuses connections: a crashed daemon's.
bool StaleOwnSocket(const std::string& path, const sockaddr_un& address) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    const bool refused =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    close(probe);
    return refused;
}

std::string FailedTo(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

std::string DefaultSocketPath() {
    // RuntimeDirectory= may list several, separated by colons: the first is ours.
    const std::string runtime = Env("RUNTIME_DIRECTORY");
    if (!runtime.empty()) {
        return runtime.substr(0, runtime.find(':')) + "/lircd";
    }
    const std::string user = Env("XDG_RUNTIME_DIR");
    return user.empty() ? "" : user + "/comcd-lircd";
}

Descriptor ListenUnix(const std::string& path, const std::string& group, SocketFile& made,
                      std::string& error) {
    gid_t gid = static_cast<gid_t>(-1);
    if (!group.empty()) {
        const ::group* found = getgrnam(group.c_str());
        if (found == nullptr) {
            error = "--socket-group: no group " + group;
            return -1;
        }
        gid = found->gr_gid;
    }
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        error = "socket path too long: " + path;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = FailedTo("cannot make a socket", errno);
        return -1;
    }
    // bind() makes the file with the mode the mask leaves, so it is never
    // reachable by more than the owner and group, even for a moment; it also
    // never follows a symbolic link or replaces anything at the path.
    const mode_t mask = umask(0117);
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bindError = errno;
    if (bound != 0 && bindError == EADDRINUSE && StaleOwnSocket(path, address)) {
        unlink(path.c_str());
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        bindError = errno;
    }
    umask(mask);
    if (bound != 0) {
        close(fd);
        error = bindError == EADDRINUSE
                    ? path + " already exists and is not a socket this daemon left: not replaced"
                    : FailedTo("cannot make the socket " + path, bindError);
        return -1;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        made = {path, info.st_dev, info.st_ino};
    }
    // lchown: the path is the socket just made, and a link is never followed.
    if (!group.empty() && lchown(path.c_str(), static_cast<uid_t>(-1), gid) != 0) {
        error = FailedTo("cannot give " + path + " to group " + group, errno);
        RemoveUnix(made);
        close(fd);
        return -1;
    }
    if (listen(fd, Backlog) != 0) {
        error = FailedTo("cannot listen on " + path, errno);
        RemoveUnix(made);
        close(fd);
        return -1;
    }
    return fd;
}

void RemoveUnix(const SocketFile& made) {
    struct stat info {};
    if (!made.path.empty() && lstat(made.path.c_str(), &info) == 0 && info.st_dev == made.device &&
        info.st_ino == made.inode && S_ISSOCK(info.st_mode)) {
        unlink(made.path.c_str());
    }
}

Descriptor ListenTcp(const ListenAddress& where, bool& loopback, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric address only: a name would depend on the resolver at boot.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(where.port);
    if (const int status = getaddrinfo(where.address.c_str(), port.c_str(), &hints, &found);
        status != 0 || found == nullptr) {
        error = "--listen: \"" + where.address + "\" is not a numeric IPv4 or IPv6 address";
        return -1;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          found->ai_protocol);
    if (fd < 0) {
        error = FailedTo("cannot make a TCP socket", errno);
        freeaddrinfo(found);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (found->ai_family == AF_INET6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    } else {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const bool bound = bind(fd, found->ai_addr, found->ai_addrlen) == 0;
    const int bindError = errno;
    freeaddrinfo(found);
    if (!bound || listen(fd, Backlog) != 0) {
        error = FailedTo("cannot listen on " + where.address + " port " + port,
                         bound ? errno : bindError);
        close(fd);
        return -1;
    }
    return fd;
}

void CloseListener(Descriptor fd) {
    close(static_cast<int>(fd));
}

} // namespace comcd
