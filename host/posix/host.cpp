#include "host/host.h"

#include "host/posix/sysfs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ExecutableBeside(const std::string& name) {
    const std::string exe = ExecutablePath();
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DevicePresent(const std::string& device) {
    return DevicePresentUnder("/", device);
}

} // namespace host
