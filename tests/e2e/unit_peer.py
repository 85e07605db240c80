"""comc-unit, the simulated remote-control unit, as the far end of the panel's line."""

import fcntl
import os
import re
import struct
import termios
import threading

import procs
from xdisplay import wait_until

_RX = re.compile(r"^\S+\s+rx ([0-9A-F]{2})\b")
_RX_AT = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{3})\s+rx ([0-9A-F]{2})\b")
_TX = re.compile(r"^\S+\s+tx ((?:[0-9A-F]{2} ?)+)")
TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int)


class UnitPeer:
    def __init__(self, binary, *options):
        self.proc = procs.start([binary, *options], stdout=procs.subprocess.PIPE,
                                stderr=procs.subprocess.STDOUT)
        self.lines = []
        self._lock = threading.Lock()
        try:
            self.device = procs.first_line(self.proc.stdout.fileno(), 10, "comc-unit").strip()
        except BaseException:
            procs.stop(self.proc)
            raise
        if not self.device.startswith("/dev/"):
            procs.stop(self.proc)
            raise AssertionError(f"comc-unit printed {self.device!r} instead of a device path")
        self._reader = threading.Thread(target=self._collect, daemon=True)
        self._reader.start()

    def _collect(self):
        with self.proc.stdout:
            for raw in self.proc.stdout:
                with self._lock:
                    self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def log(self):
        with self._lock:
            return list(self.lines)

    def received(self):
        """Bytes the unit got, in order of arrival."""
        return [int(m.group(1), 16) for m in map(_RX.match, self.log()) if m]

    def received_at(self):
        """(seconds since midnight, byte) of each byte the unit got, timed by the unit."""
        timed = []
        for line in self.log():
            m = _RX_AT.match(line)
            if m:
                h, mi, sec, ms = map(int, m.group(1, 2, 3, 4))
                timed.append(((h * 60 + mi) * 60 + sec + ms / 1000, int(m.group(5), 16)))
        return timed

    def sent(self):
        return [int(b, 16) for m in map(_TX.match, self.log()) if m for b in m.group(1).split()]

    def wait_received(self, count, timeout=10):
        wait_until(lambda: len(self.received()) >= count, timeout,
                   f"{count} byte(s) at the unit (log so far: {self.log()})")
        return self.received()

    def wait_sent(self, count, timeout=10):
        wait_until(lambda: len(self.sent()) >= count, timeout,
                   f"{count} byte(s) sent by the unit (log so far: {self.log()})")
        return self.sent()

    def wait_exit(self, timeout=10):
        """The unit's exit status once it has ended by itself and its log is all read."""
        status = self.proc.wait(timeout=timeout)
        self._reader.join(timeout=timeout)
        return status

    def stop(self):
        procs.stop(self.proc)
        self._reader.join(timeout=10)

    # -- the panel's end of the line, looked at from outside ----------------

    def line_settings(self):
        """termios attributes of the line, as [iflag, oflag, cflag, lflag, ispeed, ospeed, cc]."""
        fd = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def exclusive_flag(self):
        """True when the line's exclusive flag (TIOCEXCL) is on, which keeps users other than root out."""
        fd = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0] != 0
        finally:
            os.close(fd)

    def lock_file(self):
        """The UUCP lock file a program holding the line takes."""
        return "/run/lock/LCK.." + os.path.realpath(self.device)[len("/dev/"):].replace("/", "_")

    def held_exclusively(self):
        """True when someone holds the advisory lock the panel takes on an open port."""
        fd = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return True
        finally:
            os.close(fd)
        return False
