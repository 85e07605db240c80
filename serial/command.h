// The bytes on the line: command bytes out, replies shown as hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace serial {

// First command byte of each work mode: 0 learn, 1 send code.
constexpr std::array<std::uint8_t, 2> ModeCodeBase = {0x00, 0x40};

// The byte a key click sends: the mode's base plus the key number, kept to 8 bits.
std::uint8_t CommandByte(int mode, int key);

// "返回值:" followed by the byte in two upper-case hex digits.
std::string ReplyText(std::uint8_t byte);

} // namespace serial
