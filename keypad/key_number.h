// A key named by its number: "5", "05", or "KEY5" in any case. Every program
// that takes key names reads numbers the same way.
#pragma once

#include <optional>
#include <string_view>

namespace keypad {

// Digits only, leading zeros allowed, a key's number (below KEY_COUNT).
std::optional<int> KeyNumber(std::string_view text);

// "KEY" in any case, then KeyNumber.
std::optional<int> KeyNumberName(std::string_view text);

} // namespace keypad
