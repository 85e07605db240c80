#!/usr/bin/env python3
"""comcd on MQTT, against a real broker and comc-unit.

    test_mqtt.py --comcd COMCD --unit COMC_UNIT

Each test starts Debian's mosquitto on free local ports (a plain listener and
a TLS one on a CA and certificate made here with openssl, both with a password
file), comc-unit on a pseudo-terminal, and comcd on the unit's line with MQTT
only; mosquitto_sub and mosquitto_pub stand in for Home Assistant and scripts.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import procs  # noqa: E402
from unit_peer import UnitPeer  # noqa: E402

COMCD = UNIT = None  # set from the command line
VERSION = os.environ.get("COMC_PROJECT_VERSION", "")
KEY_COUNT = 34
USER = "comc"
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PASSWORD = "s3cret pass-phrase"
CAPTIONS = {0: "电源", 4: "频道+", 5: "频道-", 7: "KEY_POWER", 33: "返回"}
WAIT = 30  # seconds: generous, for a loaded machine; never a measure of speed

# What Home Assistant's MQTT button and sensor take (any other key makes it
# refuse the whole config), and what its device and origin blocks take.
BUTTON_KEYS = {
    "availability", "availability_mode", "availability_template", "availability_topic",
    "command_template", "command_topic", "device", "device_class", "enabled_by_default",
    "encoding", "entity_category", "entity_picture", "icon", "json_attributes_template",
    "json_attributes_topic", "name", "object_id", "origin", "payload_available",
    "payload_not_available", "payload_press", "platform", "qos", "retain", "unique_id",
}
SENSOR_KEYS = {
    "availability", "availability_mode", "availability_template", "availability_topic",
    "device", "device_class", "enabled_by_default", "encoding", "entity_category",
    "entity_picture", "expire_after", "force_update", "icon", "json_attributes_template",
    "json_attributes_topic", "last_reset_value_template", "name", "object_id", "origin",
    "payload_available", "payload_not_available", "platform", "qos", "state_class",
    "state_topic", "suggested_display_precision", "unique_id", "unit_of_measurement",
    "value_template",
}
DEVICE_KEYS = {
    "configuration_url", "connections", "hw_version", "identifiers", "manufacturer", "model",
    "model_id", "name", "serial_number", "suggested_area", "sw_version", "via_device",
}
ORIGIN_KEYS = {"name", "sw_version", "support_url"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unit_id(device):
    """The unit id the bridge documents: the device path, less /dev/, in safe characters."""
    name = device[len("/dev/"):] if device.startswith("/dev/") else device.lstrip("/")
    return re.sub(r"[^A-Za-z0-9_-]", "_", name)


def run(args, **kwargs):
    result = procs.run(args, timeout=WAIT, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {result.stderr.decode(errors='replace')}")
    return result


class Lines:
    """Lines a child writes, collected by a thread as they come."""

    def __init__(self, stream):
        self._lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._collect, args=(stream,), daemon=True)
        self._thread.start()

    def _collect(self, stream):
        with stream:
            for raw in stream:
                with self._lock:
                    self._lines.append(raw.decode("utf-8", errors="replace").rstrip("\n"))

    def all(self):
        with self._lock:
            return list(self._lines)

    def join(self):
        self._thread.join(timeout=10)


class Broker:
    """mosquitto on two free local ports: plain and TLS, both asking for the password."""

    def __init__(self, folder):
        self.folder = folder
        self.port = free_port()
        self.tls_port = free_port()
        self.log_file = os.path.join(folder, "broker.log")
        self.ca = os.path.join(folder, "ca.pem")
        self.other_ca = os.path.join(folder, "other-ca.pem")
        self._make_certificates()
        passwords = os.path.join(folder, "passwords")
        run(["mosquitto_passwd", "-c", "-b", passwords, USER, PASSWORD])
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write(f"""user root
per_listener_settings false
allow_anonymous false
password_file {passwords}
persistence false
log_dest file {self.log_file}
log_type error
log_type warning
log_type notice
log_type information
log_type debug
listener {self.port} 127.0.0.1
listener {self.tls_port} 127.0.0.1
cafile {self.ca}
certfile {os.path.join(folder, "server.pem")}
keyfile {os.path.join(folder, "server.key")}
""")
        self.proc = None
        self.start()

    def _make_certificates(self):
        d = self.folder
        for name in ("ca", "other-ca"):
            run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                 "-subj", f"/CN=comc test {name}", "-keyout", os.path.join(d, f"{name}.key"),
                 "-out", os.path.join(d, f"{name}.pem")])
        run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", os.path.join(d, "server.key"),
             "-out", os.path.join(d, "server.csr")])
        with open(os.path.join(d, "server.ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        run(["openssl", "x509", "-req", "-in", os.path.join(d, "server.csr"), "-days", "2",
             "-CA", self.ca, "-CAkey", os.path.join(d, "ca.key"), "-CAcreateserial",
             "-extfile", os.path.join(d, "server.ext"), "-out", os.path.join(d, "server.pem")])

    def start(self):
        self.proc = procs.start(["mosquitto", "-c", self.config], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.wait_until(self._listening, WAIT, "the broker to listen")

    def _listening(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"mosquitto exited with {self.proc.returncode}: {self.log()}")
        for port in (self.port, self.tls_port):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
            except OSError:
                return False
        return True

    def stop(self):
        procs.stop(self.proc)

    def log(self):
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def client_args(self):
        return ["-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD]

    def publish(self, topic, payload, *options):
        args = ["mosquitto_pub", *self.client_args(), "-q", "1", "-t", topic, *options]
        if payload in ("", b""):
            run([*args, "-n"])
        elif isinstance(payload, bytes):
            run([*args, "-s"], input=payload)
        else:
            run([*args, "-m", payload])

    def retained(self, topic_filter, count):
        """The first `count` retained messages under the filter, as a fresh subscriber gets them."""
        result = run(["mosquitto_sub", *self.client_args(), "-t", topic_filter, "--retained-only",
                      "-C", str(count), "-W", str(WAIT), "-F", "%j"])
        return [json.loads(line) for line in result.stdout.decode().splitlines()]


class Subscriber:
    """mosquitto_sub on a filter for the whole test: every message, in order."""

    def __init__(self, broker, topic_filter):
        self.proc = procs.start(["mosquitto_sub", *broker.client_args(), "-t", topic_filter,
                                 "-F", "%j"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = Lines(self.proc.stdout)

    def messages(self, topic=None):
        found = [json.loads(line) for line in self.lines.all()]
        return [m for m in found if topic is None or m["topic"] == topic]

    def payloads(self, topic):
        return [m.get("payload", "") for m in self.messages(topic)]

    def wait(self, topic, predicate, what):
        return procs.wait_until(
            lambda: [p for p in self.payloads(topic) if predicate(p)], WAIT,
            f"{what} on {topic} (got {self.payloads(topic)})")

    def stop(self):
        procs.stop(self.proc)
        self.lines.join()


class Comcd:
    """comcd on the unit's line, serving MQTT only, its log collected."""

    def __init__(self, device, broker, caption_file, *extra, port=None, cafile=None,
                 password_file=None):
        args = [COMCD, "--port", device, "--caption-file", caption_file, "--no-socket",
                "--mqtt", f"127.0.0.1:{port or (broker.tls_port if cafile else broker.port)}",
                "--mqtt-user", USER, "--mqtt-password-file", password_file, *extra]
        if cafile:
            args += ["--mqtt-cafile", cafile]
        self.proc = procs.start(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = Lines(self.proc.stderr)

    def log(self):
        return self.lines.all()

    def wait_log(self, pattern, count=1):
        regex = re.compile(pattern)
        return procs.wait_until(
            lambda: (lambda found: found if len(found) >= count else None)(
                [line for line in self.log() if regex.search(line)]),
            WAIT, f"{count} log line(s) matching {pattern!r} (log: {self.log()})")

    def kill(self, sig):
        self.proc.send_signal(sig)
        self.proc.wait(timeout=WAIT)
        self.lines.join()

    def stop(self):
        procs.stop(self.proc)
        self.lines.join()


class MqttTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comc-mqtt-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.broker = Broker(self.dir)
        self.addCleanup(self.broker.stop)
        self.password_file = os.path.join(self.dir, "password")
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(self.password_file, 0o600)
        self.caption_file = os.path.join(self.dir, "comc.ini")
        with open(self.caption_file, "w", encoding="utf-8") as f:
            f.write("[KEY]\n" + "".join(f"KEY{k}={text}\n" for k, text in CAPTIONS.items()) +
                    "[LINUX]\nKEY33=KEY_BACK\n")
        self.unit = self.start_unit()
        # The bridge opens a link to the unit's line, so that the line can go
        # away and come back at the same path.
        self.device = os.path.join(self.dir, "unit")
        os.symlink(self.unit.device, self.device)
        self.prefix = "comc/" + unit_id(self.device)
        self.events = self.subscribe(self.prefix + "/#")

    def start_unit(self, *options):
        unit = UnitPeer(UNIT, *options)
        self.addCleanup(unit.stop)
        return unit

    def subscribe(self, topic_filter):
        subscriber = Subscriber(self.broker, topic_filter)
        self.addCleanup(subscriber.stop)
        return subscriber

    def bridge(self, *extra, wait=True, **kwargs):
        kwargs.setdefault("password_file", self.password_file)
        bridge = Comcd(self.device, self.broker, self.caption_file, *extra, **kwargs)
        self.addCleanup(self.assert_no_password, bridge)
        self.addCleanup(bridge.stop)
        if wait:
            bridge.wait_log(r"MQTT: connected to ")
        return bridge

    def assert_no_password(self, bridge):
        self.assertFalse([line for line in bridge.log() if PASSWORD in line])

    def retained_on(self, topics):
        """The topics among `topics` that the broker holds a retained message on.

        A marker retained after them ends the answer: a fresh subscriber gets
        the retained messages of its filters in the order subscribed."""
        marker = self.topic("test-marker")
        self.broker.publish(marker, "end", "-r")
        args = [a for t in [*topics, marker] for a in ("-t", t)]
        proc = procs.start(["mosquitto_sub", *self.broker.client_args(), *args, "--retained-only",
                            "-W", str(WAIT), "-F", "%t"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        held = []
        try:
            for raw in proc.stdout:
                topic = raw.decode().rstrip("\n")
                if topic == marker:
                    return held
                held.append(topic)
        finally:
            procs.stop(proc)
            proc.stdout.close()
        raise AssertionError(f"no marker among the retained messages: {held}")

    def topic(self, rest):
        return f"{self.prefix}/{rest}"

    def wait_availability(self, state):
        procs.wait_until(lambda: self.events.payloads(self.topic("availability"))[-1:] == [state],
                         WAIT, f"availability {state} (got "
                         f"{self.events.payloads(self.topic('availability'))})")

    def discovery(self, macros=0):
        """Every discovery config retained for the unit, once the bridge has published them all.

        A subscriber that comes while they are still being published gets the
        rest as live messages, so it is asked again until all are retained."""
        node = "comc_" + unit_id(self.device)
        count = 2 * KEY_COUNT + 1 + macros
        return procs.wait_until(
            lambda: (lambda got: got if len(got) == count else None)(
                self.broker.retained(f"homeassistant/+/{node}/+/config", count)),
            WAIT, "every discovery config retained")

    # -- Home Assistant discovery --------------------------------------------

    def test_discovery_is_retained_complete_and_stable_across_a_restart(self):
        bridge = self.bridge()
        first = self.discovery()
        self.assertEqual(len(first), 2 * KEY_COUNT + 1)
        node = "comc_" + unit_id(self.device)
        configs = {}
        for message in first:
            self.assertTrue(message["retain"], message["topic"])
            configs[message["topic"]] = json.loads(message["payload"])
        for mode, command in (("key", "key"), ("learn", "learn")):
            for key in range(KEY_COUNT):
                with self.subTest(mode=mode, key=key):
                    config = configs[f"homeassistant/button/{node}/{mode}{key}/config"]
                    self.assertLessEqual(set(config), BUTTON_KEYS)
                    self.assertLessEqual(set(config["device"]), DEVICE_KEYS)
                    self.assertLessEqual(set(config["origin"]), ORIGIN_KEYS)
                    caption = CAPTIONS.get(key, str(key))
                    self.assertEqual(config["name"], caption if mode == "key" else f"Learn {caption}")
                    self.assertEqual(config["command_topic"], self.topic(f"{command}/{key}/press"))
                    self.assertEqual(config["payload_press"], "PRESS")
                    self.assertEqual(config["unique_id"], f"{node}_{mode}{key}")
                    self.assertEqual(config["availability_topic"], self.topic("availability"))
                    self.assertEqual((config["payload_available"], config["payload_not_available"]),
                                     ("online", "offline"))
                    self.assertEqual(config["device"]["identifiers"], [node])
                    self.assertEqual(config["device"]["name"], "comc " + unit_id(self.device))
                    self.assertEqual(config["device"]["sw_version"], VERSION)
                    self.assertIn(self.device, config["device"]["model"])
                    if mode == "learn":
                        self.assertEqual(config["entity_category"], "config")
                        self.assertIs(config["enabled_by_default"], False)
                    else:
                        self.assertNotIn("entity_category", config)
        sensor = configs[f"homeassistant/sensor/{node}/reply/config"]
        self.assertLessEqual(set(sensor), SENSOR_KEYS)
        self.assertEqual(sensor["state_topic"], self.topic("reply"))
        self.assertEqual(sensor["entity_category"], "diagnostic")

        bridge.stop()
        self.bridge()
        again = self.discovery()
        self.assertEqual({m["topic"]: json.loads(m["payload"])["unique_id"] for m in again},
                         {t: c["unique_id"] for t, c in configs.items()})

    def test_a_macro_is_a_button_of_the_unit_and_runs_by_name_too(self):
        with open(self.caption_file, "a", encoding="utf-8") as f:
            f.write("[MACRO]\n看电视=电源, wait 300, 频道+*2\nloop=1, loop\n")
        bridge = self.bridge()
        node = "comc_" + unit_id(self.device)
        configs = {m["topic"]: json.loads(m["payload"]) for m in self.discovery(macros=2)}
        key = configs[f"homeassistant/button/{node}/key0/config"]
        buttons = {c["name"]: c for t, c in configs.items() if "/macro_" in t}
        self.assertEqual(set(buttons), {"看电视", "loop"})
        tv = buttons["看电视"]
        self.assertLessEqual(set(tv), BUTTON_KEYS)
        self.assertEqual(tv["device"], key["device"])  # the same device in Home Assistant
        self.assertEqual(tv["payload_press"], "PRESS")
        self.assertEqual(tv["unique_id"], f"{node}_macro_e79c8be794b5e8a786")
        # Pressed from Home Assistant, then by name from a script.
        results = self.topic("result")
        self.broker.publish(tv["command_topic"], "PRESS")
        self.events.wait(results, lambda p: '"macro"' in p, "the macro's result")
        self.assertEqual(self.unit.wait_received(3), [0x40, 0x44, 0x44])
        self.broker.publish(self.topic("macro"), "loop")
        self.broker.publish(self.topic("macro"), "看电视")
        procs.wait_until(lambda: len([p for p in self.events.payloads(results)
                                      if '"macro"' in p]) == 3, WAIT, "three results")
        done = [json.loads(p) for p in self.events.payloads(results) if '"macro"' in p]
        self.assertEqual(done[0], {"macro": "看电视", "done": True})
        self.assertEqual(done[1]["macro"], "loop")
        self.assertIs(done[1]["done"], False)
        self.assertIn("comc.ini:11: loop: a cycle: loop -> loop", done[1]["error"])
        self.assertEqual(done[2], {"macro": "看电视", "done": True})
        self.assertEqual(self.unit.received(), [0x40, 0x44, 0x44] * 2)
        bridge.wait_log(r"MQTT: macro loop: macro loop is refused")

    def test_two_units_on_one_broker_are_two_devices_of_two_names(self):
        other_unit = self.start_unit()
        other = os.path.join(self.dir, "other-unit")
        os.symlink(other_unit.device, other)
        self.bridge("--name", "living room")
        second = Comcd(other, self.broker, self.caption_file, password_file=self.password_file)
        self.addCleanup(second.stop)
        second.wait_log(r"MQTT: connected to ")
        devices = {}
        for device in (self.device, other):
            node = "comc_" + unit_id(device)
            retained = procs.wait_until(
                lambda node=node: self.broker.retained(f"homeassistant/sensor/{node}/+/config", 1),
                WAIT, f"the reply sensor of {device}")
            config = json.loads(retained[0]["payload"])["device"]
            devices[config["identifiers"][0]] = config["name"]
        self.assertEqual(devices, {"comc_" + unit_id(self.device): "living room",
                                   "comc_" + unit_id(other): "comc " + unit_id(other)})
        self.assertRegex(second.log()[0],
                         rf'^comcd: version {re.escape(VERSION)}, unit "comc '
                         rf'{re.escape(unit_id(other))}" on {re.escape(other)}; '
                         rf'caption file {re.escape(self.caption_file)}; '
                         rf'MQTT 127\.0\.0\.1:\d+ under comc/{re.escape(unit_id(other))}$')

    def test_the_documented_password_files_are_made_private_and_work(self):
        """docs/mqtt.md's commands that make the password files, run as written
        but under a scratch home and root (and without sudo)."""
        with open(os.path.join(SOURCE, "docs/mqtt.md"), encoding="utf-8") as f:
            doc = f.read()
        commands = re.findall(r"(?m)^    (?:sudo )?(install .*)$", doc)
        self.assertEqual(len(commands), 4, commands)
        home = os.path.join(self.dir, "home")
        root = os.path.join(self.dir, "root")
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(root, "etc"))
        for command in commands:
            command = command.replace(" /etc/", f" {root}/etc/")
            result = subprocess.run(["bash", "-c", command], input=PASSWORD + "\n", text=True,
                                    env=dict(os.environ, HOME=home), capture_output=True,
                                    timeout=WAIT, check=False)
            self.assertEqual(result.returncode, 0, command + result.stderr)
        files = {"~/.config/comcd": (os.path.join(home, ".config/comcd"), 0o700),
                 "/etc/comcd": (os.path.join(root, "etc/comcd"), 0o750)}
        for shown, (folder, mode) in files.items():
            with self.subTest(folder=shown):
                self.assertEqual(os.stat(folder).st_mode & 0o777, mode)
                password = os.path.join(folder, "mqtt-password")
                self.assertEqual(os.stat(password).st_mode & 0o777, 0o600)
                # The file the documented command line and the service's credential name.
                self.assertIn(f"{shown}/mqtt-password", doc)
        self.assertIn("LoadCredential=mqtt-password:/etc/comcd/mqtt-password", doc)
        self.bridge(password_file=os.path.join(home, ".config/comcd/mqtt-password"))

    def test_home_assistant_starting_gets_the_discovery_again(self):
        self.bridge()
        node = "comc_" + unit_id(self.device)
        live = self.subscribe(f"homeassistant/button/{node}/+/config")
        topic = f"homeassistant/button/{node}/key5/config"
        live.wait(topic, bool, "the retained config")
        self.broker.publish("homeassistant/status", "offline")
        self.broker.publish("homeassistant/status", "online")
        procs.wait_until(lambda: len(live.messages(topic)) == 2, WAIT, "the config again")
        self.assertEqual([m["retain"] for m in live.messages(topic)], [True, False])

    def test_forget_empties_every_retained_message(self):
        bridge = self.bridge()
        self.assertEqual(len(self.discovery()), 2 * KEY_COUNT + 1)
        bridge.stop()
        forget = Comcd(self.device, self.broker, self.caption_file, "--mqtt-forget",
                        password_file=self.password_file)
        self.addCleanup(forget.stop)
        self.assertEqual(forget.proc.wait(timeout=WAIT), 0, forget.log())
        # A fresh subscriber to everything gets what is retained first, then a
        # marker published after it subscribed: nothing may come before the marker.
        probe = self.subscribe("#")
        marker = self.topic("marker")

        def marked():
            self.broker.publish(marker, "x")
            return probe.messages(marker)
        procs.wait_until(marked, WAIT, "the marker")
        before = probe.messages()[:[m["topic"] for m in probe.messages()].index(marker)]
        self.assertEqual(before, [])
        self.assertEqual(self.unit.received(), [])

    # -- keys to the line -------------------------------------------------------

    def test_a_press_puts_its_byte_on_the_line_and_its_result_on_the_event_topic(self):
        self.bridge()
        cases = [
            ("key/5/press", "PRESS", 5, "send", 0x45),
            ("key/0/press", "PRESS", 0, "send", 0x40),
            ("learn/33/press", "PRESS", 33, "learn", 0x21),
            ("send", "频道-", 5, "send", 0x45),
            ("send", "KEY_POWER", 7, "send", 0x47),
            ("send", "KEY4", 4, "send", 0x44),
            ("send", "key_back", 33, "send", 0x61),
            ("learn", "7", 7, "learn", 0x07),
        ]
        for n, (topic, payload, key, mode, byte) in enumerate(cases, start=1):
            with self.subTest(topic=topic, payload=payload):
                self.broker.publish(self.topic(topic), payload)
                self.assertEqual(self.unit.wait_received(n)[-1], byte)
                results = self.events.wait(self.topic("result"),
                                           lambda p, n=n: len(self.events.payloads(
                                               self.topic("result"))) >= n, "the result")
                self.assertEqual(json.loads(results[n - 1]), {
                    "mode": mode, "key": key, "caption": CAPTIONS.get(key, str(key)),
                    "command": byte, "sent": True, "reply": [byte]})
                self.events.wait(self.topic("reply"), lambda p, b=byte: p == f"{b:02X}",
                                 "the reply byte")
        self.assertEqual(self.unit.received(), [c[4] for c in cases])

    def test_a_slow_answer_is_the_reply_whole(self):
        # Its bytes 10 ms apart, the first 300 ms after the command: the
        # answer ends 100 ms after its last byte, however long ago the
        # command went out.
        unit = self.start_unit("--burst", "4", "--delay", "300", "--gap", "10")
        os.unlink(self.device)
        os.symlink(unit.device, self.device)
        self.bridge()
        self.broker.publish(self.topic("key/5/press"), "PRESS")
        result = json.loads(self.events.wait(self.topic("result"), bool, "the result")[0])
        self.assertEqual((result["sent"], result["reply"]), (True, [0x45, 0x46, 0x47, 0x48]))
        # The sensor shows the answer's last byte.
        self.events.wait(self.topic("reply"), lambda p: p == "48", "the reply byte")

    def test_hostile_messages_are_refused_with_a_log_line_and_never_reach_the_line(self):
        # A retained press, left on the broker before the bridge subscribes,
        # would press the key at every reconnect.
        self.broker.publish(self.topic("key/5/press"), "PRESS", "-r")
        bridge = self.bridge()
        line = bridge.wait_log(r"MQTT: refused a message on ")[-1]
        self.assertIn(self.topic("key/5/press") + ": a retained command", line)
        # ... and it is cleared from the broker, so it cannot press again.
        self.events.wait(self.topic("key/5/press"), lambda p: not p, "the retained press cleared")
        cases = [
            ("send", b"5" * (1 << 20), "1048576 bytes"),
            ("send", bytes(range(256)), "not text"),
            ("send", b"\xff\xfe5", "not text"),
            ("send", b"5\x00", "not text"),
            ("send", b'{"key": 5}', "no key is named"),
            ("send", b"34", "out of range"),
            ("send", b"-1", "no key is named"),
            ("send", b"", "no key named"),
            ("key/5/press", b"ON", "not PRESS"),
            # Also what clearing the retained press above sends.
            ("key/5/press", b"", "not PRESS"),
            ("key/34/press", b"PRESS", "no key has that number"),
            ("key/05/press", b"PRESS", "no key has that number"),
            ("key/1e1/press", b"PRESS", "no key has that number"),
        ]
        for n, (topic, payload, why) in enumerate(cases, start=2):
            with self.subTest(topic=topic, payload=payload[:20]):
                self.broker.publish(self.topic(topic), payload)
                line = bridge.wait_log(r"MQTT: refused a message on ", n)[-1]
                self.assertIn(self.topic(topic) + ": ", line)
                self.assertIn(why, line)
        # A retained press published while the bridge is connected comes
        # with its retain flag all the same: refused and cleared too.
        self.broker.publish(self.topic("key/7/press"), "PRESS", "-r")
        line = bridge.wait_log(r"MQTT: refused a message on ", len(cases) + 2)[-1]
        self.assertIn(self.topic("key/7/press") + ": a retained command", line)
        self.events.wait(self.topic("key/7/press"), lambda p: not p, "the retained press cleared")
        # Clearing a retained command is no command, nor anything wrong.
        self.broker.publish(self.topic("key/5/press"), "", "-r")
        self.broker.publish(self.topic("key/6/press"), "PRESS")
        self.assertEqual(self.unit.wait_received(1), [0x46])
        self.events.wait(self.topic("result"), bool, "the result")
        self.assertEqual(len(self.events.payloads(self.topic("result"))), 1)
        self.assertEqual(len(bridge.wait_log(r"MQTT: refused a message on ")), len(cases) + 2)
        self.assertEqual(self.retained_on([self.topic("key/5/press"), self.topic("key/7/press")]),
                         [])
        # Nor does anything press a key when the bridge comes again.
        bridge.stop()
        self.bridge()
        self.broker.publish(self.topic("key/6/press"), "PRESS")
        self.assertEqual(self.unit.wait_received(2), [0x46, 0x46])

    def test_a_flood_of_refused_messages_is_logged_as_a_few_lines_and_a_count(self):
        bridge = self.bridge()
        flood = 300
        run(["mosquitto_pub", *self.broker.client_args(), "-q", "1", "-t",
             self.topic("key/5/press"), "-l"], input=b"ON\n" * flood)
        self.broker.publish(self.topic("key/6/press"), "PRESS")
        self.assertEqual(self.unit.wait_received(1), [0x46])  # every refusal came before it
        bridge.kill(signal.SIGTERM)
        refused = [line for line in bridge.log() if "MQTT: refused a message on " in line]
        counts = [re.search(r" (\d+) more refused MQTT messages ", line) for line in refused]
        one_by_one = sum(1 for m in counts if not m)
        self.assertEqual(one_by_one + sum(int(m.group(1)) for m in counts if m), flood)
        self.assertLessEqual(len(refused), 30)
        self.assertEqual(self.unit.received(), [0x46])

    # -- two daemons on one broker ------------------------------------------------

    def twin(self, *extra):
        """A daemon on a unit of its own whose device gives the same unit id as
        self.device (".../unit" and "..._unit" both read "..._unit"), as on
        another host with the same port."""
        unit = self.start_unit()
        device = self.device.replace("/unit", "_unit")
        os.symlink(unit.device, device)
        self.assertEqual(unit_id(device), unit_id(self.device))
        daemon = Comcd(device, self.broker, self.caption_file, *extra,
                       password_file=self.password_file)
        self.addCleanup(daemon.stop)
        return daemon, unit

    def test_two_daemons_with_different_prefixes_share_no_id(self):
        """docs/mqtt.md's two hosts with one port name each, their own options
        as written: two devices of two names, sharing no id."""
        found = {}
        for document in ("docs/mqtt.md", "docs/comcd.md"):
            with open(os.path.join(SOURCE, document), encoding="utf-8") as f:
                found[document] = re.findall(
                    r"(?m)^    comcd --port /dev/ttyUSB0 --mqtt \S+ (--mqtt-prefix .*?) +# ", f.read())
        hosts = found["docs/mqtt.md"]
        self.assertEqual(len(hosts), 2, hosts)
        self.assertEqual(found["docs/comcd.md"], hosts)
        kitchen, bedroom = (shlex.split(options) for options in hosts)
        first = self.bridge(*kitchen)
        second, second_unit = self.twin(*bedroom)
        second.wait_log(r"MQTT: connected to ")
        configs = [json.loads(c["payload"])
                   for c in self.broker.retained("homeassistant/button/+/key1/config", 2)]
        self.assertEqual(len({c["unique_id"] for c in configs}), 2)
        self.assertEqual(sorted(c["device"]["name"] for c in configs),
                         sorted(options[options.index("--name") + 1]
                                for options in (kitchen, bedroom)))
        for prefix, unit, byte in [("home/kitchen/comc", self.unit, 0x41),
                                   ("home/bedroom/comc", second_unit, 0x41),
                                   ("home/kitchen/comc", self.unit, 0x42)]:
            self.broker.publish(f"{prefix}/send", str(byte - 0x40))
            procs.wait_until(lambda u=unit, b=byte: b in u.received(), WAIT, f"{byte:#x}")
        self.assertEqual((self.unit.received(), second_unit.received()), ([0x41, 0x42], [0x41]))
        for daemon in (first, second):
            self.assertEqual([line for line in daemon.log() if "lost the connection" in line], [])

    def test_two_daemons_with_the_same_topics_are_told_what_collides(self):
        first = self.bridge()
        second, _ = self.twin()
        # Each is told once, naming the other.
        for daemon, other in ((first, second), (second, first)):
            told = daemon.wait_log(r"MQTT: another comcd ")
            self.assertEqual(len(told), 1, told)
            self.assertRegex(told[0], rf"MQTT: another comcd \(pid {other.proc.pid} on host "
                                      rf"{re.escape(socket.gethostname())}\) serves the same "
                                      rf"topics \({re.escape(self.prefix)}/\.\.\.\) with the "
                                      r"same client id \(comcd-[0-9a-f]{16}\) on this broker, and "
                                      r"the broker drops one connection for the other; give each "
                                      r"unit its own --mqtt-prefix$")
        # Taking the connection from each other, they slow down as for any failure.
        first.wait_log(r"MQTT: lost the connection to .*; trying again in 4 s$")

    # -- availability ----------------------------------------------------------

    def test_availability_follows_the_connection_and_the_port(self):
        bridge = self.bridge()
        self.wait_availability("online")
        self.assertEqual(json.loads(self.events.payloads(self.topic("port"))[-1]),
                         {"state": "open", "device": self.device})

        # The unit goes away: the port is lost, and sends fail with why.
        self.unit.stop()
        self.wait_availability("offline")
        port = json.loads(self.events.payloads(self.topic("port"))[-1])
        self.assertEqual((port["state"], port["device"]), ("lost", self.device))
        self.assertTrue(port["reason"])
        self.broker.publish(self.topic("key/1/press"), "PRESS")
        failed = json.loads(self.events.wait(self.topic("result"), bool, "a result")[-1])
        self.assertEqual((failed["sent"], failed["key"]), (False, 1))
        self.assertTrue(failed["error"])

        # It comes back at the same path.
        unit = self.start_unit()
        os.unlink(self.device)
        os.symlink(unit.device, self.device)
        self.wait_availability("online")
        self.broker.publish(self.topic("key/2/press"), "PRESS")
        self.assertEqual(unit.wait_received(1), [0x42], unit.log())

        # Killed without a goodbye: the broker publishes the last will.
        bridge.kill(signal.SIGKILL)
        self.wait_availability("offline")
        retained = self.broker.retained(self.topic("availability"), 1)
        self.assertEqual((retained[0]["payload"], retained[0]["retain"]), ("offline", True))

    def test_a_clean_stop_says_offline_and_goodbye(self):
        bridge = self.bridge()
        self.wait_availability("online")
        bridge.kill(signal.SIGTERM)
        self.assertEqual(bridge.proc.returncode, 0)
        self.wait_availability("offline")
        # Nothing retained says the port is still open.
        retained = self.broker.retained(self.topic("port"), 1)
        self.assertEqual(json.loads(retained[0]["payload"]),
                         {"state": "closed", "device": self.device})
        # A goodbye: the broker saw a DISCONNECT, not a connection dropped.
        procs.wait_until(lambda: [line for line in self.broker.log()
                                  if re.search(r"Received DISCONNECT from comcd-", line)],
                         WAIT, f"the goodbye in the broker's log ({self.broker.log()})")

    # -- the broker -------------------------------------------------------------

    def test_a_restarted_broker_gets_everything_again(self):
        bridge = self.bridge()
        self.assertEqual(len(self.discovery()), 2 * KEY_COUNT + 1)
        self.events.stop()
        self.broker.stop()
        bridge.wait_log(r"MQTT: lost the connection to ")
        self.broker.start()
        bridge.wait_log(r"MQTT: connected to ", 2)
        # The broker kept nothing (no persistence): all of it was published again.
        self.assertEqual(len(self.discovery()), 2 * KEY_COUNT + 1)
        self.assertEqual(self.broker.retained(self.topic("availability"), 1)[0]["payload"],
                         "online")
        self.broker.publish(self.topic("key/3/press"), "PRESS")
        self.assertEqual(self.unit.wait_received(1), [0x43])

    def test_a_broker_down_at_start_is_waited_for_with_the_port_held(self):
        self.events.stop()
        self.broker.stop()
        bridge = self.bridge(wait=False)
        bridge.wait_log(r"MQTT: cannot connect to ", 2)
        self.assertTrue(self.unit.held_exclusively())  # the port was opened all the same
        self.broker.start()
        bridge.wait_log(r"MQTT: connected to ")
        self.assertEqual(len(self.discovery()), 2 * KEY_COUNT + 1)
        self.broker.publish(self.topic("send"), "返回")
        self.assertEqual(self.unit.wait_received(1), [0x61])

    def test_connections_refused_are_told_once_per_try_with_a_growing_delay(self):
        wrong = os.path.join(self.dir, "wrong-password")
        with open(wrong, "w") as f:
            f.write("not the password\n")
        cases = [
            ("wrong password", {"password_file": wrong}, "not authori[sz]ed"),
            ("nobody listening", {"port": free_port()}, "[Cc]onnection refused"),
            ("TLS with another CA", {"cafile": self.broker.other_ca}, "certificate verify failed"),
        ]
        for name, kwargs, reason in cases:
            with self.subTest(name):
                bridge = self.bridge(wait=False, **kwargs)
                bridge.wait_log(r"MQTT: cannot connect to ", 3)
                self.assertTrue(self.unit.held_exclusively())  # the port is not let go
                bridge.stop()
                # Nothing but one line per try, each saying why and when the next comes.
                delays = []
                for line in [line for line in bridge.log() if "MQTT: " in line]:
                    match = re.search(r"MQTT: cannot connect to 127\.0\.0\.1:\d+: (.+); "
                                      r"trying again in (\d+) s$", line)
                    self.assertTrue(match, line)
                    self.assertRegex(match.group(1), reason)
                    delays.append(int(match.group(2)))
                self.assertEqual(delays, [2 ** i for i in range(len(delays))])
        self.assertEqual(self.unit.received(), [])

    def test_a_password_file_that_gives_no_password_stops_the_start(self):
        empty = os.path.join(self.dir, "empty")
        open(empty, "w").close()
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)  # nobody writes to it: it must not be waited on
        # A terminal, which must not even be opened: on a serial port that
        # can change the modem lines.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        terminal = os.ttyname(slave)
        os.close(slave)
        opens = OpenWatch(terminal)
        self.addCleanup(opens.close)
        cases = [(empty, "holds no password: its first line is empty"),
                 (folder, "is a directory, not a file"),
                 (fifo, "is a FIFO, not a regular file"),
                 (terminal, "is a device, not a regular file")]
        for path, why in cases:
            with self.subTest(why):
                result = procs.run([COMCD, "--port", self.device, "--caption-file",
                                    self.caption_file, "--no-socket", "--mqtt",
                                    f"127.0.0.1:{self.broker.port}", "--mqtt-user", USER,
                                    "--mqtt-password-file", path], timeout=WAIT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [f"comcd: the MQTT password file {path} {why}"])
        self.assertFalse(self.unit.held_exclusively())  # the port was never opened
        self.assertEqual(opens.count(), 0, f"comcd opened {terminal}")
        os.close(os.open(terminal, os.O_RDWR | os.O_NOCTTY))
        self.assertEqual(opens.count(), 1, "the watch sees an open")

    def test_tls_with_the_broker_certificate(self):
        self.bridge(cafile=self.broker.ca)
        self.assertEqual(len(self.discovery()), 2 * KEY_COUNT + 1)
        self.broker.publish(self.topic("key/9/press"), "PRESS")
        self.assertEqual(self.unit.wait_received(1), [0x49])


class OpenWatch:
    """Counts the opens of one file, as inotify reports them: every open of
    it by anyone, however short."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000
    IN_CLOEXEC = 0o2000000

    def __init__(self, path):
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(path), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {path}")
        self.opens = 0

    def count(self):
        while True:
            try:
                events = os.read(self.fd, 4096)
            except BlockingIOError:
                return self.opens
            while events:  # struct inotify_event: wd, mask, cookie, len, name
                mask = int.from_bytes(events[4:8], sys.byteorder)
                length = int.from_bytes(events[12:16], sys.byteorder)
                self.opens += 1 if mask & self.IN_OPEN else 0
                events = events[16 + length:]

    def close(self):
        os.close(self.fd)


def main():
    global COMCD, UNIT
    parser = argparse.ArgumentParser()
    parser.add_argument("--comcd", required=True)
    parser.add_argument("--unit", required=True)
    args, rest = parser.parse_known_args()
    COMCD, UNIT = args.comcd, args.unit
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
