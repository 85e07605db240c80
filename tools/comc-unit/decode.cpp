#include "tools/comc-unit/decode.h"

#include "comc/form1_text.h"
#include "keypad/keypad.h"
#include "serial/command.h"

namespace unit {

// Named as the panel names the modes, the way its user knows them.
std::string DescribeCommand(std::uint8_t byte) {
    for (const serial::WorkMode mode : serial::WorkModes) {
        const int key = (byte - serial::ModeCodeBase(mode) + 256) % 256;
        if (key < keypad::KEY_COUNT) {
            return std::string(form1::ModeCaption(mode)) + " key " + std::to_string(key);
        }
    }
    return "not a key";
}

} // namespace unit
