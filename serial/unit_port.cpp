#include "serial/unit_port.h"

#include "serial/open_failure.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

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
    return ListPortItems(mapping, ListSystemPorts());
}

namespace {

constexpr int FixedItemCount = 8;

std::string FixedItemText(int n) {
    return "COM" + std::to_string(n);
}

} // namespace

std::string FixedItemDevice(const PortMapping& mapping, const std::string& name) {
    for (int n = 1; n <= FixedItemCount; ++n) {
        const std::string text = FixedItemText(n);
        const bool same =
            name.size() == text.size() &&
            std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
            });
        if (same) {
            return mapping(text, DefaultDeviceName(text));
        }
    }
    return {};
}

std::vector<PortItem> ListPortItems(const PortMapping& mapping,
                                    const std::vector<SystemPort>& system) {
    std::vector<PortItem> items;
    for (int n = 1; n <= FixedItemCount; ++n) {
        const std::string text = FixedItemText(n);
        PortItem item{text, mapping(text, DefaultDeviceName(text)), {}, true};
        item.present = DevicePresent(item.device);
        for (const SystemPort& port : system) {
            if (SameDevice(port.device, item.device)) {
                item.description = port.description;
                item.present = true;
            }
        }
        items.push_back(item);
    }
    for (const SystemPort& port : system) {
        bool listed = false;
        // A port named like one of the eight that is mapped elsewhere goes by its device.
        bool nameTaken = false;
        for (std::size_t i = 0; i < FixedItemCount; ++i) {
            listed = listed || SameDevice(port.device, items[i].device);
            nameTaken = nameTaken || items[i].text == port.name;
        }
        if (!listed) {
            items.push_back(
                {nameTaken ? port.device : port.name, port.device, port.description, true});
        }
    }
    return items;
}

std::string DroppedText(const PortItem& item) {
    std::string text = item.text + "  " + item.device;
    if (!item.present) {
        text += "  （不存在）";
    } else if (!item.description.empty()) {
        text += "  " + item.description;
    }
    return text;
}

} // namespace serial
