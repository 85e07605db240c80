// A device's identity from SetupAPI: the instance id of the device behind
// the port, which for a USB adapter names its vendor, product and serial
// number (or the socket it hangs on).
#include "serial/device_return.h"

#include "serial/serialcomm_ports.h"
#include "serial/win32/port_devices.h"

namespace serial {

std::string DeviceIdentity(const std::string& device) {
    const std::string port = WindowsPortName(device);
    for (const PortDevice& found : PresentPortDevices()) {
        if (found.port == port) {
            return found.instanceId;
        }
    }
    return {};
}

} // namespace serial
