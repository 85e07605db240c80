// What a command byte means: the work mode and key it was sent for.
#pragma once

#include <cstdint>
#include <string>

namespace unit {

// "发码 key 5" for 0x45, "not a key" for a byte no key click sends.
std::string DescribeCommand(std::uint8_t byte);

} // namespace unit
