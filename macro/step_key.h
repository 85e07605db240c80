// The key a macro's step names. Every way a step may name a key goes through
// here, so a new kind of key name is one change for every program.
#pragma once

#include "keypad/keypad.h"
#include "keypad/linux_key_names.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace macro {

// The captions of the keys, as the panel's buttons show them.
using KeyCaptions = std::array<std::string, keypad::KEY_COUNT>;

// What the caption file names the keys: their captions and Linux names.
struct KeyNames {
    KeyCaptions captions;
    keypad::LinuxKeyNames linuxNames;
};

// A key number (digits, leading zeros allowed), "KEY<n>" in any case, a
// key's Linux name (any case), or a key's caption exactly; the first key
// with that name wins.
std::optional<int> StepKey(std::string_view name, const KeyNames& keys);

} // namespace macro
