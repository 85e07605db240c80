// The unit's two work modes: the number the panel's radio group gives each,
// the first command byte each sends and its name.
#pragma once

#include <array>
#include <cstdint>

namespace serial {

// Numbered as the panel orders them: 0 learn, 1 send code.
enum class WorkMode : std::uint8_t { Learn = 0, SendCode = 1 };

constexpr std::array<WorkMode, 2> WorkModes = {WorkMode::Learn, WorkMode::SendCode};

constexpr int ModeNumber(WorkMode mode) {
    return static_cast<int>(mode);
}

// The command byte of key 0 in the mode; key k sends this plus k.
constexpr std::uint8_t ModeCodeBase(WorkMode mode) {
    return mode == WorkMode::Learn ? 0x00 : 0x40;
}

// The mode's name in English, as comc-send's options and help name it.
constexpr const char* ModeName(WorkMode mode) {
    return mode == WorkMode::Learn ? "learn" : "send-code";
}

} // namespace serial
