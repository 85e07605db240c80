// The line settings record in termios terms, both ways, without a device.
#pragma once

#include "serial/line_settings.h"

#include <cstdint>
#include <termios.h>

namespace serial {

// Whether a record describes a byte format a UART can send.
bool ValidLineSettings(const LineSettings& dcb);

// Bits per second of a termios speed, 0 for one we do not know.
std::uint32_t BaudFromSpeed(speed_t speed);

// The termios speed for a rate; false for a rate the standard table lacks.
bool SpeedFromBaud(std::uint32_t baud, speed_t& speed);

// Turns `tio` into raw mode with the record's format. XON/XOFF stays off
// whatever the record says. An unknown rate keeps the current speed and
// makes it return false: the rest of the record is applied all the same.
bool ApplyLineSettings(const LineSettings& dcb, termios& tio);

// Fills the fields of `dcb` that termios states; the others keep their
// values, and so do the modem-line controls, which termios does not hold
// (except RTS handshaking, which is CRTSCTS).
void ReadLineSettings(const termios& tio, LineSettings& dcb);

// Whether the device took `wanted` as far as the line is concerned (devices
// silently keep what they cannot do, and the C library's own check is partial).
bool LineMatches(const termios& wanted, const termios& actual);

} // namespace serial
