#include "serial/device_return.h"

#include "host/host.h"
#include "serial/system_ports.h"

namespace serial {

KnownDevice KnowDevice(const std::string& device) {
    return {device, DeviceIdentity(device)};
}

bool DeviceReturned(const KnownDevice& known) {
    return host::DevicePresent(known.device) &&
           (known.identity.empty() || DeviceIdentity(known.device) == known.identity);
}

} // namespace serial
