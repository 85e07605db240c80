#include "keypad/caption_file.h"

namespace keypad {

std::string FindCaptionFile(const std::string& exePath) {
    return CaptionFilePath(exePath);
}

} // namespace keypad
