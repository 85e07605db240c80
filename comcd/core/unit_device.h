// The unit's device: which one a --port value names, and how the queue opens
// it.
#pragma once

#include "comcd/core/unit_queue.h"
#include "keypad/caption_file.h"

#include <string>

namespace comcd {

// The device a --port value opens, as comc-send finds it: one of the eight
// fixed items (mapped by the caption file), a device path, or one of the
// system's ports by its list name.
std::string UnitDevice(const std::string& port, const keypad::CaptionFile& captions);

// Opens `device` for the unit; `portName` names it in the reasons. After a
// loss only the same adapter is opened again: another one that takes the
// name meanwhile is not the unit.
PortOpener UnitOpener(const std::string& device, const std::string& portName);

} // namespace comcd
