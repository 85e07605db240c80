"""comcd's web page: an HTTP press to its byte at the unit, the page's size,
its first paint in headless Chromium, memory with idle event streams, and
comcd's wakeups at rest with the page served and no browser open.

Like comcd_bench, the benchmark holds the far end of comcd's pseudo-terminal
itself and times what arrives there.
"""

import http.client
import os
import select
import shutil
import socket
import statistics
import sys
import tempfile
import time

import comcd_bench
import procs
import report

STREAMS = 200


class WebRig(comcd_bench.Rig):
    def __init__(self, comcd):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.token_dir = tempfile.mkdtemp(prefix="comcd-bench-web-")
        token_file = os.path.join(self.token_dir, "http-token")
        super().__init__(comcd, ["--http", f"127.0.0.1:{self.port}",
                                 "--http-token-file", token_file])
        procs.wait_until(lambda: "opened " in self.logged(), 10, "comcd to open its port")
        with open(token_file) as f:
            self.token = f.read().strip()
        self.auth = {"Authorization": f"Bearer {self.token}"}

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)

    def close(self):
        super().close()
        shutil.rmtree(self.token_dir, ignore_errors=True)


def press_latency(rig, samples):
    """Microseconds from a POST /api/send/K leaving the client to its byte at
    the far end, on one kept-alive connection."""
    conn = rig.connection()
    headers = {**rig.auth, "Content-Type": "application/json"}
    times = []
    for i in range(samples + 20):
        key = i % 34
        rig.drain()
        start = time.perf_counter_ns()
        conn.request("POST", f"/api/send/{key}", body='{"wait": 0}', headers=headers)
        while True:
            select.select([rig.master], [], [], 5)
            got = rig.drain()
            if got:
                break
        arrived = time.perf_counter_ns()
        response = conn.getresponse()
        response.read()
        if response.status != 200 or got != bytes([0x40 + key]):
            raise RuntimeError(f"press {key}: {response.status}, {got!r}")
        if i >= 20:
            times.append((arrived - start) / 1000)
    conn.close()
    return times


def page_bytes(rig):
    """The page's own files as a browser loads them (the icons aside)."""
    sizes = {}
    for path in ("/", "/app.js", "/app.css", "/manifest.webmanifest"):
        conn = rig.connection()
        conn.request("GET", path, headers=rig.auth)
        response = conn.getresponse()
        sizes[path] = len(response.read())
        conn.close()
    return sizes


def first_paint(rig, runs):
    """Milliseconds to the first contentful paint of the page, reloaded with
    the cookie, in headless Chromium at a phone's size."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                    "tests", "web"))
    from phone_browser import phone_browser

    profile = tempfile.mkdtemp(prefix="comcd-bench-chromium-")
    browser = phone_browser(profile)
    try:
        browser.get(f"http://127.0.0.1:{rig.port}/?token={rig.token}")
        paints = []
        for _ in range(runs):
            browser.get(f"http://127.0.0.1:{rig.port}/")
            for _ in range(200):
                value = browser.execute_script(
                    "const p = performance.getEntriesByName('first-contentful-paint');"
                    "return p.length ? p[0].startTime : null;")
                if value is not None:
                    break
                time.sleep(0.01)
            paints.append(value)
        return paints
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def stream_memory(rig):
    time.sleep(1)
    idle = comcd_bench.rss_kib(rig.proc.pid)
    socks = []
    for _ in range(STREAMS):
        s = socket.create_connection(("127.0.0.1", rig.port))
        s.sendall(f"GET /api/events HTTP/1.1\r\nAuthorization: Bearer {rig.token}\r\n\r\n"
                  .encode())
        socks.append(s)
    for s in socks:
        got = b""
        while b"event: availability" not in got:
            got += s.recv(65536)
    held = comcd_bench.rss_kib(rig.proc.pid)
    conn = rig.connection()
    start = time.perf_counter_ns()
    conn.request("POST", "/api/send/5", body='{"wait": 0}',
                 headers={**rig.auth, "Content-Type": "application/json"})
    select.select([rig.master], [], [], 5)
    arrived = time.perf_counter_ns()
    conn.getresponse().read()
    conn.close()
    for s in socks:
        s.close()
    return {"idle_kib": idle, "held_kib": held, "streams": STREAMS,
            "press_with_streams_ms": (arrived - start) / 1e6}


def idle_wakeups(comcd, seconds):
    rig = WebRig(comcd)
    try:
        time.sleep(2)
        before = comcd_bench.wakeups(rig.proc.pid)
        start = time.perf_counter()
        time.sleep(seconds)
        count = comcd_bench.wakeups(rig.proc.pid) - before
        elapsed = time.perf_counter() - start
    finally:
        rig.close()
    return {"seconds": elapsed, "wakeups": count, "per_s": count / elapsed}


def measure(build_dir, samples=1000, paints=10, idle_seconds=60):
    comcd = comcd_bench.binary(build_dir)
    rig = WebRig(comcd)
    try:
        memory = stream_memory(rig)
        times = press_latency(rig, samples)
        sizes = page_bytes(rig)
        paint = first_paint(rig, paints)
    finally:
        rig.close()
    return {"press_us": times, "page_bytes": sizes, "first_paint_ms": paint,
            "streams": memory, "idle": idle_wakeups(comcd, idle_seconds)}


def summarise(raw):
    t = raw["press_us"]
    paints = [p for p in raw["first_paint_ms"] if p is not None]
    return {"press_us": {"n": len(t), "p50": report.percentile(t, 50),
                         "p99": report.percentile(t, 99), "max": max(t)},
            "page_bytes": raw["page_bytes"],
            "first_paint_ms": {"n": len(paints), "median": statistics.median(paints),
                               "max": max(paints)},
            "streams": raw["streams"], "idle": raw["idle"]}


def table(summary):
    press, paint, streams, rest = (summary["press_us"], summary["first_paint_ms"],
                                   summary["streams"], summary["idle"])
    total = sum(summary["page_bytes"].values())
    parts = ", ".join(f"{path} {size}" for path, size in summary["page_bytes"].items())
    grown = streams["held_kib"] - streams["idle_kib"]
    return "\n".join([
        "| comcd's web page | figure | beside |",
        "|---|---|---|",
        f"| HTTP press to byte, kept-alive connection (p50 / p99 / max, n={press['n']}) | "
        f"{press['p50'] / 1000:.3f} / {press['p99'] / 1000:.3f} / {press['max'] / 1000:.3f} ms | "
        "target p99 < 5 ms |",
        f"| the page's size | {total} bytes ({parts}) | target < 50 KB; icons apart |",
        f"| first contentful paint, headless Chromium at 360x740 (median / max, "
        f"n={paint['n']}) | {paint['median']:.0f} / {paint['max']:.0f} ms | loopback, "
        "reloaded with the cookie |",
        f"| RSS with {streams['streams']} idle event streams | {streams['held_kib']} KiB | "
        f"{grown:+d} KiB from {streams['idle_kib']} KiB idle (target < 8 MiB) |",
        f"| a press while they are held, to its byte | {streams['press_with_streams_ms']:.3f} ms"
        " | every stream is told of it |",
        f"| wakeups a second at rest with --http, no page open, over {rest['seconds']:.0f} s | "
        f"{rest['per_s']:.3f} /s ({rest['wakeups']}) | as LIRC alone (target at most 0.05 /s) |",
    ])
