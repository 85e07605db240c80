// Names that match without regard to the case of ASCII letters ("com1" is
// "COM1", "key_power" is "KEY_POWER"); other bytes must be equal.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace text {

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// `text` with its ASCII letters in lower case (HTTP's header names).
inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace text
