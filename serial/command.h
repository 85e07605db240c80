// The command byte a key click sends to the unit.
#pragma once

#include "serial/work_mode.h"

#include <cstdint>
#include <optional>

namespace serial {

// The byte a key click sends: the mode's base plus the key number, kept to 8 bits.
std::uint8_t CommandByte(WorkMode mode, int key);

// The same for a mode given by its number; throws std::out_of_range for a
// number that is no mode.
std::uint8_t CommandByte(int mode, int key);

struct KeyCommand {
    WorkMode mode;
    int key;
};

// The mode and key a command byte stands for; none for a byte no key sends.
std::optional<KeyCommand> KeyOfCommandByte(std::uint8_t byte, int keyCount);

} // namespace serial
