#include "macro/step_key.h"

#include "text/ascii_case.h"

#include <algorithm>

namespace macro {

namespace {

std::optional<int> Number(std::string_view text) {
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
    return key < keypad::KEY_COUNT ? std::optional<int>(key) : std::nullopt;
}

} // namespace

std::optional<int> StepKey(std::string_view name, const KeyNames& keys) {
    if (const std::optional<int> key = Number(name)) {
        return key;
    }
    if (name.size() > 3 && text::SameIgnoringAsciiCase(name.substr(0, 3), "KEY")) {
        if (const std::optional<int> key = Number(name.substr(3))) {
            return key;
        }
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
