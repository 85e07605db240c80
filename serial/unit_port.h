// The remote-control unit's port, opened and listed the same way by every
// program that talks to the unit (the panel and the console sender).
#pragma once

#include "serial/port.h"
#include "serial/system_ports.h"
#include "serial/unit_line.h"

#include <functional>
#include <string>
#include <vector>

namespace serial {

// Opens `device` for a unit on `line`: exclusively, with the line's queue
// sizes and settings. Returns null when it cannot be opened or the device
// refuses the line (the port is then closed again); `failure`, when given,
// then says why.
Handle OpenUnitPort(const std::string& device, const UnitLine& line,
                    OpenFailure* failure = nullptr);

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

// The same, with whether a device is there answered by `present`, as tests
// answer it for a recorded system.
using DevicePresence = std::function<bool(const std::string& device)>;
std::vector<PortItem> ListPortItems(const PortMapping& mapping,
                                    const std::vector<SystemPort>& system,
                                    const DevicePresence& present);

// The device a port named by a user opens (a program's --port): a list
// item's, matched without regard to case where no item has the name as given;
// a name with a path separator, or one no item has, is the device itself.
// The system's ports are looked up only for a name the eight fixed items do
// not have: listing them reads sysfs or the registry, which would cost a
// script that names COM1 or a device more than the rest of its run.
std::string ItemDevice(const PortMapping& mapping, const std::string& port);

// The device one of the eight fixed items opens, for `name` matched without
// regard to case ("com1" is "COM1"), as the system matches port names; empty
// when `name` is none of them. Touches no device.
std::string FixedItemDevice(const PortMapping& mapping, const std::string& name);

} // namespace serial
