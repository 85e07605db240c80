#include "serial/device_return.h"

#include "serial/system_ports.h"

namespace serial {

KnownDevice KnowDevice(const std::string& device) {
    return {device, DeviceIdentity(device)};
}

bool DeviceReturned(const KnownDevice& known) {
    return DevicePresent(known.device) &&
           (known.identity.empty() || DeviceIdentity(known.device) == known.identity);
}

} // namespace serial
