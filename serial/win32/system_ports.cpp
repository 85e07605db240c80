#include "serial/system_ports.h"

#include "serial/serialcomm_ports.h"
#include "serial/win32/port_devices.h"
#include "text/wide.h"

#include <windows.h>

namespace serial {

namespace {

std::vector<SerialCommValue> ReadSerialComm() {
    std::vector<SerialCommValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD type = 0;
        DWORD dataSize = sizeof data - sizeof(wchar_t); // room for a terminator
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        values.push_back({text::Narrow(std::wstring_view(name, nameLength)), text::Narrow(data)});
    }
    RegCloseKey(key);
    return values;
}

// Friendly names of the present ports ("USB-SERIAL CH340 (COM12)"), by port name.
FriendlyNames PortFriendlyNames() {
    FriendlyNames names;
    for (const PortDevice& device : PresentPortDevices()) {
        if (!device.friendlyName.empty()) {
            names.emplace_back(device.port, device.friendlyName);
        }
    }
    return names;
}

} // namespace

std::vector<SystemPort> ListPlatformPorts() {
    return PortsFromSerialComm(ReadSerialComm(), PortFriendlyNames());
}

bool SameDevice(const std::string& a, const std::string& b) {
    return WindowsPortName(a) == WindowsPortName(b);
}

} // namespace serial
