"""A Weston of the tests' own, in a private runtime directory: headless, or
drawing its output into a window of an X server, which is where its input then
comes from; with Xwayland beside it if asked."""

import os
import re
import shutil
import tempfile

import procs
from xdisplay import XServer, wait_until

# A plain background and no panel, so the desktop shows nothing but windows.
BACKGROUND = (0x20, 0x40, 0x60)
_CONFIG = f"""[shell]
background-color=0xff{BACKGROUND[0]:02x}{BACKGROUND[1]:02x}{BACKGROUND[2]:02x}
panel-position=none
locking=false
"""


class Weston:
    def __init__(self, width=1280, height=1024, on=None, xwayland=False):
        """`on`: an XDisplay to run on with Weston's X11 backend, its keyboard and
        pointer Weston's seat; without it, the headless backend, which has no seat."""
        self.runtime_dir = tempfile.mkdtemp(prefix="comc-wayland-")
        os.chmod(self.runtime_dir, 0o700)
        self.socket = "comc-test"
        self.log_path = os.path.join(self.runtime_dir, "weston.log")
        config_path = os.path.join(self.runtime_dir, "weston.ini")
        with open(config_path, "w", encoding="utf-8") as f:
            f.write(_CONFIG)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir)
        if on is None:
            backend = ["--backend=headless-backend.so"]
        else:
            backend = ["--backend=x11-backend.so", "--use-pixman"]
            env["DISPLAY"] = on.name
        with open(self.log_path, "wb") as log:
            self.server = procs.start(
                ["weston", *backend, f"--socket={self.socket}", f"--config={config_path}",
                 f"--width={width}", f"--height={height}", "--idle-time=0",
                 *(["--xwayland"] if xwayland else [])],
                env=env, stdout=log, stderr=log)
        try:
            wait_until(self._listening, 20, "Weston to listen on its socket")
            # The X window its output is drawn into, on the X11 backend.
            self.output_window = None if on is None else int(wait_until(
                lambda: re.search(r"x11 output \d+x\d+, window id (\d+)", self.log()), 20,
                "Weston's output window").group(1))
            # What a client of this session sees; the socket as a path, so a
            # client finds it whatever its own runtime directory.
            self.env = {"XDG_RUNTIME_DIR": self.runtime_dir, "XDG_SESSION_TYPE": "wayland",
                        "WAYLAND_DISPLAY": os.path.join(self.runtime_dir, self.socket)}
            # Weston starts Xwayland when the first X client connects to the
            # display it listens on.
            self.xwayland = XServer(wait_until(self._x_display, 20, "Weston's X display"),
                                    self.env) if xwayland else None
        except BaseException:
            self.close()
            raise

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def _listening(self):
        if self.server.poll() is not None:
            raise AssertionError(f"weston exited with {self.server.returncode}: {self.log()}")
        return os.path.exists(os.path.join(self.runtime_dir, self.socket))

    def _x_display(self):
        m = re.search(r"xserver listening on display (:\d+)", self.log())
        return m and m.group(1)

    def close(self):
        procs.stop(self.server)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
