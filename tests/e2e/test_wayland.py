"""The panel in a Wayland session. In a headless Weston with an X server beside
it the panel goes to X, at its place and asking to stay on top; a platform the
user chose is kept; with no X server it opens on Weston. On a Weston whose
seat is a real pointer (its X11 backend, in an Xvfb) a user opens a port and
presses keys, on Wayland and under Weston's Xwayland."""

import os
import re
import shutil
import subprocess
import tempfile
import termios
import unittest

import config
import procs
from panel import LABEL1, Panel
from source_facts import form_caption
from unit_peer import UnitPeer
import weston
from weston import Weston
from xdisplay import XDisplay, wait_until

# The title bar the panel draws itself on Wayland (ui/qt/title_bar.h), and its
# close box's middle, in the window.
TITLE_BAR = 24
CLOSE_BOX = (382 - 12, 12)
CLIENT = (382, 507)
# "返回值:" and the reply shown after it.
LABEL1_AREA = (LABEL1[0] - 4, LABEL1[1] - 6, 382 - (LABEL1[0] - 4), 24)


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.weston = Weston()
        self.addCleanup(self.weston.close)
        self.display = XDisplay(1280, 1024)
        self.addCleanup(self.display.close)
        self.session = self.weston.env

    def test_with_an_x_server_beside_it_the_panel_goes_to_x_at_its_place(self):
        unit = UnitPeer(config.UNIT)
        self.addCleanup(unit.stop)
        panel = Panel(self.display, config.COMC, f"[PORT]\nCOM1={unit.device}\n",
                      env=self.session)
        self.addCleanup(panel.close)
        self.assertEqual(self.display.geometry(panel.window), (251, 129, 382, 507))
        states = self.display.properties(panel.window)["_NET_WM_STATE"]
        self.assertIn("_NET_WM_STATE_ABOVE", states)
        panel.click_button1()
        panel.wait_holding(unit.device)
        panel.click_key(5)
        self.assertEqual(unit.wait_received(1), [0x45])

    def test_a_chosen_platform_is_kept_and_wayland_draws_the_window(self):
        self.assert_opens_on_weston(dict(self.display.env, **self.session,
                                         QT_QPA_PLATFORM="wayland"))

    def test_without_an_x_server_the_panel_opens_on_weston(self):
        env = dict(os.environ, **self.session)
        env.pop("DISPLAY", None)
        self.assert_opens_on_weston(env)

    def assert_opens_on_weston(self, env):
        folder = tempfile.mkdtemp(prefix="comc-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        binary = os.path.join(folder, "comc")
        shutil.copy2(config.COMC, binary)
        env = {k: v for k, v in env.items() if not k.startswith("QT_") or k == "QT_QPA_PLATFORM"}
        env.update(XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_CONFIG_DIRS=os.path.join(folder, "xdg"), WAYLAND_DEBUG="client")
        log_path = os.path.join(folder, "wayland.log")
        with open(log_path, "wb") as log:
            proc = procs.start([binary], cwd="/", env=env, stdout=log, stderr=log)
        self.addCleanup(procs.stop, proc)

        def log():
            with open(log_path, encoding="utf-8", errors="replace") as f:
                return f.read()

        def drawn():
            if proc.poll() is not None:
                raise AssertionError(f"comc exited with {proc.returncode}: {log()[-4000:]}")
            # Configured by the compositor, then a buffer attached and committed.
            text = log()
            acked = text.find(".ack_configure(")
            return acked >= 0 and re.search(r"wl_surface@\d+\.attach\(wl_buffer", text[acked:])

        wait_until(drawn, 20, "the window to be configured and drawn on Weston")
        text = log()
        self.assertIn(f'set_title("{form_caption()}")', text)
        # The client area under the panel's own title bar, and not Qt's title
        # bar, which would offer maximise and widen the window by its borders.
        size = f"382, {507 + TITLE_BAR}"
        self.assertRegex(text, rf"xdg_surface@\d+\.set_window_geometry\(0, 0, {size}\)")
        self.assertNotRegex(text, r"set_window_geometry\((?!0, 0, " + size + r"\))")
        # A fixed size the compositor is told of: nothing to resize or maximise to.
        self.assertRegex(text, rf"xdg_toplevel@\d+\.set_min_size\({size}\)")
        self.assertRegex(text, rf"xdg_toplevel@\d+\.set_max_size\({size}\)")
        self.assertEqual(self.display.visible_windows(proc.pid), [])
        self.assertIsNone(proc.poll())


def caption_file(unit):
    return f"[PORT]\nCOM1={unit.device}\n"


def parked_output(screen, output):
    """Weston's output, once the pointer is parked in its corner and the
    compositor has drawn it there (two looks alike)."""
    screen.park_pointer()
    last = [None]

    def settled():
        shot = screen.screenshot(output)
        same = shot == last[0]
        last[0] = shot
        return shot if same else None

    return wait_until(settled, 10, "Weston's output to settle", 0.1)


class PanelOnWeston(Panel):
    """The panel as a Wayland client of a Weston that draws into `screen`'s
    window, `output`. Its window is found, and clicked, on the output: its
    place (the title bar's corner) is where the output differs from `empty`,
    the output before the panel started, with the pointer parked."""

    def __init__(self, screen, output, empty, binary, ini_text, env):
        self.output_window, self.empty = output, empty
        super().__init__(screen, binary, ini_text, env=dict(env, DISPLAY=None,
                                                            QT_QPA_PLATFORM="wayland"))

    def _only_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"comc exited with {self.proc.returncode}: {self.output()}")
        box = self.box()
        return box[:2] if box is not None and box[2:] == (CLIENT[0], CLIENT[1] + TITLE_BAR) \
            else None

    def box(self):
        """Where the output shows anything but the empty desktop, once the
        pointer is parked: (x, y, w, h), or None."""
        return parked_output(self.display, self.output_window).difference_box(self.empty)

    def at(self, x, y):
        """Output coordinates of the point x,y of the window (its title bar's top at 0)."""
        return self.window[0] + x, self.window[1] + y

    def click(self, x, y):
        self.display.click(self.output_window, *self.at(x, y + TITLE_BAR))

    def screenshot_of_output(self):
        return self.display.screenshot(self.output_window)

    def screenshot(self):
        return self.screenshot_of_output().crop(*self.at(0, TITLE_BAR), *CLIENT)


class SeatTest(unittest.TestCase):
    """Weston on its X11 backend in an Xvfb: its output a window there, its seat
    the Xvfb's pointer and keyboard. xdotool moves and clicks that pointer
    (XTEST), and Weston takes it as input of its own and passes it on to the
    Wayland client under it, through its seat, focus and grabs, as a desktop
    compositor passes on a mouse's. What this cannot show is a compositor's own
    input devices (libinput), nor any compositor but Weston."""

    def start_weston(self, **options):
        self.screen = XDisplay(1280, 1024)
        self.addCleanup(self.screen.close)
        self.weston = Weston(on=self.screen, **options)
        self.addCleanup(self.weston.close)
        self.output = self.weston.output_window

        def desktop():
            shot = parked_output(self.screen, self.output)
            return shot if shot.pixel(640, 512) == weston.BACKGROUND else None

        self.empty = wait_until(desktop, 20, "Weston to draw its desktop")

    def unit(self):
        unit = UnitPeer(config.UNIT)
        self.addCleanup(unit.stop)
        return unit

    def assert_opens_and_sends(self, panel, unit):
        """"打开" opens the line at 9600 8N1, a click on key 5 sends 0x45 (send
        code), and the unit's echo shows after "返回值:"."""
        panel.click_button1()
        panel.wait_holding(unit.device)
        _, _, cflag, _, ispeed, ospeed, _ = unit.line_settings()
        self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
        self.assertEqual(cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB), termios.CS8)
        before = panel.screenshot().crop(*LABEL1_AREA)
        panel.click_key(5)
        self.assertEqual(unit.wait_received(1), [0x45])
        self.assertEqual(unit.wait_sent(1), [0x45])
        wait_until(lambda: panel.screenshot().crop(*LABEL1_AREA) != before, 10,
                   "the reply to show after 返回值")


class WaylandSeatTest(SeatTest):
    """The panel on Wayland alone (no DISPLAY), clicked through Weston's seat."""

    def setUp(self):
        self.start_weston()
        self.unit_peer = self.unit()
        self.panel = PanelOnWeston(self.screen, self.output, self.empty, config.COMC,
                                   caption_file(self.unit_peer), self.weston.env)
        self.addCleanup(self.panel.close)

    def test_a_click_opens_the_port_and_a_key_goes_out(self):
        self.assert_opens_and_sends(self.panel, self.unit_peer)

    def test_its_title_bar_moves_the_window_and_its_close_box_closes_it(self):
        panel = self.panel
        x, y = panel.window
        # The title drawn in the bar, left of the close box.
        bar = panel.screenshot_of_output().crop(x, y, CLOSE_BOX[0] - 12, TITLE_BAR)
        self.assertTrue(bar.ink(bar.background()))
        # Somewhere else wholly on the output; the compositor placed the window.
        to = (x + 300 if x < 500 else x - 300, y + 200 if y < 400 else y - 200)
        grip = panel.at(100, TITLE_BAR // 2)
        target = (grip[0] + to[0] - x, grip[1] + to[1] - y)
        # Below where the pointer's image falls while it drags the title bar.
        below = (0, 56, CLIENT[0], CLIENT[1] + TITLE_BAR - 56)
        window = panel.screenshot_of_output().crop(x + below[0], y + below[1], *below[2:])
        self.screen.tool("xdotool", "mousemove", "--window", str(self.output), *map(str, grip),
                         "mousedown", "1")

        def moved():
            # The compositor's move starts once the panel has asked for it, on
            # a motion after that: the pointer goes to the target until it has.
            for nudge in (1, 0):
                self.screen.tool("xdotool", "mousemove", "--window", str(self.output),
                                 str(target[0] + nudge), str(target[1]))
            shot = panel.screenshot_of_output()
            return shot.crop(to[0] + below[0], to[1] + below[1], *below[2:]) == window

        wait_until(moved, 20, "the window to follow the pointer")
        self.screen.tool("xdotool", "mouseup", "1")
        self.assertEqual(panel.box(), (*to, CLIENT[0], CLIENT[1] + TITLE_BAR))
        panel.window = to

        def ended():
            # A click that comes while the compositor is still ending the move
            # can be taken by it: click again until the panel has ended.
            if panel.proc.poll() is None:
                self.screen.click(self.output, *panel.at(*CLOSE_BOX))
                try:
                    panel.proc.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    return None
            return ("ended with", panel.proc.returncode)

        self.assertEqual(wait_until(ended, 30, "the close box to end the panel"), ("ended with", 0))
        self.assertIsNone(panel.box())


class XwaylandTest(SeatTest):
    """The panel as an X client of Weston's Xwayland (DISPLAY from Xwayland,
    WAYLAND_DISPLAY set, no platform chosen), under Weston's own X window
    manager. That manager frames the window and keeps its place, but knows no
    _NET_WM_STATE_ABOVE (not in its _NET_SUPPORTED): there a later window
    covers the panel. Those of GNOME and KDE are not tried here."""

    def test_the_panel_goes_to_x_at_its_place_and_a_key_goes_out(self):
        self.start_weston(xwayland=True)
        unit = self.unit()
        panel = Panel(self.weston.xwayland, config.COMC, caption_file(unit), env=self.weston.env)
        self.addCleanup(panel.close)
        # Its window is an X window: the panel took X (xcb), not Wayland.
        xwayland = self.weston.xwayland
        hints = xwayland.properties(panel.window)["WM_NORMAL_HINTS"]
        self.assertIn("user specified location: 251, 129", hints)

        # Xwayland's places are the output's: the client area shows there (once
        # the panel has moved its frame to its place), in a frame whose outer
        # corner is the panel's place.
        def shown():
            output = parked_output(self.screen, self.output)
            x, y, width, height = xwayland.geometry(panel.window)
            return (output, x, y) if output.crop(x, y, width, height) == panel.screenshot() \
                else None

        output, x, y = wait_until(shown, 20, "the panel to show on the output where X has it")
        width, height = CLIENT
        self.assertEqual(xwayland.geometry(panel.window)[2:], CLIENT)
        # The frame and its title are grey; the desktop and the frame's shadow
        # on it are its blue.
        desktop = lambda px, py: output.pixel(px, py)[2] - output.pixel(px, py)[0] > 20
        left = next(px for px in range(x - 1, 0, -1) if desktop(px, y + height // 2)) + 1
        top = next(py for py in range(y - 1, 0, -1) if desktop(x + width // 2, py)) + 1
        self.assertEqual((left, top), (251, 129))
        # Clicked through Xwayland's XTEST.
        self.assert_opens_and_sends(panel, unit)
        # A window opened later, over the panel, covers it on the output: the
        # middle of its white text box shows where the panel's own image (which
        # Xwayland keeps apart) is not white. Staying on top does not hold
        # under this window manager.
        cover = procs.start(["xmessage", "-geometry", f"200x200+{x + 50}+{y + 50}", "cover"],
                            env=xwayland.env, stderr=procs.subprocess.DEVNULL)
        self.addCleanup(procs.stop, cover)
        white = (255, 255, 255)
        self.assertNotEqual(panel.screenshot().pixel(150, 150), white)
        wait_until(lambda: parked_output(self.screen, self.output).pixel(x + 150, y + 150) == white,
                   20, "the later window to show over the panel")


if __name__ == "__main__":
    config.main()
