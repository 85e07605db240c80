"""comcd under load and at rest: socket to byte, keys a second with many
clients, memory, and how often it wakes with nothing to do.

The benchmark holds the far end of a pseudo-terminal itself (no simulated
unit between), gives comcd the near end as its port and times what arrives.
A pseudo-terminal has no baud rate: the keys a second measure the daemon, and
are given beside the 960 a second a real line at 9600 baud carries.
"""

import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import macro_bench
import procs
import report

LINE_KEYS_PER_SECOND = 960  # 9600 baud, 10 bits a byte


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def connect(address):
    """A client of comcd: `address` is its Unix socket's path, or (host, port)
    over TCP, where Nagle's wait is turned off so that it is not measured."""
    if isinstance(address, str):
        sock = socket.socket(socket.AF_UNIX)
        sock.connect(address)
        return sock
    sock = socket.create_connection(address, timeout=60)
    sock.settimeout(None)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def read_waiting(fd):
    """The bytes waiting at a non-blocking far end, none when there are none."""
    got = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return got
        if not chunk:
            return got
        got += chunk


class Rig:
    def __init__(self, comcd, extra=()):
        self.dir = tempfile.mkdtemp(prefix="comcd-bench-")
        self.master, self.slave = os.openpty()
        os.set_blocking(self.master, False)
        self.socket = os.path.join(self.dir, "lircd")
        self.address = self.socket  # where the clients connect; TCP where --listen is given
        self.log_path = os.path.join(self.dir, "log")
        self.log = open(self.log_path, "wb")
        self.proc = procs.start([comcd, "--port", os.ttyname(self.slave), "--socket", self.socket,
                                 "--caption-file", self._captions(), *extra],
                                stdout=self.log, stderr=self.log)
        procs.wait_until(lambda: os.path.exists(self.socket), 10, "comcd's socket")

    def logged(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def _captions(self):
        path = os.path.join(self.dir, "comc.ini")
        with open(path, "w") as f:
            f.write("[KEY]\n[MACRO]\n" + macro_bench.MACROS)
        return path

    def drain(self):
        """Bytes waiting at the far end."""
        return read_waiting(self.master)

    def rss_kib(self):
        return rss_kib(self.proc.pid)

    def descriptors(self):
        return len(os.listdir(f"/proc/{self.proc.pid}/fd"))

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        finally:
            procs.stop(self.proc)
        self.log.close()
        if self.master >= 0:
            os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)


class Broker:
    """mosquitto on a free loopback port, anonymous, nothing kept."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="comcd-bench-broker-")
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        config = os.path.join(self.dir, "mosquitto.conf")
        with open(config, "w") as f:
            f.write(f"user root\nallow_anonymous true\npersistence false\n"
                    f"listener {self.port} 127.0.0.1\n")
        self.proc = procs.start(["mosquitto", "-c", config], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.wait_until(self._listening, 10, "the broker to listen")

    def _listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def close(self):
        procs.stop(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def wakeups(pid):
    """Times the process has gone to sleep and woken: its context switches."""
    with open(f"/proc/{pid}/status") as f:
        text = f.read()
    return sum(int(n) for n in re.findall(r"(?:non)?voluntary_ctxt_switches:\s+(\d+)", text))


def first_key(rig):
    """Milliseconds from a SEND_ONCE leaving a new client to its byte at the far end."""
    sock = connect(rig.address)
    rig.drain()
    start = time.perf_counter_ns()
    sock.sendall(b"SEND_ONCE comc 7\n")
    got = b""
    while not got:
        if not select.select([rig.master], [], [], 5)[0]:
            raise RuntimeError("no byte within 5 s")
        got = rig.drain()
    arrived = time.perf_counter_ns()
    read_packet(sock, b"")
    sock.close()
    return (arrived - start) / 1e6


def far_end_gone(rig):
    """Milliseconds from the far end closing to comcd logging the port lost,
    with no client asking."""
    start = time.perf_counter()
    os.close(rig.master)
    rig.master = -1
    procs.wait_until(lambda: "lost " in rig.logged(), 10, "comcd to see the port go",
                     interval=0.001)
    return (time.perf_counter() - start) * 1000


def idle(comcd, seconds, with_mqtt):
    """Wakeups a second of comcd at rest with its port open and no client (and,
    with MQTT, connected to a broker), then the first key after the rest and
    how soon a far end that goes away is noticed."""
    broker = Broker() if with_mqtt else None
    try:
        extra = ["--mqtt", f"127.0.0.1:{broker.port}"] if broker else []
        rig = Rig(comcd, extra)
        try:
            procs.wait_until(lambda: "opened " in rig.logged(), 10, "comcd to open its port")
            if broker:
                procs.wait_until(lambda: "MQTT: connected" in rig.logged(), 10,
                                 "comcd to reach the broker")
            time.sleep(2)  # start-up's own traffic settles
            before = wakeups(rig.proc.pid)
            start = time.perf_counter()
            time.sleep(seconds)
            count = wakeups(rig.proc.pid) - before
            elapsed = time.perf_counter() - start
            key_ms = first_key(rig)
            gone_ms = far_end_gone(rig)
        finally:
            rig.close()
    finally:
        if broker:
            broker.close()
    return {"seconds": elapsed, "wakeups": count, "per_s": count / elapsed,
            "first_key_ms": key_ms, "far_end_gone_ms": gone_ms}


def read_packet(sock, buffer):
    while b"\nEND\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("comcd closed the connection")
        buffer += chunk
    end = buffer.index(b"\nEND\n") + 5
    return buffer[:end], buffer[end:]


def latency(rig, samples):
    """Microseconds from a SEND_ONCE leaving the client to its byte at the far end."""
    sock = connect(rig.address)
    buffer = b""
    times = []
    for i in range(samples + 20):
        key = i % 34
        rig.drain()
        start = time.perf_counter_ns()
        sock.sendall(f"SEND_ONCE comc {key}\n".encode())
        while True:
            select.select([rig.master], [], [], 5)
            got = rig.drain()
            if got:
                break
        arrived = time.perf_counter_ns()
        if got != bytes([0x40 + key]):
            raise RuntimeError(f"unexpected bytes {got!r}")
        _, buffer = read_packet(sock, buffer)
        if i >= 20:  # the first ones warm up
            times.append((arrived - start) / 1000)
    sock.close()
    return times


def throughput(rig, clients, keys_each):
    """Keys a second reaching the far end, with `clients` each sending one
    SEND_ONCE after another (each waits for its reply, as irsend does)."""
    socks = []
    for _ in range(clients):
        s = connect(rig.address)
        s.setblocking(False)
        socks.append(s)
    poller = select.poll()
    state = {s.fileno(): [s, b"", 0] for s in socks}
    for s in socks:
        poller.register(s, select.POLLIN)
    total = clients * keys_each
    arrived = 0
    rig.drain()
    start = time.perf_counter()
    for s in socks:
        s.send(b"SEND_ONCE comc 5\n")
    poller.register(rig.master, select.POLLIN)
    while arrived < total:
        for fd, _ in poller.poll(5000):
            if fd == rig.master:
                arrived += len(rig.drain())
                continue
            entry = state[fd]
            entry[1] += entry[0].recv(65536)
            while b"\nEND\n" in entry[1]:
                entry[1] = entry[1][entry[1].index(b"\nEND\n") + 5:]
                entry[2] += 1
                if entry[2] < keys_each:
                    entry[0].send(b"SEND_ONCE comc 5\n")
    elapsed = time.perf_counter() - start
    for s in socks:
        s.close()
    return {"clients": clients, "keys": total, "seconds": elapsed, "keys_per_s": total / elapsed}


def open_clients(rig, connections):
    """`connections` clients of comcd, each connected and served one VERSION."""
    socks = [connect(rig.address) for _ in range(connections)]
    for s in socks:
        s.sendall(b"VERSION\n")
    for s in socks:
        read_packet(s, b"")
    return socks


def memory(rig, connections):
    time.sleep(1)
    idle = rig.rss_kib()
    descriptors = rig.descriptors()
    socks = open_clients(rig, connections)
    connected = rig.rss_kib()
    for s in socks:
        s.close()
    # Past the first few, comcd logs ended connections as a count once a
    # minute: its descriptors tell when it has closed every one.
    procs.wait_until(lambda: rig.descriptors() <= descriptors, 30,
                     "comcd to see every client go")
    time.sleep(0.5)
    after = rig.rss_kib()
    return {"idle_kib": idle, "connected_kib": connected, "after_kib": after,
            "connections": connections}


def binary(build_dir):
    """comcd in the benchmark's build (or in a build of the project itself)."""
    comcd = os.path.join(build_dir, "comc", "comcd", "comcd")
    return comcd if os.path.exists(comcd) else os.path.join(build_dir, "comcd", "comcd")


def measure(build_dir, samples=2000, clients=100, keys_each=50, connections=1000,
            idle_seconds=60):
    comcd = binary(build_dir)
    rig = Rig(comcd)
    try:
        mem = memory(rig, connections)
        times = latency(rig, samples)
        load = throughput(rig, clients, keys_each)
        macros = macro_bench.measure(rig)
    finally:
        rig.close()
    rest = {"lirc": idle(comcd, idle_seconds, False), "mqtt": idle(comcd, idle_seconds, True)}
    return {"latency_us": times, "throughput": load, "memory": mem, "idle": rest,
            "macros": macros}


def summarise(raw):
    t = raw["latency_us"]
    return {"latency_us": {"n": len(t), "p50": report.percentile(t, 50),
                           "p99": report.percentile(t, 99), "max": max(t)},
            "throughput": raw["throughput"], "memory": raw["memory"], "idle": raw.get("idle"),
            **({"macros": macro_bench.summarise(raw["macros"])} if "macros" in raw else {})}


def table(summary):
    lat, load, mem = summary["latency_us"], summary["throughput"], summary["memory"]
    rows = [
        "| comcd | figure | beside |",
        "|---|---|---|",
        f"| socket to byte, 1 client (p50 / p99 / max, n={lat['n']}) | "
        f"{lat['p50'] / 1000:.3f} / {lat['p99'] / 1000:.3f} / {lat['max'] / 1000:.3f} ms | "
        "target p99 < 2 ms; a byte takes 1.04 ms on a 9600 baud wire |",
        f"| keys a second, {load['clients']} clients x {load['keys'] // load['clients']} "
        f"SEND_ONCE | {load['keys_per_s']:.0f} /s | the line carries {LINE_KEYS_PER_SECOND} /s "
        "(a pseudo-terminal has no baud rate) |",
        f"| RSS idle | {mem['idle_kib']} KiB | |",
        f"| RSS with {mem['connections']} clients connected | {mem['connected_kib']} KiB | |",
        f"| RSS after they closed | {mem['after_kib']} KiB | "
        f"{mem['after_kib'] - mem['idle_kib']:+d} KiB from idle (target within 1 MiB) |",
    ]
    rest = summary.get("idle")
    for name, target, label in (("lirc", 0.05, "LIRC alone"), ("mqtt", 0.2, "with MQTT")):
        if not rest or name not in rest:
            continue
        r = rest[name]
        rows += [
            f"| wakeups a second at rest, port open, {label}, over {r['seconds']:.0f} s | "
            f"{r['per_s']:.3f} /s ({r['wakeups']}) | target at most {target} /s"
            f"{' (keepalive included)' if name == 'mqtt' else ''} |",
            f"| first key after that rest, {label} | {r['first_key_ms']:.3f} ms | "
            "target a few ms |",
            f"| far end gone to port lost logged, {label} | {r['far_end_gone_ms']:.1f} ms | "
            "no client asking |",
        ]
    if "macros" in summary:
        rows += macro_bench.rows(summary["macros"])
    return "\n".join(rows)
