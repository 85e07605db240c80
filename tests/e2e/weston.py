"""A headless Weston: a Wayland session of the tests' own, in a private
runtime directory."""

import os
import shutil
import tempfile

import procs
from xdisplay import wait_until


class Weston:
    def __init__(self, width=1280, height=1024):
        self.runtime_dir = tempfile.mkdtemp(prefix="comc-wayland-")
        os.chmod(self.runtime_dir, 0o700)
        self.socket = "comc-test"
        self.log_path = os.path.join(self.runtime_dir, "weston.log")
        with open(self.log_path, "wb") as log:
            self.server = procs.start(
                ["weston", "--backend=headless-backend.so", f"--socket={self.socket}",
                 f"--width={width}", f"--height={height}", "--idle-time=0"],
                env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir), stdout=log, stderr=log)
        try:
            wait_until(self._listening, 20, "Weston to listen on its socket")
        except BaseException:
            self.close()
            raise
        # What a client of this session sees.
        self.env = {"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": self.socket,
                    "XDG_SESSION_TYPE": "wayland"}

    def _listening(self):
        if self.server.poll() is not None:
            with open(self.log_path, errors="replace") as f:
                raise AssertionError(f"weston exited with {self.server.returncode}: {f.read()}")
        return os.path.exists(os.path.join(self.runtime_dir, self.socket))

    def close(self):
        procs.stop(self.server)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
