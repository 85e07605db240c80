// The remote-control unit's port, opened and listed the same way by every
// program that talks to the unit (the panel and the console sender).
#pragma once

#include "serial/port.h"
#include "serial/system_ports.h"
#include "serial/unit_line.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace serial {

// A reply is complete once the line has been quiet this long after a byte:
// long enough for a USB adapter's latency timer (16 ms) between the chunks of
// one burst, short enough that nobody sits out a whole wait.
constexpr std::chrono::milliseconds ReplyQuietTime{100};
// The longest wait for the unit's answer a command line takes: beyond ten
// minutes a wait is surely a typo.
constexpr unsigned MaxReplyWaitMs = 600000;

// Opens `device` for a unit on `line`: exclusively, with the line's queue
// sizes and settings. Returns null when it cannot be opened or the device
// refuses the line (the port is then closed again); `failure`, when given,
// then says why.
Handle OpenUnitPort(const std::string& device, const UnitLine& line,
                    OpenFailure* failure = nullptr);

// Takes what the unit has sent that is waiting now, in one read no larger
// than the unit's driver queue, appending it to `into`; `status` is the
// port's state before the read. False when the port is no longer usable
// (DeviceGone then says whether its device went away); what a failed read
// still took is appended all the same.
bool ReadOnce(Handle port, Overlapped& overlapped, std::vector<std::uint8_t>& into, Status& status);

// The same, read after read, until nothing is waiting.
bool ReadWaiting(Handle port, Overlapped& overlapped, std::vector<std::uint8_t>& into,
                 Status& status);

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
