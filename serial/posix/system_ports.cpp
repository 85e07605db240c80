#include "serial/system_ports.h"

#include "serial/posix/sysfs_ports.h"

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

} // namespace serial
