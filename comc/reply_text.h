// How the panel shows the unit's last reply.
#pragma once

#include "comc/form1_layout.h"
#include "text/hex.h"

#include <cstdint>
#include <string>

namespace form1 {

// "返回值:" followed by the byte in two upper-case hex digits.
inline std::string ReplyText(std::uint8_t byte) {
    return Label1Caption + text::HexByte(byte);
}

} // namespace form1
