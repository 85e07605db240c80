"""What every Wine test program sets up and takes down: a work folder of its
own under the build root, an app folder holding a Windows executable beside
its caption file, a Wine session (wine_session.py) with COM ports mapped to
the lines that play the unit, and the test driver that finds the panel's
window by its title."""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from driver_client import Driver  # noqa: E402
from source_facts import form_caption  # noqa: E402
from wine_session import WineSession  # noqa: E402


def comc_exe(root, arch="x86_64"):
    """The panel as tests/windows/build-for-tests built it under `root`."""
    return os.path.join(root, f"build-win32-{arch}", "app", "comc.exe")


def send_exe(root, arch="x86_64"):
    return os.path.join(root, f"build-win32-{arch}", "send", "comc-send.exe")


def comcd_exe(root, arch="x86_64"):
    return os.path.join(root, f"build-win32-{arch}", "comcd", "comcd.exe")


def panel_driver(session, root):
    """The test driver built under `root`, looking for the panel by its title."""
    return Driver(session, os.path.join(root, "build-win32-driver", "comc-driver.exe"),
                  form_caption())


def work_folder(root, name):
    """A fresh, empty folder `name` under `root`; what an earlier run left goes."""
    folder = os.path.join(root, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def app_folder(parent, name, exe, caption_file=None):
    """A folder `name` under `parent` with a copy of `exe` and, given its bytes,
    the caption file beside it."""
    folder = os.path.join(parent, name)
    os.makedirs(folder)
    shutil.copy(exe, folder)
    if caption_file is not None:
        with open(os.path.join(folder, "comc.ini"), "wb") as f:
            f.write(caption_file)
    return folder


class WineFixture:
    """A work folder `name` under `root` (the build root: `name` may be a path
    within it) with, for `exe`, an app folder "app";
    a Wine session on the system locale `lang` with `ports` ({"COM1": device})
    mapped; and, with `driver`, the test driver. `lines`, the far ends of the
    mapped ports, end with the rest: each has close() or stop()."""

    def __init__(self, root, name, exe=None, caption_file=None, ports=None,
                 lang="zh_CN.UTF-8", driver=False, lines=()):
        self.session = self.driver = None
        self.lines = list(lines)
        try:
            self.workdir = work_folder(root, name)
            self.app_dir = app_folder(self.workdir, "app", exe, caption_file) if exe else None
            self.session = WineSession(self.workdir, lang=lang)
            if ports:
                self.session.set_ports(ports)
            if driver:
                self.driver = panel_driver(self.session, root)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.session is not None:
            self.session.close()
            print(f"Wine's log: {self.session.log_path}", file=sys.stderr)
            self.session = None
        for line in self.lines:
            (getattr(line, "close", None) or line.stop)()
        self.lines = []
