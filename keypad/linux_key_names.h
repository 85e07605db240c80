// The Linux input key name a key answers to beside its caption ("KEY_POWER"
// for "电源"), for the programs that name keys on a command line or a socket:
// section "LINUX" of the caption file, entry "KEYk". The panel does not read
// it, so its buttons keep their captions.
#pragma once

#include "keypad/caption_file.h"
#include "keypad/keypad.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keypad {

// Indexed by key; empty where a key has none.
using LinuxKeyNames = std::array<std::string, KEY_COUNT>;

// The form of a Linux input event name: "KEY_" or "BTN_" and then letters,
// digits and '_' (at most 64 bytes in all), in any case.
bool IsLinuxKeyName(std::string_view text);

// Each key's entry when it has that form; an entry of any other form is
// left out, as if it were not there.
LinuxKeyNames ReadLinuxKeyNames(const CaptionFile& captions);

// KeypadNames and the entries ReadLinuxKeyNames reads: what a program that
// looks keys up by name wants of the caption file.
std::vector<CaptionName> KeyLookupNames();

// The first key whose Linux name is `name`, without regard to ASCII case.
std::optional<int> KeyByLinuxName(std::string_view name, const LinuxKeyNames& names);

} // namespace keypad
