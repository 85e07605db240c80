#include "serial/posix/uucp_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <set>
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

// The locks this process has taken and not yet given back. A lock naming this
// process that is not among them was left by an earlier process with our id.
std::set<std::string>& Taken() {
    // Never destroyed: a port still open at exit gives its lock back from an
    // exit handler, which may run after static objects are gone.
    static auto* const taken = new std::set<std::string>;
    return *taken;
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
    char buffer[128];
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n > 0) {
        found.pid = ParsePid(std::string(buffer, static_cast<std::size_t>(n)));
    }
    return found;
}

// A new empty file of our own in `dir`, named so nobody else uses the name;
// empty when the directory takes no file.
std::string PrivateName(const std::string& dir) {
    std::string name = dir + "/LTMP." + std::to_string(getpid()) + ".XXXXXX";
    // mkstemp creates exclusively, so nothing planted there is ever opened.
    const Fd file(mkostemp(name.data(), O_CLOEXEC));
    return file.fd >= 0 ? name : std::string();
}

// Removes the stale lock at `path`. Between reading it and removing it,
// another process may have removed it as well and put its own lock there, so
// whatever is there is first moved aside in one step, then checked to be the
// stale file read (same file, same dead process); anything else goes back.
void RemoveStale(const std::string& dir, const std::string& path, const Existing& stale) {
    const std::string aside = PrivateName(dir);
    if (aside.empty()) {
        return;
    }
    if (rename(path.c_str(), aside.c_str()) != 0) {
        unlink(aside.c_str());
        return;
    }
    const Existing moved = Inspect(aside);
    if (moved.dev == stale.dev && moved.ino == stale.ino && moved.pid == stale.pid) {
        unlink(aside.c_str());
        return;
    }
    // Someone's fresh lock: it goes back, over whatever a third process put
    // there meanwhile, since this one was there first.
    if (rename(aside.c_str(), path.c_str()) != 0) {
        unlink(aside.c_str());
    }
}

// A file of our own in `dir` holding our process id, ready to be linked into
// place; empty when the directory takes no file.
std::string WritePrivate(const std::string& dir) {
    std::string name = PrivateName(dir);
    if (name.empty()) {
        return {};
    }
    const Fd file(open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    if (file.fd < 0 || fchmod(file.fd, 0644) != 0 ||
        write(file.fd, text, static_cast<std::size_t>(length)) != length) {
        unlink(name.c_str());
        return {};
    }
    return name;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
    // Binary: a native int. No text lock holds a NUL, and every binary pid
    // does (pids stay far below 2^24).
    if (content.size() == sizeof(int) && content.find('\0') != std::string::npos) {
        int pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    std::size_t i = 0;
    while (i < content.size() && Blank(content[i])) {
        ++i;
    }
    const std::size_t digits = i;
    long pid = 0;
    while (i < content.size() && content[i] >= '0' && content[i] <= '9') {
        pid = pid * 10 + (content[i] - '0');
        if (pid > INT_MAX) {
            return 0;
        }
        ++i;
    }
    if (i == digits || (i < content.size() && !Blank(content[i]))) {
        return 0;
    }
    return pid;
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
                Taken().insert(attempt.path);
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
        if (existing.pid == 0) {
            // Not provably stale: maybe a lock being written right now.
            attempt.result = Attempt::Unreadable;
            return attempt;
        }
        const bool ours = existing.pid == static_cast<long>(getpid());
        if (ours ? Taken().count(attempt.path) != 0 : Alive(existing.pid)) {
            attempt.result = Attempt::Held;
            attempt.holderPid = existing.pid;
            return attempt;
        }
        RemoveStale(dir, attempt.path, existing);
        if (own.empty()) {
            break;
        }
    }
    attempt.result = Attempt::Unavailable;
    return attempt;
}

void Release(const std::string& path) {
    if (Taken().erase(path) == 0) {
        return;
    }
    // Nobody else removes a lock whose process is alive, so what names us is ours.
    const Existing existing = Inspect(path);
    struct stat st {};
    if (!existing.gone && existing.pid == static_cast<long>(getpid()) &&
        lstat(path.c_str(), &st) == 0 && st.st_dev == existing.dev && st.st_ino == existing.ino) {
        unlink(path.c_str());
    }
}

std::string ProgramOf(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string program;
    std::getline(comm, program);
    return program;
}

} // namespace serial::uucp
