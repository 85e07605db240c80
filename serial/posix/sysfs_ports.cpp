#include "serial/posix/sysfs_ports.h"

#include "host/posix/sysfs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace serial {

namespace {

namespace fs = std::filesystem;

std::string Attribute(const fs::path& file) {
    return host::SysfsAttribute(file.string());
}

// The USB device a tty hangs on: the nearest directory above its device that
// carries a vendor id. Empty for a tty that is not on USB.
fs::path UsbDeviceOf(const fs::path& ttyDir) {
    std::error_code error;
    fs::path dir = fs::canonical(ttyDir / "device", error);
    for (int up = 0; !error && up < 4 && dir.has_relative_path(); ++up) {
        if (fs::exists(dir / "idVendor", error)) {
            return dir;
        }
        dir = dir.parent_path();
    }
    return {};
}

// The /dev/serial/by-id name that points at each tty.
std::string ByIdName(const fs::path& byId, const std::string& tty) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(byId, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError && target.filename() == tty) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

std::string Describe(const fs::path& ttyDir, const fs::path& byId, const std::string& name) {
    const fs::path usb = UsbDeviceOf(ttyDir);
    if (!usb.empty()) {
        const std::string product = Attribute(usb / "product");
        const std::string maker = Attribute(usb / "manufacturer");
        if (!product.empty() || !maker.empty()) {
            return product.empty() ? maker : maker.empty() ? product : product + " - " + maker;
        }
    }
    return ByIdName(byId, name);
}

bool IsPort(const fs::path& ttyDir, const std::string& name) {
    std::error_code error;
    // Virtual consoles, ptys and the like have no device behind them.
    if (!fs::exists(ttyDir / "device", error)) {
        return false;
    }
    // The 8250 driver registers every legacy port whether or not a UART answers.
    if (name.compare(0, 4, "ttyS") == 0) {
        const std::string type = Attribute(ttyDir / "type");
        return !type.empty() && type != "0";
    }
    return true;
}

} // namespace

std::vector<SystemPort> ListSysfsPorts(const std::string& root) {
    const fs::path base(root.empty() ? "/" : root);
    const fs::path classTty = base / "sys/class/tty";
    const fs::path byId = base / "dev/serial/by-id";
    std::vector<SystemPort> ports;
    std::error_code error;
    for (fs::directory_iterator it(classTty, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsPort(it->path(), name)) {
            ports.push_back({name, "/dev/" + name, Describe(it->path(), byId, name)});
        }
    }
    std::sort(ports.begin(), ports.end(),
              [](const SystemPort& a, const SystemPort& b) { return NaturalLess(a.name, b.name); });
    return ports;
}

std::string SysfsUsbIdentity(const std::string& root, const std::string& name) {
    const fs::path usb = UsbDeviceOf(fs::path(root.empty() ? "/" : root) / "sys/class/tty" / name);
    if (usb.empty()) {
        return {};
    }
    const std::string serialNumber = Attribute(usb / "serial");
    return Attribute(usb / "idVendor") + ":" + Attribute(usb / "idProduct") +
           (serialNumber.empty() ? " at " + usb.filename().string() : " serial " + serialNumber);
}

} // namespace serial
