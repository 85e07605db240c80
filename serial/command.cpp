#include "serial/command.h"

#include <cstddef>

namespace serial {

std::uint8_t CommandByte(WorkMode mode, int key) {
    return static_cast<std::uint8_t>(ModeCodeBase(mode) + key);
}

std::uint8_t CommandByte(int mode, int key) {
    return CommandByte(WorkModes.at(static_cast<std::size_t>(mode)), key);
}

std::optional<KeyCommand> KeyOfCommandByte(std::uint8_t byte, int keyCount) {
    for (const WorkMode mode : WorkModes) {
        const int key = int{byte} - int{ModeCodeBase(mode)};
        if (key >= 0 && key < keyCount) {
            return KeyCommand{mode, key};
        }
    }
    return std::nullopt;
}

} // namespace serial
