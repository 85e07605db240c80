#!/usr/bin/env python3
"""The port list and the open-failure reasons of the Windows program under
Wine: COM12 is mapped to a pseudo-terminal, so Wine lists it under
HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM, and the panel must offer it after COM8.

    test_wine_ports.py --root BUILD_ROOT

A port held by another program is not tested here: Wine does not refuse a
second unshared open of a serial device.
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

ROOT = None
FIXTURE = SESSION = DRIVER = COM12 = APP_DIR = None
SERIALCOMM = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
EIGHT = [f"COM{n}" for n in range(1, 9)]


def reg(*args):
    code, out, errors = SESSION.run(["reg", *args], timeout=60)
    if code != 0:
        raise AssertionError(f"reg {args} failed: {out} {errors}")


def setUpModule():
    global FIXTURE, SESSION, DRIVER, COM12, APP_DIR
    COM12 = PtyLine()
    FIXTURE = WineFixture(ROOT, "wine-ports-run", exe=comc_exe(ROOT),
                          caption_file="[PORT]\r\nCOM3=\\\\.\\COM9\r\n".encode("gbk"),
                          ports={"COM12": COM12.path}, driver=True, lines=(COM12,))
    SESSION, DRIVER, APP_DIR = FIXTURE.session, FIXTURE.driver, FIXTURE.app_dir


def tearDownModule():
    if FIXTURE is not None:
        FIXTURE.close()


class PortListTest(unittest.TestCase):
    def setUp(self):
        self.proc = SESSION.start(os.path.join(APP_DIR, "comc.exe"), cwd=APP_DIR)
        DRIVER.window(timeout_ms=30000)
        self.addCleanup(self.close)

    def close(self):
        try:
            DRIVER.close()
            self.proc.wait(timeout=30)
        finally:
            stop(self.proc)
            if self.proc in SESSION.children:
                SESSION.children.remove(self.proc)

    def combo(self):
        _, children = DRIVER.window()
        return [c for c in children if c["class"] == "ComboBox"][0]

    def test_system_port_follows_com8_and_opens(self):
        items = self.combo()["items"]
        self.assertEqual(items[:8], EIGHT)
        self.assertIn("COM12", items[8:])
        index = items.index("COM12")
        dropped = DRIVER.drop()
        self.assertTrue(dropped["items"][index].startswith("COM12  \\\\.\\COM12"),
                        dropped["items"][index])
        self.assertIn("（不存在）", dropped["items"][2])  # COM3, mapped to the absent COM9
        self.assertGreater(dropped["dropped_width"], dropped["width"])
        # Closed again, the box shows the items themselves.
        self.assertEqual(self.combo()["items"], items)

        DRIVER.select(index)
        DRIVER.click("打开")
        _, children = DRIVER.window()
        self.assertTrue(any(c["text"] == "关闭" for c in children))
        DRIVER.click("5")
        self.assertEqual(COM12.read_exactly(1), b"\x45")
        DRIVER.click("关闭")

    def test_list_is_read_again_on_each_drop_down(self):
        reg("add", SERIALCOMM, "/v", r"\Device\ComcTest", "/t", "REG_SZ", "/d", "COM15", "/f")
        self.assertNotIn("COM15", self.combo()["items"])
        DRIVER.drop()
        items = self.combo()["items"]
        self.assertIn("COM15", items)
        # Selected, it stays when it goes; unselected, it goes.
        DRIVER.select(items.index("COM15"))
        reg("delete", SERIALCOMM, "/v", r"\Device\ComcTest", "/f")
        DRIVER.drop()
        combo = self.combo()
        self.assertIn("COM15", combo["items"])
        self.assertEqual(combo["items"][combo["selected"]], "COM15")
        # Opening it names the device and says it is missing.
        DRIVER.post_click("打开")
        box = DRIVER.answer_box("Error!\n\n")
        self.assertTrue(box["icon"])
        self.assertTrue(box["box_text"].startswith("Error!\n\n无法打开 \\\\.\\COM15："),
                        box["box_text"])
        DRIVER.select(0)
        DRIVER.drop()
        self.assertNotIn("COM15", self.combo()["items"])


def main():
    global ROOT
    (ROOT,), rest = test_args.parse_paths("root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
