// The name a unit goes by for people: its device's name in Home Assistant and
// the title of the daemon's log. Two units on one machine or one broker get
// two names by default.
#pragma once

#include <optional>
#include <string>

namespace comcd {

// At most this many bytes, so that a title stays a title.
constexpr std::size_t MaxUnitNameBytes = 64;

// Empty when `text` can be a unit name (UTF-8, no control character, not
// blank, at most MaxUnitNameBytes), else why not, to follow "--name".
std::string CheckUnitName(const std::string& text);

// `given` (--name), else "comc " and the unit's id on `device` ("comc ttyUSB0").
std::string UnitName(const std::optional<std::string>& given, const std::string& device);

} // namespace comcd
