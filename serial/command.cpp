#include "serial/command.h"

#include <cstddef>

namespace serial {

std::uint8_t CommandByte(WorkMode mode, int key) {
    return static_cast<std::uint8_t>(ModeCodeBase(mode) + key);
}

std::uint8_t CommandByte(int mode, int key) {
    return CommandByte(WorkModes.at(static_cast<std::size_t>(mode)), key);
}

} // namespace serial
