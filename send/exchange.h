// One key on the line: its command byte out, the unit's reply in.
#pragma once

#include "serial/port.h"

#include <cstdint>
#include <vector>

namespace send {

struct Exchange {
    std::uint8_t command = 0;
    bool sent = false;               // the line took the byte
    std::vector<std::uint8_t> reply; // what came back, in order
};

// Discards what is already waiting (a late answer to an earlier key is not
// this key's), writes `command`, then collects what arrives until the line
// has been quiet for serial::ReplyQuietTime after a byte, or for `waitMs` in all, or
// an interrupt came. With `waitMs` 0 nothing is read.
Exchange SendCommand(serial::Handle port, serial::Overlapped& overlapped, std::uint8_t command,
                     unsigned waitMs);

} // namespace send
