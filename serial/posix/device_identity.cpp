// A device's identity from sysfs: the USB device behind its tty.
#include "serial/device_return.h"

#include "serial/posix/sysfs_ports.h"

#include <cstdlib>
#include <memory>

namespace serial {

std::string DeviceIdentity(const std::string& device) {
    // A name under /dev, or a link to one (a caption file's mapping,
    // /dev/serial/by-id), names the tty sysfs knows by the same name.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(device.c_str(), nullptr),
                                                           &std::free);
    const std::string dev = "/dev/";
    if (real == nullptr || std::string(real.get()).compare(0, dev.size(), dev) != 0) {
        return {};
    }
    return SysfsUsbIdentity("/", real.get() + dev.size());
}

} // namespace serial
