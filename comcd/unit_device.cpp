#include "comcd/unit_device.h"

#include "keypad/key_caption.h"
#include "serial/unit_port.h"

#include <algorithm>
#include <cctype>

namespace comcd {

std::string UnitDevice(const std::string& port, const keypad::CaptionFile& captions) {
    const serial::PortMapping mapping = [&captions](const std::string& item,
                                                    const std::string& fallback) {
        return keypad::MappedDevice(captions, item, fallback);
    };
    std::string fixed = serial::FixedItemDevice(mapping, port);
    if (!fixed.empty()) {
        return fixed;
    }
    if (port.find('/') != std::string::npos) {
        return port;
    }
    const std::vector<serial::PortItem> items = serial::ListPortItems(mapping);
    const auto same = [&port](const serial::PortItem& item) {
        return item.text.size() == port.size() &&
               std::equal(item.text.begin(), item.text.end(), port.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(items.begin(), items.end(), same);
    return found != items.end() ? found->device : port;
}

} // namespace comcd
