"""`comc-send --list` with a caption file of 100 MB of entries beside it,
against the same with no caption file: from the spawn to the exit."""

import os
import shutil
import tempfile
import time


def write_entries_caption_file(f, size=100 * 1000 * 1000):
    """`size` bytes: entries of another section (a remote's buttons, in
    Chinese), then section KEY naming key 2 on the last line."""
    f.write(b"[REMOTE]\n")
    written = 9
    last = "[KEY]\nKEY2=静音\n".encode()
    lines, i = [], 0
    while True:
        line = f"BUTTON{i}=遥控器按键名称{i}\n".encode()
        if written + len(line) + len(last) + 1 > size:
            break
        lines.append(line)
        written += len(line)
        i += 1
        if len(lines) == 10000:
            f.write(b"".join(lines))
            lines = []
    f.write(b"".join(lines))
    f.write(b";" * (size - written - len(last) - 1) + b"\n" + last)


class ListPrograms:
    """Two copies of comc-send, each in a folder of its own (the caption file
    is found beside the executable): one beside the 100 MB file of entries,
    one beside none."""

    def __init__(self, build):
        self.folder = tempfile.mkdtemp(prefix="comc-bench-list-")
        os.chmod(self.folder, 0o700)
        self.commands = {}
        for which in ("none", "entries"):
            folder = os.path.join(self.folder, which)
            os.makedirs(folder)
            send = os.path.join(folder, "comc-send")
            shutil.copy2(os.path.join(os.path.abspath(build), "comc", "send", "comc-send"), send)
            if which == "entries":
                with open(os.path.join(folder, "comc.ini"), "wb") as f:
                    write_entries_caption_file(f)
            self.commands[which] = [send, "--list"]

    def run(self, which):
        """One run: wall time from the spawn to the exit and the CPU time, in ms."""
        with open(os.devnull, "wb") as null:
            start = time.monotonic()
            pid = os.posix_spawn(self.commands[which][0], self.commands[which],
                                 {"PATH": "/usr/bin:/bin"},
                                 file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1)])
            _, status, usage = os.wait4(pid, 0)
            wall = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"comc-send --list ({which}) exited with status {status}")
        return {"wall_ms": wall * 1000, "cpu_ms": (usage.ru_utime + usage.ru_stime) * 1000}

    def rounds(self, repetitions):
        """`repetitions` runs of each, in turns, after one unrecorded run of
        each that puts the file in the page cache."""
        samples = {"none": [], "entries": []}
        for which in samples:
            self.run(which)
        for i in range(repetitions):
            for which in ("none", "entries") if i % 2 == 0 else ("entries", "none"):
                samples[which].append(self.run(which))
        return samples

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)
