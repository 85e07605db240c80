// The unit as two LIRC remotes, one per work mode, and the names its keys
// answer to: the key's number ("5"), "KEY5" (any case), its Linux key name
// from the caption file ("KEY_POWER", any case; linux_key_names.h), and its
// caption when that is one word ("频道-"); the first key a name fits wins,
// in that order.
#pragma once

#include "keypad/keypad.h"
#include "keypad/linux_key_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comcd {

// Work modes as the panel numbers them.
constexpr int LearnMode = 0;
constexpr int SendCodeMode = 1;

using KeyCaptions = std::array<std::string, keypad::KEY_COUNT>;

struct RemoteNames {
    std::string sendCode = "comc";
    std::string learn = "comc-learn";
    std::string macros = "comc-macros"; // the caption file's macros, by name
};

class Remotes {
public:
    Remotes(RemoteNames names, KeyCaptions captions, keypad::LinuxKeyNames linuxNames = {});

    // The mode a remote name stands for, matched without regard to case.
    std::optional<int> Mode(std::string_view remote) const;
    // Whether a remote name is the macros' remote, matched without regard to case.
    bool IsMacros(std::string_view remote) const;
    // The key a name stands for.
    std::optional<int> Key(std::string_view name) const;

    // The keys' remotes, send-code first.
    std::vector<std::string> Names() const;
    const std::string& MacrosName() const { return names_.macros; }
    const std::string& Name(int mode) const;

    // LIST lines: "<code> <name>", the code being the command byte in 16 hex
    // digits as lircd writes codes. A key's Linux name and its caption (each
    // when it names it), then KEY<n>, then its number.
    std::vector<std::string> KeyLines(int mode) const;
    std::vector<std::string> KeyLines(int mode, int key) const;

    // The name a key is best known by: the first of its Linux name and its
    // caption that names it, else KEY<n>.
    std::string KeyName(int key) const;

private:
    bool CaptionNames(int key) const;
    bool LinuxNames(int key) const;

    RemoteNames names_;
    KeyCaptions captions_;
    keypad::LinuxKeyNames linuxNames_;
};

// A code as LIST shows it: 16 hex digits.
std::string CodeText(std::uint8_t code);

} // namespace comcd
