#include "serial/unit_port.h"

#include "host/host.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace serial {

Handle OpenUnitPort(const std::string& device, const UnitLine& line, OpenFailure* failure) {
    const Handle port = Open(device, failure);
    if (port == nullptr) {
        return nullptr;
    }
    // A device that will not take the line would "open" and then garble or
    // drop every byte: that is a failed open, not a working port.
    LineSettings dcb;
    bool set = SetupQueues(port, line.queueSize, line.queueSize) && GetLineSettings(port, dcb);
    if (set) {
        SetUnitLineFields(line, dcb);
        set = SetLineSettings(port, dcb);
    }
    if (!set) {
        Close(port);
        if (failure != nullptr) {
            *failure = OpenFailure{};
            failure->fault = OpenFault::LineRefused;
            failure->device = device;
        }
        return nullptr;
    }
    return port;
}

bool ReadOnce(Handle port, Overlapped& overlapped, std::vector<std::uint8_t>& into,
              Status& status) {
    if (!ClearError(port, status)) {
        return false;
    }
    const std::uint32_t want = std::min(status.cbInQue, RemoteControlUnit.queueSize);
    if (want == 0) {
        return true;
    }
    std::array<std::uint8_t, RemoteControlUnit.queueSize> buffer{};
    std::uint32_t got = 0;
    const bool read = Read(port, buffer.data(), want, got, overlapped);
    into.insert(into.end(), buffer.begin(), buffer.begin() + std::min(got, want));
    return read;
}

bool ReadWaiting(Handle port, Overlapped& overlapped, std::vector<std::uint8_t>& into,
                 Status& status) {
    for (;;) {
        const std::size_t before = into.size();
        if (!ReadOnce(port, overlapped, into, status)) {
            return false;
        }
        if (into.size() == before) {
            return true;
        }
    }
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
        if (host::SameItemName(name, text)) {
            return mapping(text, DefaultDeviceName(text));
        }
    }
    return {};
}

std::string ItemDevice(const PortMapping& mapping, const std::string& port) {
    std::string fixed = FixedItemDevice(mapping, port);
    if (!fixed.empty()) {
        return fixed;
    }
    if (port.find_first_of("/\\") != std::string::npos) {
        return port;
    }
    const std::vector<PortItem> items = ListPortItems(mapping);
    auto found = std::find_if(items.begin(), items.end(),
                              [&port](const PortItem& item) { return item.text == port; });
    if (found == items.end()) {
        found = std::find_if(items.begin(), items.end(), [&port](const PortItem& item) {
            return host::SameItemName(item.text, port);
        });
    }
    return found != items.end() ? found->device : port;
}

std::vector<PortItem> ListPortItems(const PortMapping& mapping,
                                    const std::vector<SystemPort>& system) {
    return ListPortItems(mapping, system, host::DevicePresent);
}

std::vector<PortItem> ListPortItems(const PortMapping& mapping,
                                    const std::vector<SystemPort>& system,
                                    const DevicePresence& present) {
    std::vector<PortItem> items;
    for (int n = 1; n <= FixedItemCount; ++n) {
        const std::string text = FixedItemText(n);
        PortItem item{text, mapping(text, DefaultDeviceName(text)), {}, true};
        item.present = present(item.device);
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

} // namespace serial
