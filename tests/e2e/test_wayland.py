"""The panel in a Wayland session (a headless Weston): with an X server beside
it the panel goes to X, where its place and staying on top hold; a platform
the user chose is kept; with no X server it opens on Weston."""

import os
import re
import shutil
import tempfile
import unittest

import config
import procs
from panel import BUTTON1, KEY_SIZE, Panel, center, key_place
from source_facts import form_caption
from unit_peer import UnitPeer
from weston import Weston
from xdisplay import XDisplay, wait_until

# The title bar the panel draws itself on Wayland (ui/qt/title_bar.h).
TITLE_BAR = 24


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.weston = Weston()
        self.addCleanup(self.weston.close)
        self.display = XDisplay(1280, 1024)
        self.addCleanup(self.display.close)
        # A path, so the panel finds the socket whatever its runtime directory.
        self.session = dict(self.weston.env, WAYLAND_DISPLAY=os.path.join(
            self.weston.runtime_dir, self.weston.socket))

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


if __name__ == "__main__":
    config.main()
