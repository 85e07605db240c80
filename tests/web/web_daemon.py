"""comcd serving its web page on a free local port, against comc-unit on a
pseudo-terminal reached through a symbolic link (so that a test can unplug
the unit and plug a new one in at the same name), and a small HTTP client."""

import http.client
import json
import os
import re
import signal
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import procs  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402

CAPTIONS = {0: "KEY_POWER", 4: "频道+", 5: "频道-", 16: "KEY_VOLUMEUP", 33: "静音"}
WAIT = 20
# The caption file's macros: one that runs, one refused for its name (a
# caption's), one refused for a step, and a long one to cut into.
MACROS = ("看电视=KEY_POWER, wait 300, 频道+, 频道-*2", "静音=1", "typo=1, 频道", "long=1, wait 60000, 2")


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Line:
    """The unit's line: a link that comc-unit's pty is plugged in at."""

    def __init__(self, unit_binary, folder):
        self.binary = unit_binary
        self.link = os.path.join(folder, "unit-line")
        self.unit = None

    def plug(self, *options):
        self.unit = UnitPeer(self.binary, *options)
        temporary = self.link + ".new"
        os.symlink(self.unit.device, temporary)
        os.replace(temporary, self.link)
        return self.unit

    def unplug(self):
        if self.unit:
            self.unit.stop()


class Daemon:
    def __init__(self, comcd, folder, line, *options, token_file=None, socket_path=None,
                 macros=MACROS):
        self.folder = folder
        self.port = free_tcp_port()
        self.token_file = token_file or os.path.join(folder, "http-token")
        caption_file = os.path.join(folder, "comc.ini")
        if not os.path.exists(caption_file):
            keys = "".join(f"KEY{k}={text}\n" for k, text in CAPTIONS.items())
            with open(caption_file, "w", encoding="utf-8") as f:
                f.write(f"[PORT]\nCOM1={line.link}\n[KEY]\n{keys}[LINUX]\nKEY5=KEY_CHANNELDOWN\n"
                        "[MACRO]\n" + "".join(m + "\n" for m in macros))
        self.log_path = os.path.join(folder, f"comcd-{self.port}.log")
        self.log_file = open(self.log_path, "wb")
        where = ["--socket", socket_path] if socket_path else ["--no-socket"]
        self.proc = procs.start([comcd, "--caption-file", caption_file, *where,
                                 "--http", f"127.0.0.1:{self.port}",
                                 "--http-token-file", self.token_file, *options],
                                stdout=self.log_file, stderr=self.log_file)
        procs.wait_until(lambda: "opened COM1" in self.log() or self.proc.poll() is not None,
                         WAIT, "comcd to open the unit's port")
        if self.proc.poll() is not None:
            raise AssertionError(f"comcd ended: {self.log()}")
        with open(self.token_file, encoding="ascii") as f:
            self.token = f.read().strip()
        self.origin = f"http://127.0.0.1:{self.port}"

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            finally:
                procs.stop(self.proc)
        self.log_file.close()

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    # -- HTTP -----------------------------------------------------------------

    def request(self, method, path, body=None, headers=None, bearer=True):
        """(status, headers as a dict of lower-case names, body bytes)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        try:
            sent = dict(headers or {})
            if bearer:
                sent.setdefault("Authorization", f"Bearer {self.token}")
            conn.request(method, path, body=body, headers=sent)
            response = conn.getresponse()
            return (response.status, {k.lower(): v for k, v in response.getheaders()},
                    response.read())
        finally:
            conn.close()

    def json(self, method, path, **kwargs):
        status, _, body = self.request(method, path, **kwargs)
        return status, json.loads(body)


class EventStream:
    """GET /api/events on a raw socket: the events as (name, data) pairs."""

    def __init__(self, daemon, headers=None):
        self.sock = socket.create_connection(("127.0.0.1", daemon.port), timeout=WAIT)
        sent = {"Authorization": f"Bearer {daemon.token}", **(headers or {})}
        lines = "".join(f"{k}: {v}\r\n" for k, v in sent.items())
        self.sock.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n{lines}\r\n".encode())
        self.buffer = b""
        head = self._until(b"\r\n\r\n")
        self.status = int(head.split(b" ", 2)[1])

    def _until(self, mark):
        while mark not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError(f"the stream closed (so far: {self.buffer!r})")
            self.buffer += chunk
        end = self.buffer.index(mark) + len(mark)
        taken, self.buffer = self.buffer[:end], self.buffer[end:]
        return taken

    def next(self):
        block = self._until(b"\n\n").decode()
        fields = dict(line.split(": ", 1) for line in block.strip().split("\n"))
        return fields["event"], json.loads(fields["data"])

    def next_of(self, name):
        while True:
            event, data = self.next()
            if event == name:
                return data

    def close(self):
        self.sock.close()
