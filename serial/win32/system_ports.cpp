#include "serial/system_ports.h"

#include "serial/serialcomm_ports.h"
#include "text/wide.h"

#include <windows.h>

#include <setupapi.h>

namespace serial {

namespace {

// The ports device class, {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID PortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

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
    const HDEVINFO devices = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        wchar_t port[64] = {};
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        RegCloseKey(key);
        wchar_t friendly[256] = {};
        if (named &&
            SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly),
                                              sizeof friendly - sizeof(wchar_t), nullptr)) {
            names.emplace_back(WindowsPortName(text::Narrow(port)), text::Narrow(friendly));
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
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
