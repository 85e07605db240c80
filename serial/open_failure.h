// What the user is told when a port cannot be opened.
#pragma once

#include "serial/port.h"

#include <string>

namespace serial {

// One line in the window's language naming the device and the cause, with
// what to do about it, followed by the system's own message for the error.
std::string OpenFailureText(const std::string& device, const OpenFailure& failure);

} // namespace serial
