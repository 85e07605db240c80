#include "keypad/key_caption.h"

#include "keypad/keypad.h"

namespace keypad {

namespace {

constexpr const char* KeySection = "KEY";
constexpr const char* PortSection = "PORT";

std::string KeyEntry(int key) {
    return "KEY" + std::to_string(key);
}

} // namespace

std::string KeyCaption(const CaptionFile& captions, int key) {
    return captions.ReadString(KeySection, KeyEntry(key), std::to_string(key));
}

std::string MappedDevice(const CaptionFile& captions, const std::string& item,
                         const std::string& fallback) {
    return captions.ReadString(PortSection, item, fallback);
}

std::vector<CaptionName> KeypadNames() {
    // Filled in place rather than appended: MinGW's GCC 12 fails with an
    // internal error when link-time optimisation meets the appends here.
    std::vector<CaptionName> names(KEY_COUNT + MappedItemCount);
    for (int k = 0; k < KEY_COUNT; ++k) {
        names[static_cast<std::size_t>(k)] = {KeySection, KeyEntry(k)};
    }
    for (int n = 1; n <= MappedItemCount; ++n) {
        names[static_cast<std::size_t>(KEY_COUNT + n - 1)] = {PortSection,
                                                              "COM" + std::to_string(n)};
    }
    return names;
}

} // namespace keypad
