// The ports Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
#pragma once

#include "serial/system_ports.h"

#include <string>
#include <utility>
#include <vector>

namespace serial {

// One value of the key: the driver's device name and the port's name ("COM12").
struct SerialCommValue {
    std::string name;
    std::string data;
};

// Friendly names of ports, by upper-case port name.
using FriendlyNames = std::vector<std::pair<std::string, std::string>>;

// The key's ports, each once, in natural order, opened through "\\.\COMn";
// described by their friendly names.
std::vector<SystemPort> PortsFromSerialComm(const std::vector<SerialCommValue>& values,
                                            const FriendlyNames& friendly);

// The port a Windows device name opens, upper case, without the "\\.\" form.
std::string WindowsPortName(const std::string& device);

} // namespace serial
