"""comcd under load: socket to byte, keys a second with many clients, memory.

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


class Rig:
    def __init__(self, comcd):
        self.dir = tempfile.mkdtemp(prefix="comcd-bench-")
        self.master, self.slave = os.openpty()
        os.set_blocking(self.master, False)
        self.socket = os.path.join(self.dir, "lircd")
        self.log = open(os.path.join(self.dir, "log"), "wb")
        self.proc = procs.start([comcd, "--port", os.ttyname(self.slave), "--socket", self.socket,
                                 "--caption-file", self._captions()],
                                stdout=self.log, stderr=self.log)
        procs.wait_until(lambda: os.path.exists(self.socket), 10, "comcd's socket")

    def _captions(self):
        path = os.path.join(self.dir, "comc.ini")
        with open(path, "w") as f:
            f.write("[KEY]\n[MACRO]\n" + macro_bench.MACROS)
        return path

    def drain(self):
        """Bytes waiting at the far end."""
        got = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except BlockingIOError:
                return got
            if not chunk:
                return got
            got += chunk

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        finally:
            procs.stop(self.proc)
        self.log.close()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)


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
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(rig.socket)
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
        s = socket.socket(socket.AF_UNIX)
        s.connect(rig.socket)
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


def memory(rig, connections):
    time.sleep(1)
    idle = rss_kib(rig.proc.pid)
    socks = []
    for _ in range(connections):
        s = socket.socket(socket.AF_UNIX)
        s.connect(rig.socket)
        socks.append(s)
    # Every connection accepted and served once.
    for s in socks:
        s.sendall(b"VERSION\n")
    for s in socks:
        read_packet(s, b"")
    connected = rss_kib(rig.proc.pid)
    for s in socks:
        s.close()
    log_path = os.path.join(rig.dir, "log")
    procs.wait_until(lambda: open(log_path, "rb").read().count(b"closed by the client")
                     >= connections, 30, "comcd to see every client go")
    time.sleep(0.5)
    after = rss_kib(rig.proc.pid)
    return {"idle_kib": idle, "connected_kib": connected, "after_kib": after,
            "connections": connections}


def binary(build_dir):
    """comcd in the benchmark's build (or in a build of the project itself)."""
    comcd = os.path.join(build_dir, "comc", "comcd", "comcd")
    return comcd if os.path.exists(comcd) else os.path.join(build_dir, "comcd", "comcd")


def measure(build_dir, samples=2000, clients=100, keys_each=50, connections=1000):
    rig = Rig(binary(build_dir))
    try:
        mem = memory(rig, connections)
        times = latency(rig, samples)
        load = throughput(rig, clients, keys_each)
        macros = macro_bench.measure(rig)
    finally:
        rig.close()
    return {"latency_us": times, "throughput": load, "memory": mem, "macros": macros}


def summarise(raw):
    t = raw["latency_us"]
    return {"latency_us": {"n": len(t), "p50": report.percentile(t, 50),
                           "p99": report.percentile(t, 99), "max": max(t)},
            "throughput": raw["throughput"], "memory": raw["memory"],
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
    if "macros" in summary:
        rows += macro_bench.rows(summary["macros"])
    return "\n".join(rows)
