"""comcd soaked: many kinds of client at once for minutes, the port lost and
back, the broker restarted; at the end every acknowledged byte must have
arrived once, nothing unasked reached the line, and memory and descriptors
must not have grown after the first minute.

The soak holds the far end of the line itself: a pseudo-terminal behind a
link that comcd opens, replaced by a fresh one every PORT_PERIOD (the old one
hung up first, as an unplugged adapter). Every stream of commands owns its
own command bytes, so each byte at the far end is traced to the stream that
asked for it and checked against the order that stream asked in.
"""

import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import procs
from comcd_bench import rss_kib

PORT_PERIOD = 30  # seconds between the port's losses
PORT_AWAY = 2  # seconds it stays away each time
BROKER_PERIOD = 60  # seconds between the broker's restarts
SAMPLE_PERIOD = 10  # seconds between RSS and descriptor samples
KEYS_EACH = 2  # command bytes owned by each LIRC stream


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Line:
    """The far end of the unit's line: a pseudo-terminal behind a link, read
    all along and each byte answered with itself, as the unit does. `unplug`
    hangs it up, `plug` puts a fresh one at the link."""

    def __init__(self, folder):
        self.link = os.path.join(folder, "line")
        self.lock = threading.Lock()
        self.received = bytearray()
        self.master = None
        self._open()
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _open(self):
        master, slave = os.openpty()
        os.set_blocking(master, False)
        temporary = self.link + ".new"
        self.device = os.ttyname(slave)
        os.symlink(self.device, temporary)
        # The near end is comcd's alone once it opens it.
        os.close(slave)
        with self.lock:
            self.master = master
        os.replace(temporary, self.link)

    def _drain(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return
            if not chunk:
                return
            self.received += chunk
            try:
                os.write(self.master, chunk)
            except OSError:
                pass

    def _read(self):
        while self.running:
            with self.lock:
                master = self.master
            if master is None:
                time.sleep(0.05)
                continue
            try:
                select.select([master], [], [], 0.1)
            except (OSError, ValueError):
                continue
            with self.lock:
                if self.master == master:
                    self._drain()

    def unplug(self, pid):
        """Hangs the line up. A byte written to a pseudo-terminal reaches its
        far end a moment later, through the kernel; so that a byte comcd has
        written is not lost in that moment, comcd is paused while the line is
        read dry and hung up (as an adapter's own buffer is lost when it is
        pulled out, which the soak does not count against comcd)."""
        os.kill(pid, signal.SIGSTOP)
        try:
            with self.lock:
                quiet_since = time.monotonic()
                while time.monotonic() - quiet_since < 0.05:
                    before = len(self.received)
                    self._drain()
                    if len(self.received) != before:
                        quiet_since = time.monotonic()
                    time.sleep(0.005)
                os.close(self.master)
                self.master = None
            os.unlink(self.link)
            # A process this one is starting may hold a copy of the far end
            # for a moment: the line is gone once its device node is.
            procs.wait_until(lambda: not os.path.exists(self.device), 10, "the line to go")
        finally:
            os.kill(pid, signal.SIGCONT)

    def plug(self):
        self._open()

    def bytes(self):
        with self.lock:
            if self.master is not None:
                self._drain()
            return bytes(self.received)

    def close(self):
        self.running = False
        self.thread.join(timeout=5)
        with self.lock:
            if self.master is not None:
                self._drain()
                os.close(self.master)
                self.master = None


class Broker:
    """mosquitto on a free loopback port, restarted on demand."""

    def __init__(self, folder):
        self.port = free_port()
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        self.proc = None
        self.restarts = 0
        self.start()

    def start(self):
        self.proc = procs.start(["mosquitto", "-c", self.config], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.wait_until(self._listening, 10, "the broker to listen")

    def _listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def restart(self):
        self.stop()
        self.start()
        self.restarts += 1

    def stop(self):
        procs.stop(self.proc)


class Stream:
    """One stream of commands: the bytes it asked for in order, and which of
    them were acknowledged."""

    def __init__(self, name, keys, base):
        self.name = name
        self.keys = keys
        self.bytes = {base + k for k in keys}
        self.asked = []  # command bytes, in the order asked
        self.acked = []  # True / False per asked byte, once answered
        self.replies = 0
        self.errors = 0


class LircClient:
    """A lircd connection driven in one of three ways: one command at a time
    (as irsend), a batch written ahead of reading (a pipelining script), or
    a batch read back slowly (a client that reads little at a time)."""

    def __init__(self, stream, connect, style, stop):
        self.stream = stream
        self.connect = connect
        self.style = style
        self.stop = stop
        self.buffer = b""
        self.failure = None
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _packet(self, sock):
        while b"\nEND\n" not in self.buffer:
            chunk = sock.recv(4096 if self.style == "slow" else 65536)
            if not chunk:
                raise RuntimeError("comcd closed the connection")
            self.buffer += chunk
            if self.style == "slow":
                time.sleep(0.02)
        end = self.buffer.index(b"\nEND\n") + 5
        packet, self.buffer = self.buffer[:end].decode(), self.buffer[end:]
        return packet

    def _batch(self, n):
        """`n` lines: sends of the stream's keys in turn, with listings between
        whose long replies fill the output bound."""
        lines, sends = [], []
        count = len(self.stream.asked)
        for i in range(n):
            if self.style != "sequential" and i % 3 == 2:
                lines.append("LIST comc")
                sends.append(None)
                continue
            key = self.stream.keys[count % KEYS_EACH]
            count += 1
            lines.append(f"SEND_ONCE comc KEY{key}")
            sends.append(0x40 + key)
        return lines, sends

    def _run(self):
        try:
            sock = self.connect()
            sock.settimeout(120)
            while not self.stop.is_set():
                lines, sends = self._batch(1 if self.style == "sequential" else 60)
                for byte in sends:
                    if byte is not None:
                        self.stream.asked.append(byte)
                # Written ahead by a thread of its own: comcd stops reading
                # while the replies wait unread, and the reading goes on here.
                writer = threading.Thread(
                    target=sock.sendall, args=("".join(line + "\n" for line in lines).encode(),))
                writer.start()
                for line, byte in zip(lines, sends):
                    packet = self._packet(sock)
                    if not packet.startswith(f"BEGIN\n{line}\n"):
                        raise RuntimeError(f"{self.stream.name}: {line!r} answered {packet!r}")
                    self.stream.replies += 1
                    ok = "\nSUCCESS\n" in packet
                    if byte is not None:
                        self.stream.acked.append(ok)
                        self.stream.errors += 0 if ok else 1
                writer.join()
            sock.close()
        except Exception as e:  # noqa: BLE001 - reported with the figures
            self.failure = f"{self.stream.name}: {e!r}"


class MqttPresser:
    """Presses learn-mode keys over MQTT one after another, and collects their
    results."""

    def __init__(self, broker, prefix, stream, stop):
        self.broker = broker
        self.prefix = prefix
        self.stream = stream
        self.stop = stop
        self.published = 0
        self.results = []
        self.results_lock = threading.Lock()
        self.subscriber = procs.start(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
             "-t", f"{prefix}/result", "-F", "%p"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _collect(self):
        for raw in self.subscriber.stdout:
            m = re.search(rb'"command":(\d+),"sent":(true|false)', raw)
            if m:
                with self.results_lock:
                    self.results.append((int(m.group(1)), m.group(2) == b"true"))

    def _run(self):
        n = 0
        while not self.stop.is_set():
            key = self.stream.keys[n % len(self.stream.keys)]
            n += 1
            self.stream.asked.append(key)
            subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.broker.port),
                            "-q", "1", "-t", f"{self.prefix}/learn/{key}/press", "-m", "PRESS"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30,
                           check=False)
            self.published += 1
            time.sleep(0.5)

    def close(self):
        procs.stop(self.subscriber)
        self.reader.join(timeout=5)


def is_subsequence(part, whole):
    it = iter(whole)
    return all(any(x == y for y in it) for x in part)


def check_stream(stream, line_bytes):
    """The stream's bytes at the far end against what it asked and what was
    acknowledged: acknowledged <= arrived <= asked, in order."""
    arrived = [b for b in line_bytes if b in stream.bytes]
    acked = [b for b, ok in zip(stream.asked, stream.acked) if ok]
    return {"asked": len(stream.asked), "acked": len(acked), "arrived": len(arrived),
            "every_acked_arrived": is_subsequence(acked, arrived),
            "nothing_unasked": is_subsequence(arrived, stream.asked)}


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def soak(comcd, seconds, log=print):
    folder = tempfile.mkdtemp(prefix="comcd-soak-")
    stop = threading.Event()
    line = Line(folder)
    broker = Broker(folder)
    captions = os.path.join(folder, "comc.ini")
    with open(captions, "w") as f:
        f.write("[KEY]\n")
    sock_path = os.path.join(folder, "lircd")
    tcp_port = free_port()
    prefix = "soak/comc"
    daemon_log = open(os.path.join(folder, "comcd.log"), "wb")
    proc = procs.start([comcd, "--port", line.link, "--caption-file", captions,
                        "--socket", sock_path, "--listen", f"127.0.0.1:{tcp_port}",
                        "--mqtt", f"127.0.0.1:{broker.port}", "--mqtt-prefix", prefix],
                       stdout=daemon_log, stderr=daemon_log)
    clients, presser = [], None
    samples = []
    events = {"port_lost": 0, "broker_restarts": 0}
    try:
        procs.wait_until(lambda: os.path.exists(sock_path), 10, "comcd's socket")

        def unix():
            s = socket.socket(socket.AF_UNIX)
            s.connect(sock_path)
            return s

        def tcp():
            return socket.create_connection(("127.0.0.1", tcp_port))

        # Sixteen LIRC streams of two send-code keys each (0x40 to 0x5F).
        plan = [("unix", "sequential")] * 4 + [("tcp", "sequential")] * 4 + \
               [("unix", "pipelining")] * 3 + [("tcp", "pipelining")] * 2 + \
               [("unix", "slow")] * 2 + [("tcp", "slow")]
        for i, (kind, style) in enumerate(plan):
            stream = Stream(f"{kind} {style} {i}", [KEYS_EACH * i + k for k in range(KEYS_EACH)],
                            0x40)
            clients.append(LircClient(stream, unix if kind == "unix" else tcp, style, stop))
        # MQTT presses: the learn-mode keys 0 to 33 (bytes 0x00 to 0x21).
        mqtt_stream = Stream("mqtt presses", list(range(34)), 0x00)
        procs.wait_until(lambda: b"MQTT: connected" in open(daemon_log.name, "rb").read(), 10,
                         "comcd to reach the broker")
        presser = MqttPresser(broker, prefix, mqtt_stream, stop)
        for c in clients:
            c.thread.start()
        presser.thread.start()

        start = time.monotonic()
        next_sample = start
        next_unplug = start + PORT_PERIOD
        next_broker = start + BROKER_PERIOD
        plugged = True
        replug_at = None
        while time.monotonic() - start < seconds:
            now = time.monotonic()
            if now >= next_sample:
                samples.append({"t": round(now - start), "rss_kib": rss_kib(proc.pid),
                                "fds": descriptors(proc.pid),
                                "replies": sum(c.stream.replies for c in clients),
                                "bytes": len(line.received)})
                log(f"  soak {samples[-1]['t']:4d} s: RSS {samples[-1]['rss_kib']} KiB, "
                    f"{samples[-1]['fds']} descriptors, {samples[-1]['replies']} replies, "
                    f"{samples[-1]['bytes']} bytes on the line")
                next_sample += SAMPLE_PERIOD
            if plugged and now >= next_unplug:
                line.unplug(proc.pid)
                events["port_lost"] += 1
                plugged, replug_at = False, now + PORT_AWAY
                next_unplug += PORT_PERIOD
            if not plugged and now >= replug_at:
                line.plug()
                plugged = True
            if now >= next_broker:
                broker.restart()
                events["broker_restarts"] += 1
                next_broker += BROKER_PERIOD
            if proc.poll() is not None:
                raise RuntimeError(f"comcd ended with {proc.returncode}")
            time.sleep(0.05)
        if not plugged:
            line.plug()
        stop.set()
        for c in clients:
            c.thread.join(timeout=180)
        presser.thread.join(timeout=60)
        # What is still on its way to the line, then the last figures.
        time.sleep(2)
        samples.append({"t": round(time.monotonic() - start), "rss_kib": rss_kib(proc.pid),
                        "fds": descriptors(proc.pid),
                        "replies": sum(c.stream.replies for c in clients),
                        "bytes": len(line.received)})
    finally:
        stop.set()
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        finally:
            procs.stop(proc)
        if presser:
            presser.close()
        broker.stop()
        line_bytes = line.bytes()
        line.close()
        daemon_log.close()

    # The MQTT results say which presses were sent; they come in press order.
    with presser.results_lock:
        results = list(presser.results)
    mqtt_stream.acked = [False] * len(mqtt_stream.asked)
    sent = [command for command, ok in results if ok]
    # Mark as acknowledged the asked presses the sent results match, in order.
    j = 0
    for i, key in enumerate(mqtt_stream.asked):
        if j < len(sent) and sent[j] == key:
            mqtt_stream.acked[i] = True
            j += 1
    streams = [c.stream for c in clients] + [mqtt_stream]
    checks = {s.name: check_stream(s, line_bytes) for s in streams}
    owned = set().union(*(s.bytes for s in streams))
    with open(os.path.join(folder, "comcd.log"), encoding="utf-8", errors="replace") as f:
        log_lines = f.read().splitlines()
    result = {
        "seconds": seconds, "events": events, "samples": samples, "streams": checks,
        "failures": [c.failure for c in clients if c.failure],
        "unowned_bytes": sum(1 for b in line_bytes if b not in owned),
        "line_bytes": len(line_bytes), "mqtt_published": presser.published,
        "mqtt_results": len(results), "mqtt_results_unmatched": len(sent) - j,
        "log_lines": len(log_lines),
    }
    shutil.rmtree(folder, ignore_errors=True)
    return result


def summarise(raw):
    streams = raw["streams"].values()
    samples = raw["samples"]
    after_minute = next((s for s in samples if s["t"] >= 60), samples[0])
    last = samples[-1]
    return {
        "seconds": raw["seconds"], "events": raw["events"],
        "asked": sum(s["asked"] for s in streams), "acked": sum(s["acked"] for s in streams),
        "arrived": sum(s["arrived"] for s in streams),
        "every_acked_arrived_once": all(s["every_acked_arrived"] for s in streams),
        "nothing_unasked": all(s["nothing_unasked"] for s in streams)
        and raw["unowned_bytes"] == 0 and raw["mqtt_results_unmatched"] == 0,
        "client_failures": raw["failures"],
        "rss_kib": {"first_minute": after_minute["rss_kib"], "end": last["rss_kib"],
                    "max_after_first_minute": max(s["rss_kib"] for s in samples
                                                  if s["t"] >= after_minute["t"])},
        "fds": {"first_minute": after_minute["fds"], "end": last["fds"],
                "max_after_first_minute": max(s["fds"] for s in samples
                                              if s["t"] >= after_minute["t"])},
        "replies": last["replies"], "log_lines": raw["log_lines"],
        # One sample a minute (and the last), for the figures over time.
        "over_time": [s for s in samples[:-1] if s["t"] % 60 < SAMPLE_PERIOD] + samples[-1:],
    }


def table(summary):
    rss, fds, ev = summary["rss_kib"], summary["fds"], summary["events"]
    rows = [
        "| comcd soak | figure |",
        "|---|---|",
        f"| duration | {summary['seconds']:.0f} s: port lost {ev['port_lost']} times, broker "
        f"restarted {ev['broker_restarts']} times |",
        f"| sends asked / acknowledged / arrived | {summary['asked']} / {summary['acked']} / "
        f"{summary['arrived']} |",
        f"| every acknowledged byte arrived once, in its stream's order | "
        f"{'yes' if summary['every_acked_arrived_once'] else 'NO'} |",
        f"| nothing unasked reached the line | {'yes' if summary['nothing_unasked'] else 'NO'} |",
        f"| LIRC replies | {summary['replies']} |",
        f"| RSS after the first minute / max after it / at the end | {rss['first_minute']} / "
        f"{rss['max_after_first_minute']} / {rss['end']} KiB |",
        f"| descriptors after the first minute / max after it / at the end | "
        f"{fds['first_minute']} / {fds['max_after_first_minute']} / {fds['end']} |",
        f"| log lines | {summary['log_lines']} |",
    ]
    if summary["client_failures"]:
        rows.append(f"| client failures | {'; '.join(summary['client_failures'])} |")
    rows += ["", "| second | RSS (KiB) | descriptors | LIRC replies | bytes on the line |",
             "|---|---|---|---|---|"]
    rows += [f"| {s['t']} | {s['rss_kib']} | {s['fds']} | {s['replies']} | {s['bytes']} |"
             for s in summary["over_time"]]
    return "\n".join(rows)
