// A byte as two upper-case hexadecimal digits, the way every program here
// shows one ("0A", "FF").
#pragma once

#include <cstdint>
#include <string>

namespace text {

inline std::string HexByte(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

} // namespace text
