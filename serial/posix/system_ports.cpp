#include "serial/system_ports.h"

#include "serial/posix/sysfs_ports.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace serial {

std::vector<SystemPort> ListPlatformPorts() {
    return ListSysfsPorts("/");
}

bool SameDevice(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    struct stat left {};
    struct stat right {};
    return stat(a.c_str(), &left) == 0 && stat(b.c_str(), &right) == 0 && S_ISCHR(left.st_mode) &&
           S_ISCHR(right.st_mode) && left.st_rdev == right.st_rdev;
}

bool DevicePresent(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) {
        return false;
    }
    // A legacy port's node is there whether or not a UART answers behind it.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(device.c_str(), nullptr),
                                                           &std::free);
    const std::string legacy = "/dev/ttyS";
    if (real == nullptr || std::string(real.get()).compare(0, legacy.size(), legacy) != 0) {
        return true;
    }
    const std::string type =
        SysfsAttribute("/sys/class/tty/" + std::string(real.get() + 5) + "/type");
    return type.empty() || type != "0";
}

} // namespace serial
