// What went wrong, in English, for the programs that speak it (comc-send and
// the daemon); the window words it in its own language (comc/form1_text.h).
#pragma once

#include "serial/port.h"

#include <string>

namespace serial {

// The cause of a failed open, with what to do about it and the system's own
// message, on one line, without the device: "another program holds it
// (minicom, process 4242)". Callers name the device as their users know it.
std::string EnglishOpenFailure(const OpenFailure& failure);

// Why an open port's device went away, without the device: the system's
// message, or a hang-up's likely cause.
std::string EnglishPortLoss(const PortLoss& loss);

} // namespace serial
