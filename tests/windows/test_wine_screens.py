#!/usr/bin/env python3
"""comc.exe on small Wine virtual desktops: the whole window inside the work
area, at its designed place wherever that fits, and "打开" and a key reachable
and working, with COM1 mapped to a pseudo-terminal.

    test_wine_screens.py --root BUILD_ROOT

BUILD_ROOT is where tests/windows/build-for-tests built the programs.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import test_args  # noqa: E402
from pty_line import PtyLine  # noqa: E402
from wine_fixture import WineFixture, comc_exe  # noqa: E402
from wine_session import stop  # noqa: E402

ROOT = None  # set from the command line
PLACE = (251, 129)

# Desktops as `explorer /desktop=small,WxH` makes them; the work area is what
# Wine's desktop leaves once its own task bar, if it shows one, is taken off.
DESKTOPS = ["800x600", "1024x600", "1280x1024"]


class SmallDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.com1 = PtyLine()
        cls.fixture = WineFixture(ROOT, "wine-screens", exe=comc_exe(ROOT),
                                  caption_file=b"[KEY]\r\nKEY5=K5\r\n",
                                  ports={"COM1": cls.com1.path}, driver=True, lines=(cls.com1,))
        cls.session, cls.driver = cls.fixture.session, cls.fixture.driver

    @classmethod
    def tearDownClass(cls):
        cls.fixture.close()

    def use_desktop(self, size):
        """Every program started from now on runs on a virtual desktop of `size`,
        the driver as well as the panel, so the one finds the other."""
        self.session.import_registry("desktop", {
            r"HKEY_CURRENT_USER\Software\Wine\Explorer": {"Desktop": '"small"'},
            r"HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops": {"small": f'"{size}"'},
        })

    def test_whole_window_in_the_work_area_and_a_port_opens(self):
        for size in DESKTOPS:
            with self.subTest(desktop=size):
                self.use_desktop(size)
                self.check_desktop(*map(int, size.split("x")))

    def check_desktop(self, width, height):
        app = self.fixture.app_dir
        proc = self.session.start(os.path.join(app, "comc.exe"), cwd=app)
        try:
            window, children = self.driver.window(timeout_ms=30000)
            work = (window["work_left"], window["work_top"], window["work_right"],
                    window["work_bottom"])
            self.assertTrue(work[2] <= width and work[3] <= height, work)
            box = (window["left"], window["top"], window["left"] + window["width"],
                   window["top"] + window["height"])
            self.assertTrue(box[0] >= work[0] and box[1] >= work[1] and box[2] <= work[2]
                            and box[3] <= work[3], f"window {box} outside the work area {work}")
            if PLACE[1] + window["height"] <= work[3]:
                self.assertEqual(box[:2], PLACE)
            else:
                # Moved up by the least: its bottom edge on the work area's.
                self.assertEqual(box[:2], (PLACE[0], work[3] - window["height"]))
            for text in ("打开", "K5"):
                [control] = [c for c in children if c["text"] == text]
                self.assertTrue(control["under_pointer"], f"{text} is covered or off screen")
            self.driver.click("打开")
            self.driver.click("K5")  # "发码" is selected at start
            self.assertEqual(self.fixture.lines[0].read_exactly(1), b"\x45")
            self.driver.click("关闭")
            self.driver.close()
            proc.wait(timeout=30)
        finally:
            stop(proc)
            self.session.children.remove(proc)


def main():
    global ROOT
    (ROOT,), rest = test_args.parse_paths("root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
