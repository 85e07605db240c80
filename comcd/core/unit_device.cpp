#include "comcd/core/unit_device.h"

#include "keypad/key_caption.h"
#include "serial/device_return.h"
#include "serial/failure_english.h"
#include "serial/unit_port.h"

#include <memory>
#include <optional>

namespace comcd {

std::string UnitDevice(const std::string& port, const keypad::CaptionFile& captions) {
    const serial::PortMapping mapping = [&captions](const std::string& item,
                                                    const std::string& fallback) {
        return keypad::MappedDevice(captions, item, fallback);
    };
    return serial::ItemDevice(mapping, port);
}

PortOpener UnitOpener(const std::string& device, const std::string& portName) {
    auto known = std::make_shared<std::optional<serial::KnownDevice>>();
    return [device, portName, known](std::string* whyNot) {
        if (known->has_value() && !serial::DeviceReturned(**known)) {
            *whyNot = "waiting for " + portName + " to come back";
            return serial::Handle{};
        }
        serial::OpenFailure failure;
        const serial::Handle port =
            serial::OpenUnitPort(device, serial::RemoteControlUnit, &failure);
        if (port == nullptr) {
            *whyNot = "cannot open " + portName + ": " + serial::EnglishOpenFailure(failure);
        } else {
            *known = serial::KnowDevice(device);
        }
        return port;
    };
}

} // namespace comcd
