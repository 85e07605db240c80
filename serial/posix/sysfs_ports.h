// The serial ports sysfs knows, read from a directory laid out like the root
// of a Linux system (sys/class/tty, dev/serial/by-id).
#pragma once

#include "serial/system_ports.h"

#include <string>
#include <vector>

namespace serial {

// Ports under `root`: ttys with a real device behind them (USB, platform
// UARTs), ttyS only where a UART is present (its "type" is not 0). Each opens
// /dev/<name>; a USB port is described by its product and maker, or else by
// its /dev/serial/by-id name. Sysfs is read, never the devices, so a port the
// user may not open is listed too.
std::vector<SystemPort> ListSysfsPorts(const std::string& root);

// The USB adapter behind tty `name` under `root`: "vendor:product serial
// NUMBER", or "vendor:product at SOCKET" (the USB port path, as "1-1.2") for
// an adapter without a serial number; empty for a tty not on USB.
std::string SysfsUsbIdentity(const std::string& root, const std::string& name);

} // namespace serial
