"""The far end of a serial line: the master side of a pseudo-terminal whose
slave the Windows program opens as its COM port."""

import os
import select
import termios
import time
import tty


class PtyLine:
    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        # A serial port as its driver keeps it: no echo, no line editing and
        # no XON/XOFF, which would hold the program's output on a reply of 0x13.
        tty.setraw(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def drain(self):
        """Discards whatever the program has sent so far."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                if not os.read(self.master, 4096):
                    return
            except BlockingIOError:
                return

    def pending(self):
        """True when bytes from the program are waiting right now."""
        return bool(select.select([self.master], [], [], 0)[0])

    def read_exactly(self, count, timeout=10):
        """The next `count` bytes the program sends; fails when they do not come."""
        data = b""
        deadline = time.monotonic() + timeout
        while len(data) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"got {data!r}, still waiting for {count - len(data)} bytes")
            try:
                data += os.read(self.master, count - len(data))
            except BlockingIOError:
                continue
        return data

    def send(self, data):
        """Bytes from the remote-control unit to the program."""
        view = memoryview(data)
        while view:
            select.select([], [self.master], [], 5)
            written = os.write(self.master, view)
            view = view[written:]

    def set_software_flow(self, on):
        """Turns XON/XOFF on or off in both directions, as another program might have."""
        attrs = termios.tcgetattr(self.slave)
        flags = termios.IXON | termios.IXOFF
        attrs[0] = attrs[0] | flags if on else attrs[0] & ~flags
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def software_flow(self):
        """(XON/XOFF on output, on input) as the line is set now."""
        iflag = termios.tcgetattr(self.slave)[0]
        return bool(iflag & termios.IXON), bool(iflag & termios.IXOFF)

    def settings(self):
        """(input speed, output speed, cflag) as the program left the line."""
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(self.slave)
        return ispeed, ospeed, cflag


class ReplugLine:
    """A serial port's device that can be pulled out and plugged in again: a
    link in `directory` to a PtyLine. Pulled out, the pty's far end closes
    (the program's end hangs up, the node goes) and the link goes; plugged
    in, a new pty is linked under the same name.

    The own end of every pty it made stays open until close(), so that no new
    pty takes the number of one the program had open: Wine then now and then
    gives the program a handle with no device behind it (the same device and
    inode numbers as a file it opened before)."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "ttyUSB0")
        self.line = None
        self._gone = []  # own ends of the ptys pulled out
        self.plug()

    def plug(self):
        self.line = PtyLine()
        staged = self.path + ".new"
        os.symlink(self.line.path, staged)
        os.replace(staged, self.path)  # the name appears whole, as a device node does

    def unplug(self):
        if self.line is not None:
            os.close(self.line.master)
            self._gone.append(self.line.slave)
            self.line = None
        if os.path.lexists(self.path):
            os.unlink(self.path)

    def close(self):
        self.unplug()
        for fd in self._gone:
            os.close(fd)
        self._gone = []
