#!/usr/bin/env python3
"""comcd, the real daemon, against comc-unit on a pseudo-terminal, driven by
Debian's own LIRC clients (irsend and the lirc Python module) and by raw
sockets for what no polite client sends.

    test_comcd.py --comcd COMCD --unit COMC_UNIT [--lirc-python DIR]

The unit's line is reached through a symbolic link that the caption file
maps COM1 to, so a test can unplug the unit and plug a new one in at the
same name.
"""

import argparse
import ctypes
import grp
import importlib
import os
import re
import shlex
import shutil
import signal
import socket
import stat
import sys
import tempfile
import time
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import procs  # noqa: E402
from lircd_clients import Client, ManyClients, packet  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402

COMCD = UNIT = LIRC_PYTHON = None  # set from the command line
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The documents whose irsend commands a user copies.
DOCUMENTS = ("README.md", "docs/comcd.md", "docs/macros.md")
IRSEND = shutil.which("irsend")
CAPTIONS = {0: "KEY_POWER", 4: "频道+", 5: "频道-", 16: "KEY_VOLUMEUP"}
MAX_LINE = 4096


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Daemon:
    def __init__(self, folder, *options, caption_file="comc.ini", env=None, port="COM1"):
        """comcd on `caption_file` in `folder` (None: none given, so comcd
        looks for one where `env` says), waiting until it has opened `port`."""
        self.folder = folder
        self.socket = os.path.join(folder, "lircd")
        self.log_path = os.path.join(folder, "comcd.log")
        self.log_file = open(self.log_path, "wb")
        where = [] if "--no-socket" in options else ["--socket", self.socket]
        captions = [] if caption_file is None else ["--caption-file",
                                                    os.path.join(folder, caption_file)]
        self.proc = procs.start([COMCD, *captions, *where, *options],
                                stdout=self.log_file, stderr=self.log_file, env=env)
        procs.wait_until(lambda: f"opened {port}" in self.log() or self.proc.poll() is not None,
                         10, "comcd to open the unit's port")
        if self.proc.poll() is not None:
            raise AssertionError(f"comcd ended: {self.log()}")

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                return self.proc.wait(timeout=10)
            finally:
                procs.stop(self.proc)
                self.log_file.close()
        procs.stop(self.proc)
        self.log_file.close()
        return self.proc.returncode

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


class ComcdTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comcd-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.link = os.path.join(self.dir, "unit-line")
        keys = "".join(f"KEY{k}={text}\n" for k, text in CAPTIONS.items())
        with open(os.path.join(self.dir, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(f"[PORT]\nCOM1={self.link}\n[KEY]\n{keys}")

    def plug(self, *options):
        """A new unit at the line's name."""
        unit = UnitPeer(UNIT, *options)
        self.addCleanup(unit.stop)
        temporary = self.link + ".new"
        os.symlink(unit.device, temporary)
        os.replace(temporary, self.link)
        return unit

    def daemon(self, *options, **settings):
        daemon = Daemon(self.dir, *options, **settings)
        self.addCleanup(daemon.stop)
        return daemon

    def client(self, daemon):
        client = Client.unix(daemon.socket)
        self.addCleanup(client.close)
        return client

    def irsend(self, daemon, *args, address=None):
        where = ["-a", address] if address else ["-d", daemon.socket]
        result = procs.run([IRSEND, *where, *args], timeout=30)
        return (result.returncode, result.stdout.decode(errors="replace"),
                result.stderr.decode(errors="replace"))

    # -- the documented examples, with the example caption file -------------

    def example_daemon(self):
        """comcd on the example caption file, its COM1 mapped to the unit."""
        with open(os.path.join(SOURCE, "packaging/comc.ini"), encoding="utf-8") as f:
            example = f.read()
        # The example's [PORT] section maps nothing; the first [PORT] is the one read.
        example = re.sub(r"(?m)^\[PORT\]$", f"[PORT]\nCOM1={self.link}", example, count=1)
        with open(os.path.join(self.dir, "comc.ini"), "w", encoding="utf-8") as f:
            f.write(example)
        return self.daemon()

    def documented_irsend_commands(self):
        """Every complete irsend command the documents give, as words."""
        commands = []
        for document in DOCUMENTS:
            with open(os.path.join(SOURCE, document), encoding="utf-8") as f:
                text = f.read()
            for found in re.findall(r"irsend [^`\n]*", text):
                # Less what follows it: a shell comment, or the close of Kodi's System.Exec("...").
                found = re.split(r' +#|"\)', found)[0]
                words = shlex.split(found.strip())
                verb = next((i for i, w in enumerate(words) if w.isupper()), None)
                # A command a sentence cuts short ("... SEND_ONCE comc", then a
                # payload appended) or elides ("...") is not one to run.
                if verb is None or "..." in words or (words[verb] == "SEND_ONCE"
                                                      and len(words) < verb + 3):
                    continue
                commands.append((document, words))
        return commands

    def test_every_documented_irsend_command_works_with_the_example_caption_file(self):
        unit = self.plug()
        daemon = self.example_daemon()
        commands = self.documented_irsend_commands()
        self.assertGreaterEqual(len(commands), 5, commands)
        for document, words in commands:
            with self.subTest(document=document, command=" ".join(words)):
                # The socket as this test has it; the rest as written.
                args = []
                skip = False
                for word in words[1:]:
                    if skip:
                        skip = False
                    elif word in ("-d", "-a"):
                        skip = True
                    else:
                        args.append(word)
                before = len(unit.received())
                code, out, err = self.irsend(daemon, *args)
                self.assertEqual(code, 0, out + err)
                self.assertNotIn("unknown", out + err)
                if "SEND_ONCE" in args:
                    unit.wait_received(before + 1)

    def test_the_documented_irsend_sentences_hold(self):
        with open(os.path.join(SOURCE, "docs/comcd.md"), encoding="utf-8") as f:
            text = " ".join(f.read().split())
        unit = self.plug()
        daemon = self.example_daemon()
        cases = [
            ("`irsend SEND_ONCE comc 5 3` sends key 5, then key 3", ["SEND_ONCE", "comc", "5", "3"],
             [0x45, 0x43]),
            ("`irsend --count=2 SEND_ONCE comc 6` sends byte 46 three times",
             ["--count=2", "SEND_ONCE", "comc", "6"], [0x46] * 3),
        ]
        for sentence, args, expected in cases:
            with self.subTest(sentence=sentence):
                self.assertIn(sentence, text)
                before = len(unit.received())
                code, out, err = self.irsend(daemon, *args)
                self.assertEqual(code, 0, out + err)
                self.assertEqual(unit.wait_received(before + len(expected))[before:], expected)
        # LIST shows a key's Linux name first, then its caption.
        code, out, err = self.irsend(daemon, "LIST", "comc", "KEY_MUTE")
        self.assertEqual(code, 0, err)
        self.assertEqual(out.split(), ["0000000000000043", "KEY_MUTE", "0000000000000043", "静音",
                                       "0000000000000043", "KEY3", "0000000000000043", "3"])
        started = daemon.log().splitlines()[0]
        self.assertRegex(started,
                         r'^comcd: version \S+, unit "comc \S+" on COM1 \(.*unit-line\); '
                         r'caption file \S+comc\.ini; 2 macros; '
                         r'LIRC remotes comc, comc-learn and comc-macros on \S+lircd$')
        # The document's start line is this one, but for the version, the
        # unit, its port and the paths.
        with open(os.path.join(SOURCE, "docs/comcd.md"), encoding="utf-8") as f:
            documented = re.search(r"(?m)^ +(comcd: version .*)$", f.read()).group(1)

        def shape(line):
            line = re.sub(r'^comcd: version [^,]+, unit "[^"]*" on [^;]+;',
                          "comcd: version V, unit U on P;", line)
            return re.sub(r"caption file \S+;(.*) on \S+$", r"caption file F;\1 on S", line)

        self.assertEqual(shape(documented), shape(started))

    def test_the_start_line_says_what_runs(self):
        unit = self.plug()
        nowhere = os.path.join(self.dir, "nowhere")
        os.mkdir(nowhere)
        # No caption file given and none where comcd looks for one.
        alone = dict(os.environ, HOME=nowhere, XDG_CONFIG_HOME=nowhere, XDG_CONFIG_DIRS=nowhere)
        unit_id = re.sub(r"[^A-Za-z0-9_-]", "_", unit.device[len("/dev/"):])
        socket_path = os.path.join(self.dir, "lircd")
        ini = os.path.join(self.dir, "comc.ini")
        begins = f'comcd: version 1.0.0, unit "comc {unit_id}" on {unit.device}; '
        serves = f"LIRC remotes comc and comc-learn on {socket_path}"
        cases = [
            ("no caption file", {"caption_file": None, "env": alone},
             begins + "no caption file; " + serves),
            ("a caption file without macros", {}, begins + f"caption file {ini}; " + serves),
        ]
        for name, settings, line in cases:
            with self.subTest(name):
                daemon = self.daemon("--port", unit.device, port=unit.device, **settings)
                self.assertEqual(daemon.log().splitlines()[0], line)
                self.assertEqual(daemon.stop(), 0)

    # -- Debian's irsend ----------------------------------------------------

    def test_irsend_lists_the_remotes_and_their_keys(self):
        self.plug()
        daemon = self.daemon()
        cases = [
            (["LIST", "", ""], ["comc", "comc-learn"]),
            (["LIST", "comc", "5"], ["0000000000000045 频道-", "0000000000000045 KEY5",
                                     "0000000000000045 5"]),
            (["LIST", "comc-learn", "KEY_VOLUMEUP"],
             ["0000000000000010 KEY_VOLUMEUP", "0000000000000010 KEY16", "0000000000000010 16"]),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                status, out, _ = self.irsend(daemon, *args)
                self.assertEqual((status, [line for line in out.splitlines() if line]),
                                 (0, lines))
        status, out, _ = self.irsend(daemon, "LIST", "comc", "")
        self.assertEqual(status, 0)
        self.assertIn("0000000000000040 KEY_POWER", out.splitlines())
        self.assertIn("0000000000000061 KEY33", out.splitlines())

    def test_irsend_send_once_puts_each_key_on_the_line_in_order(self):
        unit = self.plug()
        daemon = self.daemon()
        cases = [
            (["comc", "KEY_POWER"], [0x40]),
            (["comc", "5", "频道+", "key33", "KEY_VOLUMEUP"], [0x45, 0x44, 0x61, 0x50]),
            (["comc-learn", "频道-", "0"], [0x05, 0x00]),
        ]
        expected = []
        for keys, sent in cases:
            with self.subTest(keys=keys):
                status, _, err = self.irsend(daemon, "SEND_ONCE", *keys)
                self.assertEqual(status, 0, err)
                expected += sent
                self.assertEqual(unit.wait_received(len(expected)), expected)

    def test_irsend_is_told_why_a_send_is_refused_and_nothing_is_sent(self):
        unit = self.plug()
        daemon = self.daemon()
        cases = [
            (["SEND_ONCE", "comc", "34"], 'unknown key: "34" in remote "comc"'),
            (["SEND_ONCE", "tv", "1"], 'unknown remote: "tv"'),
            (["SEND_STOP", "comc", "1"], "comc KEY1 is not repeating"),
            (["SET_TRANSMITTERS", "1"], None),  # irsend shows no reason for this one
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                status, out, err = self.irsend(daemon, *args)
                self.assertNotEqual(status, 0)
                if reason:
                    self.assertIn(reason, out + err)
        self.irsend(daemon, "SEND_ONCE", "comc", "1")
        self.assertEqual(unit.wait_received(1), [0x41])  # the only byte sent

    def test_irsend_send_start_repeats_until_send_stop(self):
        unit = self.plug()
        daemon = self.daemon()
        self.assertEqual(self.irsend(daemon, "SEND_START", "comc", "KEY_VOLUMEUP")[0], 0)
        unit.wait_received(4)  # it goes on after irsend has gone
        self.assertEqual(self.irsend(daemon, "SEND_STOP", "comc", "KEY_VOLUMEUP")[0], 0)
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc", "0")[0], 0)
        got = unit.wait_received(5)
        procs.wait_until(lambda: 0x40 in unit.received(), 10, "the key after the repeat")
        time.sleep(0.5)  # several repeat periods: a repeat still running would show
        got = unit.received()
        self.assertEqual(got[-1], 0x40)
        self.assertEqual(set(got[:-1]), {0x50})

    def test_irsend_over_tcp_and_a_non_loopback_address_is_said_loudly(self):
        unit = self.plug()
        port = free_tcp_port()
        daemon = self.daemon("--listen", f"127.0.0.1:{port}")
        self.assertNotIn("WARNING", daemon.log())
        status, _, err = self.irsend(daemon, "SEND_ONCE", "comc", "3",
                                     address=f"127.0.0.1:{port}")
        self.assertEqual(status, 0, err)
        self.assertEqual(unit.wait_received(1), [0x43])
        daemon.stop()
        other = free_tcp_port()
        loud = self.daemon("--no-socket", "--listen", f"0.0.0.0:{other}")
        self.assertRegex(loud.log(), rf"WARNING: listening on 0\.0\.0\.0:{other}, which is not "
                                     r"loopback")

    # -- macros ---------------------------------------------------------------

    def with_macros(self, lines):
        with open(os.path.join(self.dir, "comc.ini"), "a", encoding="utf-8") as f:
            f.write("[MACRO]\n" + "".join(line + "\n" for line in lines))

    def test_irsend_runs_a_nested_macro_with_its_waits_kept(self):
        self.with_macros(["看电视=KEY_POWER, wait 600, 频道+, 频道-*2",
                          "outer=gap 100, 1, 看电视, 2"])
        unit = self.plug()
        daemon = self.daemon()
        status, out, _ = self.irsend(daemon, "LIST", "comc-macros", "")
        self.assertEqual((status, out.split()), (0, ["0000000000000001", "看电视",
                                                      "0000000000000002", "outer"]))
        # A unit that no one held looks at its line a tenth of a second later
        # than it could: woken first, it times the macro's first pause right.
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc", "33")[0], 0)
        unit.wait_received(1)
        status, _, err = self.irsend(daemon, "SEND_ONCE", "comc-macros", "outer")
        self.assertEqual(status, 0, err)  # answered once the whole macro is out
        wanted = [0x61, 0x41, 0x40, 0x44, 0x45, 0x45, 0x42]
        self.assertEqual(unit.wait_received(len(wanted)), wanted)
        timed = unit.received_at()[1:]
        gaps = [round((b[0] - a[0]) * 1000) for a, b in zip(timed, timed[1:])]
        for asked, got in zip([100, 600, 250, 250, 100], gaps):
            # The unit times a byte when it reads it: a loaded machine may put
            # that off a little, never the pause before it.
            self.assertGreaterEqual(got, asked - 25, gaps)
            self.assertLess(got, asked + 500, gaps)

    def test_a_refused_macro_sends_nothing_and_says_why(self):
        self.with_macros(["loop=1, again", "again=2, loop", "typo=1, 频道", "ok=3"])
        unit = self.plug()
        daemon = self.daemon()
        self.assertIn("comc.ini:11: typo: step 2: no key or macro is named \"频道\"", daemon.log())
        cases = [
            ("loop", "macro loop is refused: ", "comc.ini:9: loop: a cycle: loop -> again -> loop"),
            ("typo", "macro typo is refused: ", 'no key or macro is named "频道"'),
            ("nothing", 'unknown macro: "nothing"', ""),
        ]
        for name, reason, where in cases:
            with self.subTest(macro=name):
                status, out, err = self.irsend(daemon, "SEND_ONCE", "comc-macros", name)
                self.assertNotEqual(status, 0)
                self.assertIn(reason, out + err)
                self.assertIn(where, out + err)
        # The others and the keys still work; the refused ones sent nothing.
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc-macros", "ok")[0], 0)
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc", "4")[0], 0)
        self.assertEqual(unit.wait_received(2), [0x43, 0x44])
        self.assertEqual(daemon.proc.poll(), None)

    def test_a_key_goes_out_during_a_macros_wait_and_send_stop_cancels_it(self):
        self.with_macros(["long=1, wait 60000, 2"])
        unit = self.plug()
        daemon = self.daemon()
        runner = self.client(daemon)
        runner.send("SEND_ONCE comc-macros long\n")
        self.assertEqual(unit.wait_received(1), [0x41])
        # Another client's key is not held for the minute.
        status, _, err = self.irsend(daemon, "SEND_ONCE", "comc", "5")
        self.assertEqual(status, 0, err)
        self.assertEqual(unit.wait_received(2), [0x41, 0x45])
        status, _, err = self.irsend(daemon, "SEND_STOP", "comc-macros", "long")
        self.assertEqual(status, 0, err)
        self.assertEqual(runner.packet(), packet("SEND_ONCE comc-macros long", False, ["cancelled"]))
        status, out, err = self.irsend(daemon, "SEND_STOP", "comc-macros", "long")
        self.assertNotEqual(status, 0)
        self.assertIn("long is not running", out + err)
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc", "3")[0], 0)
        self.assertEqual(unit.wait_received(3), [0x41, 0x45, 0x43])  # its 2 never went out

    def test_a_macro_asked_for_twice_runs_twice_one_after_the_other(self):
        self.with_macros(["pair=1, wait 300, 2"])
        unit = self.plug()
        daemon = self.daemon()
        first, second = self.client(daemon), self.client(daemon)
        first.send("SEND_ONCE comc-macros pair\n")
        second.send("SEND_ONCE comc-macros PAIR\n")
        self.assertEqual(first.packet(), packet("SEND_ONCE comc-macros pair"))
        self.assertEqual(second.packet(), packet("SEND_ONCE comc-macros PAIR"))
        self.assertEqual(unit.wait_received(4), [0x41, 0x42, 0x41, 0x42])

    def test_a_lost_port_ends_a_macro_with_the_reason(self):
        self.with_macros(["long=1, wait 60000, 2"])
        unit = self.plug()
        daemon = self.daemon()
        runner = self.client(daemon)
        runner.send("SEND_ONCE comc-macros long\n")
        unit.wait_received(1)
        unit.stop()
        reply = runner.packet()  # long before the minute is up
        self.assertTrue(reply.startswith("BEGIN\nSEND_ONCE comc-macros long\nERROR\nDATA\n1\nlost COM1"),
                        reply)
        self.assertIn("macro long: lost COM1", daemon.log())

    # -- Debian's lirc Python module ----------------------------------------

    def lirc_client(self):
        if LIRC_PYTHON is None:
            self.skipTest("no lirc Python module given")
        sys.path.insert(0, LIRC_PYTHON)
        self.addCleanup(sys.path.remove, LIRC_PYTHON)
        # Debian builds the module's C part, _client, for one Python only. It
        # is a thin wrapper of the LIRC client library's lirc_init and
        # lirc_deinit, the two calls the command classes make; where it
        # cannot load, the same library calls stand in for it, through ctypes.
        try:
            return importlib.import_module("lirc.client")
        except ImportError:
            pass
        library = ctypes.CDLL("liblirc_client.so.0")
        library.lirc_init.argtypes = [ctypes.c_char_p, ctypes.c_int]
        stand_in = types.ModuleType("_client")
        stand_in.lirc_init = lambda prog: library.lirc_init(prog.encode(), 0)
        stand_in.lirc_deinit = library.lirc_deinit
        sys.modules["_client"] = stand_in
        sys.modules["lirc._client"] = stand_in
        for name in [m for m in sys.modules if m == "lirc" or m.startswith("lirc.")]:
            if name != "lirc._client":
                del sys.modules[name]
        return importlib.import_module("lirc.client")

    def test_the_lirc_python_module_lists_sends_and_repeats(self):
        client = self.lirc_client()
        unit = self.plug()
        daemon = self.daemon()
        with client.CommandConnection(daemon.socket) as conn:
            reply = client.VersionCommand(conn).run(10)
            self.assertTrue(reply.success)
            self.assertRegex(reply.data[0], r"^\d+\.\d+\.\d+$")
            reply = client.ListRemotesCommand(conn).run(10)
            self.assertEqual((reply.success, reply.data), (True, ["comc", "comc-learn"]))
            reply = client.ListKeysCommand(conn, "comc").run(10)
            self.assertIn("0000000000000040 KEY_POWER", reply.data)
            reply = client.SendCommand(conn, "comc", ["KEY_POWER", "KEY5", "KEY5"]).run(10)
            self.assertTrue(reply.success)
            self.assertEqual(unit.wait_received(3), [0x40, 0x45, 0x45])
            reply = client.SendCommand(conn, "comc", ["nokey"]).run(10)
            self.assertEqual((reply.success, reply.data),
                             (False, ['unknown key: "nokey" in remote "comc"']))
            self.assertTrue(client.StartRepeatCommand(conn, "comc-learn", "KEY7").run(10).success)
            unit.wait_received(6)
            self.assertTrue(client.StopRepeatCommand(conn, "comc-learn", "KEY7").run(10).success)
        self.assertEqual(set(unit.received()[3:]), {0x07})

    # -- the protocol on a raw socket ---------------------------------------

    def test_framing_errors_and_limits(self):
        unit = self.plug()
        daemon = self.daemon()
        longest = "SEND_ONCE comc 1" + " " * (MAX_LINE - len("SEND_ONCE comc 1"))
        cases = [
            ("VERSION\n", [packet("VERSION", True, ["1.0.0"])], False),
            ("list\r\n", [packet("list", True, ["comc", "comc-learn"])], False),
            ("\n\nLIST\n", [packet("LIST", True, ["comc", "comc-learn"])], False),
            ("SEND_ONCE comc 1\nSEND_ONCE comc 2\nVERSION\n",
             [packet("SEND_ONCE comc 1"), packet("SEND_ONCE comc 2"),
              packet("VERSION", True, ["1.0.0"])], False),
            ("SEND_ONCE comc 2 1\n", [packet("SEND_ONCE comc 2 1")], False),
            ("BOGUS\n", [packet("BOGUS", False, ['unknown command: "BOGUS"'])], False),
            (b"LI\x00ST\n", [packet("LI?ST", False, ['unknown command: "LI?ST"'])], False),
            (b"\xff\xfe\x01\n", [packet("???", False, ['unknown command: "???"'])], False),
            (b"SEND_ONCE comc A\x1b]0;owned\x07\rB\xff\n",
             [packet("SEND_ONCE comc A?]0;owned??B?", False,
                     ['unknown key: "A?]0;owned??B?" in remote "comc"'])], False),
            # C1 controls as UTF-8 (U+009B is CSI) and a surrogate.
            (b"SEND_ONCE comc A\xc2\x9b31mX\xed\xa0\x80\n",
             [packet("SEND_ONCE comc A?31mX???", False,
                     ['unknown key: "A?31mX???" in remote "comc"'])], False),
            (longest + "\n", [packet(longest)], False),
            (longest + "\r\n", [packet(longest)], False),
            (longest + " \n",
             [packet("SEND_ONCE", False, [f"line longer than {MAX_LINE} bytes"])], True),
            ("SEND_ONCE comc 1" + " " * MAX_LINE + "\n",
             [packet("SEND_ONCE", False, [f"line longer than {MAX_LINE} bytes"])], True),
            (b"\x00" * (MAX_LINE + 1), [packet("?" * 64, False, [f"line longer than {MAX_LINE} bytes"])],
             True),
        ]
        for data, packets, closes in cases:
            with self.subTest(data=data[:40]):
                c = self.client(daemon)
                c.send(data)
                self.assertEqual([c.packet() for _ in packets], packets)
                if closes:
                    self.assertTrue(c.closed_by_daemon())
                c.close()
        # Only the sends above reached the line: 1 2 (2, 2), 1, 1.
        self.assertEqual(unit.wait_received(6), [0x41, 0x42, 0x42, 0x42, 0x41, 0x41])

    def test_the_units_answer_is_data_when_asked_to_wait(self):
        cases = [
            (("--burst", "2"), [("SEND_ONCE comc 5", "45 46"),
                                ("SEND_ONCE comc-learn 5 KEY0", "05 06 00 01")]),
            # A slow unit: its bytes 10 ms apart, the first 300 ms after the
            # command. The answer ends 100 ms after its last byte, however
            # long ago the command went out.
            (("--burst", "4", "--delay", "300", "--gap", "10"),
             [("SEND_ONCE comc 5", "45 46 47 48")]),
        ]
        for unit_options, sends in cases:
            with self.subTest(unit=unit_options):
                self.plug(*unit_options)
                daemon = self.daemon("--wait", "1000")
                c = self.client(daemon)
                for line, data in sends:
                    self.assertEqual(c.command(line), packet(line, True, [data]))
                c.close()
                daemon.stop()

    def test_bad_and_idle_clients_hold_up_nobody(self):
        unit = self.plug()
        daemon = self.daemon()
        rss_before = daemon.rss_kib()
        idle = [self.client(daemon) for _ in range(1000)]
        half = self.client(daemon)
        half.send("SEND_ONCE comc 9")  # never finished
        deaf = self.client(daemon)
        deaf.sock.setblocking(False)
        sent = 0
        try:
            while sent < 4 * 1024 * 1024:  # replies it never reads
                sent += deaf.sock.send(b"LIST comc\n" * 400)
        except BlockingIOError:
            pass
        garbage = self.client(daemon)
        garbage.send(bytes(range(256)) * 8)
        status, _, err = self.irsend(daemon, "SEND_ONCE", "comc", "KEY_POWER")
        self.assertEqual(status, 0, err)
        self.assertEqual(unit.wait_received(1), [0x40])
        # Bounded: a connection's buffers, not what the deaf client sent.
        self.assertLess(daemon.rss_kib() - rss_before, 64 * 1024)
        half.close()
        for c in idle:
            c.close()
        deaf.close()
        garbage.close()
        self.assertEqual(self.irsend(daemon, "SEND_ONCE", "comc", "1")[0], 0)
        self.assertEqual(unit.wait_received(2), [0x40, 0x41])  # the half line never went out

    def test_a_client_that_sends_ahead_gets_every_reply_in_order(self):
        self.plug()
        daemon = self.daemon()
        # Long replies (a whole remote, about 1.5 KB) between short ones, so
        # the replies waiting unread pass the output bound many times over.
        distinct = ["LIST comc"] + [f"LIST comc KEY{k}" for k in range(34)]
        asker = self.client(daemon)
        expected = {line: asker.command(line) for line in distinct}
        for count in [60, 1000]:
            with self.subTest(lines=count):
                lines = [distinct[0] if i % 2 == 0 else distinct[1 + i % 34]
                         for i in range(count)]
                c = self.client(daemon)
                c.send("".join(line + "\n" for line in lines))
                got = [c.packet() for _ in lines]
                self.assertEqual(got, [expected[line] for line in lines])
                self.assertEqual(c.command("VERSION"), packet("VERSION", True, ["1.0.0"]))

    def test_many_clients_each_byte_once_in_each_clients_order(self):
        unit = self.plug()
        daemon = self.daemon()
        clients = ManyClients(40)
        errors = clients.run(lambda: Client.unix(daemon.socket, timeout=60), timeout=120)
        self.assertEqual(errors, [])
        clients.check(self, unit.wait_received(clients.total, timeout=60))

    # -- the port and the service ---------------------------------------------

    def test_a_lost_port_refuses_sends_with_the_reason_and_comes_back(self):
        unit = self.plug()
        daemon = self.daemon()
        c = self.client(daemon)
        self.assertEqual(c.command("SEND_ONCE comc 1"), packet("SEND_ONCE comc 1"))
        unit.wait_received(1)
        unit.stop()
        procs.wait_until(lambda: "lost COM1" in daemon.log(), 10, "comcd to see the port go")
        reply = c.command("SEND_ONCE comc 2")
        self.assertTrue(reply.startswith("BEGIN\nSEND_ONCE comc 2\nERROR\nDATA\n1\n"), reply)
        self.assertRegex(reply, r"(lost|waiting for) COM1")
        again = self.plug()
        procs.wait_until(lambda: daemon.log().count("opened COM1") >= 2, 10,
                         "comcd to open the port again")
        self.assertEqual(c.command("SEND_ONCE comc 3"), packet("SEND_ONCE comc 3"))
        self.assertEqual(again.wait_received(1), [0x43])  # nothing was kept for later

    def test_a_flood_of_failed_sends_is_logged_as_a_few_lines_and_a_count(self):
        unit = self.plug()
        daemon = self.daemon()
        unit.stop()
        procs.wait_until(lambda: "lost COM1" in daemon.log(), 10, "comcd to see the port go")
        flood = 2000
        c = self.client(daemon)
        c.send("SEND_ONCE comc 1\n" * flood)
        replies = [c.packet() for _ in range(flood)]
        self.assertTrue(all("\nERROR\n" in reply for reply in replies))
        self.assertEqual(daemon.stop(), 0)
        failed = [line for line in daemon.log().splitlines() if ": SEND_ONCE comc 1: " in line]
        counts = [re.search(r" (\d+) more failed sends ", line) for line in failed]
        one_by_one = sum(1 for m in counts if not m)
        self.assertEqual(one_by_one + sum(int(m.group(1)) for m in counts if m), flood)
        self.assertLessEqual(len(failed), 30)

    def test_a_loop_of_connections_is_logged_as_a_few_lines_and_a_count(self):
        self.plug()
        daemon = self.daemon()
        loops = 500
        for _ in range(loops):
            self.client(daemon).close()
        # Accepted in order: once the last one is answered, every one before
        # it was taken, and is logged when it closes or when comcd stops.
        last = self.client(daemon)
        self.assertEqual(last.command("VERSION"), packet("VERSION", True, ["1.0.0"]))
        last.close()
        self.assertEqual(daemon.stop(), 0)
        lines = daemon.log().splitlines()
        counts = [m for m in (re.search(r" (\d+) more closed connections ", line) for line in lines)
                  if m]
        one_by_one = [line for line in lines
                      if re.search(r"unix client \d+ .*: \d+ commands?, ", line)
                      and "more closed connections" not in line]
        self.assertEqual(len(one_by_one) + sum(int(m.group(1)) for m in counts), loops + 1)
        self.assertLessEqual(len(one_by_one) + len(counts), 30)

    def test_sigterm_lets_go_of_the_port_the_socket_and_the_lock(self):
        unit = self.plug()
        daemon = self.daemon()
        self.assertEqual(stat.S_IMODE(os.lstat(daemon.socket).st_mode), 0o660)
        self.assertTrue(unit.held_exclusively())
        self.assertEqual(daemon.stop(), 0)
        self.assertFalse(os.path.exists(daemon.socket))
        self.assertFalse(unit.held_exclusively())
        lock = "/run/lock/LCK.." + os.path.realpath(unit.device)[len("/dev/"):].replace("/", "_")
        self.assertFalse(os.path.exists(lock))

    def test_the_socket_can_be_given_to_a_group(self):
        self.plug()
        daemon = self.daemon("--socket-group", "dialout")
        info = os.lstat(daemon.socket)
        self.assertEqual((stat.S_IMODE(info.st_mode), info.st_gid),
                         (0o660, grp.getgrnam("dialout").gr_gid))

    def test_something_planted_at_the_socket_path_is_left_alone(self):
        self.plug()
        path = os.path.join(self.dir, "lircd")
        target = os.path.join(self.dir, "target")
        cases = [
            ("a file", lambda: open(path, "w").close()),
            ("a link", lambda: os.symlink(target, path)),
            ("a live socket", None),
        ]
        for name, plant in cases:
            with self.subTest(planted=name):
                holder = None
                if plant:
                    plant()
                else:
                    holder = socket.socket(socket.AF_UNIX)
                    holder.bind(path)
                    holder.listen()
                before = os.lstat(path)
                result = procs.run([COMCD, "--caption-file", os.path.join(self.dir, "comc.ini"),
                                    "--socket", path], timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertIn("not replaced", result.stderr.decode())
                after = os.lstat(path)
                self.assertEqual((after.st_ino, after.st_mode), (before.st_ino, before.st_mode))
                self.assertFalse(os.path.exists(target))
                if holder:
                    holder.close()
                os.unlink(path)

    def test_a_socket_left_by_a_crash_is_replaced(self):
        self.plug()
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(os.path.join(self.dir, "lircd"))
        stale.close()  # nobody answers on it any more
        daemon = self.daemon()
        c = self.client(daemon)
        self.assertEqual(c.command("LIST"), packet("LIST", True, ["comc", "comc-learn"]))


def main():
    global COMCD, UNIT, LIRC_PYTHON
    parser = argparse.ArgumentParser()
    parser.add_argument("--comcd", required=True)
    parser.add_argument("--unit", required=True)
    parser.add_argument("--lirc-python")
    args, rest = parser.parse_known_args()
    COMCD, UNIT = os.path.abspath(args.comcd), os.path.abspath(args.unit)
    LIRC_PYTHON = args.lirc_python if args.lirc_python and os.path.isdir(args.lirc_python) else None
    if IRSEND is None:
        sys.exit("irsend is not installed (Debian package lirc)")
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
