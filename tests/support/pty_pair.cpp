#include "tests/support/pty_pair.h"

#include "serial/unit_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace serialtest {

namespace {
// Only a guard against hanging forever; nothing is asserted about speed.
constexpr auto kHangGuard = std::chrono::seconds(20);
} // namespace

PtyPair::PtyPair() {
    int master = -1;
    int slave = -1;
    char name[PATH_MAX] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        return;
    }
    // The port layer is to be the slave's only user, as with a real device.
    close(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slaveName_ = name;
}

PtyPair::~PtyPair() {
    CloseMaster();
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

bool PtyPair::WriteMaster(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd pfd{master_, POLLOUT, 0};
        poll(&pfd, 1, 10);
    }
    return true;
}

std::vector<std::uint8_t> PtyPair::ReadMaster(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{master_, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0) {
            continue;
        }
        std::uint8_t chunk[4096];
        const std::size_t want = std::min(sizeof chunk, count - bytes.size());
        const ssize_t n = read(master_, chunk, want);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return bytes;
}

std::vector<std::uint8_t> PtyPair::DrainMaster() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    ssize_t n = 0;
    while ((n = read(master_, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::uint32_t Waiting(serial::Handle port) {
    serial::Status status;
    return serial::ClearError(port, status) ? status.cbInQue : 0;
}

int OpenFdCount() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count - 1; // the directory's own descriptor
}

serial::Handle OpenForUnit(const std::string& device) {
    return serial::OpenUnitPort(device, serial::RemoteControlUnit);
}

} // namespace serialtest
