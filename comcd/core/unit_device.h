// The device a --port value opens, as comc-send finds it: one of the eight
// fixed items (mapped by the caption file), a device path, or one of the
// system's ports by its list name.
#pragma once

#include "keypad/caption_file.h"

#include <string>

namespace comcd {

std::string UnitDevice(const std::string& port, const keypad::CaptionFile& captions);

} // namespace comcd
