#include "send/keys.h"

#include "keypad/key_caption.h"

#include <algorithm>

namespace send {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> LookUpKey(const std::string& name, const KeyCaptions& captions,
                             const keypad::LinuxKeyNames& linuxNames) {
    if (AllDigits(name)) {
        // Leading zeros are harmless; more digits than a key number has are out of range.
        const std::size_t first = std::min(name.find_first_not_of('0'), name.size() - 1);
        if (name.size() - first <= 2) {
            const int key = std::stoi(name.substr(first));
            if (key < keypad::KEY_COUNT) {
                return key;
            }
        }
    }
    if (name.empty()) {
        return std::nullopt;
    }
    if (const std::optional<int> key = keypad::KeyByLinuxName(name, linuxNames)) {
        return key;
    }
    const auto found = std::find(captions.begin(), captions.end(), name);
    if (found == captions.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - captions.begin());
}

} // namespace

KeyCaptions ReadKeyCaptions(const keypad::CaptionFile& captions) {
    KeyCaptions result;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        result[static_cast<std::size_t>(k)] = keypad::KeyCaption(captions, k);
    }
    return result;
}

KeyLookup LookUpKeys(const std::vector<std::string>& names, const KeyCaptions& captions,
                     const keypad::LinuxKeyNames& linuxNames) {
    KeyLookup result;
    for (const std::string& name : names) {
        const std::optional<int> key = LookUpKey(name, captions, linuxNames);
        if (!key) {
            result.error = AllDigits(name) ? "key " + name + " is out of range (0 to " +
                                                 std::to_string(keypad::KEY_COUNT - 1) + ")"
                                           : "no key is named \"" + name + "\"";
            result.keys.clear();
            return result;
        }
        result.keys.push_back(*key);
    }
    return result;
}

} // namespace send
