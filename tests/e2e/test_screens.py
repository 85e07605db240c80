"""The window on screens of several sizes and scales: wholly on screen, at its
designed place wherever that fits, and a port can be opened and a key pressed."""

import unittest

import config
from panel import BUTTON1, KEY_SIZE, Panel, center, key_place
from unit_peer import UnitPeer
from xdisplay import XDisplay

PLACE = (251, 129)
CLIENT = (382, 507)

# (screen width, height, QT_SCALE_FACTOR, where the window's corner must be:
# None where any place wholly on screen will do)
SCREENS = [
    (1280, 1024, None, PLACE),
    (800, 600, None, (251, 600 - CLIENT[1])),
    (1024, 600, None, (251, 600 - CLIENT[1])),
    # 764x1014 device pixels; 1014 fits in 1024 once moved up from 258.
    (1280, 1024, "2", (502, 1024 - 2 * CLIENT[1])),
]


class ScreensTest(unittest.TestCase):
    def test_whole_window_on_screen_and_a_port_opens(self):
        for width, height, scale, corner in SCREENS:
            with self.subTest(screen=f"{width}x{height}", scale=scale):
                self.check_screen(width, height, scale, corner)

    def check_screen(self, width, height, scale, corner):
        display = XDisplay(width, height)
        self.addCleanup(display.close)
        unit = UnitPeer(config.UNIT)
        self.addCleanup(unit.stop)
        panel = Panel(display, config.COMC, f"[PORT]\nCOM1={unit.device}\n",
                      env={"QT_SCALE_FACTOR": scale})
        self.addCleanup(panel.close)
        factor = int(scale or 1)

        left, top, w, h = display.geometry(panel.window)
        self.assertEqual((w, h), (CLIENT[0] * factor, CLIENT[1] * factor))
        self.assertEqual((left, top), corner)
        self.assertTrue(left >= 0 and top >= 0 and left + w <= width and top + h <= height,
                        (left, top, w, h))

        # xdotool puts the pointer where asked only on screen: off it, the
        # click would land elsewhere and the port would stay shut.
        scaled = lambda place: tuple(v * factor for v in center(*place))
        panel.click(*scaled(BUTTON1))  # "打开" with COM1
        panel.wait_holding(unit.device)
        panel.click(*scaled((*key_place(5), *KEY_SIZE)))  # "发码" is selected at start
        self.assertEqual(unit.wait_received(1), [0x45])


if __name__ == "__main__":
    config.main()
