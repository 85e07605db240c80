// The names a unit goes by on the broker and in Home Assistant.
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

// The topic prefix a unit has unless told otherwise: "comc/<unit id>".
std::string DefaultPrefix(const std::string& unitId);

// The ids a daemon takes on the broker, made here alone from everything that
// tells one daemon's unit from another's, and stable from one start to the
// next. Daemons whose prefixes differ never share one; daemons with the same
// prefix share the client id, so that the broker's takeover shows the clash.
struct BrokerIds {
    // The MQTT client id, from the prefix alone: "comcd-<name>" for a prefix
    // "comc/<name>" (a default one) when that fits the 23 characters every
    // broker must take, else "comcd-" and a hash of the prefix.
    std::string clientId;
    // Home Assistant's node and device id, the stem of the discovery topics
    // and unique ids: "comc_<unit id>" for the default prefix (the id Home
    // Assistant has long known it by), "comc-<unit id>-" and a hash of the
    // prefix otherwise.
    std::string node;
};
BrokerIds MakeBrokerIds(const std::string& prefix, const std::string& unitId);

} // namespace mqtt
