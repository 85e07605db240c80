// Knowing a port's device again when it comes back after going away (an
// adapter pulled out and plugged in again). Every program that holds the
// unit's port watches for it the same way.
#pragma once

#include <string>

namespace serial {

// Which adapter is behind `device`, as far as the system says: for a USB
// one its vendor and product and its serial number (or, without one, the USB
// socket it hangs on); empty where the system says nothing (a pty, an
// onboard UART), so that only the device's name tells it. Take it while the
// device is there: once it has gone, so has what the system knew of it.
std::string DeviceIdentity(const std::string& device);

// A port's device as it was when the port was opened.
struct KnownDevice {
    std::string device;
    std::string identity;
};

KnownDevice KnowDevice(const std::string& device);

// Whether the device is there again under its name and is the same adapter
// (any device will do when none was known). A name another adapter now has
// is not the port's: opening it would send the unit's bytes to a stranger.
bool DeviceReturned(const KnownDevice& known);

} // namespace serial
