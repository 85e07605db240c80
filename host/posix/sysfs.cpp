#include "host/posix/sysfs.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real != nullptr ? std::string(real.get()) : std::string();
}

} // namespace

std::string SysfsAttribute(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[512]; // sysfs attributes are short; the first line is what counts
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    std::string line(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    line.erase(std::min(line.size(), line.find('\n')));
    const auto notBlank = [](unsigned char c) { return c > ' '; };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notBlank));
    line.erase(std::find_if(line.rbegin(), line.rend(), notBlank).base(), line.end());
    return line;
}

bool DevicePresentUnder(const std::string& root, const std::string& device) {
    const bool thisSystem = root.empty() || root == "/";
    const std::string path = thisSystem ? device : root + device;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    // A legacy port's node is there whether or not a UART answers behind it.
    std::string real = RealPath(path);
    const std::string realRoot = thisSystem ? std::string() : RealPath(root);
    if (real.compare(0, realRoot.size(), realRoot) != 0) {
        return true;
    }
    real.erase(0, realRoot.size());
    const std::string legacy = "/dev/ttyS";
    if (real.compare(0, legacy.size(), legacy) != 0) {
        return true;
    }
    const std::string type = SysfsAttribute((thisSystem ? std::string() : root) +
                                            "/sys/class/tty/" + real.substr(5) + "/type");
    return type != "0";
}

} // namespace host
