"""The programs under measurement, each started and watched by comc-probe."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import procs
from source_facts import KEY_COUNT, KEY_SIZE, key_place

EXAMPLE_CAPTION_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                    "packaging", "comc.ini")

# Client-area places (the panel's form description; the floor copies them).
BUTTON1_CENTER = (120 + 57 // 2, 472 + 25 // 2)
# The key pad: from the first key's top left to the bottom right of the
# rightmost column and of the last row.
_FIRST = key_place(0)
_RIGHT = max(key_place(k)[0] for k in range(KEY_COUNT)) + KEY_SIZE[0]
_BOTTOM = key_place(KEY_COUNT - 1)[1] + KEY_SIZE[1]
KEYS_AREA = (*_FIRST, _RIGHT - _FIRST[0], _BOTTOM - _FIRST[1])


def cpu_ns(pid):
    """CPU time of every thread of `pid` so far, in nanoseconds (None once it is gone)."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for process {pid}")


def wait_quiet(pid, quiet_s, timeout_s=30.0, interval_s=0.002):
    """Waits until `pid` has used no CPU for `quiet_s` seconds."""
    deadline = time.monotonic() + timeout_s
    last = cpu_ns(pid)
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(interval_s)
        now = cpu_ns(pid)
        if now is None:
            raise RuntimeError(f"process {pid} ended")
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet_s:
            return
    raise RuntimeError(f"process {pid} did not go idle within {timeout_s:g} s")


class Session:
    """One run of a program under comc-probe: its start-up figures, then the
    running program itself until close()."""

    def __init__(self, display, probe, command, cwd, env, quiet_ms=500):
        left, top, width, height = KEYS_AREA
        self.display = display
        self.proc = procs.start(
            [probe, "startup", "--watch", f"{left},{top},{width},{height}",
             "--quiet-ms", str(quiet_ms), "--", *command],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd, env=env)
        try:
            line = procs.first_line(self.proc.stdout.fileno(), 90, "comc-probe")
            self.startup = json.loads(line)
            if "error" in self.startup:
                raise RuntimeError(f"{command[0]}: {self.startup['error']}")
        except BaseException:
            self.close()
            raise
        self.pid = self.startup["pid"]
        self.origin = (self.startup["x"], self.startup["y"])

    def click(self, x, y):
        """Left click at client coordinates, with xdotool; then the pointer leaves."""
        self.display.tool("xdotool", "mousemove", str(self.origin[0] + x),
                          str(self.origin[1] + y), "click", "1")
        self.display.park_pointer()

    def holds(self, path):
        try:
            names = os.listdir(f"/proc/{self.pid}/fd")
        except OSError:
            return False
        for name in names:
            try:
                if os.readlink(f"/proc/{self.pid}/fd/{name}") == path:
                    return True
            except OSError:
                pass
        return False

    def close(self):
        # The probe stops the program when its input ends.
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            pass
        procs.stop(self.proc)


class Line:
    """A pseudo-terminal: the panel opens the slave, the bench holds the master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.device = os.ttyname(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Programs:
    """The two programs and what they need: a folder for the panel with its
    caption file, the line it opens, and the environment both run in."""

    def __init__(self, build, display):
        self.display = display
        self.probe = os.path.join(build, "comc-probe")
        self.floor = os.path.join(build, "comc-floor")
        self.line = Line()
        self.folder = tempfile.mkdtemp(prefix="comc-bench-")
        os.chmod(self.folder, 0o700)
        # A copy, not a link: the caption file is found beside /proc/self/exe.
        self.panel = os.path.join(self.folder, "comc")
        shutil.copy2(os.path.join(build, "comc", "app", "comc"), self.panel)
        # The example caption file names the keys, as the floor's buttons are
        # named; the first [PORT] section, the bench's own, maps COM1.
        with open(EXAMPLE_CAPTION_FILE, encoding="utf-8") as f:
            example = f.read()
        with open(os.path.join(self.folder, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PORT]\nCOM1={self.line.device}\n\n{example}")
        self.env = {k: v for k, v in display.env.items() if not k.startswith("QT_")}
        self.env["XDG_RUNTIME_DIR"] = self.folder

    def start(self, which, with_line=False):
        """Starts "comc" or "floor"; the floor writes to the line only when asked."""
        self.display.park_pointer()
        if which == "comc":
            command = [self.panel]
        else:
            command = [self.floor] + ([self.line.device] if with_line else [])
        return Session(self.display, self.probe, command, "/", self.env)

    def panel_copy(self, name, write_caption_file=None):
        """Another copy of the panel, in a folder of its own; `write_caption_file`,
        when given, writes its caption file to the open file it is handed."""
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        panel = os.path.join(folder, "comc")
        shutil.copy2(self.panel, panel)
        if write_caption_file:
            with open(os.path.join(folder, "comc.ini"), "wb") as f:
                write_caption_file(f)
        return panel

    def start_panel(self, panel):
        """Starts a copy made by panel_copy."""
        self.display.park_pointer()
        return Session(self.display, self.probe, [panel], "/", self.env)

    def open_port(self, session):
        """Clicks "打开" and waits until the panel holds the line and has gone
        quiet again after its first tick."""
        session.click(*BUTTON1_CENTER)
        self.wait_holding(session)
        time.sleep(1.2)
        wait_quiet(session.pid, 0.3)

    def wait_holding(self, session, timeout=10):
        deadline = time.monotonic() + timeout
        while not session.holds(self.line.device):
            if time.monotonic() > deadline:
                raise RuntimeError("the program did not open the line")
            time.sleep(0.005)

    def close(self):
        self.line.close()
        shutil.rmtree(self.folder, ignore_errors=True)
