#include "keypad/linux_key_names.h"

#include "keypad/key_caption.h"
#include "text/ascii_case.h"

#include <algorithm>

namespace keypad {

namespace {

constexpr const char* LinuxSection = "LINUX";
constexpr std::size_t MaxLinuxNameBytes = 64;

std::string KeyEntry(int key) {
    return "KEY" + std::to_string(key);
}

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool IsLinuxKeyName(std::string_view text) {
    constexpr std::size_t PrefixBytes = 4;
    if (text.size() <= PrefixBytes || text.size() > MaxLinuxNameBytes) {
        return false;
    }
    const std::string_view prefix = text.substr(0, PrefixBytes);
    return (text::SameIgnoringAsciiCase(prefix, "KEY_") ||
            text::SameIgnoringAsciiCase(prefix, "BTN_")) &&
           std::all_of(text.begin(), text.end(), NameCharacter);
}

LinuxKeyNames ReadLinuxKeyNames(const CaptionFile& captions) {
    LinuxKeyNames names;
    for (int k = 0; k < KEY_COUNT; ++k) {
        std::string name = captions.ReadString(LinuxSection, KeyEntry(k), "");
        if (IsLinuxKeyName(name)) {
            names[static_cast<std::size_t>(k)] = std::move(name);
        }
    }
    return names;
}

std::vector<CaptionName> KeyLookupNames() {
    std::vector<CaptionName> names = KeypadNames();
    names.resize(names.size() + KEY_COUNT);
    for (int k = 0; k < KEY_COUNT; ++k) {
        names[names.size() - KEY_COUNT + static_cast<std::size_t>(k)] = {LinuxSection, KeyEntry(k)};
    }
    return names;
}

std::optional<int> KeyByLinuxName(std::string_view name, const LinuxKeyNames& names) {
    if (name.empty()) {
        return std::nullopt;
    }
    const auto found = std::find_if(names.begin(), names.end(), [name](const std::string& n) {
        return text::SameIgnoringAsciiCase(n, name);
    });
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - names.begin());
}

} // namespace keypad
