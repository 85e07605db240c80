"""The panel on a line: open and close, command bytes out, replies shown, a failed open."""

import os
import re
import signal
import termios
import time
import unittest

import config
from panel import BUTTON1, LABEL1, LEARN_ITEM, Panel, center
from unit_peer import UnitPeer
from xdisplay import XDisplay, wait_until

# Label1 and the room it grows into up to the window's right edge.
LABEL1_AREA = (LABEL1[0] - 4, LABEL1[1] - 6, 382 - (LABEL1[0] - 4), 24)
PREFIX_WIDTH = 36  # "返回值", three 12-pixel characters


def caption_file(ports):
    return "[PORT]\n" + "".join(f"{name}={device}\n" for name, device in ports.items())


class TrafficTest(unittest.TestCase):
    def setUp(self):
        self.display = XDisplay()
        self.addCleanup(self.display.close)

    def unit(self, *options):
        unit = UnitPeer(config.UNIT, *options)
        self.addCleanup(unit.stop)
        return unit

    def panel(self, ports):
        panel = Panel(self.display, config.COMC, caption_file(ports))
        self.addCleanup(panel.close)
        return panel

    def label(self, panel):
        return panel.screenshot().crop(*LABEL1_AREA)

    def wait_label_change(self, panel, previous, timeout=10):
        """The label once it differs from `previous` and has settled (two equal looks)."""
        last = [None]

        def changed_and_settled():
            now = self.label(panel)
            settled = now != previous and now == last[0]
            last[0] = now
            return now if settled else None

        return wait_until(changed_and_settled, timeout, "Label1 to show a new reply", 0.1)

    def save(self, panel, name):
        panel.screenshot().save_ppm(os.path.join(config.ARTIFACTS, name))

    def assert_line_9600_8n1(self, unit):
        iflag, oflag, cflag, lflag, ispeed, ospeed, _ = unit.line_settings()
        self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
        self.assertEqual(cflag & termios.CSIZE, termios.CS8)
        self.assertFalse(cflag & (termios.PARENB | termios.CSTOPB | termios.CRTSCTS), hex(cflag))
        self.assertEqual(cflag & (termios.CREAD | termios.CLOCAL), termios.CREAD | termios.CLOCAL)
        # Raw: every byte value passes both ways untouched.
        self.assertFalse(lflag & (termios.ICANON | termios.ECHO | termios.ISIG), hex(lflag))
        self.assertFalse(iflag & (termios.IXON | termios.IXOFF | termios.ICRNL | termios.ISTRIP),
                         hex(iflag))
        self.assertFalse(oflag & termios.OPOST, hex(oflag))

    def test_commands_out_and_the_last_reply_shown(self):
        echo_burst = self.unit("--burst", "3")  # a command byte b comes back as b, b+1, b+2
        first_only = self.unit("--reply", "21")
        third_only = self.unit("--reply", "23")
        panel = self.panel({"COM1": echo_burst.device, "COM2": first_only.device,
                            "COM4": third_only.device})
        self.display.park_pointer()
        initial = self.label(panel)

        panel.click_button1()  # "打开" with COM1
        panel.wait_holding(echo_burst.device)
        self.assert_line_9600_8n1(echo_burst)
        self.assertTrue(echo_burst.held_exclusively())

        panel.click_key(5)  # "发码" is selected at start
        self.assertEqual(echo_burst.wait_received(1), [0x45])
        shows_45_46_47 = self.wait_label_change(panel, initial)

        panel.click(*LEARN_ITEM)
        panel.click_key(33)
        self.assertEqual(echo_burst.wait_received(2), [0x45, 0x21])
        after_burst = self.wait_label_change(panel, shows_45_46_47)
        self.save(panel, "reply-after-burst.ppm")

        panel.click_button1()  # "关闭"
        panel.wait_holding(echo_burst.device, holding=False)
        self.assertFalse(echo_burst.held_exclusively())

        # The same label showing a lone first and a lone third byte of that burst.
        lone = {}
        for steps, unit, byte in ((1, first_only, 0x21), (2, third_only, 0x23)):
            panel.choose_port(steps)
            panel.click_button1()
            panel.wait_holding(unit.device)
            panel.click_key(10)  # still "学习"
            self.assertEqual(unit.wait_received(1), [0x0A])
            lone[byte] = self.wait_label_change(panel, after_burst if byte == 0x21 else lone[0x21])
            panel.click_button1()
            panel.wait_holding(unit.device, holding=False)

        self.assertTrue(after_burst == lone[0x23], "the label does not show the third byte")
        self.assertTrue(after_burst != lone[0x21])
        self.assertTrue(shows_45_46_47 != after_burst)
        prefix = (0, 0, 4 + PREFIX_WIDTH, LABEL1_AREA[3])
        for shown in (shows_45_46_47, after_burst, lone[0x21]):
            self.assertTrue(shown.crop(*prefix) == initial.crop(*prefix), "返回值 changed")
        # One byte per click and nothing else, ever.
        self.assertEqual(echo_burst.received(), [0x45, 0x21])
        self.assertEqual(echo_burst.wait_sent(6), [0x45, 0x46, 0x47, 0x21, 0x22, 0x23])
        self.assertEqual(first_only.received(), [0x0A])
        self.assertEqual(third_only.received(), [0x0A])

    def test_failed_open_shows_error_and_the_list_stays_usable(self):
        unit = self.unit()
        missing = os.path.join(self.display.env.get("TMPDIR", "/tmp"),
                               f"comc-e2e-missing-{os.getpid()}-{time.monotonic_ns()}")
        self.assertFalse(os.path.exists(missing))
        panel = self.panel({"COM1": unit.device, "COM3": missing})
        panel.choose_port(2)  # COM3
        self.display.park_pointer()
        button_before = panel.screenshot().crop(*BUTTON1)

        panel.click_button1()
        box = wait_until(lambda: [w for w in self.display.visible_windows(panel.proc.pid)
                                  if w != panel.window], 10, "the message box")
        self.assertEqual(len(box), 1, box)
        box = box[0]
        props = self.display.properties(box)
        self.assertEqual(int(props["WM_TRANSIENT_FOR"].split("#")[-1], 16), panel.window)
        self.assertIn("_NET_WM_STATE_MODAL", re.split(r",\s*", props["_NET_WM_STATE"]))
        self.display.screenshot(box).save_ppm(os.path.join(config.ARTIFACTS, "error-box.ppm"))

        self.display.tool("xdotool", "windowfocus", "--sync", str(box))
        self.display.key("Return")
        wait_until(lambda: not self.display.is_viewable(box), 10, "the message box to go")
        self.assertEqual(self.display.visible_windows(panel.proc.pid), [panel.window])
        self.assertFalse({unit.device, missing} & panel.open_devices())
        self.display.park_pointer()
        self.assertTrue(panel.screenshot().crop(*BUTTON1) == button_before, "Button1 changed")

        panel.choose_port(-2)  # back to COM1
        panel.click_button1()
        panel.wait_holding(unit.device)
        panel.click_key(5)
        self.assertEqual(unit.wait_received(1), [0x45])

    def test_the_port_is_let_go_however_the_panel_is_ended(self):
        # A signal ends it as closing its window does; a display that goes away
        # makes Qt end the program from inside.
        endings = (("SIGTERM", -signal.SIGTERM), ("SIGHUP", -signal.SIGHUP),
                   ("SIGINT", -signal.SIGINT), ("the X server dies", 1))
        for ending, status in endings:
            with self.subTest(ending=ending):
                display = XDisplay()
                self.addCleanup(display.close)
                unit = self.unit()
                panel = Panel(display, config.COMC, caption_file({"COM1": unit.device}))
                self.addCleanup(panel.close)
                panel.click_button1()
                panel.wait_holding(unit.device)
                self.assertTrue(os.path.exists(unit.lock_file()))
                self.assertTrue(unit.exclusive_flag())
                if ending.startswith("SIG"):
                    panel.proc.send_signal(getattr(signal, ending))
                else:
                    display.close()
                self.assertEqual(panel.proc.wait(timeout=30), status, panel.output())
                self.assertFalse(os.path.exists(unit.lock_file()))
                self.assertFalse(unit.exclusive_flag())
                self.assertFalse(unit.held_exclusively())


if __name__ == "__main__":
    config.main()
