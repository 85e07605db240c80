"""Child processes that never outlive the test run.

Each child gets its own process group (so whatever it starts goes with it)
and is killed by the kernel if the test process dies first, even by SIGKILL.
"""

import atexit
import ctypes
import os
import select
import signal
import subprocess
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_started = []


def die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def start(args, **kwargs):
    """Popen in a new process group that dies with this process."""
    proc = subprocess.Popen(args, start_new_session=True, preexec_fn=die_with_parent, **kwargs)
    _started.append(proc)
    return proc


def stop(proc, grace=3.0):
    """Ends the child's whole process group: SIGTERM, then SIGKILL after `grace` seconds."""
    if proc in _started:
        _started.remove(proc)
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=wait)
            break
        except subprocess.TimeoutExpired:
            continue
    # Stragglers left in the group after the leader went.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def stop_all():
    for proc in reversed(list(_started)):
        stop(proc, grace=1.0)


def _on_signal(signum, _frame):
    stop_all()
    os._exit(128 + signum)


atexit.register(stop_all)
for _sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(_sig, _on_signal)


def run(args, timeout=10, **kwargs):
    """Runs a short command to completion, bounded by `timeout`."""
    return subprocess.run(args, capture_output=True, timeout=timeout, check=False, **kwargs)


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def first_line(fd, timeout, who):
    """The first line `who` writes to the pipe `fd`, without its end of line,
    read before `timeout` seconds are out. Read a byte at a time, so that what
    follows stays in the pipe for whoever reads on."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"{who} wrote no line within {timeout:g} s")
        chunk = os.read(fd, 1)
        if not chunk:
            raise RuntimeError(f"{who} ended before writing a line")
        line += chunk
    return line.decode().rstrip("\r\n")
