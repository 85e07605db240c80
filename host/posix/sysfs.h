// Linux's sysfs, read from a directory laid out like the root of a system
// ("/" for this one, a fixture for the tests).
#pragma once

#include <string>

namespace host {

// The first line of a sysfs attribute file, trimmed; empty when there is none.
// Read with plain system calls: a stream would set up the C++ locale, which
// costs a one-shot program like comc-send more than the rest of its start.
std::string SysfsAttribute(const std::string& file);

// DevicePresent for a system whose root is `root`: `device` ("/dev/ttyS2")
// is looked for under it, and so is what sysfs says of a legacy port.
bool DevicePresentUnder(const std::string& root, const std::string& device);

} // namespace host
