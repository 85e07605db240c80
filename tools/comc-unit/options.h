// What the simulated unit is told on its command line.
#pragma once

#include "text/long_option.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unit {

struct Options {
    // Reply with this byte instead of echoing the command byte.
    std::optional<std::uint8_t> replyByte;
    // Bytes sent per reply, counting up from the reply byte.
    unsigned burst = 1;
    // Wait this long after a command byte before replying.
    unsigned delayMs = 0;
    // Leave this long between the bytes of one reply; 0: all at once.
    unsigned gapMs = 0;
    // Answer nothing.
    bool silent = false;
    // Exit once this many bytes have arrived (and their replies are out); 0: never.
    unsigned long count = 0;
    bool help = false;
    bool version = false;
};

using ParseResult = text::ParsedOptions<Options>;

ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

} // namespace unit
