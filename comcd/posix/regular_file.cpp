#include "comcd/core/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comcd {

namespace {

std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a directory, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a regular file";
    }
    return "is not a regular file";
}

} // namespace

std::string ReadRegularFile(const std::string& path, std::size_t limit, std::string* text) {
    // The type first: opening a device can act on it (a serial port's modem
    // lines), and opening a FIFO waits for a writer.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (!S_ISREG(named.st_mode)) {
        return NotAFile(named.st_mode);
    }
    // Not blocking and no controlling terminal, should the name have been
    // given to something else in between.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    struct stat info {};
    std::string error;
    if (fstat(fd, &info) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = NotAFile(info.st_mode);
    } else if (info.st_dev != named.st_dev || info.st_ino != named.st_ino) {
        error = "was replaced while it was read";
    }
    std::string read;
    while (error.empty() && read.size() < limit) {
        char buffer[4096];
        const std::size_t want = std::min(sizeof buffer, limit - read.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
        } else if (n == 0) {
            break;
        } else {
            read.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    if (error.empty()) {
        *text = std::move(read);
    }
    return error;
}

} // namespace comcd
