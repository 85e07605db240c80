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
    std::vector<CaptionName> names;
    names.reserve(KEY_COUNT + MappedItemCount);
    for (int k = 0; k < KEY_COUNT; ++k) {
        names.push_back({KeySection, KeyEntry(k)});
    }
    for (int n = 1; n <= MappedItemCount; ++n) {
        names.push_back({PortSection, "COM" + std::to_string(n)});
    }
    return names;
}

} // namespace keypad
