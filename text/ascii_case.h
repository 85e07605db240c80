// Names that match without regard to the case of ASCII letters ("com1" is
// "COM1", "key_power" is "KEY_POWER"); other bytes must be equal.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace text {

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace text
