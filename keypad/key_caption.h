// What the caption file says about a key and a port list item, read the same
// way by every program that uses it.
#pragma once

#include "keypad/caption_file.h"

#include <string>
#include <vector>

namespace keypad {

// The port list's fixed items, "COM1" to "COM8", which section "PORT" maps.
constexpr int MappedItemCount = 8;

// Section "KEY", entry "KEYk"; the key's number when there is none.
std::string KeyCaption(const CaptionFile& captions, int key);

// Section "PORT", entry named like the list item; `fallback` when there is none.
std::string MappedDevice(const CaptionFile& captions, const std::string& item,
                         const std::string& fallback);

// What the programs read at their start: KeyCaption of every key and
// MappedDevice of each fixed item.
std::vector<CaptionName> KeypadNames();

} // namespace keypad
