#include "serial/unit_port.h"

#include "serial/open_failure.h"

namespace serial {

Handle OpenUnitPort(const std::string& device, std::string* whyNot) {
    OpenFailure failure;
    const Handle port = Open(device, &failure);
    if (port == nullptr) {
        if (whyNot != nullptr) {
            *whyNot = OpenFailureText(device, failure);
        }
        return nullptr;
    }
    SetupQueues(port, UnitQueueSize, UnitQueueSize);
    LineSettings dcb;
    GetLineSettings(port, dcb);
    SetUnitLineFields(dcb);
    SetLineSettings(port, dcb);
    return port;
}

std::vector<PortItem> ListPortItems(const PortMapping& mapping) {
    std::vector<PortItem> items;
    for (int n = 1; n <= 8; ++n) {
        const std::string text = "COM" + std::to_string(n);
        items.push_back({text, mapping(text, DefaultDeviceName(text))});
    }
    return items;
}

} // namespace serial
