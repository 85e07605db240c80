#!/usr/bin/env python3
"""comc-send, the real program, against comc-unit on a pseudo-terminal.

    test_send.py --send COMC_SEND --unit COMC_UNIT --source SOURCE_DIR

Each test copies comc-send into a folder of its own beside a caption file
named like the panel's, comc.ini, that maps COM1 to the unit's line, so the
program finds its captions and port the way the panel does.
"""

import argparse
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import procs  # noqa: E402
from source_facts import KEY_COUNT  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402

SEND = UNIT = SOURCE = None  # set from the command line
CAPTIONS = {0: "电源", 4: "频道+", 5: "频道-", 9: "频道+", 33: "返回"}
OPTIONS = {"--port", "--learn", "--wait", "--caption-file", "--list", "--help", "--version",
           "--macro", "--macro-gap"}
MACROS = ("看电视=电源, wait 400, 频道+*2\n"
          "zap=gap 150, 1, 看电视, 2\n"
          "loop=1, again\n"
          "again=loop\n")


def caption_file(com1, com2="/dev/comc-test-absent"):
    keys = "".join(f"KEY{k}={text}\n" for k, text in CAPTIONS.items())
    return f"[PORT]\nCOM1={com1}\nCOM2={com2}\n[KEY]\n{keys}[MACRO]\n{MACROS}"


def gaps_ms(timed):
    """The time between each byte and the next at the unit, in whole milliseconds."""
    return [round((b[0] - a[0]) * 1000) for a, b in zip(timed, timed[1:])]


def key_line(key, sent, got):
    caption = CAPTIONS.get(key)
    return f"{key}{' ' + caption if caption else ''} sent {sent:02X} got {got}"


class SendTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comc-send-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.program = os.path.join(self.dir, "comc-send")
        shutil.copy(SEND, self.program)

    def unit(self, *options):
        unit = UnitPeer(UNIT, *options)
        self.addCleanup(unit.stop)
        with open(os.path.join(self.dir, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(caption_file(unit.device))
        return unit

    def send(self, *args, timeout=30):
        """(exit status, standard output lines, standard error) of one run."""
        result = procs.run([self.program, *args], timeout=timeout)
        return (result.returncode, result.stdout.decode("utf-8").splitlines(),
                result.stderr.decode("utf-8"))

    # -- sending --------------------------------------------------------------

    def test_keys_by_number_and_by_caption_in_both_modes(self):
        cases = [
            ((), ["5", "频道+", "0", "33", "返回"],
             [(5, 0x45), (4, 0x44), (0, 0x40), (33, 0x61), (33, 0x61)]),
            (("--learn",), ["频道-", "0", "33", "04"],
             [(5, 0x05), (0, 0x00), (33, 0x21), (4, 0x04)]),
        ]
        for options, keys, sent in cases:
            with self.subTest(options=options):
                unit = self.unit()
                status, out, err = self.send(*options, *keys)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, [key_line(k, b, f"{b:02X}") for k, b in sent])
                self.assertEqual(unit.wait_received(len(sent)), [b for _, b in sent])

    def test_port_by_list_item_or_device(self):
        unit = self.unit()
        for port in ("COM1", "com1", unit.device):
            with self.subTest(port=port):
                status, out, _ = self.send("--port", port, "--wait", "0", "5")
                self.assertEqual((status, out), (0, ["5 频道- sent 45"]))
        self.assertEqual(unit.wait_received(3), [0x45] * 3)

    def test_the_line_is_opened_as_the_panel_opens_it(self):
        unit = self.unit()
        self.assertEqual(self.send("1")[0], 0)
        _, _, cflag, _, ispeed, ospeed, _ = unit.line_settings()
        self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
        self.assertEqual(cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB), termios.CS8)
        self.assertFalse(unit.held_exclusively())  # let go at the end

    def test_a_burst_reply_is_shown_whole(self):
        for burst in (3, 2000):
            with self.subTest(burst=burst):
                unit = self.unit("--burst", str(burst))
                status, out, _ = self.send("5", "0")
                self.assertEqual(status, 0)
                self.assertEqual(out, [
                    key_line(5, 0x45, " ".join(f"{(0x45 + i) % 256:02X}" for i in range(burst))),
                    key_line(0, 0x40, " ".join(f"{(0x40 + i) % 256:02X}" for i in range(burst))),
                ])

    def test_a_late_or_missing_reply_gives_1_and_every_key_is_still_sent(self):
        for options in (("--silent",), ("--delay", "600")):
            with self.subTest(unit=options):
                unit = self.unit(*options)
                status, out, _ = self.send("--wait", "200", "5", "6")
                self.assertEqual(status, 1)
                self.assertEqual(out, ["5 频道- sent 45 got nothing", "6 sent 46 got nothing"])
                self.assertEqual(unit.wait_received(2), [0x45, 0x46])

    def test_without_waiting_nothing_is_read_and_nothing_fails(self):
        unit = self.unit("--silent")
        self.assertEqual(self.send("--wait", "0", "5", "6"),
                         (0, ["5 频道- sent 45", "6 sent 46"], ""))
        self.assertEqual(unit.wait_received(2), [0x45, 0x46])

    def test_a_reply_already_waiting_is_not_taken_for_the_key(self):
        unit = self.unit("--delay", "300")
        # The first run leaves before its reply, which the line then loses
        # (comc-unit keeps nothing for a port nobody has open).
        self.assertEqual(self.send("--wait", "0", "1")[0], 0)
        procs.wait_until(lambda: any(" lost 41" in line for line in unit.log()), 10,
                         "the unit to lose the first reply")
        status, out, _ = self.send("--wait", "2000", "2")
        self.assertEqual((status, out), (0, ["2 sent 42 got 42"]))
        # In one run: the first key's answer comes after its wait, while the
        # run is held writing that key's report, so it waits on the line when
        # the second key goes out. It is neither key's.
        unit = self.unit("--delay", "1000")
        status, out = self.run_held_until_a_byte_waits(unit, "--wait", "100", "5", "6")
        self.assertEqual((status, out), (1, ["5 频道- sent 45 got nothing", "6 sent 46 got nothing"]))
        self.assertEqual(unit.wait_received(2), [0x45, 0x46])

    def run_held_until_a_byte_waits(self, unit, *args):
        """(exit status, output lines) of a run whose output is a full pipe until
        a byte from the unit waits unread on the line: the run stops at its first
        report, and goes on once the byte is there."""
        line = os.open(unit.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.addCleanup(os.close, line)
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        os.set_blocking(write_end, False)
        filled = 0
        for chunk in (4096, 1):
            try:
                while True:
                    filled += os.write(write_end, b"x" * chunk)
            except BlockingIOError:
                pass
        os.set_blocking(write_end, True)
        proc = procs.start([self.program, *args], stdout=write_end, stderr=subprocess.DEVNULL)
        self.addCleanup(procs.stop, proc)
        os.close(write_end)
        procs.wait_until(lambda: struct.unpack("i", fcntl.ioctl(line, termios.FIONREAD,
                                                                b"\0" * 4))[0] > 0,
                         30, "the unit's answer to wait on the line")
        out = b""
        while piece := os.read(read_end, 65536):
            out += piece
        return proc.wait(timeout=30), out[filled:].decode("utf-8").splitlines()

    def assert_let_go(self, unit):
        """Nothing of the run is left on the line: no lock file, no exclusive flag."""
        self.assertFalse(os.path.exists(unit.lock_file()))
        self.assertFalse(unit.exclusive_flag())
        self.assertFalse(unit.held_exclusively())

    def test_an_interrupt_ends_the_wait_and_lets_go_of_the_port(self):
        unit = self.unit("--silent")
        os.chmod(unit.device, 0o666)  # so that an ordinary user may try it after
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signal_number):
                before = len(unit.received())
                proc = procs.start([self.program, "--wait", "60000", "5", "6"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                unit.wait_received(before + 1)
                proc.send_signal(signal_number)
                out, _ = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 128 + signal_number)
                self.assertEqual(out.decode().splitlines(), ["5 频道- sent 45 got nothing"])
                self.assertEqual(len(unit.received()), before + 1)  # key 6 was not sent
                self.assert_let_go(unit)
                # The exclusive flag went with the port: a user other than root opens it.
                opened = procs.run(["setpriv", "--reuid=nobody", "--regid=nogroup",
                                    "--clear-groups", sys.executable, "-c",
                                    f"import os; os.close(os.open({unit.device!r}, os.O_RDWR))"])
                self.assertEqual(opened.returncode, 0, opened.stderr)

    def test_a_signal_while_the_port_opens_still_lets_go_of_it(self):
        unit = self.unit()
        # strace holds the program in the open, after the lock file is taken.
        proc = procs.start(["strace", "-o", "/dev/null", "-e", "trace=flock",
                            "-e", "inject=flock:delay_exit=3000000:when=1",
                            self.program, "--wait", "0", "5"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        procs.wait_until(lambda: os.path.exists(unit.lock_file()), 10, "the lock file")
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children", encoding="ascii") as f:
            program = int(f.read().split()[0])
        os.kill(program, signal.SIGTERM)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, err)  # strace passes it on
        self.assertEqual(out, b"")
        self.assert_let_go(unit)
        self.assertEqual(self.send("--wait", "0", "4")[0], 0)
        self.assertEqual(unit.wait_received(1), [0x44])  # nothing went out before it

    def test_lost_output_is_4_and_every_key_is_still_sent(self):
        unit = self.unit()
        sent = 0
        for target in ("/dev/full", "a pipe nobody reads"):
            for args, keys in ((["5", "6", "7", "8"], [0x45, 0x46, 0x47, 0x48]),
                               (["--wait", "0", "--learn", "1", "2"], [0x01, 0x02]),
                               (["--list"], []), (["--help"], []), (["--version"], [])):
                with self.subTest(target=target, args=args):
                    if target == "/dev/full":
                        out = os.open("/dev/full", os.O_WRONLY)
                    else:
                        reader, out = os.pipe()
                        os.close(reader)
                    try:
                        result = subprocess.run([self.program, *args], stdout=out,
                                                stderr=subprocess.PIPE, timeout=30, check=False)
                    finally:
                        os.close(out)
                    self.assertEqual(result.returncode, 4, result.stderr)
                    sent += len(keys)
                    self.assertEqual(unit.wait_received(sent)[sent - len(keys):], keys)
                    self.assert_let_go(unit)

    def test_closed_standard_streams_put_nothing_else_on_the_line(self):
        unit = self.unit()
        for redirections in (">&-", "<&- >&- 2>&-", "2>&-"):
            with self.subTest(redirections=redirections):
                before = len(unit.received())
                result = procs.run(["sh", "-c", f'exec "$0" "$@" {redirections}', self.program,
                                    "--wait", "0", "--learn", "3"])
                self.assertEqual(result.returncode, 0, result.stderr)
                # A key sent afterwards marks the end of what the first run sent.
                self.assertEqual(self.send("--wait", "0", "4")[0], 0)
                unit.wait_received(before + 2)
                procs.wait_until(lambda: 0x44 in unit.received()[before:], 10, "the marker key")
                self.assertEqual(unit.received()[before:], [0x03, 0x44])

    def test_a_device_that_goes_away_ends_the_run_with_5_and_sends_no_more(self):
        # The unit's end of the line closes: killed, or ending by itself after
        # the first byte. Either way the pty hangs up, as an unplugged adapter does.
        cases = [("killed", ("--silent",), True), ("ending", ("--silent", "--count", "1"), False)]
        for name, options, kill in cases:
            with self.subTest(unit=name):
                unit = self.unit(*options)
                lock = unit.lock_file()  # named while the device is there
                proc = procs.start([self.program, "--wait", "60000", "5", "6", "7"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(unit.wait_received(1), [0x45])
                locked = os.path.exists(lock)
                if kill:
                    unit.proc.kill()
                out, err = proc.communicate(timeout=30)  # long before the 60 s wait ends
                self.assertEqual(proc.returncode, 5, err)
                self.assertEqual(out.decode().splitlines(), ["5 频道- sent 45 got nothing"])
                self.assertEqual(err.decode(), f"comc-send: COM1 ({unit.device}) went away: "
                                 "the device hung up (pulled out?); 2 keys not sent\n")
                self.assertEqual(unit.received(), [0x45])
                if locked:
                    self.assertFalse(os.path.exists(lock), "the lock file is left")

    # -- macros ---------------------------------------------------------------

    def test_macros_and_keys_go_out_in_the_command_lines_order_with_their_pauses(self):
        unit = self.unit()
        # The first pause is not timed here: a unit whose line nobody held
        # looks at it only every tenth of a second, so the port's first byte
        # may reach it late, which shortens that pause as the unit sees it.
        status, out, err = self.send("5", "--macro", "zap", "--macro-gap", "300", "33",
                                     "--macro", "看电视")
        self.assertEqual((status, err), (0, ""))
        wanted = [0x45, 0x41, 0x40, 0x44, 0x44, 0x42, 0x61, 0x40, 0x44, 0x44]
        self.assertEqual(out, [key_line(b - 0x40, b, f"{b:02X}") for b in wanted])
        timed = unit.wait_received(len(wanted))
        self.assertEqual(unit.received(), wanted)
        # 5 | zap: 1 (its gap) 看电视: 电源 (wait) 频道+ (看电视's gap, the option's) 频道+
        # (zap's gap) 2 | 33 | 看电视 ...: between the items, the option's gap.
        asked = [300, 150, 400, 300, 150, 300, 300, 400, 300]
        got = gaps_ms(unit.received_at())
        for n, (want, have) in list(enumerate(zip(asked, got)))[1:]:
            # Each pause runs from its send's write; the unit times a byte when
            # it reads it, which a loaded machine may put off by a few
            # milliseconds, shortening the next pause as the unit sees it.
            self.assertGreaterEqual(have, want - 25, f"pause {n}: {got}")
            self.assertLess(have, want + 500, f"pause {n}: {got}")

    def test_an_unknown_or_refused_macro_gives_2_and_sends_nothing(self):
        unit = self.unit()
        cases = [
            (["5", "--macro", "nothing"], ['no macro is named "nothing"; the macros are:',
                                           "看电视", "refused: ", "comc.ini:13: loop"]),
            (["--macro", "LOOP"], ["macro loop is refused: ",
                                   "comc.ini:13: loop: a cycle: loop -> again -> loop"]),
            (["--learn", "--macro", "zap"], ["--macro together"]),
        ]
        for args, messages in cases:
            with self.subTest(args=args):
                status, out, err = self.send(*args)
                self.assertEqual((status, out), (2, []))
                for message in messages:
                    self.assertIn(message, err)
        self.assertEqual(unit.received(), [])

    def test_an_interrupt_during_a_macros_wait_ends_it_and_lets_go_of_the_port(self):
        unit = self.unit()
        with open(os.path.join(self.dir, "comc.ini"), "a", encoding="utf-8") as f:
            f.write("long=1, wait 60000, 2\n")
        proc = procs.start([self.program, "--macro", "long"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        self.assertEqual(unit.wait_received(1), [0x41])
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=30)  # long before the 60 s wait ends
        self.assertEqual(proc.returncode, 130)
        self.assertFalse(unit.held_exclusively())
        self.assertEqual(unit.received(), [0x41])

    def test_a_device_that_goes_away_during_a_macros_wait_ends_it_with_5(self):
        unit = self.unit("--silent")
        with open(os.path.join(self.dir, "comc.ini"), "a", encoding="utf-8") as f:
            f.write("long=1, wait 60000, 2, 3\n")
        proc = procs.start([self.program, "--macro", "long"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        self.assertEqual(unit.wait_received(1), [0x41])
        unit.proc.kill()
        out, err = proc.communicate(timeout=30)  # long before the minute is up
        self.assertEqual(proc.returncode, 5, err)
        self.assertEqual(out.decode().splitlines(), ["1 sent 41 got nothing"])
        self.assertEqual(err.decode(), f"comc-send: COM1 ({unit.device}) went away: "
                         "the device hung up (pulled out?); 2 keys not sent\n")

    # -- refusals -------------------------------------------------------------

    def test_unknown_names_and_numbers_out_of_range_give_2_with_the_keys(self):
        for keys, message in ((["5", "频道"], 'no key is named "频道"'),
                              (["34"], "key 34 is out of range (0 to 33)"),
                              (["-3"], None)):
            with self.subTest(keys=keys):
                unit = self.unit()
                status, out, err = self.send(*keys)
                self.assertEqual((status, out), (2, []))
                if message is None:
                    self.assertIn("unknown option -3", err)
                    continue
                self.assertIn(message, err)
                for key in range(KEY_COUNT):
                    self.assertRegex(err, rf"(?m)^\s*{key}\s+{re.escape(CAPTIONS.get(key, str(key)))}$")
                self.assertEqual(unit.received(), [])  # nothing sent when one key is wrong

    def test_bad_command_lines_give_2(self):
        self.unit()
        for args in ([], ["--wait", "soon", "5"], ["--list", "5"], ["--port"],
                     ["--caption-file", os.path.join(self.dir, "missing.ini"), "5"]):
            with self.subTest(args=args):
                status, out, err = self.send(*args)
                self.assertEqual((status, out), (2, []))
                self.assertTrue(err.startswith("comc-send: "), err)

    def test_a_port_that_cannot_be_opened_gives_3_with_its_reason(self):
        unit = self.unit()
        holder = os.open(unit.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        for port, device in (("COM1", unit.device), ("COM2", "/dev/comc-test-absent"),
                             ("/dev/comc-test-other", "/dev/comc-test-other")):
            with self.subTest(port=port):
                status, out, err = self.send("--port", port, "5")
                self.assertEqual((status, out), (3, []))
                self.assertIn(device, err)
                self.assertTrue(err.startswith("comc-send: cannot open "), err)
        self.assertEqual(unit.received(), [])

    # -- what it tells -------------------------------------------------------

    def test_list_shows_keys_and_ports(self):
        unit = self.unit()
        status, out, err = self.send("--list")
        self.assertEqual((status, err), (0, ""))
        text = "\n".join(out)
        self.assertIn(os.path.join(self.dir, "comc.ini"), out[0])
        for key in range(KEY_COUNT):
            self.assertRegex(text, rf"(?m)^\s*{key}\s+{re.escape(CAPTIONS.get(key, str(key)))}$")
        ports = {m.group(1): (m.group(2), m.group(3))
                 for m in re.finditer(r"(?m)^\s*(COM\d)\s+(\S+)\s+(present|absent)$", text)}
        self.assertEqual(ports["COM1"], (unit.device, "present"))
        self.assertRegex(text, r"(?m)^macros:\n  看电视\s+3 sends, 0\.7 s of pauses\n"
                               r"  zap\s+5 sends, 1 s of pauses\n"
                               r"  loop\s+refused: .*comc\.ini:\d+: loop: a cycle")
        self.assertEqual(ports["COM2"], ("/dev/comc-test-absent", "absent"))
        self.assertEqual(sorted(ports), [f"COM{n}" for n in range(1, 9)])

    def test_another_caption_file_can_be_named(self):
        unit = self.unit()
        other = os.path.join(self.dir, "other.ini")
        with open(other, "w", encoding="utf-8") as f:
            f.write(f"[PORT]\nCOM3={unit.device}\n[KEY]\nKEY12=待机\n")
        status, out, _ = self.send("--caption-file", other, "--port", "COM3", "待机")
        self.assertEqual((status, out), (0, ["12 待机 sent 4C got 4C"]))

    def test_help_man_page_and_program_agree_on_the_options(self):
        status, out, _ = self.send("--help")
        self.assertEqual(status, 0)
        helped = set(re.findall(r"(?<![\w-])--[a-z-]+", "\n".join(out)))
        with open(os.path.join(SOURCE, "packaging", "man", "comc-send.1"), encoding="utf-8") as f:
            page = f.read()
        documented = set(re.findall(r"\\-\\-([a-z-]+)", page))
        self.assertEqual(helped, OPTIONS)
        self.assertEqual({f"--{name}" for name in documented}, OPTIONS)
        status, out, _ = self.send("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out[0], r"^comc-send \d+\.\d+\.\d+$")
        # Every option the help names is one the program takes.
        for option in OPTIONS - {"--help", "--version"}:
            _, _, err = self.send(option)
            self.assertNotIn("unknown option", err)


def main():
    global SEND, UNIT, SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--send", required=True)
    parser.add_argument("--unit", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    SEND, UNIT, SOURCE = map(os.path.abspath, (args.send, args.unit, args.source))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
