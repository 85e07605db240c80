#include "tools/comc-unit/decode.h"

#include "comc/form1_layout.h"
#include "keypad/keypad.h"
#include "serial/command.h"

namespace unit {

static_assert(serial::ModeCodeBase.size() == form1::RadioGroup1Items.size(),
              "one base per work mode");

std::string DescribeCommand(std::uint8_t byte) {
    for (std::size_t mode = 0; mode < serial::ModeCodeBase.size(); ++mode) {
        const int key = (byte - serial::ModeCodeBase[mode] + 256) % 256;
        if (key < keypad::KEY_COUNT) {
            return std::string(form1::RadioGroup1Items[mode]) + " key " + std::to_string(key);
        }
    }
    return "not a key";
}

} // namespace unit
