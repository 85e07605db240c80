#include "serial/serialcomm_ports.h"

#include <algorithm>
#include <cctype>

namespace serial {

std::string WindowsPortName(const std::string& device) {
    std::string name = device;
    const std::string local = "\\\\.\\";
    if (name.compare(0, local.size(), local) == 0) {
        name.erase(0, local.size());
    }
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::vector<SystemPort> PortsFromSerialComm(const std::vector<SerialCommValue>& values,
                                            const std::map<std::string, std::string>& friendly) {
    std::vector<SystemPort> ports;
    for (const SerialCommValue& value : values) {
        const std::string text = value.data.substr(0, value.data.find_last_not_of(" \t") + 1);
        const std::string name = WindowsPortName(text);
        if (text.empty() || name.find_first_of("\\/:") != std::string::npos) {
            continue;
        }
        const bool known = std::any_of(ports.begin(), ports.end(), [&](const SystemPort& port) {
            return WindowsPortName(port.name) == name;
        });
        if (known) {
            continue;
        }
        const auto description = friendly.find(name);
        ports.push_back({text, "\\\\.\\" + text,
                         description != friendly.end() ? description->second : std::string()});
    }
    std::sort(ports.begin(), ports.end(), [](const SystemPort& a, const SystemPort& b) {
        return NaturalLess(WindowsPortName(a.name), WindowsPortName(b.name));
    });
    return ports;
}

} // namespace serial
