#include "macro/step_key.h"

#include "keypad/key_number.h"

#include <algorithm>

namespace macro {

std::optional<int> StepKey(std::string_view name, const KeyNames& keys) {
    if (const std::optional<int> key = keypad::KeyNumber(name)) {
        return key;
    }
    if (const std::optional<int> key = keypad::KeyNumberName(name)) {
        return key;
    }
    if (const std::optional<int> key = keypad::KeyByLinuxName(name, keys.linuxNames)) {
        return key;
    }
    if (name.empty()) {
        return std::nullopt;
    }
    const auto found = std::find(keys.captions.begin(), keys.captions.end(), name);
    if (found == keys.captions.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - keys.captions.begin());
}

} // namespace macro
