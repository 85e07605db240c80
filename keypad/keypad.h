// Key numbering and where each key button stands on the form.
#pragma once

namespace keypad {

constexpr int KEY_COUNT = 34;
constexpr int KeyWidth = 75;
constexpr int KeyHeight = 25;

struct KeyPlace {
    int Left;
    int Top;
};

// Four columns 91 px apart; 16 px more between keys 15/16 and 31/32.
constexpr KeyPlace KeyPlacement(int key) {
    const int column = key % 4;
    const int row = key / 4;
    return {24 + 91 * column, 56 + 33 * row + (key >= 16 ? 16 : 0) + (key >= 32 ? 16 : 0)};
}

} // namespace keypad
