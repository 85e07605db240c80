#include "comcd/web/token_file.h"

#include "comcd/web/token_text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comcd::web {

namespace {

bool ReadToken(int fd, const std::string& path, TokenFile& result, std::string& error) {
    char buffer[512];
    ssize_t n = 0;
    do {
        n = read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string token =
        TokenFromFile(std::string(buffer, static_cast<std::size_t>(n)), path, error);
    if (token.empty()) {
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && (info.st_mode & 077U) != 0) {
        result.warning = "WARNING: the token file " + path +
                         " may be read by others than its owner (chmod 600 it)";
    }
    result.token = token;
    return true;
}

} // namespace

std::string DefaultTokenPath() {
    if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state == '/') {
        // systemd may list several, separated by ':'; the first is ours.
        std::string first(state);
        return first.substr(0, first.find(':')) + "/http-token";
    }
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
        return std::string(xdg) + "/comcd/http-token";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::string(home) + "/.local/state/comcd/http-token";
    }
    return {};
}

bool LoadOrCreateToken(const std::string& path, TokenFile& result, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        const bool read = ReadToken(fd, path, result, error);
        close(fd);
        return read;
    }
    if (errno != ENOENT) {
        error = "cannot open the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    // Its folder, when missing, is made for the daemon's user alone (one
    // level: a missing parent is more likely a typo).
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error =
                "cannot make the folder " + folder + " for the token file: " + std::strerror(errno);
            return false;
        }
    }
    unsigned char bytes[24];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = std::string("the system's random generator failed: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    const std::string token = TokenFromBytes(bytes, sizeof bytes);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = token + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        error = "cannot write the token file " + path;
        unlink(path.c_str());
        return false;
    }
    result.token = token;
    result.created = true;
    return true;
}

std::string ReachableHostAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::string found;
    for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
            (a->ifa_flags & IFF_LOOPBACK) != 0 || (a->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            found = text;
        }
    }
    freeifaddrs(list);
    return found;
}

} // namespace comcd::web
