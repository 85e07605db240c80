"""The window on screens of several sizes and scales: wholly on screen, at its
designed place wherever that fits, and a port can be opened and a key pressed."""

import os
import tempfile
import unittest

import config
import procs
from panel import BUTTON1, KEY_SIZE, Panel, center, key_place
from unit_peer import UnitPeer
from xdisplay import XDisplay, wait_until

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


# A task bar's room at the bottom of the screen, kept free by the window manager.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>40</bottom><left>0</left><right>0</right></margins>
</openbox_config>
"""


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

    def test_a_window_manager_s_frame_and_task_bar_are_kept_clear_of(self):
        # 1024x600 less a 40-pixel task bar: the frame's title bar pushes the
        # window further up than its client area alone would.
        display = XDisplay(1024, 600)
        self.addCleanup(display.close)
        folder = tempfile.mkdtemp(prefix="comc-openbox-")
        rc = os.path.join(folder, "rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(OPENBOX_CONFIG)
        manager = procs.start(["openbox", "--sm-disable", "--config-file", rc],
                              env=dict(display.env, HOME=folder), stdout=procs.subprocess.DEVNULL,
                              stderr=procs.subprocess.DEVNULL)
        self.addCleanup(procs.stop, manager)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in display.tool(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 20, "openbox to manage the screen")
        unit = UnitPeer(config.UNIT)
        self.addCleanup(unit.stop)
        panel = Panel(display, config.COMC, f"[PORT]\nCOM1={unit.device}\n")
        self.addCleanup(panel.close)

        def outer():
            props = display.properties(panel.window)
            if "_NET_FRAME_EXTENTS" not in props:
                return None
            left, right, top, bottom = (int(v) for v in props["_NET_FRAME_EXTENTS"].split(","))
            x, y, w, h = display.geometry(panel.window)
            return x - left, y - top, w + left + right, h + top + bottom

        def placed():
            box = outer()
            return box if box and box[1] + box[3] == 560 else None

        x, y, w, h = wait_until(placed, 20, f"the framed window to sit on the task bar: {outer()}")
        self.assertEqual((x, y), (251, 560 - h))
        panel.click(*center(*BUTTON1))
        panel.wait_holding(unit.device)
        panel.click_key(5)
        self.assertEqual(unit.wait_received(1), [0x45])


if __name__ == "__main__":
    config.main()
