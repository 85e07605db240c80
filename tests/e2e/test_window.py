"""The window as it first appears: size, frame hints, controls, and the Chinese texts."""

import os
import re
import unittest

import checks
import config
from panel import BUTTON1, COMBOBOX1, KEY_SIZE, LABEL1, LABEL2, Panel, key_place
from xdisplay import XDisplay

# Key 0 carries a character that no installed font has: it shows what a
# missing glyph looks like in this binary, at this size.
MISSING_GLYPH = "\U0010FFFD"
CAPTIONS = f"[KEY]\nKEY0={MISSING_GLYPH}\nKEY1=电源\n"

MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 1, 8, 16
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64


def mwm_allows(mask, all_bit, bit):
    # With the "all" bit set, the other bits list what is taken away.
    return (not mask & bit) if mask & all_bit else bool(mask & bit)


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = XDisplay()
        cls.addClassCleanup(cls.display.close)
        cls.panel = Panel(cls.display, config.COMC, CAPTIONS)
        cls.addClassCleanup(cls.panel.close)
        cls.display.park_pointer()
        cls.shot = cls.panel.screenshot()
        cls.shot.save_ppm(os.path.join(config.ARTIFACTS, "window.ppm"))
        cls.bg = cls.shot.background()

    def test_designed_place_and_client_size(self):
        self.assertEqual(self.display.geometry(self.panel.window), (251, 129, 382, 507))

    def test_fixed_dialog_frame_without_minimise_or_maximise(self):
        props = self.display.properties(self.panel.window)
        hints = props["WM_NORMAL_HINTS"]
        self.assertIn("program specified minimum size: 382 by 507", hints)
        self.assertIn("program specified maximum size: 382 by 507", hints)
        flags, functions, decorations = (int(v, 0) for v in
                                         props["_MOTIF_WM_HINTS"].split(",")[:3])
        self.assertTrue(flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, flags)
        for bit in (MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE):
            self.assertFalse(mwm_allows(functions, MWM_FUNC_ALL, bit), hex(functions))
        for bit in (MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE):
            self.assertFalse(mwm_allows(decorations, MWM_DECOR_ALL, bit), hex(decorations))

    def test_asks_to_stay_on_top(self):
        # No window manager runs here, so stacking is nobody's to enforce; what
        # the window can do is ask, and a window manager honours this state.
        states = re.split(r",\s*", self.display.properties(self.panel.window)["_NET_WM_STATE"])
        self.assertIn("_NET_WM_STATE_ABOVE", states)

    def test_controls_stand_where_the_form_puts_them(self):
        problems = []
        for k in (0, 3, 15, 16, 31, 32, 33):
            problems += checks.control_outline_problems(self.shot, self.bg, *key_place(k),
                                                        *KEY_SIZE)
        problems += checks.control_outline_problems(self.shot, self.bg, *BUTTON1)
        problems += checks.control_outline_problems(self.shot, self.bg, *COMBOBOX1)
        # The last row has two keys only, and the blocks stand 16 pixels apart.
        for k in (34, 35):
            problems += checks.blank_problems(self.shot, self.bg, *key_place(k), *KEY_SIZE)
        problems += checks.blank_problems(self.shot, self.bg, 24, 182, 349, 21)
        problems += checks.blank_problems(self.shot, self.bg, 24, 330, 349, 21)
        self.assertEqual(problems, [])

    def test_chinese_texts_render_as_glyphs_not_boxes(self):
        missing = checks.shape(self._key_text_ink(0))
        self.assertTrue(missing, "the missing-glyph probe drew nothing")
        cells = (checks.glyph_cells(self.shot, self.bg, *LABEL2, 3) +  # 通信口
                 checks.glyph_cells(self.shot, self.bg, *LABEL1, 3))   # 返回值
        for i, cell in enumerate(cells):
            self.assertGreaterEqual(len(cell), 12, f"glyph {i} is (nearly) blank")
            self.assertNotEqual(cell, missing, f"glyph {i} is the missing-glyph box")
        self.assertEqual(len(set(cells)), len(cells), "different characters look alike")
        # "电源" from the caption file and "打开" on Button1: two distinct glyphs each.
        for ink in (self._key_text_ink(1), self._button1_text_ink()):
            left = min(x for x, _ in ink)
            halves = [checks.shape({p for p in ink if (p[0] - left < 12) == first})
                      for first in (True, False)]
            self.assertTrue(all(halves) and halves[0] != halves[1], "two distinct glyphs")
            self.assertNotIn(missing, halves)

    def _key_text_ink(self, k):
        x, y = key_place(k)
        return self._inner_ink(x, y, *KEY_SIZE)

    def _button1_text_ink(self):
        return self._inner_ink(*BUTTON1)

    def _inner_ink(self, x, y, w, h):
        inner = self.shot.crop(x + 3, y + 3, w - 6, h - 6)
        return inner.ink(inner.background())


if __name__ == "__main__":
    config.main()
