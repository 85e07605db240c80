#include "comcd/core/remotes.h"

#include "keypad/key_number.h"
#include "serial/command.h"
#include "text/ascii_case.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace comcd {

namespace {

// One word of printable text: a caption with a blank cannot be a word of a
// command line.
bool OneWord(const std::string& text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

} // namespace

Remotes::Remotes(RemoteNames names, KeyCaptions captions, keypad::LinuxKeyNames linuxNames)
    : names_(std::move(names)), captions_(std::move(captions)), linuxNames_(std::move(linuxNames)) {
}

std::optional<int> Remotes::Mode(std::string_view remote) const {
    if (text::SameIgnoringAsciiCase(remote, names_.sendCode)) {
        return SendCodeMode;
    }
    if (text::SameIgnoringAsciiCase(remote, names_.learn)) {
        return LearnMode;
    }
    return std::nullopt;
}

bool Remotes::IsMacros(std::string_view remote) const {
    return text::SameIgnoringAsciiCase(remote, names_.macros);
}

std::optional<int> Remotes::Key(std::string_view name) const {
    if (const std::optional<int> key = keypad::KeyNumber(name)) {
        return key;
    }
    if (const std::optional<int> key = keypad::KeyNumberName(name)) {
        return key;
    }
    if (const std::optional<int> key = keypad::KeyByLinuxName(name, linuxNames_)) {
        return key;
    }
    const auto found = std::find(captions_.begin(), captions_.end(), name);
    if (found == captions_.end() || !OneWord(*found)) {
        return std::nullopt;
    }
    return static_cast<int>(found - captions_.begin());
}

std::vector<std::string> Remotes::Names() const {
    return {names_.sendCode, names_.learn};
}

const std::string& Remotes::Name(int mode) const {
    return mode == LearnMode ? names_.learn : names_.sendCode;
}

bool Remotes::CaptionNames(int key) const {
    const std::string& caption = captions_[static_cast<std::size_t>(key)];
    // A caption another rule or an earlier key already answers to names nothing here.
    // Nor does one its Linux name already gives.
    return OneWord(caption) && Key(caption) == key && !keypad::KeyNumber(caption) &&
           !keypad::KeyNumberName(caption) &&
           !text::SameIgnoringAsciiCase(caption, linuxNames_[static_cast<std::size_t>(key)]);
}

bool Remotes::LinuxNames(int key) const {
    const std::string& name = linuxNames_[static_cast<std::size_t>(key)];
    return !name.empty() && Key(name) == key;
}

std::string Remotes::KeyName(int key) const {
    if (LinuxNames(key)) {
        return linuxNames_[static_cast<std::size_t>(key)];
    }
    return CaptionNames(key) ? captions_[static_cast<std::size_t>(key)]
                             : "KEY" + std::to_string(key);
}

std::vector<std::string> Remotes::KeyLines(int mode, int key) const {
    const std::string code = CodeText(serial::CommandByte(mode, key)) + ' ';
    std::vector<std::string> lines;
    if (LinuxNames(key)) {
        lines.push_back(code + linuxNames_[static_cast<std::size_t>(key)]);
    }
    if (CaptionNames(key)) {
        lines.push_back(code + captions_[static_cast<std::size_t>(key)]);
    }
    lines.push_back(code + "KEY" + std::to_string(key));
    lines.push_back(code + std::to_string(key));
    return lines;
}

std::vector<std::string> Remotes::KeyLines(int mode) const {
    std::vector<std::string> lines;
    for (int key = 0; key < keypad::KEY_COUNT; ++key) {
        for (std::string& line : KeyLines(mode, key)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string CodeText(std::uint8_t code) {
    char text[17];
    std::snprintf(text, sizeof text, "%016x", static_cast<unsigned>(code));
    return text;
}

} // namespace comcd
