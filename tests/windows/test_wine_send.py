#!/usr/bin/env python3
"""comc-send.exe under Wine: the x86_64 build in a fresh prefix, with COM1,
COM2, COM3 and COM5 mapped to comc-unit on pseudo-terminals (echoing,
answering in bursts, silent, and one that ends after its first byte, which
takes the line away), beside a caption file in the ANSI code page of a Chinese
system. Both executables (i686 and x86_64) are checked as files.

    test_wine_send.py --root BUILD_ROOT --unit COMC_UNIT

BUILD_ROOT is where tests/windows/build-for-tests built them.
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import test_args  # noqa: E402
import pe_file  # noqa: E402
from source_facts import KEY_COUNT  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402
from wine_fixture import WineFixture, send_exe  # noqa: E402

ROOT = UNIT_BINARY = None  # set from the command line
FIXTURE = SESSION = APP_DIR = None
UNITS = {}  # COM name -> UnitPeer
# The console code page of a Chinese system (the session's locale): what the
# program writes when its output goes to a file.
CONSOLE_ENCODING = "gbk"
CAPTIONS = {0: "电源", 4: "频道+", 5: "频道-", 33: "返回"}


def exe(arch):
    return send_exe(ROOT, arch)


def caption_file():
    keys = "".join(f"KEY{k}={text}\r\n" for k, text in CAPTIONS.items())
    # COM3 is the silent unit; COM4 names a port nobody mapped.
    return (r"[PORT]\r\nCOM4=\\.\COM9\r\n[KEY]\r\n".replace(r"\r\n", "\r\n") + keys)


def send(*args, timeout=60):
    """(exit status, standard output lines, standard error) of one run.

    Wine takes a command line from Linux in the locale's character set, and
    this machine has no Chinese locale installed; so arguments in Chinese are
    typed into cmd.exe instead, from a batch file in the console's code page,
    as a user on a Chinese system types them."""
    program = os.path.join(APP_DIR, "comc-send.exe")
    if all(arg.isascii() for arg in args):
        command = [program, *args]
    else:
        batch = os.path.join(APP_DIR, "send.bat")
        with open(batch, "wb") as f:
            f.write(("@comc-send.exe " + " ".join(args) + "\r\n").encode(CONSOLE_ENCODING))
        command = ["cmd", "/c", "send.bat"]
    code, out, err = SESSION.run(command, timeout=timeout, cwd=APP_DIR, encoding=None)
    return (code, out.decode(CONSOLE_ENCODING).splitlines(),
            err.decode(CONSOLE_ENCODING, "replace"))


def setUpModule():
    global FIXTURE, SESSION, APP_DIR
    try:
        for name, options in (("COM1", ()), ("COM2", ("--burst", "3")), ("COM3", ("--silent",)),
                              ("COM5", ("--silent", "--count", "1"))):
            UNITS[name] = UnitPeer(UNIT_BINARY, *options)
    except BaseException:
        for unit in UNITS.values():
            unit.stop()
        raise
    FIXTURE = WineFixture(ROOT, "wine-send-run", exe=exe("x86_64"),
                          caption_file=caption_file().encode("gbk"),
                          ports={name: unit.device for name, unit in UNITS.items()},
                          lines=UNITS.values())
    SESSION, APP_DIR = FIXTURE.session, FIXTURE.app_dir


def tearDownModule():
    if FIXTURE is not None:
        FIXTURE.close()


class ExecutablesTest(unittest.TestCase):
    def test_console_programs_for_each_processor_needing_only_system_libraries(self):
        # advapi32 and setupapi: the port list reads SERIALCOMM and the ports'
        # friendly names.
        pe_file.check_console_programs(self, exe, {"kernel32.dll", "msvcrt.dll", "advapi32.dll",
                                                   "setupapi.dll"})


class SendTest(unittest.TestCase):
    def received(self, com, count):
        return UNITS[com].wait_received(count)[-count:]

    def test_keys_by_number_and_by_caption_in_both_modes(self):
        before = len(UNITS["COM1"].received())
        status, out, err = send("5", "频道+", "33")
        self.assertEqual((status, out), (0, ["5 频道- sent 45 got 45", "4 频道+ sent 44 got 44",
                                             "33 返回 sent 61 got 61"]), err)
        status, out, err = send("--learn", "电源", "33")
        self.assertEqual((status, out), (0, ["0 电源 sent 00 got 00", "33 返回 sent 21 got 21"]),
                         err)
        self.assertEqual(UNITS["COM1"].wait_received(before + 5)[before:],
                         [0x45, 0x44, 0x61, 0x00, 0x21])

    def test_a_burst_reply_is_shown_whole(self):
        status, out, _ = send("--port", "COM2", "5", "6")
        self.assertEqual((status, out), (0, ["5 频道- sent 45 got 45 46 47",
                                             "6 sent 46 got 46 47 48"]))

    def test_no_reply_gives_1_and_every_key_is_still_sent(self):
        before = len(UNITS["COM3"].received())
        status, out, _ = send("--port", "com3", "--wait", "300", "5", "6")
        self.assertEqual((status, out), (1, ["5 频道- sent 45 got nothing", "6 sent 46 got nothing"]))
        self.assertEqual(UNITS["COM3"].wait_received(before + 2)[before:], [0x45, 0x46])

    def test_unknown_name_and_number_out_of_range_give_2_with_the_keys(self):
        for key, message in (("频道", 'no key is named "频道"'),
                             ("34", "key 34 is out of range (0 to 33)")):
            with self.subTest(key=key):
                status, out, err = send(key)
                self.assertEqual((status, out), (2, []))
                self.assertIn(message, err)
                for k in range(KEY_COUNT):
                    self.assertRegex(err, rf"(?m)^\s*{k}\s+{re.escape(CAPTIONS.get(k, str(k)))}\r?$")

    def test_a_port_that_cannot_be_opened_gives_3(self):
        # COM4 is mapped by the caption file to a port the system lacks.
        status, out, err = send("--port", "COM4", "5")
        self.assertEqual((status, out), (3, []))
        self.assertIn(r"cannot open COM4 (\\.\COM9)", err)
        # Wine lets a second program open a serial port that one holds, so a
        # held port is tested on Linux only.

    def test_a_port_whose_device_goes_away_gives_5_and_sends_no_more(self):
        # COM5's unit ends after the first byte: its pty hangs up under the program.
        status, out, err = send("--port", "COM5", "--wait", "30000", "5", "6", "7")
        self.assertEqual((status, out), (5, ["5 频道- sent 45 got nothing"]), err)
        self.assertTrue(err.startswith("comc-send: COM5 went away: "), err)
        self.assertTrue(err.rstrip().endswith("; 2 keys not sent"), err)
        self.assertEqual(UNITS["COM5"].wait_exit(), 0)
        self.assertEqual(UNITS["COM5"].received(), [0x45])

    def test_list_shows_keys_and_ports(self):
        status, out, err = send("--list")
        self.assertEqual(status, 0, err)
        text = "\n".join(out)
        self.assertIn(r"comc.ini", out[0])
        for k in range(KEY_COUNT):
            self.assertRegex(text, rf"(?m)^\s*{k}\s+{re.escape(CAPTIONS.get(k, str(k)))}\r?$")
        ports = {m.group(1): (m.group(2), m.group(3))
                 for m in re.finditer(r"(?m)^\s*(COM\d)\s+(\S+)\s+(present|absent)\r?$", text)}
        self.assertEqual(sorted(ports), [f"COM{n}" for n in range(1, 9)])
        self.assertEqual(ports["COM1"], ("COM1", "present"))
        self.assertEqual(ports["COM4"], (r"\\.\COM9", "absent"))


def main():
    global ROOT, UNIT_BINARY
    (ROOT, UNIT_BINARY), rest = test_args.parse_paths("root", "unit")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
