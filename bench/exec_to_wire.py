"""comc-send against its floor: from the start of the program to its command
byte at the unit, taken by comc-probe on a line the bench holds."""

import json
import os
import shutil
import tempfile

import procs
from sessions import Line


class SendPrograms:
    """comc-send in a folder of its own beside a caption file that maps COM1
    to the line, so that `comc-send 5` runs exactly as a user types it; and
    the floor, a C program that opens the line, sets it raw and writes one
    byte."""

    def __init__(self, build):
        build = os.path.abspath(build)
        self.probe = os.path.join(build, "comc-probe")
        self.line = Line()
        self.folder = tempfile.mkdtemp(prefix="comc-bench-send-")
        os.chmod(self.folder, 0o700)
        # A copy, not a link: the caption file is found beside /proc/self/exe.
        send = os.path.join(self.folder, "comc-send")
        shutil.copy2(os.path.join(build, "comc", "send", "comc-send"), send)
        with open(os.path.join(self.folder, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PORT]\nCOM1={self.line.device}\n")
        self.commands = {"comc-send": [send, "5"],
                         "floor": [os.path.join(build, "comc-send-floor"), self.line.device]}

    def run(self, which, count):
        result = procs.run(
            [self.probe, "exec-to-wire", "--fd", str(self.line.master), "--count", str(count),
             "--expect", "0x45", "--", *self.commands[which]],
            timeout=60 + 5 * count, pass_fds=(self.line.master,), cwd=self.folder)
        if result.returncode != 0:
            raise RuntimeError(f"exec to wire, {which}: "
                               + (result.stdout + result.stderr).decode(errors="replace"))
        return json.loads(result.stdout)["latency_us"]

    def rounds(self, runs, rounds=4):
        """`runs` of each program in alternating rounds, after one unrecorded
        warm-up run of each."""
        samples = {"comc-send": [], "floor": []}
        for which in samples:
            self.run(which, 1)
        for round_ in range(rounds):
            share = runs // rounds + (1 if round_ < runs % rounds else 0)
            for which in ("comc-send", "floor") if round_ % 2 == 0 else ("floor", "comc-send"):
                samples[which] += self.run(which, share)
        return samples

    def close(self):
        self.line.close()
        shutil.rmtree(self.folder, ignore_errors=True)
