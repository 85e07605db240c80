// The name a unit goes by on the broker and in Home Assistant.
#pragma once

#include <string>

namespace mqtt {

// A name for the unit on `device` that stays the same for the same port from
// one start to the next: the device path without "/dev/" (and without
// "/dev/serial/by-id/", whose names carry a USB adapter's serial number),
// every character other than a letter, digit, '-' or '_' made '_'.
// "/dev/ttyUSB0" is "ttyUSB0"; "/dev/serial/by-id/usb-FTDI_X_A1-if00-port0"
// is "usb-FTDI_X_A1-if00-port0", the same whichever ttyUSB the adapter gets.
std::string UnitId(const std::string& device);

} // namespace mqtt
