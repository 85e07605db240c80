#!/usr/bin/env python3
"""The libraries tools/windows-libs cross-builds for comcd, and two small
programs on them (tests/windows/libs): what they import, for the oldest
Windows of each processor; and under Wine, the x86_64 publisher on its own
select() loop against Debian's mosquitto on a free loopback port, and an HTTP
request read and a QR code drawn, which zbarimg reads back.

    test_wine_libs.py --root BUILD_ROOT

BUILD_ROOT is where tests/windows/build-for-tests built them.
"""

import glob
import os
import re
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pe_file  # noqa: E402
import test_args  # noqa: E402
from test_pe import allowed_imports  # noqa: E402
from wine_fixture import WineFixture  # noqa: E402
from wine_session import wait_until  # noqa: E402
import procs  # noqa: E402 (tests/e2e, on the path wine_session set)

ROOT = None  # set from the command line
FIXTURE = None
ARCHES = ("i686", "x86_64")
WAIT = 60  # seconds: Wine on a loaded 2-core machine


def prefix(arch):
    return os.path.join(ROOT, "build-windows-libs", arch)


def program(arch, name):
    return os.path.join(ROOT, f"build-win32-libs-{arch}", f"{name}.exe")


def import_symbols(arch, library, *options):
    """The __imp_ symbols `nm` lists for a static library, as the functions
    they import: without i686's leading underscore and stdcall's @n."""
    symbols = subprocess.run([f"{arch}-w64-mingw32-nm", *options, library], capture_output=True,
                             text=True, check=True).stdout
    names = set()
    for symbol in re.findall(r"\b__imp_(\S+)", symbols):
        if arch == "i686":
            symbol = re.sub(r"@\d+$", "", symbol[1:])
        names.add(symbol)
    return names


def library_imports(arch, libraries):
    """{library: the system functions it calls}: imports no library of the
    prefix answers itself (as comc_tick_count64 does GetTickCount64's)."""
    own = set().union(*(import_symbols(arch, library, "--defined-only") for library in libraries))
    return {library: import_symbols(arch, library, "-u") - own for library in libraries}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """Debian's mosquitto on a free loopback port, anonymous, for one test."""

    def __init__(self, folder):
        self.port = free_port()
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write(f"user root\nallow_anonymous true\npersistence false\n"
                    f"listener {self.port} 127.0.0.1\n")
        self.proc = procs.start(["mosquitto", "-c", self.config], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            wait_until(self._listening, WAIT, "the broker to listen")
        except BaseException:
            self.stop()
            raise

    def _listening(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"mosquitto exited with {self.proc.returncode}")
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def retained(self, topic):
        """The message retained on `topic`, as mosquitto_sub prints it."""
        result = procs.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-t", topic,
                            "-v", "-C", "1", "-W", str(WAIT)], timeout=WAIT + 10)
        return result.stdout.decode().strip()

    def stop(self):
        procs.stop(self.proc)


def setUpModule():
    global FIXTURE
    FIXTURE = WineFixture(ROOT, "wine-libs-run", lang="en_US.UTF-8")


def tearDownModule():
    if FIXTURE is not None:
        FIXTURE.close()


class Imports(unittest.TestCase):
    def test_the_libraries_call_only_what_xp_exports(self):
        for arch in ARCHES:
            allowed = set().union(*allowed_imports(arch).values())
            libraries = sorted(glob.glob(os.path.join(prefix(arch), "lib", "*.a")))
            self.assertEqual({os.path.basename(library) for library in libraries},
                             {"libmosquitto.a", "libcomc_tick_count64.a", "libhttp_parser.a",
                              "libqrencode.a"})
            for library, imports in library_imports(arch, libraries).items():
                with self.subTest(arch=arch, library=os.path.basename(library)):
                    self.assertEqual(imports - allowed, set(),
                                     "calls XP SP3 may not have (tests/windows/xp_sp3_exports.txt)")

    def test_the_programs_import_only_what_xp_exports(self):
        for arch in ARCHES:
            allowed = allowed_imports(arch)
            for name in ("mqtt-publish", "web-libs"):
                with self.subTest(arch=arch, program=name):
                    imports = pe_file.PeFile(program(arch, name)).imports()
                    outside = {dll: names - allowed.get(dll, set())
                               for dll, names in imports.items()}
                    self.assertEqual({dll: names for dll, names in outside.items() if names}, {})

    def test_get_tick_count_64_is_our_own(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                imports = pe_file.PeFile(program(arch, "mqtt-publish")).imports()
                self.assertIn("GetTickCount", imports["kernel32.dll"])
                self.assertNotIn("GetTickCount64", imports["kernel32.dll"])


class UnderWine(unittest.TestCase):
    def run_program(self, name, *args):
        code, out, err = FIXTURE.session.run([program("x86_64", name), *args], timeout=WAIT * 2,
                                             cwd=FIXTURE.workdir)
        self.assertEqual(code, 0, err)
        return out.splitlines()

    def test_a_message_published_on_an_own_loop_reaches_the_broker(self):
        broker = Broker(FIXTURE.workdir)
        try:
            for topic, payload in (("comc/test/first", "one"),
                                   ("comc/test/second", "two words, {\"key\": 5}")):
                with self.subTest(topic=topic):
                    self.assertEqual(self.run_program("mqtt-publish", "127.0.0.1",
                                                      str(broker.port), topic, payload),
                                     ["published"])
                    self.assertEqual(broker.retained(topic), f"{topic} {payload}")
        finally:
            broker.stop()

    def test_nothing_published_where_no_broker_listens(self):
        code, out, _ = FIXTURE.session.run(
            [program("x86_64", "mqtt-publish"), "127.0.0.1", str(free_port()), "comc/t", "x"],
            timeout=WAIT * 2, cwd=FIXTURE.workdir)
        self.assertEqual((code, out), (1, ""))

    def test_a_request_read_and_a_code_drawn(self):
        body = '{"key": 5, "mode": "send"}'
        request = (f"POST /api/send/5?token=abc HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
                   f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n{body}")
        with open(os.path.join(FIXTURE.workdir, "request.txt"), "w", newline="") as f:
            f.write(request)
        text = "http://192.168.1.20:8080/?token=" + "0123456789abcdef" * 4
        lines = self.run_program("web-libs", "request.txt", text, "code.pbm")
        self.assertEqual(lines[:3], ["method POST", "url /api/send/5?token=abc",
                                     'body {"key":5,"mode":"send"}'])
        self.assertRegex(lines[3], r"^qr version \d+$")
        decoded = procs.run(["zbarimg", "--quiet", "--raw", "code.pbm"],
                            cwd=FIXTURE.workdir, timeout=WAIT)
        self.assertEqual(decoded.stdout.decode().strip(), text, decoded.stderr.decode())


def main():
    global ROOT
    (ROOT,), rest = test_args.parse_paths("root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
