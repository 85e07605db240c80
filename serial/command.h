// The command byte a key click sends to the unit.
#pragma once

#include <array>
#include <cstdint>

namespace serial {

// First command byte of each work mode: 0 learn, 1 send code.
constexpr std::array<std::uint8_t, 2> ModeCodeBase = {0x00, 0x40};

// The byte a key click sends: the mode's base plus the key number, kept to 8 bits.
std::uint8_t CommandByte(int mode, int key);

} // namespace serial
