// The serial ports this system has, as the platform lists them.
#pragma once

#include <string>
#include <vector>

namespace serial {

struct SystemPort {
    std::string name;        // what the port list shows: "ttyUSB0", "COM12"
    std::string device;      // what opening it opens: "/dev/ttyUSB0", "\\.\COM12"
    std::string description; // what the system knows of it: product and maker; may be empty
};

// The system's serial ports with a real device behind them, each once, in a
// stable order, from the current source.
std::vector<SystemPort> ListSystemPorts();

// Where ListSystemPorts looks: the platform's own list (sysfs, the registry)
// unless replaced, as tests do with a recorded system. Returns the previous
// source; an empty one restores the platform's.
using SystemPortSource = std::vector<SystemPort> (*)();
SystemPortSource ReplaceSystemPortSource(SystemPortSource source);

// The platform's own list.
std::vector<SystemPort> ListPlatformPorts();

// Whether two device names open the same device.
bool SameDevice(const std::string& a, const std::string& b);

// Orders port names naturally: "ttyS2" before "ttyS10", "COM3" before "COM12".
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace serial
