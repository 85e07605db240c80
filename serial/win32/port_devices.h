// The present devices of Windows' ports class, as SetupAPI lists them.
#pragma once

#include <string>
#include <vector>

namespace serial {

struct PortDevice {
    std::string port;         // its port name, upper case: "COM12"
    std::string friendlyName; // "USB-SERIAL CH340 (COM12)"; may be empty
    std::string instanceId;   // "USB\VID_1A86&PID_7523\5&2F6B1E0A&0&2": which adapter it is
};

std::vector<PortDevice> PresentPortDevices();

} // namespace serial
