#!/usr/bin/env python3
"""The Windows program under Wine: the x86_64 comc.exe runs in a fresh
prefix on a private Xvfb, with COM1 and COM5 mapped to pseudo-terminals that
play the remote-control unit (and COM4 to a link to one that can be pulled
out and plugged in again), and is driven by the Win32 test driver. Both
executables (the i686 release and the x86_64 build) are checked as files.

    test_wine.py --source SOURCE_DIR --root BUILD_ROOT

BUILD_ROOT is where tests/windows/build-for-tests built them.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import test_args  # noqa: E402
import pe_file  # noqa: E402
from driver_client import FORM_CLASS  # noqa: E402
from pty_line import PtyLine, ReplugLine  # noqa: E402
from source_facts import KEY_COUNT, KEY_SIZE, form_caption, key_place, window_text  # noqa: E402
from wine_fixture import WineFixture, comc_exe, work_folder  # noqa: E402
from wine_session import stop, wait_until  # noqa: E402

SOURCE = ROOT = None  # set from the command line
FIXTURE = SESSION = DRIVER = None
COM1 = COM5 = COM4 = None
APP_DIR = None

# Window and control styles the checks look at.
WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00020000, 0x00010000
WS_EX_DLGMODALFRAME, WS_EX_TOPMOST = 0x00000001, 0x00000008
BS_TYPEMASK, BS_PUSHBUTTON, BS_GROUPBOX, BS_AUTORADIOBUTTON = 0xF, 0x0, 0x7, 0x9
CBS_DROPDOWNLIST = 0x3
VK_TAB, VK_SPACE, VK_LEFT, VK_RIGHT = 0x09, 0x20, 0x25, 0x27

# The caption file beside comc.exe, in the ANSI code page of a Chinese system
# (GBK): what each line says, and the caption each key should then show.
CAPTION_FILE = "\r\n".join([
    "[OTHER]",
    "KEY5=别的节",
    "[KEY]",
    "KEY0=电源",
    'KEY1 = "  音量+ "',
    "key2=静音",
    "KEY7=",
    "KEY07=七",
    "KEY9 =  九  ",
    "KEY33=学习键",
    "KEY34=多余",
    "[PORT]",
    "COM2=COM5",
    r"COM3=\\.\COM9",
    "",
])
CAPTIONS = {k: str(k) for k in range(KEY_COUNT)}
CAPTIONS.update({0: "电源", 1: "  音量+ ", 2: "静音", 7: "", 9: "九", 33: "学习键"})


def scale(value, dpi):
    """Design pixels (96 dpi) to device pixels, rounded as the program rounds."""
    return (value * dpi + 48) // 96


def scaled_box(left, top, width, height, dpi):
    x, y = scale(left, dpi), scale(top, dpi)
    return x, y, scale(left + width, dpi) - x, scale(top + height, dpi) - y


def box_of(control):
    return control["left"], control["top"], control["width"], control["height"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def exe(arch):
    return comc_exe(ROOT, arch)


def find(children, text, window_class="Button"):
    matches = [c for c in children if c["text"] == text and c["class"] == window_class]
    if len(matches) != 1:
        raise AssertionError(f"{len(matches)} {window_class} controls read {text!r}")
    return matches[0]


def focused(children):
    return [c for c in children if c["focused"]]


class Panel:
    """One run of comc.exe in the session."""

    def __init__(self):
        self.proc = SESSION.start(os.path.join(APP_DIR, "comc.exe"), cwd=APP_DIR)
        self.window, self.children = DRIVER.window(timeout_ms=30000)

    def refresh(self):
        self.window, self.children = DRIVER.window()
        return self.children

    def close(self):
        """Closes the window as a user does; returns the program's exit code."""
        try:
            DRIVER.close()
            return self.proc.wait(timeout=30)
        finally:
            stop(self.proc)
            if self.proc in SESSION.children:
                SESSION.children.remove(self.proc)


def set_dpi(dpi):
    """The display density Wine reports, for programs started after this."""
    SESSION.import_registry("dpi", {
        key: {"LogPixels": f"dword:{dpi:08x}"}
        for key in (r"HKEY_CURRENT_USER\Control Panel\Desktop",
                    r"HKEY_CURRENT_CONFIG\Software\Fonts")})


def setUpModule():
    global FIXTURE, SESSION, DRIVER, COM1, COM5, COM4, APP_DIR
    COM1, COM5 = PtyLine(), PtyLine()
    # The link that stands for an adapter lives apart from the session's folder.
    COM4 = ReplugLine(work_folder(ROOT, "wine-run-devices"))
    # COM9, named by the caption file for COM3, is left unmapped: no such device.
    FIXTURE = WineFixture(ROOT, "wine-run", exe=exe("x86_64"),
                          caption_file=CAPTION_FILE.encode("gbk"),
                          ports={"COM1": COM1.path, "COM4": COM4.path, "COM5": COM5.path},
                          driver=True, lines=(COM1, COM5, COM4))
    SESSION, DRIVER, APP_DIR = FIXTURE.session, FIXTURE.driver, FIXTURE.app_dir


def tearDownModule():
    if FIXTURE is not None:
        FIXTURE.close()


class ExecutablesTest(unittest.TestCase):
    """Both builds as files: what they are, what they need, what they carry."""

    ARCHES = pe_file.ARCHES
    SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
                   "advapi32.dll", "setupapi.dll"}

    def test_windows_gui_programs_for_each_processor(self):
        for arch, machine, pe32plus in self.ARCHES:
            with self.subTest(arch=arch):
                self.assertEqual(pe_file.read_headers(exe(arch)),
                                 (machine, pe_file.SUBSYSTEM_WINDOWS_GUI, pe32plus))

    def test_only_system_libraries_are_needed(self):
        for arch, _, _ in self.ARCHES:
            with self.subTest(arch=arch):
                dump = subprocess.run([f"{arch}-w64-mingw32-objdump", "-p", exe(arch)],
                                      capture_output=True, text=True, check=True).stdout
                dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertTrue(dlls)
                self.assertLessEqual(dlls, self.SYSTEM_DLLS)

    def test_icon_manifest_and_version(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            major, minor, patch = map(int, re.search(
                r"project\(comc VERSION (\d+)\.(\d+)\.(\d+)", f.read()).groups())
        for arch, _, _ in self.ARCHES:
            with self.subTest(arch=arch):
                found = DRIVER.resources(windows_path(exe(arch)))
                self.assertEqual(sorted(found["icon"], key=lambda icon: icon["width"]),
                                 [{"width": size, "height": size, "colors": 0, "bits": 32}
                                  for size in (16, 20, 24, 32, 40, 48, 64, 256)])
                manifest = found["manifest"]
                self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                              manifest.replace("\n", " ").replace("  ", " "))
                self.assertIn("PerMonitorV2", manifest)
                self.assertIn("true/pm", manifest)
                version = found["version"]
                self.assertEqual((version["file_version_ms"], version["file_version_ls"]),
                                 ((major << 16) | minor, patch << 16))
                self.assertEqual(version["FileVersion"], f"{major}.{minor}.{patch}")
                self.assertEqual(version["OriginalFilename"], "comc.exe")

    def test_icon_file_is_the_drawn_one(self):
        with tempfile.TemporaryDirectory() as tmp:
            drawn = os.path.join(tmp, "comc.ico")
            subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "make-icon"), drawn],
                           check=True)
            with open(drawn, "rb") as a, open(os.path.join(SOURCE, "app", "comc.ico"), "rb") as b:
                self.assertEqual(a.read(), b.read())


class LayoutChecks:
    """The window and its controls at a display density (`dpi`)."""

    dpi = 96

    @classmethod
    def setUpClass(cls):
        cls.panel = Panel()

    @classmethod
    def tearDownClass(cls):
        cls.panel.close()

    def test_window_frame_position_and_size(self):
        window = self.panel.window
        self.assertEqual(window["class"], FORM_CLASS)
        self.assertEqual(window["dpi"], self.dpi)
        self.assertEqual((window["left"], window["top"]), (251, 129))
        self.assertEqual((window["client_width"], window["client_height"]),
                         (scale(382, self.dpi), scale(507, self.dpi)))
        style, ex_style = window["style"], window["ex_style"]
        self.assertEqual(style & WS_CAPTION, WS_CAPTION)
        self.assertTrue(style & WS_SYSMENU)
        self.assertFalse(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        self.assertTrue(ex_style & WS_EX_DLGMODALFRAME)
        self.assertTrue(ex_style & WS_EX_TOPMOST)

    def test_fixed_controls(self):
        children = self.panel.children
        cases = [
            ("Button", "工作模式", (24, 8, 337, 33), BS_GROUPBOX),
            ("ComboBox", "COM1", (56, 472, 57, 20), CBS_DROPDOWNLIST),
            ("Button", "打开", (120, 472, 57, 25), BS_PUSHBUTTON),
        ]
        for window_class, text, box, kind in cases:
            with self.subTest(text=text):
                control = find(children, text, window_class)
                self.assertEqual(box_of(control), scaled_box(*box, self.dpi))
                self.assertEqual(control["style"] & BS_TYPEMASK, kind)
        combo = find(children, "COM1", "ComboBox")
        # The system's own ports may follow the eight (tests/windows/test_wine_ports.py).
        self.assertEqual(combo["items"][:8], [f"COM{n}" for n in range(1, 9)])
        # Labels take the size of their text.
        for text, left, top in (("通信口:", 8, 480), ("返回值:", 288, 480)):
            with self.subTest(text=text):
                label = find(children, text, "Static")
                self.assertEqual((label["left"], label["top"]),
                                 (scale(left, self.dpi), scale(top, self.dpi)))
                self.assertGreater(label["width"], 0)
                self.assertGreater(label["height"], 0)

    def test_work_mode_group_holds_two_radio_buttons_side_by_side(self):
        children = self.panel.children
        group = find(children, "工作模式")
        gl, gt, gw, gh = box_of(group)
        radios = [find(children, text) for text in ("学习", "发码")]
        for radio in radios:
            self.assertEqual(radio["style"] & BS_TYPEMASK, BS_AUTORADIOBUTTON)
            left, top, width, height = box_of(radio)
            self.assertTrue(gl < left and left + width <= gl + gw, radio)
            self.assertTrue(gt < top and top + height <= gt + gh, radio)
        self.assertEqual(radios[0]["top"], radios[1]["top"])
        self.assertLess(radios[0]["left"] + radios[0]["width"], radios[1]["left"])

    def test_key_pad_layout_and_tab_order(self):
        children = self.panel.children
        # Z order is the tab order: the fixed controls, then the keys in key order.
        controls = [c for c in children if c["class"] != "Static"]
        self.assertEqual([c["text"] for c in controls[:5]],
                         ["工作模式", "学习", "发码", "COM1", "打开"])
        keys = controls[5:]
        self.assertEqual(len(keys), KEY_COUNT)
        for key, control in enumerate(keys):
            with self.subTest(key=key):
                self.assertEqual(control["class"], "Button")
                self.assertEqual(control["style"] & BS_TYPEMASK, BS_PUSHBUTTON)
                self.assertEqual(box_of(control), scaled_box(*key_place(key), *KEY_SIZE, self.dpi))


class StartUpTest(LayoutChecks, unittest.TestCase):
    """The window as it first shows, at 96 dpi, and its keyboard use."""

    def test_initial_state(self):
        children = self.panel.children
        self.assertEqual(self.panel.window["text"], form_caption())
        self.assertEqual(find(children, "学习")["check"], 0)
        self.assertEqual(find(children, "发码")["check"], 1)
        self.assertEqual(find(children, "COM1", "ComboBox")["selected"], 0)
        self.assertTrue(find(children, "COM1", "ComboBox")["enabled"])
        self.assertTrue(find(children, "打开")["enabled"])
        find(children, "返回值:", "Static")
        self.assertEqual([c["text"] for c in focused(children)], ["发码"])

    def test_key_captions_from_the_caption_file(self):
        keys = [c for c in self.panel.children if c["class"] != "Static"][5:]
        self.assertEqual({key: control["text"] for key, control in enumerate(keys)}, CAPTIONS)

    def test_keyboard_moves_through_the_tab_order_and_the_work_modes(self):
        def focus_on(text):
            wait_until(lambda: [c["text"] for c in focused(self.panel.refresh())] == [text],
                       20, f"the focus to reach {text!r}")

        DRIVER.click("发码")
        for expected in ("COM1", "打开"):
            DRIVER.key(VK_TAB)
            focus_on(expected)
        # Space presses the focused button: the port opens and closes.
        for caption in ("关闭", "打开"):
            DRIVER.key(VK_SPACE)
            focus_on(caption)
        for expected in (CAPTIONS[0], CAPTIONS[1]):
            DRIVER.key(VK_TAB)
            focus_on(expected)
        DRIVER.click("发码")
        for key, mode, other in ((VK_LEFT, "学习", "发码"), (VK_RIGHT, "发码", "学习")):
            DRIVER.key(key)
            focus_on(mode)
            self.assertEqual(find(self.panel.children, mode)["check"], 1)
            self.assertEqual(find(self.panel.children, other)["check"], 0)


class HighDpiTest(LayoutChecks, unittest.TestCase):
    """The same layout on a display of 144 dpi: every size scaled by 1.5."""

    dpi = 144

    @classmethod
    def setUpClass(cls):
        set_dpi(cls.dpi)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            set_dpi(96)


class ShutdownTest(unittest.TestCase):
    def test_closing_the_window_ends_the_program_with_0(self):
        self.assertEqual(Panel().close(), 0)


class TrafficTest(unittest.TestCase):
    """The port, the command bytes and the replies, with COM1 and COM5 on ptys."""

    @classmethod
    def setUpClass(cls):
        cls.panel = Panel()

    @classmethod
    def tearDownClass(cls):
        cls.panel.close()

    def setUp(self):
        COM1.drain()
        COM5.drain()

    def tearDown(self):
        children = self.panel.refresh()
        if any(c["text"] == "关闭" for c in children):
            DRIVER.click("关闭")
        DRIVER.select(0)
        DRIVER.click("发码")

    def label(self):
        children = self.panel.refresh()
        labels = [c for c in children
                  if c["class"] == "Static" and (c["left"], c["top"]) == (288, 480)]
        self.assertEqual(len(labels), 1)
        return labels[0]

    def combo(self):
        return [c for c in self.panel.refresh() if c["class"] == "ComboBox"][0]

    def open_port(self, index=0):
        DRIVER.select(index)
        DRIVER.click("打开")
        find(self.panel.refresh(), "关闭")

    def test_open_and_close_toggle_the_button_and_lock_the_list(self):
        for _ in range(2):
            DRIVER.click("打开")
            children = self.panel.refresh()
            find(children, "关闭")
            self.assertFalse(self.combo()["enabled"])
            ispeed, ospeed, cflag = COM1.settings()
            self.assertEqual((ispeed, ospeed), (13, 13))  # B9600
            self.assertEqual(cflag & 0o60, 0o60)          # CS8
            self.assertFalse(cflag & 0o400)               # PARENB
            self.assertFalse(cflag & 0o100)               # CSTOPB
            DRIVER.click("关闭")
            find(self.panel.refresh(), "打开")
            self.assertTrue(self.combo()["enabled"])

    def test_settings_the_program_does_not_set_are_kept(self):
        # XON/XOFF (fOutX, fInX) stay as the driver reports them.
        for on in (True, False):
            with self.subTest(software_flow=on):
                COM1.set_software_flow(on)
                try:
                    self.open_port()
                    self.assertEqual(COM1.software_flow(), (on, on))
                    self.assertEqual(COM1.settings()[:2], (13, 13))  # but 9600 baud
                    DRIVER.click("关闭")
                finally:
                    COM1.set_software_flow(False)

    def test_key_clicks_send_mode_base_plus_key_number(self):
        self.open_port()
        cases = [("发码", 5, 0x45), ("学习", 5, 0x05), ("学习", 33, 0x21), ("发码", 33, 0x61),
                 ("学习", 0, 0x00), ("发码", 0, 0x40)]
        for mode, key, _ in cases:
            DRIVER.click(mode)
            DRIVER.click(CAPTIONS[key])
        sent = COM1.read_exactly(len(cases))
        self.assertEqual(list(sent), [byte for _, _, byte in cases])
        self.assertFalse(COM1.pending())

    def test_key_click_with_no_port_open_sends_nothing(self):
        DRIVER.click(CAPTIONS[5])
        self.open_port()
        DRIVER.click(CAPTIONS[6])
        self.assertEqual(COM1.read_exactly(1), b"\x46")
        self.assertFalse(COM1.pending())

    def test_byte_the_line_cannot_take_is_dropped(self):
        # With XON/XOFF kept on, the unit's XOFF stops the line: the click's
        # write is cancelled after a short wait, the window goes on, and after
        # XON only the next click's byte goes out.
        COM1.set_software_flow(True)
        try:
            self.open_port()
            COM1.send(b"\x13")
            DRIVER.click(CAPTIONS[5])
            find(self.panel.refresh(), "关闭")
            COM1.send(b"\x11")
            DRIVER.click(CAPTIONS[6])
            self.assertEqual(COM1.read_exactly(1), b"\x46")
            self.assertFalse(COM1.pending())
        finally:
            COM1.set_software_flow(False)

    def test_each_tick_shows_the_last_reply_byte(self):
        self.open_port()
        width = self.label()["width"]
        # More than 1024 bytes take two ticks; the last one shows at the end.
        long_batch = bytes(i % 251 for i in range(1500))
        for batch, shown in ((b"\x0a\x7f\xc3", "返回值:C3"), (b"\xff", "返回值:FF"),
                             (b"\x11\x13\x0a", "返回值:0A"), (long_batch, "返回值:F4"),
                             (b"\x00", "返回值:00")):
            with self.subTest(batch=batch[:8]):
                COM1.send(batch)
                wait_until(lambda: self.label()["text"] == shown, 20, f"{shown} on the label")
        self.assertGreater(self.label()["width"], width)
        DRIVER.click("关闭")
        self.assertEqual(self.label()["text"], "返回值:00")

    def test_failed_open_shows_error_and_stays_closed(self):
        DRIVER.select(2)  # COM3, which the caption file maps to the absent \\.\COM9
        DRIVER.post_click("打开")
        box = DRIVER.answer_box("Error!\n\n")
        # The device tried and the cause, then the system's own message.
        self.assertTrue(box["box_text"].startswith("Error!\n\n无法打开 \\\\.\\COM9：设备不存在"),
                        box["box_text"])
        self.assertTrue(box["icon"])
        self.assertEqual(box["box_caption"], form_caption())
        self.assertEqual(len(box["buttons"]), 1)
        self.assertEqual(box["owner"], self.panel.window["hwnd"])
        self.assertFalse(box["owner_enabled"])  # modal
        children = self.panel.refresh()
        find(children, "打开")
        self.assertTrue(self.combo()["enabled"])
        self.assertEqual(self.combo()["selected"], 2)
        # Another port can be chosen and opened after that.
        self.open_port(0)
        DRIVER.click(CAPTIONS[5])
        self.assertEqual(COM1.read_exactly(1), b"\x45")

    def test_caption_file_maps_a_list_item_to_another_device(self):
        self.open_port(1)  # COM2, which the caption file maps to COM5
        DRIVER.click(CAPTIONS[5])
        self.assertEqual(COM5.read_exactly(1), b"\x45")
        self.assertFalse(COM1.pending())


class UnplugTest(unittest.TestCase):
    """COM4's device goes away while the port is open, and comes back."""

    @classmethod
    def setUpClass(cls):
        cls.LOST, cls.BACK = window_text("PortLostText"), window_text("PortBackText")
        cls.panel = Panel()

    @classmethod
    def tearDownClass(cls):
        cls.panel.close()

    def tearDown(self):
        if any(c["text"] == "关闭" for c in self.panel.refresh()):
            DRIVER.click("关闭")
        if COM4.line is None:
            COM4.plug()
        DRIVER.select(0)

    def shown(self):
        """(button caption, state beside it, list enabled, window enabled)."""
        children = self.panel.refresh()
        button = [c for c in children if c["class"] == "Button" and c["text"] in ("打开", "关闭")]
        state = [c for c in children
                 if c["class"] == "Static" and (c["left"], c["top"]) == (184, 480)]
        combo = [c for c in children if c["class"] == "ComboBox"][0]
        self.assertEqual((len(button), len(state)), (1, 1))
        return button[0]["text"], state[0]["text"], combo["enabled"], self.panel.window["enabled"]

    def wait_shown(self, expected):
        wait_until(lambda: self.shown() == expected, 30, f"the panel to show {expected}")

    def open_com4(self):
        DRIVER.select(3)
        DRIVER.click("打开")
        self.assertEqual(self.shown(), ("关闭", "", False, True))

    def test_the_port_is_let_go_shown_lost_and_reopened_when_the_device_is_back(self):
        self.open_com4()
        DRIVER.click(CAPTIONS[5])
        self.assertEqual(COM4.line.read_exactly(1), b"\x45")

        COM4.unplug()
        # The next tick finds it gone; no box disables the window.
        self.wait_shown(("关闭", self.LOST, False, True))
        DRIVER.click(CAPTIONS[6])  # taken by nothing, and not kept for later

        COM4.plug()
        self.wait_shown(("关闭", self.BACK, False, True))
        self.assertEqual(COM4.line.settings()[:2], (13, 13))  # B9600, set again
        self.assertFalse(COM4.line.pending())
        DRIVER.click(CAPTIONS[5])
        self.assertEqual(COM4.line.read_exactly(1), b"\x45")
        COM4.line.send(b"\x24")
        wait_until(lambda: any(c["text"] == "返回值:24" for c in self.panel.refresh()), 20,
                   "the reply on the label")

        DRIVER.click("关闭")
        self.assertEqual(self.shown(), ("打开", "", True, True))

    def test_close_while_waiting_gives_up(self):
        self.open_com4()
        COM4.unplug()
        self.wait_shown(("关闭", self.LOST, False, True))
        DRIVER.click("关闭")
        self.assertEqual(self.shown(), ("打开", "", True, True))
        COM4.plug()
        # Opened again by hand, it works.
        self.open_com4()
        DRIVER.click(CAPTIONS[5])
        self.assertEqual(COM4.line.read_exactly(1), b"\x45")


def main():
    global SOURCE, ROOT
    (SOURCE, ROOT), rest = test_args.parse_paths("source", "root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
