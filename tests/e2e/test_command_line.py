"""The panel's command line and where it finds its caption file, on the real binary."""

import os
import pty
import re
import shutil
import tempfile
import unittest

import config
import procs
from panel import Panel
from xdisplay import XDisplay

USAGE = "usage: comc [--help | --version]\n"
CAPTIONS = "[KEY]\nKEY1=电源\n"


def run_comc(*args, display=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env.pop("WAYLAND_DISPLAY", None)
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    result = procs.run([config.COMC, *args], env=env, timeout=20)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


class CommandLineTest(unittest.TestCase):
    def test_help_and_version_need_no_display(self):
        code, out, err = run_comc("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith(USAGE), out)
        for place in ("beside the executable", "$XDG_CONFIG_HOME/comc/comc.ini",
                      "~/.config/comc/comc.ini", "$XDG_CONFIG_DIRS", "/etc/xdg"):
            self.assertIn(place, out)
        self.assertEqual(run_comc("-h"), (0, out, ""))

        self.assertEqual(run_comc("--version"),
                         (0, f"comc {os.environ['COMC_PROJECT_VERSION']}\n", ""))

    def test_other_arguments_change_nothing(self):
        # Qt's own options among them: they never reach Qt. "--help" only counts first.
        display = XDisplay()
        self.addCleanup(display.close)
        shots = []
        for args in ((), ("-platform", "offscreen", "-style", "windows", "-reverse",
                          "-geometry", "100x100+0+0", "foo"),
                     ("--bogus", "--version=2", "COM1"), ("", "--help")):
            panel = Panel(display, config.COMC, CAPTIONS, args=args)
            try:
                self.assertEqual(display.geometry(panel.window), (251, 129, 382, 507), args)
                display.park_pointer()
                shots.append(panel.screenshot())
            finally:
                panel.close()
        for args, shot in zip(("qt options", "unknown options", "empty first"), shots[1:]):
            self.assertTrue(shots[0] == shot, f"the window looks different with {args}")

    def test_no_display_is_one_line_and_exit_1(self):
        # A display number no server listens on: nothing answers at its socket.
        unused = f":{4000 + os.getpid() % 1000}"
        for display, reason in ((None, "no display (DISPLAY is not set)"),
                                (unused, f'cannot connect to display "{unused}"')):
            with self.subTest(display=display):
                self.assertEqual(run_comc(display=display),
                                 (1, "", f"comc: cannot open the window: {reason}\n"))


class CaptionFileSearchTest(unittest.TestCase):
    """Which file wins shows in the device COM1 opens: each place maps it elsewhere."""

    @classmethod
    def setUpClass(cls):
        cls.display = XDisplay()
        cls.addClassCleanup(cls.display.close)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="comc-search-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.lines = {}
        for place in ("beside", "link", "config_home", "home", "dir1", "dir2"):
            master, slave = pty.openpty()
            self.addCleanup(os.close, master)
            self.lines[place] = os.ttyname(slave)
            os.close(slave)

    def caption_file(self, place):
        return f"[PORT]\nCOM1={self.lines[place]}\n"

    def put(self, folder, place):
        path = os.path.join(self.root, folder, "comc", "comc.ini")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(self.caption_file(place))
        return os.path.dirname(os.path.dirname(path))

    def assert_opens(self, place, **kwargs):
        panel = Panel(self.display, config.COMC, **kwargs)
        self.addCleanup(panel.close)
        panel.click_button1()
        panel.wait_holding(self.lines[place])

    def test_beside_the_real_executable_when_started_through_a_symlink(self):
        link = os.path.join(self.root, "bin")
        os.makedirs(link)
        with open(os.path.join(link, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(self.caption_file("link"))
        self.assert_opens("beside", ini_text=self.caption_file("beside"), through=link,
                          env={"XDG_CONFIG_HOME": self.put("cfg", "config_home")})

    def test_config_home_before_config_dirs(self):
        dirs = f"{self.put('dir1', 'dir1')}:{self.put('dir2', 'dir2')}"
        self.assert_opens("config_home", env={"XDG_CONFIG_HOME": self.put("cfg", "config_home"),
                                              "XDG_CONFIG_DIRS": dirs})

    def test_unset_config_home_means_dot_config_in_home(self):
        home = os.path.join(self.root, "home")
        self.put("home/.config", "home")
        self.assert_opens("home", env={"XDG_CONFIG_HOME": None, "HOME": home,
                                       "XDG_CONFIG_DIRS": self.put("dir1", "dir1")})

    def test_config_dirs_in_order_when_nothing_else_exists(self):
        dirs = f"{os.path.join(self.root, 'none')}:{self.put('dir2', 'dir2')}:" \
               f"{self.put('dir1', 'dir1')}"
        self.assert_opens("dir2", env={"XDG_CONFIG_DIRS": dirs})


if __name__ == "__main__":
    config.main()
