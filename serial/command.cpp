#include "serial/command.h"

namespace serial {

std::uint8_t CommandByte(int mode, int key) {
    return static_cast<std::uint8_t>(ModeCodeBase.at(static_cast<std::size_t>(mode)) + key);
}

} // namespace serial
