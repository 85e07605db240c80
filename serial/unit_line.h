// The line a kind of unit needs, as one value passed to its open.
#pragma once

#include "serial/line_settings.h"

#include <cstdint>

namespace serial {

struct UnitLine {
    std::uint32_t baudRate;
    std::uint8_t byteSize;
    std::uint8_t parity;   // NOPARITY, ...
    std::uint8_t stopBits; // ONESTOPBIT, ...
    bool dtr;              // the modem lines held up while the port is open
    bool rts;
    // Driver queue sizes asked for on open; a read never takes more than this.
    std::uint32_t queueSize;
};

// The remote-control unit's: 9600 8N1, DTR and RTS off, queues of 1024 bytes.
constexpr UnitLine RemoteControlUnit{9600, 8, NOPARITY, ONESTOPBIT, false, false, 1024};

// Sets the fields `line` decides, without hardware or software flow control;
// every other field keeps its value.
void SetUnitLineFields(const UnitLine& line, LineSettings& dcb);

} // namespace serial
