#include "serial/serialcomm_ports.h"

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
                                            const FriendlyNames& friendly) {
    std::vector<SystemPort> ports;
    for (const SerialCommValue& value : values) {
        const std::string text = value.data.substr(0, value.data.find_last_not_of(" \t") + 1);
        const std::string name = WindowsPortName(text);
        if (text.empty() || name.find_first_of("\\/:") != std::string::npos) {
            continue;
        }
        bool known = false;
        for (const SystemPort& port : ports) {
            known = known || WindowsPortName(port.name) == name;
        }
        if (known) {
            continue;
        }
        SystemPort port{text, "\\\\.\\" + text, {}};
        for (const auto& [portName, description] : friendly) {
            if (portName == name) {
                port.description = description;
            }
        }
        // A handful of ports: kept in order as they come, with the least code.
        auto place = ports.end();
        while (place != ports.begin() && NaturalLess(name, WindowsPortName((place - 1)->name))) {
            --place;
        }
        ports.insert(place, port);
    }
    return ports;
}

} // namespace serial
