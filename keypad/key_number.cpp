#include "keypad/key_number.h"

#include "keypad/keypad.h"
#include "text/ascii_case.h"

#include <algorithm>

namespace keypad {

std::optional<int> KeyNumber(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    if (text.size() - first > 2) {
        return std::nullopt;
    }
    int key = 0;
    for (const char c : text.substr(first)) {
        key = key * 10 + (c - '0');
    }
    return key < KEY_COUNT ? std::optional<int>(key) : std::nullopt;
}

std::optional<int> KeyNumberName(std::string_view text) {
    if (text.size() < 4 || !text::SameIgnoringAsciiCase(text.substr(0, 3), "KEY")) {
        return std::nullopt;
    }
    return KeyNumber(text.substr(3));
}

} // namespace keypad
