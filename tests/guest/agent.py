"""The guest's end of the control channel: runs what the host's tests ask.

    agent.py CONTROL_DEVICE

Runs inside the guest, chrooted into the host's / (read-only), so the
programs it starts are the host's own build. One JSON request a line, one
JSON answer a line; requests are served in order. The agent decides nothing:
every check is the host test's.
"""

import fcntl
import json
import os
import select
import subprocess
import sys
import termios
import time
import tty

TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int): whether the tty is opened exclusively


class Process:
    def __init__(self, argv, env):
        self.started = time.monotonic()
        self.popen = subprocess.Popen(argv, env={**os.environ, **(env or {})},
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
        self.out = b""
        self.err = b""

    def pump(self, timeout):
        """Takes what the process wrote, waiting up to `timeout` for something."""
        streams = [s for s in (self.popen.stdout, self.popen.stderr) if not s.closed]
        if not streams:
            time.sleep(min(timeout, 0.05))
            return False
        ready, _, _ = select.select(streams, [], [], timeout)
        for stream in ready:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                stream.close()
            elif stream is self.popen.stdout:
                self.out += chunk
            else:
                self.err += chunk
        return bool(ready)

    def readline(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.out:
            left = deadline - time.monotonic()
            if left <= 0 or (self.popen.stdout.closed and self.popen.poll() is not None):
                return None
            self.pump(left)
        line, self.out = self.out.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.popen.poll() is None or not (self.popen.stdout.closed and
                                                self.popen.stderr.closed):
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.pump(min(left, 0.05))
        return {"status": self.popen.returncode,
                "elapsed": time.monotonic() - self.started,
                "stdout": self.out.decode("utf-8", "replace"),
                "stderr": self.err.decode("utf-8", "replace")}


class Agent:
    def __init__(self):
        self.processes = {}
        self.ttys = {}

    def spawn(self, name, argv, env=None):
        self.processes[name] = Process(argv, env)
        return {"pid": self.processes[name].popen.pid}

    def send(self, name, text):
        stdin = self.processes[name].popen.stdin
        stdin.write(text.encode())
        stdin.flush()
        return {}

    def readline(self, name, timeout):
        return {"line": self.processes[name].readline(timeout)}

    def wait(self, name, timeout, close_stdin=True):
        process = self.processes[name]
        if close_stdin and not process.popen.stdin.closed:
            process.popen.stdin.close()
        result = process.wait(timeout)
        if result is None:
            process.popen.kill()
            result = process.wait(5) or {}
            result["timed_out"] = True
        del self.processes[name]
        return result

    def run(self, argv, timeout, env=None):
        self.spawn("-run", argv, env)
        return self.wait("-run", timeout)

    @staticmethod
    def listdir(path):
        return {"names": sorted(os.listdir(path)) if os.path.isdir(path) else None}

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return {"text": f.read()}

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return {}

    def tty_open(self, path):
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(fd)
        attrs = termios.tcgetattr(fd)
        attrs[2] |= termios.CLOCAL
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        self.ttys[path] = fd
        return {}

    def tty_write(self, path, hex):
        return {"written": os.write(self.ttys[path], bytes.fromhex(hex))}

    def tty_read(self, path, count, timeout):
        fd = self.ttys[path]
        got = b""
        deadline = time.monotonic() + timeout
        while len(got) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                break
            got += os.read(fd, count - len(got))
        return {"hex": got.hex()}

    def tty_exclusive(self, path):
        flag = fcntl.ioctl(self.ttys[path], TIOCGEXCL, b"\0\0\0\0")
        return {"on": int.from_bytes(flag, sys.byteorder) != 0}

    def tty_close(self, path):
        os.close(self.ttys.pop(path))
        return {}


def main():
    channel = os.open(sys.argv[1], os.O_RDWR)
    agent = Agent()
    pending = b""

    def answer(reply):
        data = (json.dumps(reply) + "\n").encode()
        while data:
            data = data[os.write(channel, data):]

    answer({"ready": True})
    while True:
        while b"\n" not in pending:
            chunk = os.read(channel, 65536)
            if not chunk:
                time.sleep(0.01)  # no host connected at this moment
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        request = json.loads(line)
        op = request.pop("op")
        if op == "quit":
            answer({})
            return
        try:
            answer(getattr(agent, op)(**request))
        except Exception as error:  # the host reports it with the request
            answer({"error": f"{type(error).__name__}: {error}"})


if __name__ == "__main__":
    main()
