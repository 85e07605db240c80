// The bytes the unit sends back for one command byte.
#pragma once

#include "tools/comc-unit/options.h"

#include <cstdint>
#include <vector>

namespace unit {

std::vector<std::uint8_t> ReplyFor(const Options& options, std::uint8_t command);

} // namespace unit
