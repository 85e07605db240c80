#include "keypad/key_caption.h"

namespace keypad {

std::string KeyCaption(const CaptionFile& captions, int key) {
    const std::string number = std::to_string(key);
    return captions.ReadString("KEY", "KEY" + number, number);
}

std::string MappedDevice(const CaptionFile& captions, const std::string& item,
                         const std::string& fallback) {
    return captions.ReadString("PORT", item, fallback);
}

} // namespace keypad
