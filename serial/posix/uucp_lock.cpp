#include "serial/posix/uucp_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace serial::uucp {

namespace {

struct Fd {
    int fd;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool Alive(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// What an existing lock file says, read without following a link planted in
// its place. `gone` when there is no file any more.
struct Existing {
    bool gone = false;
    long pid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

Existing Inspect(const std::string& path) {
    Existing found;
    const Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        found.gone = errno == ENOENT;
        return found;
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return found;
    }
    found.dev = st.st_dev;
    found.ino = st.st_ino;
    char buffer[64];
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n > 0) {
        found.pid = ParsePid(std::string(buffer, static_cast<std::size_t>(n)));
    }
    return found;
}

// Removes a lock whose process is gone, unless the file was replaced since it was read.
void RemoveStale(const std::string& path, const Existing& stale) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && st.st_dev == stale.dev && st.st_ino == stale.ino) {
        unlink(path.c_str());
    }
}

// A file of our own in `dir` holding our process id, ready to be linked into
// place; empty when the directory takes no file.
std::string WritePrivate(const std::string& dir) {
    std::string name = dir + "/LTMP." + std::to_string(getpid()) + ".XXXXXX";
    // mkstemp creates exclusively, so nothing planted there is ever opened.
    const Fd file(mkostemp(name.data(), O_CLOEXEC));
    if (file.fd < 0) {
        return {};
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    if (fchmod(file.fd, 0644) != 0 ||
        write(file.fd, text, static_cast<std::size_t>(length)) != length) {
        unlink(name.c_str());
        return {};
    }
    return name;
}

} // namespace

std::string LockName(const std::string& device) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(device.c_str(), nullptr),
                                                           &std::free);
    if (real == nullptr) {
        return {};
    }
    std::string path = real.get();
    const std::string dev = "/dev/";
    if (path.compare(0, dev.size(), dev) == 0) {
        path.erase(0, dev.size());
    } else {
        path.erase(0, path.rfind('/') + 1);
    }
    for (char& c : path) {
        if (c == '/') {
            c = '_';
        }
    }
    return path.empty() ? std::string() : "LCK.." + path;
}

long ParsePid(const std::string& content) {
    std::size_t i = 0;
    while (i < content.size() && content[i] == ' ') {
        ++i;
    }
    const std::size_t digits = i;
    long pid = 0;
    while (i < content.size() && content[i] >= '0' && content[i] <= '9') {
        if (pid > (LONG_MAX - 9) / 10) {
            return 0;
        }
        pid = pid * 10 + (content[i] - '0');
        ++i;
    }
    if (i == digits || (i < content.size() && content.substr(i) != "\n")) {
        return 0;
    }
    return pid <= INT_MAX ? pid : 0;
}

Attempt Take(const std::string& device, const std::string& dir) {
    Attempt attempt;
    const std::string name = LockName(device);
    if (name.empty()) {
        return attempt;
    }
    attempt.path = dir + "/" + name;
    // Again after a stale lock was removed or a lock vanished while read.
    for (int round = 0; round < 3; ++round) {
        const std::string own = WritePrivate(dir);
        if (!own.empty()) {
            // link() never replaces nor follows what is already there.
            const bool linked = link(own.c_str(), attempt.path.c_str()) == 0;
            const int error = errno;
            unlink(own.c_str());
            if (linked) {
                attempt.result = Attempt::Taken;
                return attempt;
            }
            if (error != EEXIST) {
                break;
            }
        }
        const Existing existing = Inspect(attempt.path);
        if (existing.gone) {
            if (own.empty()) {
                break; // nothing to honour and no way to take it
            }
            continue;
        }
        if (existing.pid == 0 || Alive(existing.pid)) {
            // A live process, or a file that names none: not provably stale.
            attempt.result = Attempt::Held;
            attempt.holderPid = existing.pid;
            return attempt;
        }
        RemoveStale(attempt.path, existing);
        if (own.empty()) {
            break;
        }
    }
    attempt.result = Attempt::Unavailable;
    return attempt;
}

void Release(const std::string& path) {
    const Existing existing = Inspect(path);
    if (!existing.gone && existing.pid == static_cast<long>(getpid())) {
        RemoveStale(path, existing);
    }
}

std::string ProgramOf(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string program;
    std::getline(comm, program);
    return program;
}

} // namespace serial::uucp
