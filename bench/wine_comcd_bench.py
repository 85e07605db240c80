"""comcd.exe, the x86_64 Windows build, under Wine, beside the Linux comcd:
socket to byte and keys a second over TCP, and the memory of Wine's process.

The figures are informative only: Wine's wineserver and its emulation of
Winsock and of serial ports stand between the program and the kernel. The
clients and the far end are comcd_bench's, over TCP; the Wine session is the
Windows tests' (tests/windows), with COM1 mapped to a pseudo-terminal whose
far end the benchmark holds. The Linux comcd of the same build is measured
over TCP in the same run, so that the two differ in Wine alone.
"""

import os
import subprocess
import sys
import time

import comcd_bench
import comcd_soak
import procs
import report
from sessions import cpu_ns

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "windows"))

from pty_line import PtyLine  # noqa: E402
from wine_daemon import WineDaemon  # noqa: E402
from wine_fixture import WineFixture, comcd_exe  # noqa: E402
from wine_session import WINE64  # noqa: E402


def missing(build_dir):
    """Why comcd.exe cannot be measured here, or None when it can."""
    if not os.access(WINE64, os.X_OK):
        return f"no Wine ({WINE64}; tools/deps/install installs it)"
    exe = comcd_exe(build_dir)
    if not os.path.exists(exe):
        return f"no {exe} (tools/build-windows {build_dir} x86_64 builds it)"
    return None


class WineRig:
    """comcd.exe in a fresh Wine session, COM1 mapped to a pseudo-terminal,
    LIRC over TCP on a free loopback port; the far end as comcd_bench's rig
    has it."""

    def __init__(self, build_dir):
        build_dir = os.path.abspath(build_dir)  # Wine takes its prefix by absolute path only
        self.line = PtyLine()
        self.master = self.line.master
        self.daemon = None
        self.fixture = WineFixture(build_dir, "bench-wine-comcd", exe=comcd_exe(build_dir),
                                   caption_file=b"[KEY]\r\n", ports={"COM1": self.line.path},
                                   lang="en_US.UTF-8", lines=[self.line])
        try:
            port = comcd_soak.free_port()
            self.daemon = WineDaemon(self.fixture.session, self.fixture.app_dir,
                                     os.path.join(self.fixture.workdir, "comcd.log"),
                                     "--port", "COM1", "--listen", f"127.0.0.1:{port}")
            self.address = ("127.0.0.1", port)
        except BaseException:
            self.close()
            raise

    def drain(self):
        return comcd_bench.read_waiting(self.master)

    def rss_kib(self):
        """The Linux process that runs comcd.exe (Wine's loader, its DLLs and the
        program), and the session's wineserver, which holds every handle."""
        return (comcd_bench.rss_kib(self.daemon.proc.pid),
                comcd_bench.rss_kib(self.fixture.session.server.pid))

    def pids(self):
        return [self.daemon.proc.pid, self.fixture.session.server.pid]

    def close(self):
        if self.daemon is not None:
            self.daemon.stop()
            self.daemon = None
        self.fixture.close()


def memory(rig, connections):
    time.sleep(1)
    idle = rig.rss_kib()
    socks = comcd_bench.open_clients(rig, connections)
    connected = rig.rss_kib()
    for s in socks:
        s.close()
    return {"connections": connections, "idle_kib": idle[0], "connected_kib": connected[0],
            "wineserver_idle_kib": idle[1], "wineserver_connected_kib": connected[1]}


def busy(pids, run):
    """What `run` returns, with the CPU seconds each of `pids` spent meanwhile
    (comcd and, under Wine, the wineserver, which serves much of its socket
    and port work) and the wall time they were taken over."""
    before, start = [cpu_ns(pid) for pid in pids], time.perf_counter()
    result = run()
    wall = time.perf_counter() - start
    spent = [(cpu_ns(pid) - first) / 1e9 for pid, first in zip(pids, before)]
    return dict(result, cpu_s=spent, cpu_wall_s=wall)


def linux_over_tcp(build_dir, samples, clients, keys_each):
    port = comcd_soak.free_port()
    rig = comcd_bench.Rig(comcd_bench.binary(build_dir), ["--listen", f"127.0.0.1:{port}"])
    try:
        procs.wait_until(lambda: f"127.0.0.1:{port}" in rig.logged(), 10, "comcd to listen on TCP")
        rig.address = ("127.0.0.1", port)
        return {"latency_us": comcd_bench.latency(rig, samples),
                "throughput": busy([rig.proc.pid],
                                   lambda: comcd_bench.throughput(rig, clients, keys_each))}
    finally:
        rig.close()


def wine_version():
    return subprocess.run([WINE64, "--version"], capture_output=True, text=True,
                          timeout=60).stdout.strip()


def measure(build_dir, samples=2000, clients=100, keys_each=50, connections=1000):
    rig = WineRig(build_dir)
    try:
        mem = memory(rig, connections)
        times = comcd_bench.latency(rig, samples)
        load = busy(rig.pids(), lambda: comcd_bench.throughput(rig, clients, keys_each))
    finally:
        rig.close()
    return {"wine_version": wine_version(),
            "wine": {"latency_us": times, "throughput": load, "memory": mem},
            "linux_tcp": linux_over_tcp(build_dir, samples, clients, keys_each)}


def _latency(times):
    return {"n": len(times), "p50": report.percentile(times, 50),
            "p99": report.percentile(times, 99), "max": max(times)}


def summarise(raw):
    summary = {"wine_version": raw["wine_version"]}
    for which in ("wine", "linux_tcp"):
        summary[which] = dict(raw[which], latency_us=_latency(raw[which]["latency_us"]))
    return summary


def table(summary):
    wine, linux = summary["wine"], summary["linux_tcp"]

    def lat(s):
        t = s["latency_us"]
        return f"{t['p50'] / 1000:.3f} / {t['p99'] / 1000:.3f} / {t['max'] / 1000:.3f} ms"

    def cpu(s):
        t = s["throughput"]
        return " / ".join(f"{c:.2f}" for c in t["cpu_s"]) + f" s in {t['cpu_wall_s']:.2f} s"

    load, mem = wine["throughput"], wine["memory"]
    return "\n".join([
        "| comcd.exe under Wine (informative only) | under Wine | Linux comcd, same run | beside |",
        "|---|---|---|---|",
        f"| socket to byte over TCP, 1 client (p50 / p99 / max, n={wine['latency_us']['n']}) | "
        f"{lat(wine)} | {lat(linux)} | a byte takes 1.04 ms on a 9600 baud wire |",
        f"| keys a second over TCP, {load['clients']} clients x "
        f"{load['keys'] // load['clients']} SEND_ONCE | {load['keys_per_s']:.0f} /s | "
        f"{linux['throughput']['keys_per_s']:.0f} /s | the line carries "
        f"{comcd_bench.LINE_KEYS_PER_SECOND} /s |",
        f"| CPU meanwhile: comcd's process / wineserver | {cpu(wine)} | {cpu(linux)} | "
        "the clients' connecting and closing included |",
        f"| RSS idle: comcd.exe's process / wineserver | {mem['idle_kib']} / "
        f"{mem['wineserver_idle_kib']} KiB | | Wine's loader and DLLs are in the process |",
        f"| RSS with {mem['connections']} clients connected: comcd.exe's process / wineserver | "
        f"{mem['connected_kib']} / {mem['wineserver_connected_kib']} KiB | | "
        f"{mem['connected_kib'] - mem['idle_kib']:+d} / "
        f"{mem['wineserver_connected_kib'] - mem['wineserver_idle_kib']:+d} KiB from idle |",
        "",
        f"Wine: {summary['wine_version']} ({WINE64})",
    ])
