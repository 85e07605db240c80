// What the caption file says about a key and a port list item, read the same
// way by every program that uses it.
#pragma once

#include "keypad/caption_file.h"

#include <string>

namespace keypad {

// Section "KEY", entry "KEYk"; the key's number when there is none.
std::string KeyCaption(const CaptionFile& captions, int key);

// Section "PORT", entry named like the list item; `fallback` when there is none.
std::string MappedDevice(const CaptionFile& captions, const std::string& item,
                         const std::string& fallback);

} // namespace keypad
