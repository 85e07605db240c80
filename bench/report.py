"""Figures from the raw samples, the machine they came from, and the table."""

import datetime
import math
import os
import platform
import statistics
import subprocess


# Start-up and memory of the panel within this factor of the floor's, which
# shows the same controls and words in the same font.
FLOOR_TARGET = 1.1


def percentile(samples, p):
    """Nearest-rank percentile."""
    ordered = sorted(samples)
    rank = max(1, math.ceil(p / 100 * len(ordered)))
    return ordered[rank - 1]


def spread(samples):
    return {"min": min(samples), "median": statistics.median(samples), "max": max(samples),
            "n": len(samples)}


def _first_line(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=10).stdout
        return out.splitlines()[0].strip() if out else ""
    except (OSError, subprocess.SubprocessError):
        return ""


def machine(root):
    cpu = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    try:
        with open("/etc/debian_version") as f:
            debian = f.read().strip()
    except OSError:
        debian = ""
    commit = _first_line(["git", "-C", root, "rev-parse", "--short", "HEAD"])
    return {
        "cpu": cpu,
        "cores": os.cpu_count(),
        "memory_gib": round(mem_kib / 1024 / 1024, 1),
        "kernel": platform.release(),
        "debian": debian,
        "qt": _first_line(["dpkg-query", "-W", "-f=${Version}\\n", "libqt6widgets6"]),
        "compiler": _first_line(["g++", "--version"]),
        "commit": commit,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def load_average():
    return [round(x, 2) for x in os.getloadavg()]


def _fmt(value, digits):
    return f"{value:.{digits}f}"


def _triple(s, digits=1):
    return f"{_fmt(s['min'], digits)} / {_fmt(s['median'], digits)} / {_fmt(s['max'], digits)}"


def _verdict(met):
    return "yes" if met else "**no**"


SEND_TARGET = 1.5


def send_table(send):
    """comc-send against its floor, as a table of its own."""
    ratio = send["ratio"]
    return "\n".join([
        "| measurement | comc-send: min / median / max | floor (C: open, set raw, write): "
        "min / median / max | ratio (median) | target | met |",
        "|---|---|---|---|---|---|",
        f"| exec of `comc-send 5` to the byte at the unit, {send['comc-send']['n']} runs (ms) "
        f"| {_triple(send['comc-send'], 2)} | {_triple(send['floor'], 2)} | {ratio:.2f}x "
        f"| ≤ {SEND_TARGET}x | {_verdict(ratio <= SEND_TARGET)} |"])


def replug_table(replug):
    """The panel getting its port back after the device returns."""
    back, tick = replug["node_to_open_ms"], replug["reopen_tick_us"]
    four = lambda s: f"{s['min']:.1f} / {s['median']:.1f} / {s['p99']:.1f} / {s['max']:.1f}"
    return "\n".join([
        "| measurement | comc: min / median / p99 / max | target | met |",
        "|---|---|---|---|",
        f"| device node back to the port open again, {replug['rounds']} replugs (ms) "
        f"| {four(back)} | ≤ {replug['tick_ms']} (one tick) "
        f"| {_verdict(back['max'] <= replug['tick_ms'])} |",
        f"| the tick that opens it again (µs) | {four(tick)} | | |"])


def _others(summary):
    """The tables of comc-send and of the replug, where the run has them."""
    tables = []
    if "send" in summary:
        tables.append(send_table(summary["send"]))
    if "replug" in summary:
        tables.append(replug_table(summary["replug"]))
    return tables


def caption_rows(summary):
    """The rows of the 100 MB caption files, each against no caption file."""
    big_caption = summary["big_caption"]
    rows = []
    for which, label in (("big", "start-up with a 100 MB caption file whose last line names "
                                 "key 2: exec to painted (ms)"),
                         ("entries", "start-up with a 100 MB caption file of entries with "
                                     "[KEY] at its end: exec to painted (ms)")):
        if which in big_caption:  # runs from before the file of entries have one only
            big, none = big_caption[which], big_caption["none"]
            rows.append(f"| {label}; right: with no caption file | {_triple(big)} "
                        f"| {_triple(none)} | {big['median'] / none['median']:.2f}x | | |")
    if "list" in summary:
        for key, label in (("wall_ms", "exec to exit"), ("cpu_ms", "CPU time")):
            entries, none = summary["list"]["entries"][key], summary["list"]["none"][key]
            rows.append(f"| `comc-send --list` with a 100 MB caption file of entries with "
                        f"[KEY] at its end: {label} (ms); right: with no caption file "
                        f"| {_triple(entries)} | {_triple(none)} "
                        f"| {entries['median'] / none['median']:.2f}x | | |")
    return rows


def caption_table(summary):
    return "\n".join(["| measurement | with the file: min / median / max | without: "
                      "min / median / max | ratio (median) | target | met |",
                      "|---|---|---|---|---|---|"] + caption_rows(summary))


def table(summary):
    """The figures as Markdown tables: the panel's, then comc-send's and the
    replug's (a run of the caption files, comc-send or the replug alone has
    only that)."""
    if "startup" not in summary:
        tables = [caption_table(summary)] if "big_caption" in summary else []
        return "\n\n".join(tables + _others(summary))
    rows = ["| measurement | comc: min / median / max | bare Qt window: min / median / max "
            "| ratio (median) | target | met |",
            "|---|---|---|---|---|---|"]
    startup = summary["startup"]
    for key, label in (("mapped_ms", "start-up: exec to window mapped (ms)"),
                       ("painted_ms", "start-up: exec to window painted, 34 keys (ms)"),
                       ("idle_ms", "start-up: exec to process idle (ms)"),
                       ("cpu_ms", "start-up: CPU time used until idle (ms)")):
        comc, floor = startup["comc"][key], startup["floor"][key]
        ratio = comc["median"] / floor["median"]
        target = key in ("painted_ms", "idle_ms")
        rows.append(f"| {label} | {_triple(comc)} | {_triple(floor)} | {ratio:.2f}x "
                    f"| {f'≤ {FLOOR_TARGET}x' if target else ''} "
                    f"| {_verdict(ratio <= FLOOR_TARGET) if target else ''} |")
    memory = summary["memory"]
    floor = memory["floor_kib"]
    for key, label in (("closed_kib", "memory: RSS once idle, port closed (MiB)"),
                       ("open_kib", "memory: RSS once idle, port open (MiB)")):
        comc = memory[key]
        ratio = comc["median"] / floor["median"]
        mib = {k: comc[k] / 1024 for k in ("min", "median", "max")}
        floor_mib = {k: floor[k] / 1024 for k in ("min", "median", "max")}
        rows.append(f"| {label} | {_triple(mib)} | {_triple(floor_mib)} | {ratio:.2f}x "
                    f"| ≤ {FLOOR_TARGET}x | {_verdict(ratio <= FLOOR_TARGET)} |")
    if "idle" not in summary:  # a run of start-up and memory alone
        return "\n".join(rows)
    idle = summary["idle"]
    rows.append(f"| idle: CPU over {idle['seconds']:.0f} s, port open, nothing arriving "
                f"(% of one core, in {len(idle['windows_percent'])} windows) "
                f"| {_triple(idle['windows'], 4)} (all: {idle['percent']:.4f}) | | "
                f"| < 0.1 | {_verdict(idle['percent'] < 0.1)} |")
    comc, floor = summary["clicks"]["comc"], summary["clicks"]["floor"]
    clicks = lambda c: f"{c['min']:.2f} / {c['p50']:.2f} / {c['p99']:.2f} / {c['max']:.2f}"
    rows.append(f"| click to wire, {comc['n']} clicks (ms): min / p50 / p99 / max "
                f"| {clicks(comc)} | {clicks(floor)} | {comc['p50'] / floor['p50']:.2f}x (p50), "
                f"{comc['p99'] / floor['p99']:.2f}x (p99) | p99 < 2 | {_verdict(comc['p99'] < 2)} |")
    for case in summary["tick"]["cases"]:
        handler, repaint = case["handler_us"], case["with_repaint_us"]
        target = case["bytes"] == 1024
        waiting = f"{case['bytes']} byte{'' if case['bytes'] == 1 else 's'}"
        rows.append(f"| tick, {waiting} waiting (µs): min / median / p99 / max "
                    f"| {handler['min']:.1f} / {handler['median']:.1f} / {handler['p99']:.1f} / "
                    f"{handler['max']:.1f} | | | {'< 2000' if target else ''} "
                    f"| {_verdict(handler['max'] < 2000) if target else ''} |")
        rows.append(f"| tick and the repaint it causes, {waiting} (µs) "
                    f"| {repaint['min']:.1f} / {repaint['median']:.1f} / {repaint['p99']:.1f} / "
                    f"{repaint['max']:.1f} | | | | |")
    if "big_caption" in summary:
        rows += caption_rows(summary)
    click = summary["tick"]["click_handler_us"]
    rows.append(f"| a key's click handler alone (µs): min / median / p99 / max "
                f"| {click['min']:.1f} / {click['median']:.1f} / {click['p99']:.1f} / "
                f"{click['max']:.1f} | | | | |")
    # Runs from before comc-send, or before the replug figure, have none.
    return "\n\n".join(["\n".join(rows)] + _others(summary))


def machine_line(m, load_before, load_after):
    load = lambda averages: " / ".join(f"{a:.2f}" for a in averages)
    return (f"{m['cpu']}, {m['cores']} cores, {m['memory_gib']} GiB; Linux {m['kernel']}, "
            f"Debian {m['debian']}, Qt {m['qt']}, {m['compiler']}; commit {m['commit']}, "
            f"{m['date']}; load average (1, 5, 15 min) {load(load_before)} before the "
            f"measurements, {load(load_after)} after")
