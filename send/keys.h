// The keys by number, by Linux key name (linux_key_names.h) and by caption,
// as the panel labels them.
#pragma once

#include "keypad/caption_file.h"
#include "keypad/keypad.h"
#include "keypad/linux_key_names.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace send {

// The captions of the 34 keys, as the panel's buttons show them.
using KeyCaptions = std::array<std::string, keypad::KEY_COUNT>;

KeyCaptions ReadKeyCaptions(const keypad::CaptionFile& captions);

struct KeyLookup {
    std::vector<int> keys; // in the order given
    std::string error;     // empty when every name was found
};

// Each name is a key number (digits only, 0 to 33), else a key's Linux name
// (any case), else the exact caption of a key; the first key with that name
// wins.
KeyLookup LookUpKeys(const std::vector<std::string>& names, const KeyCaptions& captions,
                     const keypad::LinuxKeyNames& linuxNames = {});

} // namespace send
