// The remote-control unit's port, opened and listed the same way by every
// program that talks to the unit (the panel and the console sender).
#pragma once

#include "serial/port.h"
#include "serial/system_ports.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace serial {

// Driver queue sizes asked for on open; a read never takes more than the input size.
constexpr std::uint32_t UnitQueueSize = 1024;

// Opens `device` for the unit: exclusively, with the unit's queue sizes and
// line settings (9600 8N1, DTR and RTS off). Returns null when it cannot be
// opened; `whyNot`, when given, then receives one line of text naming the
// device and the cause, as the user is shown it.
Handle OpenUnitPort(const std::string& device, std::string* whyNot = nullptr);

// One item of the port list and the device it opens.
struct PortItem {
    std::string text;        // what the list shows: "COM1", "ttyUSB0", "COM12"
    std::string device;      // what opening it opens
    std::string description; // what the system knows of it (product, maker); may be empty
    bool present = true;     // false for a mapped device that is not there
};

// The caption file's mapping: the device for a list item, or `fallback`.
using PortMapping =
    std::function<std::string(const std::string& item, const std::string& fallback)>;

// The port list: "COM1" to "COM8", each mapped by `mapping` (falling back to
// DefaultDeviceName), then the serial ports this system has that none of the
// eight already opens.
std::vector<PortItem> ListPortItems(const PortMapping& mapping);

// The same, with the system's ports given.
std::vector<PortItem> ListPortItems(const PortMapping& mapping,
                                    const std::vector<SystemPort>& system);

// The device one of the eight fixed items opens, for `name` matched without
// regard to case ("com1" is "COM1"), as the system matches port names; empty
// when `name` is none of them. Touches no device.
std::string FixedItemDevice(const PortMapping& mapping, const std::string& name);

// An item as the dropped list shows it: its text, the device it opens and
// what is known of it ("COM1  /dev/ttyS0  （不存在）").
std::string DroppedText(const PortItem& item);

} // namespace serial
