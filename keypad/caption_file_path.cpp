#include "keypad/caption_file.h"

#include "host/host.h"

namespace keypad {

std::string CaptionFilePath(const std::string& exePath) {
    // Both separators count: the Windows build passes its own paths through here too.
    const std::size_t nameStart = exePath.find_last_of("/\\") + 1;
    const std::size_t dot = exePath.rfind('.');
    // A dot inside a directory name is no extension, nor is the leading dot of a hidden name.
    if (dot != std::string::npos && dot > nameStart) {
        return exePath.substr(0, dot) + ".ini";
    }
    return exePath + ".ini";
}

std::string PanelCaptionFile(const std::optional<std::string>& given) {
    if (given) {
        return host::IsRegularFile(*given) ? *given : std::string();
    }
    return FindCaptionFile(host::ExecutableBeside("comc"));
}

} // namespace keypad
