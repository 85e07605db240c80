"""comc-unit, the simulated unit: replies, log, options, and a panel that comes and goes."""

import os
import select
import signal
import subprocess
import time
import unittest

import config
import procs
from unit_peer import UnitPeer
from xdisplay import wait_until


class PanelEnd:
    """The line as the panel sees it: the pty's slave side, opened by path."""

    def __init__(self, device):
        self.fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def send(self, data):
        os.write(self.fd, bytes(data))

    def receive(self, count, timeout=5):
        got = b""
        deadline = time.monotonic() + timeout
        while len(got) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                break
            got += os.read(self.fd, 4096)
        return list(got)

    def waiting(self):
        try:
            return list(os.read(self.fd, 4096))
        except BlockingIOError:
            return []


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class UnitTest(unittest.TestCase):
    def start(self, *options):
        unit = UnitPeer(config.UNIT, *options)
        self.addCleanup(unit.stop)
        end = PanelEnd(unit.device)
        self.addCleanup(end.close)
        return unit, end

    def test_replies(self):
        cases = [
            ((), [0x45, 0x00], [0x45, 0x00]),
            (("--reply", "7F"), [0x01, 0x21], [0x7F, 0x7F]),
            (("--reply=0x11",), [0x13], [0x11]),
            (("--burst", "3"), [0xFE], [0xFE, 0xFF, 0x00]),
            (("--reply", "10", "--burst", "3"), [0x45], [0x10, 0x11, 0x12]),
            (("--burst", "2000"), [0x00], [i % 256 for i in range(2000)]),
        ]
        for options, commands, replies in cases:
            with self.subTest(options=options):
                unit, end = self.start(*options)
                for byte in commands:
                    end.send([byte])
                self.assertEqual(end.receive(len(replies)), replies)
                self.assertEqual(unit.wait_received(len(commands)), commands)
                if len(replies) <= 16:  # longer replies are logged in short
                    self.assertEqual(unit.wait_sent(len(replies)), replies)
                self.assertEqual(end.waiting(), [])

    def test_silent_unit_sends_nothing(self):
        unit, end = self.start("--silent")
        end.send([0x45])
        end.send([0x21])
        unit.wait_received(2)
        self.assertEqual(end.waiting(), [])
        self.assertEqual(unit.sent(), [])

    def test_delay_comes_before_the_reply_and_gaps_between_its_bytes(self):
        # Lower bounds only: a busy machine makes the unit later, never earlier.
        for options, replies, least in (
                (("--delay", "300"), [0x45], 0.3),
                (("--delay", "100", "--burst", "3", "--gap", "150"), [0x45, 0x46, 0x47], 0.4)):
            with self.subTest(options=options):
                unit, end = self.start(*options)
                start = time.monotonic()
                end.send([0x45])
                self.assertEqual(end.receive(len(replies)), replies)
                self.assertGreaterEqual(time.monotonic() - start, least)
                self.assertEqual(unit.wait_sent(len(replies)), replies)
                # A spaced answer goes out a byte at a time.
                self.assertEqual(len([line for line in unit.log() if " tx " in line]),
                                 len(replies) if "--gap" in options else 1)

    def test_log_names_mode_and_key(self):
        unit, end = self.start("--silent")
        end.send([0x45, 0x21, 0x40, 0x61, 0x00, 0x7F, 0x22])
        unit.wait_received(7)
        described = [line.split("rx ", 1)[1].split("  (")[0] for line in unit.log()
                     if " rx " in line]
        self.assertEqual(described, ["45  发码 key 5", "21  学习 key 33", "40  发码 key 0",
                                     "61  发码 key 33", "00  学习 key 0", "7F  not a key",
                                     "22  not a key"])
        # Each line starts with the time of day, to the millisecond.
        self.assertRegex(unit.log()[-1], r"^\d\d:\d\d:\d\d\.\d\d\d  rx 22")

    def test_panel_closing_and_reopening_the_port(self):
        unit, end = self.start()
        for byte in (0x45, 0x05, 0x61):
            end.send([byte])
            self.assertEqual(end.receive(1), [byte])
            end.close()
            # With nobody on the line the unit waits quietly, it does not spin.
            before = cpu_seconds(unit.proc.pid)
            time.sleep(0.5)
            self.assertLess(cpu_seconds(unit.proc.pid) - before, 0.2)
            end = PanelEnd(unit.device)
            self.addCleanup(end.close)
        self.assertEqual(unit.received(), [0x45, 0x05, 0x61])

    def test_replies_while_the_port_is_closed_are_lost(self):
        # A reply that falls due after the panel closed its port, and one that
        # arrived but was never read before the close, are both gone at the
        # next open, as on a real line.
        for case in ("due after close", "unread at close"):
            with self.subTest(case=case):
                unit, end = self.start("--delay", "300")
                end.send([0x45])
                unit.wait_received(1)
                if case == "unread at close":
                    unit.wait_sent(1)
                end.close()
                # Reopened only once the unit has dealt with the reply: lost
                # for nobody to take it, or dropped as the close was seen.
                wait_until(lambda: any(("lost 45" if case == "due after close" else
                                        "port closed: ") in line for line in unit.log()),
                           10, f"the unit to lose the reply (log: {unit.log()})")
                end = PanelEnd(unit.device)
                self.addCleanup(end.close)
                self.assertEqual(end.receive(1, timeout=0.5), [])
                # The line works as before for the next command.
                end.send([0x05])
                self.assertEqual(end.receive(1), [0x05])

    def test_exits_after_count(self):
        unit, end = self.start("--count", "2")
        end.send([0x01])
        end.send([0x02])
        self.assertEqual(unit.wait_exit(), 0)
        self.assertEqual(unit.received(), [0x01, 0x02])
        self.assertRegex(unit.log()[-1], r"got 2 bytes, done$")

    def test_stops_cleanly_on_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                unit, end = self.start()
                unit.proc.send_signal(sig)
                self.assertEqual(unit.wait_exit(), 0)
                self.assertRegex(unit.log()[-1], r"stopped by ")

    def test_help_and_bad_options(self):
        result = procs.run([config.UNIT, "--help"])
        self.assertEqual(result.returncode, 0)
        for option in (b"--reply", b"--burst", b"--delay", b"--gap", b"--silent", b"--count",
                       b"--help"):
            self.assertIn(option, result.stdout)
        for bad in (["--reply", "100"], ["--reply", "xy"], ["--burst", "0"], ["--delay", "-1"],
                    ["--gap", "x"], ["--count"], ["--nope"], ["extra"]):
            with self.subTest(args=bad):
                result = procs.run([config.UNIT, *bad])
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"--help", result.stderr)


if __name__ == "__main__":
    config.main()
