"""comcd's macros: how closely their pauses are kept, and how long another
front end's key waits behind one.

Both run on comcd_bench's rig: the benchmark holds the far end of the
pseudo-terminal and times each byte as it becomes readable there.
"""

import collections
import random
import select
import socket
import time

import report

# What the rig's caption file holds under [MACRO]: a pause between two keys
# for each asked time (a wait, and the gap of a macro that writes none), and
# a long run of sends with no pause at all, for a key to cut into.
WAITS_MS = {"w100": 100, "g250": 250, "w1000": 1000}
MACROS = ("w100=0, wait 100, 1\n"
          "g250=0, 1\n"
          "w1000=0, wait 1000, 1\n"
          "burst=gap 0, 2*100\n"
          "long=burst*10\n")
KEY = 0x61  # the other front end's key: 33, which no macro sends
# A sample whose key took longer than this to send after the far end was
# cleared does not count (see key_behind_macro).
VOID_NS = 500_000
STEP = 0x42  # burst's key: 2


class FarEnd:
    """The bytes at the far end, each timed (perf_counter_ns) as it became readable."""

    def __init__(self, rig):
        self.rig = rig
        self.queue = collections.deque()

    def clear(self):
        self.rig.drain()
        self.queue.clear()

    def next(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not self.queue:
            if time.monotonic() > deadline:
                raise RuntimeError("no byte arrived")
            select.select([self.rig.master], [], [], 1)
            chunk = self.rig.drain()
            now = time.perf_counter_ns()
            self.queue.extend((now, b) for b in chunk)
        return self.queue.popleft()


def read_reply(sock, pending):
    """The next reply packet off `sock`; what follows it."""
    while b"\nEND\n" not in pending:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("comcd closed the connection")
        pending += chunk
    end = pending.index(b"\nEND\n") + 5
    if b"\nSUCCESS\n" not in pending[:end]:
        raise RuntimeError(f"refused: {pending[:end]!r}")
    return pending[end:]


def pause_errors(rig, runs):
    """Per macro: the pause as the far end saw it, less the asked time, in ms."""
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(rig.socket)
    far = FarEnd(rig)
    errors = {}
    for name, asked in WAITS_MS.items():
        errors[name] = []
        for _ in range(runs[name]):
            far.clear()
            sock.sendall(f"SEND_ONCE comc-macros {name}\n".encode())
            first, a = far.next()
            second, b = far.next()
            if (a, b) != (0x40, 0x41):
                raise RuntimeError(f"{name}: unexpected bytes {a:02x} {b:02x}")
            errors[name].append((second - first) / 1e6 - asked)
            read_reply(sock, b"")
    sock.close()
    return errors


def key_behind_macro(rig, samples, runs=4):
    """A key sent while a macro of back-to-back sends runs: how many of the
    macro's bytes reached the far end after the key was sent and before it,
    and how long the key took."""
    runners = []
    for _ in range(runs):  # queued one after another: a few seconds of sends
        runner = socket.socket(socket.AF_UNIX)
        runner.connect(rig.socket)
        runner.sendall(b"SEND_ONCE comc-macros long\n")
        runners.append(runner)
    other = socket.socket(socket.AF_UNIX)
    other.connect(rig.socket)
    far = FarEnd(rig)
    while far.next()[1] != STEP:
        pass  # it is running
    steps, latency_us = [], []
    voided = 0
    pending = b""
    while len(steps) < samples:
        time.sleep(random.uniform(0, 0.005))
        far.clear()
        cleared = time.perf_counter_ns()
        other.sendall(b"SEND_ONCE comc 33\n")
        start = time.perf_counter_ns()
        behind = 0
        while True:
            when, byte = far.next()
            if byte == KEY:
                break
            behind += 1
        pending = read_reply(other, pending)
        # Off the CPU between looking at the far end and sending the key,
        # this process would count the macro's bytes of that time against it.
        if start - cleared > VOID_NS:
            voided += 1
            continue
        latency_us.append((when - start) / 1000)
        steps.append(behind)
    for runner in runners:
        runner.close()
    other.close()
    return {"steps_behind": steps, "latency_us": latency_us, "voided": voided}


def measure(rig, runs=None, samples=300):
    runs = runs or {"w100": 100, "g250": 60, "w1000": 30}
    return {"pause_error_ms": pause_errors(rig, runs), "key": key_behind_macro(rig, samples)}


def summarise(raw):
    pauses = {}
    for name, errors in raw["pause_error_ms"].items():
        magnitudes = [abs(e) for e in errors]
        pauses[name] = {"asked_ms": WAITS_MS[name], "n": len(errors),
                        "p50": report.percentile(magnitudes, 50),
                        "p99": report.percentile(magnitudes, 99),
                        "early_max": max(0, -min(errors)), "late_max": max(0, max(errors))}
    steps, lat = raw["key"]["steps_behind"], raw["key"]["latency_us"]
    return {"pauses": pauses,
            "key": {"n": len(steps), "voided": raw["key"].get("voided", 0),
                    "steps_max": max(steps),
                    "steps_mean": sum(steps) / len(steps),
                    "latency_p50_us": report.percentile(lat, 50),
                    "latency_p99_us": report.percentile(lat, 99)}}


def rows(summary):
    out = []
    for name, p in summary["pauses"].items():
        what = "the gap" if name == "g250" else f"wait {p['asked_ms']}"
        out.append(f"| macro pause, {what} (error p50 / p99, n={p['n']}) | "
                   f"{p['p50']:.2f} / {p['p99']:.2f} ms | asked {p['asked_ms']} ms; "
                   f"at most {p['early_max']:.2f} ms early, {p['late_max']:.2f} ms late |")
    k = summary["key"]
    out.append(f"| another client's key during a macro of back-to-back sends (n={k['n']}, "
               f"{k['voided']} more void) | "
               f"at most {k['steps_max']} step(s) behind (mean {k['steps_mean']:.2f}); "
               f"p50 / p99 {k['latency_p50_us'] / 1000:.3f} / {k['latency_p99_us'] / 1000:.3f} ms | "
               "target: at most one step |")
    return out
