#include "serial/command.h"

namespace serial {

std::uint8_t CommandByte(int mode, int key) {
    return static_cast<std::uint8_t>(ModeCodeBase.at(static_cast<std::size_t>(mode)) + key);
}

std::string ReplyText(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "返回值:";
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
    return text;
}

} // namespace serial
