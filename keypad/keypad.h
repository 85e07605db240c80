// Key numbering and where each key button stands on the form. The tests read
// these constants from here (tests/support/source_facts.py).
#pragma once

namespace keypad {

constexpr int KEY_COUNT = 34;
constexpr int KeyWidth = 75;
constexpr int KeyHeight = 25;

// The grid: four columns 91 px apart from 24 px in, rows 33 px apart from
// 56 px down, and 16 px more after every 16 keys (between keys 15/16 and 31/32).
constexpr int KeyColumns = 4;
constexpr int KeyLeft = 24;
constexpr int KeyColumnStep = 91;
constexpr int KeyTop = 56;
constexpr int KeyRowStep = 33;
constexpr int KeysPerBlock = 16;
constexpr int KeyBlockGap = 16;

struct KeyPlace {
    int Left;
    int Top;
};

constexpr KeyPlace KeyPlacement(int key) {
    const int column = key % KeyColumns;
    const int row = key / KeyColumns;
    return {KeyLeft + KeyColumnStep * column,
            KeyTop + KeyRowStep * row + KeyBlockGap * (key / KeysPerBlock)};
}

} // namespace keypad
