// The key a macro's step names. Every way a step may name a key goes through
// here, so a new kind of key name is one change for every program.
#pragma once

#include "keypad/keypad.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace macro {

// The captions of the keys, as the panel's buttons show them.
using KeyCaptions = std::array<std::string, keypad::KEY_COUNT>;

// A key number (digits, leading zeros allowed), "KEY<n>" in any case, or a
// key's caption exactly (the first key with it wins).
std::optional<int> StepKey(std::string_view name, const KeyCaptions& captions);

} // namespace macro
