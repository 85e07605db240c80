"""The real comc binary in a folder of its own, beside its own caption file."""

import os
import shutil
import sys
import tempfile

import procs
from xdisplay import wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from source_facts import KEY_SIZE, key_place  # noqa: E402,F401 (the tests take them from here)

# Client-area places of the controls, as the form lays them out.
BUTTON1 = (120, 472, 57, 25)
COMBOBOX1 = (56, 472, 57, 20)
LABEL1 = (288, 480)
LABEL2 = (8, 480)
LEARN_ITEM = (60, 28)  # "学习", the work-mode group's first item


def center(x, y, w, h):
    return x + w // 2, y + h // 2


class Panel:
    def __init__(self, display, binary, ini_text=None, args=(), timeout=20, env=None,
                 through=None):
        """`env` adds to or overrides the environment; with `through`, a folder, the
        panel starts through a symlink there to its copy."""
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="comc-e2e-")
        # A copy, not a symlink: the caption file is found beside /proc/self/exe.
        self.binary = os.path.join(self.folder, "comc")
        shutil.copy2(binary, self.binary)
        if ini_text is not None:
            with open(os.path.join(self.folder, "comc.ini"), "w", encoding="utf-8") as f:
                f.write(ini_text)
        start = self.binary
        if through is not None:
            start = os.path.join(through, "comc")
            os.symlink(self.binary, start)
        env = {k: v for k, v in display.env.items() if not k.startswith("QT_")} | {
            # No caption file of the machine's or the user's may reach a test.
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_CONFIG_DIRS": os.path.join(self.folder, "xdg"),
        } | (env or {})
        env = {k: v for k, v in env.items() if v is not None}
        env["XDG_RUNTIME_DIR"] = self.folder
        self.output_path = os.path.join(self.folder, "output.txt")
        with open(self.output_path, "wb") as output:
            # Started from elsewhere, so only the executable's own folder can supply the caption file.
            self.proc = procs.start([start, *args], cwd="/", env=env, stdout=output,
                                    stderr=output)
        try:
            self.window = wait_until(self._only_window, timeout, "the panel's window")
        except BaseException:
            self.close()
            raise

    def _only_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"comc exited with {self.proc.returncode}: {self.output()}")
        windows = self.display.visible_windows(self.proc.pid)
        return windows[0] if len(windows) == 1 else None

    def output(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        procs.stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)

    # -- driving it ---------------------------------------------------------

    def click(self, x, y):
        self.display.click(self.window, x, y)

    def click_key(self, k):
        self.click(*center(*key_place(k), *KEY_SIZE))

    def click_button1(self):
        self.click(*center(*BUTTON1))

    def choose_port(self, steps):
        """Opens the port list and moves `steps` entries down (negative: up), then picks."""
        self.click(*center(*COMBOBOX1))
        wait_until(lambda: len(self.display.visible_windows(self.proc.pid)) > 1, 10,
                   "the port list to drop down")
        self.display.key(*(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
        wait_until(lambda: len(self.display.visible_windows(self.proc.pid)) == 1, 10,
                   "the port list to close")

    def screenshot(self):
        return self.display.screenshot(self.window)

    # -- what it holds ------------------------------------------------------

    def open_devices(self):
        """Paths the panel process has open."""
        fd_dir = f"/proc/{self.proc.pid}/fd"
        paths = set()
        try:
            names = os.listdir(fd_dir)
        except OSError:
            return paths
        for name in names:
            try:
                paths.add(os.readlink(os.path.join(fd_dir, name)))
            except OSError:
                pass
        return paths

    def wait_holding(self, device, holding=True, timeout=10):
        wait_until(lambda: (device in self.open_devices()) == holding, timeout,
                   f"the panel to {'open' if holding else 'close'} {device}")
