"""Facts the tests share with the program, read from its source rather than
restated: the key pad's constants (keypad/keypad.h) and the window's words
(comc/form1_text.h)."""

import os
import re

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def _int_constants(path):
    return {name: int(value)
            for name, value in re.findall(r"constexpr int (\w+) = (\d+);", _read(path))}


def _text_constant(path, name):
    return re.search(rf'\b{name} = "([^"]*)";', _read(path)).group(1)


_KEYPAD = _int_constants(os.path.join("keypad", "keypad.h"))

KEY_COUNT = _KEYPAD["KEY_COUNT"]
KEY_SIZE = (_KEYPAD["KeyWidth"], _KEYPAD["KeyHeight"])


def key_place(key):
    """The client-area place (left, top) of key `key`, as keypad::KeyPlacement puts it."""
    column, row = key % _KEYPAD["KeyColumns"], key // _KEYPAD["KeyColumns"]
    return (_KEYPAD["KeyLeft"] + _KEYPAD["KeyColumnStep"] * column,
            _KEYPAD["KeyTop"] + _KEYPAD["KeyRowStep"] * row
            + _KEYPAD["KeyBlockGap"] * (key // _KEYPAD["KeysPerBlock"]))


def window_text(name):
    """A text of the window, from its table of words."""
    return _text_constant(os.path.join("comc", "form1_text.h"), name)


def form_caption():
    """The window's title, by which the tests find it."""
    return window_text("Caption")
