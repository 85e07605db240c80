#include "serial/win32/port_devices.h"

#include "serial/serialcomm_ports.h"
#include "text/wide.h"

#include <windows.h>

#include <setupapi.h>

#include <utility>

namespace serial {

namespace {

// The ports device class, {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID PortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t port[64] = {};
    DWORD size = sizeof port - sizeof(wchar_t);
    DWORD type = 0;
    const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                        reinterpret_cast<BYTE*>(port), &size) == ERROR_SUCCESS &&
                       type == REG_SZ;
    RegCloseKey(key);
    return named ? WindowsPortName(text::Narrow(port)) : std::string();
}

} // namespace

std::vector<PortDevice> PresentPortDevices() {
    std::vector<PortDevice> found;
    const HDEVINFO devices = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        PortDevice port{PortNameOf(devices, device), {}, {}};
        if (port.port.empty()) {
            continue;
        }
        wchar_t friendly[256] = {};
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly),
                                              sizeof friendly - sizeof(wchar_t), nullptr)) {
            port.friendlyName = text::Narrow(friendly);
        }
        wchar_t instance[512] = {};
        if (SetupDiGetDeviceInstanceIdW(devices, &device, instance, 512, nullptr)) {
            port.instanceId = text::Narrow(instance);
        }
        found.push_back(std::move(port));
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

} // namespace serial
