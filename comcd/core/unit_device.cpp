#include "comcd/core/unit_device.h"

#include "keypad/key_caption.h"
#include "serial/unit_port.h"

namespace comcd {

std::string UnitDevice(const std::string& port, const keypad::CaptionFile& captions) {
    const serial::PortMapping mapping = [&captions](const std::string& item,
                                                    const std::string& fallback) {
        return keypad::MappedDevice(captions, item, fallback);
    };
    return serial::ItemDevice(mapping, port);
}

} // namespace comcd
