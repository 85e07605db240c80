#!/usr/bin/env python3
"""comcd.exe under Wine: the x86_64 build in a fresh prefix, with COM1 mapped
to comc-unit on a pseudo-terminal, driven over TCP by Debian's irsend and by
raw lircd clients; its options on Windows; comcd as a Windows service,
installed, started, stopped and removed with the service manager's own tools,
on COM2; a port whose adapter is pulled out and plugged in again, on COM5;
on MQTT against Debian's mosquitto on free loopback ports, on COM3;
and its web page over HTTP, on COM4. Both executables (i686 and x86_64) are checked as files.

    test_wine_comcd.py --root BUILD_ROOT --unit COMC_UNIT

BUILD_ROOT is where tests/windows/build-for-tests built them.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mqtt"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "comcd"))

import http.client  # noqa: E402
import json  # noqa: E402
import test_args  # noqa: E402
import pe_file  # noqa: E402
from lircd_clients import Client, ManyClients, packet  # noqa: E402
from pty_line import ReplugLine  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402
from wine_daemon import WineDaemon  # noqa: E402
from wine_fixture import WineFixture, comcd_exe  # noqa: E402
from wine_session import wait_until  # noqa: E402
from test_mqtt import KEY_COUNT, PASSWORD, Broker, Subscriber  # noqa: E402

ROOT = UNIT_BINARY = None  # set from the command line
FIXTURE = SESSION = APP_DIR = DAEMON = REPLUG = None
UNITS = {}  # COM name -> UnitPeer
IRSEND = shutil.which("irsend")
# The caption file as a Chinese system's panel writes it: in its ANSI code page.
CAPTIONS = {0: "电源", 4: "频道+", 5: "频道-", 33: "返回"}


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Daemon(WineDaemon):
    """comcd.exe in the module's session, its log in the work folder as NAME.log."""

    def __init__(self, name, *options, ready="opened COM1"):
        super().__init__(SESSION, APP_DIR, os.path.join(FIXTURE.workdir, f"{name}.log"), *options,
                         ready=ready)


def comcd(*args, timeout=60):
    """(exit status, standard output, standard error) of a run to its end."""
    return SESSION.run([os.path.join(APP_DIR, "comcd.exe"), *args], timeout=timeout, cwd=APP_DIR)


def irsend(port, *args):
    result = subprocess.run([IRSEND, "-a", f"127.0.0.1:{port}", *args], capture_output=True,
                            timeout=60, check=False)
    return (result.returncode, result.stdout.decode(errors="replace"),
            result.stderr.decode(errors="replace"))


def caption_file():
    keys = "".join(f"KEY{k}={text}\r\n" for k, text in CAPTIONS.items())
    return ("[KEY]\r\n" + keys).encode("gbk")


def setUpModule():
    global FIXTURE, SESSION, APP_DIR, DAEMON, REPLUG
    try:
        for name in ("COM1", "COM2", "COM3", "COM4"):
            UNITS[name] = UnitPeer(UNIT_BINARY)
    except BaseException:
        for unit in UNITS.values():
            unit.stop()
        raise
    ports = {name: unit.device for name, unit in UNITS.items()}
    lines = list(UNITS.values())
    try:
        # A port whose adapter is pulled out and plugged in again.
        replug_dir = os.path.join(ROOT, "wine-comcd-replug")
        shutil.rmtree(replug_dir, ignore_errors=True)
        os.makedirs(replug_dir)
        REPLUG = ReplugLine(replug_dir)
        lines.append(REPLUG)
        ports["COM5"] = REPLUG.path
    except BaseException:
        for line in lines:
            (getattr(line, "close", None) or line.stop)()
        raise
    FIXTURE = WineFixture(ROOT, "wine-comcd-run", exe=comcd_exe(ROOT),
                          caption_file=caption_file(), ports=ports, lines=lines)
    SESSION, APP_DIR = FIXTURE.session, FIXTURE.app_dir
    # Also the ordinary program that keeps Wine's services running.
    DAEMON = Daemon("comcd", "--port", "COM1", "--listen", f"127.0.0.1:{free_tcp_port()}")
    DAEMON.port = int(re.search(r" on 127\.0\.0\.1:(\d+)", DAEMON.log()).group(1))


def tearDownModule():
    if DAEMON is not None:
        DAEMON.stop()
    if FIXTURE is not None:
        FIXTURE.close()


class ExecutablesTest(unittest.TestCase):
    def test_console_programs_for_each_processor_needing_only_system_libraries(self):
        # ws2_32: the sockets; advapi32: the service manager and SERIALCOMM;
        # shell32: the machine's folder for the service.
        pe_file.check_console_programs(self, lambda arch: comcd_exe(ROOT, arch),
                                       {"kernel32.dll", "msvcrt.dll", "advapi32.dll",
                                        "setupapi.dll", "ws2_32.dll", "shell32.dll"})


class LircOverTcpTest(unittest.TestCase):
    def test_the_start_line_names_the_unit_the_caption_file_and_the_address(self):
        self.assertRegex(DAEMON.log(), r'unit "comc COM1" on COM1; caption file .*comc\.ini; '
                                       r"LIRC remotes comc and comc-learn on 127\.0\.0\.1:\d+")
        self.assertNotIn("WARNING", DAEMON.log())

    def test_irsend_lists_the_remotes_and_their_keys(self):
        cases = [
            (["LIST", "", ""], ["comc", "comc-learn"]),
            (["LIST", "comc", "5"], ["0000000000000045 频道-", "0000000000000045 KEY5",
                                     "0000000000000045 5"]),
            (["LIST", "comc-learn", "电源"], ["0000000000000000 电源", "0000000000000000 KEY0",
                                             "0000000000000000 0"]),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                status, out, err = irsend(DAEMON.port, *args)
                self.assertEqual((status, [line for line in out.splitlines() if line]),
                                 (0, lines), err)

    def test_irsend_sends_by_number_key_name_and_caption_in_order(self):
        unit = UNITS["COM1"]
        cases = [
            (["comc", "5"], [0x45]),
            (["comc", "KEY4", "频道-", "key33", "返回"], [0x44, 0x45, 0x61, 0x61]),
            (["comc-learn", "电源", "33"], [0x00, 0x21]),
        ]
        for keys, sent in cases:
            with self.subTest(keys=keys):
                before = len(unit.received())
                status, _, err = irsend(DAEMON.port, "SEND_ONCE", *keys)
                self.assertEqual(status, 0, err)
                self.assertEqual(unit.wait_received(before + len(sent))[before:], sent)

    def test_a_refused_send_says_why_and_sends_nothing(self):
        unit = UNITS["COM1"]
        before = len(unit.received())
        status, out, err = irsend(DAEMON.port, "SEND_ONCE", "comc", "34")
        self.assertNotEqual(status, 0)
        self.assertIn('unknown key: "34" in remote "comc"', out + err)
        self.assertEqual(irsend(DAEMON.port, "SEND_ONCE", "comc", "1")[0], 0)
        self.assertEqual(unit.wait_received(before + 1)[before:], [0x41])

    def test_a_raw_client_sends_once_with_repeats_and_is_answered_as_lircd_answers(self):
        unit = UNITS["COM1"]
        before = len(unit.received())
        client = Client.tcp(DAEMON.port)
        self.addCleanup(client.close)
        self.assertEqual(client.command("SEND_ONCE comc 6 2"), packet("SEND_ONCE comc 6 2"))
        self.assertEqual(unit.wait_received(before + 3)[before:], [0x46] * 3)
        self.assertEqual(client.command("SET_TRANSMITTERS 1"),
                         packet("SET_TRANSMITTERS 1", False,
                                ["SET_TRANSMITTERS is not supported: the unit has one "
                                 "transmitter and no receiver"]))
        self.assertTrue(client.command("VERSION").startswith("BEGIN\nVERSION\nSUCCESS\nDATA\n1\n"))

    def test_a_thousand_idle_connections_hold_up_nobody(self):
        # More than Winsock's default set of 64: the daemon's select() sets
        # hold every client.
        idle = []
        self.addCleanup(lambda: [c.close() for c in idle])
        for _ in range(1000):
            idle.append(socket.create_connection(("127.0.0.1", DAEMON.port), timeout=60))
        unit = UNITS["COM1"]
        before = len(unit.received())
        status, _, err = irsend(DAEMON.port, "SEND_ONCE", "comc", "9")
        self.assertEqual(status, 0, err)
        self.assertEqual(unit.wait_received(before + 1)[before:], [0x49])
        last = Client.tcp(DAEMON.port)
        self.addCleanup(last.close)
        idle[0].sendall(b"VERSION\n")
        self.assertTrue(idle[0].recv(4096).startswith(b"BEGIN\nVERSION\nSUCCESS\n"))
        self.assertTrue(last.command("VERSION").startswith("BEGIN\nVERSION\nSUCCESS\n"))

    def test_many_clients_at_once_each_byte_once_in_each_clients_order(self):
        unit = UNITS["COM1"]
        before = len(unit.received())
        clients = ManyClients(20)
        errors = clients.run(lambda: Client.tcp(DAEMON.port, timeout=120), timeout=300)
        self.assertEqual(errors, [])
        clients.check(self, unit.wait_received(before + clients.total, timeout=120)[before:])


class LostPortTest(unittest.TestCase):
    def test_a_lost_port_refuses_sends_with_the_reason_and_comes_back(self):
        port = free_tcp_port()
        daemon = Daemon("replug", "--port", "COM5", "--listen", f"127.0.0.1:{port}",
                        ready="opened COM5")
        self.addCleanup(daemon.stop)
        client = Client.tcp(port)
        self.addCleanup(client.close)
        self.assertEqual(client.command("SEND_ONCE comc 1"), packet("SEND_ONCE comc 1"))
        self.assertEqual(REPLUG.line.read_exactly(1), b"\x41")

        REPLUG.unplug()
        wait_until(lambda: "lost COM5" in daemon.log(), 60, "comcd to see the port go")
        reply = client.command("SEND_ONCE comc 2")
        self.assertTrue(reply.startswith("BEGIN\nSEND_ONCE comc 2\nERROR\nDATA\n1\n"), reply)
        self.assertRegex(reply, r"(lost|waiting for) COM5")

        REPLUG.plug()
        wait_until(lambda: daemon.log().count("opened COM5") >= 2, 60,
                   "comcd to open the port again")
        self.assertEqual(client.command("SEND_ONCE comc 3"), packet("SEND_ONCE comc 3"))
        self.assertEqual(REPLUG.line.read_exactly(1), b"\x43")  # nothing was kept for later
        self.assertFalse(REPLUG.line.pending())


class OptionsTest(unittest.TestCase):
    def test_help_lists_the_service_and_no_unix_socket(self):
        status, out, _ = comcd("--help")
        self.assertEqual(status, 0)
        for option in ("--install-service", "--uninstall-service", "--service", "--listen"):
            self.assertRegex(out, rf"(?m)^  {option}\b")
        self.assertNotIn("--socket", out)

    def test_the_unix_socket_options_are_refused(self):
        for args in (["--socket", "C:\\lircd"], ["--no-socket", "--listen", "8766"],
                     ["--socket-group", "users"]):
            with self.subTest(args=args):
                status, _, err = comcd(*args)
                self.assertEqual(status, 2)
                self.assertIn("there is no Unix socket", err)

    def test_tcp_on_lircds_port_by_default_and_another_address_said_loudly(self):
        # 8765 may be taken on this machine: either way the default is named.
        daemon = Daemon("default", "--port", "COM8", ready="8765")
        daemon.stop()
        self.assertRegex(daemon.log(), r"on 127\.0\.0\.1:8765|cannot listen on 127\.0\.0\.1 "
                                       r"port 8765")
        other = free_tcp_port()
        loud = Daemon("loud", "--port", "COM8", "--listen", f"0.0.0.0:{other}",
                      ready="WARNING")
        loud.stop()
        self.assertRegex(loud.log(), rf"WARNING: listening on 0\.0\.0\.0:{other}, which is not "
                                     r"loopback")


class ServiceTest(unittest.TestCase):
    """The service on COM2, its caption file in the machine's folder; the
    console daemon of the module runs all along, as Wine ends its services
    once no ordinary program runs."""

    NAME = 'den "TV" \\corner\\'  # a space, quotes, backslashes: all must survive

    def machine_folder(self):
        return os.path.join(SESSION.prefix, "drive_c", "ProgramData", "comc")

    def service_log(self):
        try:
            with open(os.path.join(self.machine_folder(), "comcd.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def installed(self):
        return SESSION.run(["sc", "query", "comcd"], timeout=60)[0] == 0

    def test_installed_started_sending_stopped_and_removed(self):
        os.makedirs(self.machine_folder(), exist_ok=True)
        with open(os.path.join(self.machine_folder(), "comc.ini"), "wb") as f:
            f.write("[KEY]\r\nKEY7=静音\r\n".encode("gbk"))
        port = free_tcp_port()
        status, out, err = comcd("--install-service", "--port", "COM2", "--name", self.NAME,
                                 "--listen", f"127.0.0.1:{port}", "--verbose")
        self.addCleanup(lambda: self.installed() and comcd("--uninstall-service"))
        self.assertEqual(status, 0, err)
        self.assertIn("installed the service comcd", out)
        self.assertTrue(self.installed())
        # Installed once only; nothing else is changed by the second try.
        status, _, err = comcd("--install-service", "--port", "COM3")
        self.assertEqual((status, "installed already" in err), (1, True), err)

        status, out, err = SESSION.run(["net", "start", "comcd"], timeout=120)
        self.assertEqual(status, 0, out + err)
        wait_until(lambda: "opened COM2" in self.service_log(), 60, "the service to open COM2")
        log = self.service_log()
        self.assertRegex(log, r"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d comcd: version ")
        self.assertIn(f'unit "{self.NAME}" on COM2', log)
        self.assertRegex(log, r"caption file C:\\ProgramData\\comc\\comc\.ini")
        unit = UNITS["COM2"]
        before = len(unit.received())
        status, _, err = irsend(port, "SEND_ONCE", "comc", "静音")
        self.assertEqual(status, 0, err)
        self.assertEqual(unit.wait_received(before + 1)[before:], [0x47])

        status, out, err = SESSION.run(["net", "stop", "comcd"], timeout=120)
        self.assertEqual(status, 0, out + err)
        wait_until(lambda: "stopping on SERVICE_CONTROL_STOP" in self.service_log(), 60,
                   "the service to stop")
        with self.assertRaises(OSError):
            Client.tcp(port, timeout=10)
        # The port is free again: a console daemon opens it and sends on it.
        again = Daemon("after-service", "--port", "COM2", "--listen", f"127.0.0.1:{port}",
                       ready="opened COM2")
        self.addCleanup(again.stop)
        self.assertEqual(irsend(port, "SEND_ONCE", "comc", "1")[0], 0)
        self.assertEqual(unit.wait_received(before + 2)[before + 1:], [0x41])
        again.stop()

        status, out, err = comcd("--uninstall-service")
        self.assertEqual(status, 0, err)
        self.assertIn("removed the service comcd", out)
        self.assertFalse(self.installed())
        status, _, err = comcd("--uninstall-service")
        self.assertEqual((status, "not installed" in err), (1, True), err)

    def test_options_are_checked_before_anything_is_installed(self):
        status, _, err = comcd("--install-service", "--wait", "soon")
        self.assertEqual(status, 2)
        self.assertIn('--wait takes milliseconds', err)
        self.assertFalse(self.installed())

    def test_service_mode_outside_the_service_manager_says_what_it_is_for(self):
        status, _, err = comcd("--service", timeout=120)
        self.assertEqual(status, 2)
        self.assertIn("--service is what the service manager runs", err)


def windows_path(path):
    """A Linux path as a Windows program names it (Wine's drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


class MqttTest(unittest.TestCase):
    """comcd.exe on COM3 against a real broker; mosquitto_sub stands in for
    Home Assistant, mosquitto_pub for a script."""

    def setUp(self):
        self.dir = os.path.join(FIXTURE.workdir, f"mqtt-{self._testMethodName}")
        os.makedirs(self.dir)
        self.broker = Broker(self.dir)
        self.addCleanup(self.broker.stop)
        self.password_file = os.path.join(self.dir, "password")
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\n")
        self.events = Subscriber(self.broker, "comc/#")
        self.addCleanup(self.events.stop)

    def options(self):
        return ["--port", "COM3", "--listen", f"127.0.0.1:{free_tcp_port()}",
                "--mqtt", f"127.0.0.1:{self.broker.port}", "--mqtt-user", "comc",
                "--mqtt-password-file", windows_path(self.password_file)]

    def availability(self):
        """The unit's availability topic, from the first message on one."""
        found = wait_until(lambda: [m["topic"] for m in self.events.messages()
                                    if m["topic"].endswith("/availability")], 60,
                           "an availability message")
        return found[0]

    def wait_availability(self, topic, state):
        wait_until(lambda: self.events.payloads(topic)[-1:] == [state], 60,
                   f"availability {state} (got {self.events.payloads(topic)})")

    def goodbyes(self):
        return [line for line in self.broker.log() if "Received DISCONNECT from comcd-" in line]

    def test_discovery_a_press_and_the_last_will_when_the_daemon_dies(self):
        daemon = Daemon("mqtt", *self.options(), ready="MQTT: connected to ")
        self.addCleanup(daemon.stop)
        availability = self.availability()
        self.wait_availability(availability, "online")
        prefix = availability[:-len("/availability")]
        node = "comc_" + prefix.split("/")[1]
        count = 2 * KEY_COUNT + 1
        configs = wait_until(lambda: (lambda got: got if len(got) == count else None)(
            self.broker.retained(f"homeassistant/+/{node}/+/config", count)), 60,
            "every discovery config retained")
        names = {json.loads(m["payload"]).get("name") for m in configs}
        self.assertTrue({"频道-", "电源"} <= names, names)

        unit = UNITS["COM3"]
        before = len(unit.received())
        self.broker.publish(prefix + "/key/5/press", "PRESS")
        self.assertEqual(unit.wait_received(before + 1)[before:], [0x45])
        result = self.events.wait(prefix + "/result", lambda p: True, "the result")
        self.assertEqual(json.loads(result[0])["command"], 0x45)

        # Killed, it says no goodbye: the broker sends its last will.
        daemon.stop()
        self.wait_availability(availability, "offline")
        self.assertEqual(self.goodbyes(), [])

    def test_ctrl_c_in_the_console_says_offline_and_goodbye(self):
        daemon = Daemon("mqtt-ctrl-c", *self.options(), ready="MQTT: connected to ")
        self.addCleanup(daemon.stop)
        availability = self.availability()
        self.wait_availability(availability, "online")
        # Wine turns SIGINT into the console's Ctrl+C event.
        daemon.proc.send_signal(signal.SIGINT)
        self.assertEqual(daemon.proc.wait(timeout=60), 0)
        self.assertIn("stopping on CTRL_C_EVENT", daemon.log())
        self.wait_availability(availability, "offline")
        wait_until(self.goodbyes, 60, f"the goodbye in the broker's log ({self.broker.log()})")

    def test_tls_is_refused_at_start_as_the_library_has_none(self):
        status, _, err = comcd(*self.options(), "--mqtt-cafile", windows_path(self.password_file))
        self.assertEqual(status, 1)
        self.assertIn("MQTT: cannot use the CA file", err)

    def test_the_service_says_offline_and_goodbye_when_stopped(self):
        status, _, err = comcd("--install-service", *self.options())
        self.addCleanup(comcd, "--uninstall-service")
        self.assertEqual(status, 0, err)
        self.assertEqual(SESSION.run(["net", "start", "comcd"], timeout=120)[0], 0)
        availability = self.availability()
        self.wait_availability(availability, "online")
        self.assertEqual(SESSION.run(["net", "stop", "comcd"], timeout=120)[0], 0)
        self.wait_availability(availability, "offline")
        wait_until(self.goodbyes, 60, f"the goodbye in the broker's log ({self.broker.log()})")


class WebTest(unittest.TestCase):
    """comcd.exe's page on COM4, over HTTP, behind its token."""

    def test_the_token_is_made_logged_once_and_guards_the_page_and_its_api(self):
        folder = os.path.join(FIXTURE.workdir, "web")
        os.makedirs(folder)
        token_file = os.path.join(folder, "state", "http-token")
        port = free_tcp_port()
        options = ("--port", "COM4", "--listen", f"127.0.0.1:{free_tcp_port()}",
                   "--http", f"127.0.0.1:{port}", "--http-token-file", windows_path(token_file))
        daemon = Daemon("web", *options, ready="opened COM4")
        self.addCleanup(daemon.stop)
        with open(token_file) as f:
            token = f.read().strip()
        self.assertRegex(token, r"^[A-Za-z0-9_-]{32}$")
        self.assertIn(f"http://127.0.0.1:{port}/?token={token}", daemon.log())

        def request(method, path, headers):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            self.addCleanup(connection.close)
            connection.request(method, path, headers=headers)
            response = connection.getresponse()
            return response.status, response.read()

        bearer = {"Authorization": f"Bearer {token}"}
        self.assertEqual(request("POST", "/api/send/5", {})[0], 401)
        # The address logged logs the browser in, then leaves the token out of it.
        self.assertEqual(request("GET", f"/?token={token}", {})[0], 303)
        status, page = request("GET", "/", bearer)
        self.assertEqual(status, 200)
        self.assertIn(b"<html", page.lower())
        unit = UNITS["COM4"]
        before = len(unit.received())
        self.assertEqual(request("POST", "/api/send/5", bearer)[0], 200)
        self.assertEqual(unit.wait_received(before + 1)[before:], [0x45])
        daemon.stop()
        # A second start reads the same token and does not log it again.
        again = Daemon("web-again", *options, ready="opened COM4")
        self.addCleanup(again.stop)
        self.assertNotIn(token, again.log())
        self.assertEqual(request("POST", "/api/send/6", bearer)[0], 200)
        self.assertEqual(unit.wait_received(before + 2)[before + 1:], [0x46])


def main():
    global ROOT, UNIT_BINARY
    (ROOT, UNIT_BINARY), rest = test_args.parse_paths("root", "unit")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
