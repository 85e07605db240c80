#!/usr/bin/env python3
"""comcd's systemd units as the .deb installs them, checked by systemd's own
analyser offline (the test machines do not boot systemd): the package is
unpacked into a root of its own, beside this machine's units, and each unit is
verified there, so the program a unit names must be one the package holds.

    test_service.py --source SOURCE --deb-dir DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import deb

OPTIONS = None
UNITS = "usr/lib/systemd/system"
# systemd-analyze security: 0 is locked down, 10 is wide open.
MAX_EXPOSURE = 2.0
# The instances a user would enable: a kernel name and a stable by-id name.
BY_ID = "serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0"


def escape(text):
    return subprocess.run(["systemd-escape", text], capture_output=True, text=True,
                          check=True).stdout.strip()


def settings(text):
    found = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            found.setdefault(key, []).append(value)
    return found


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="comcd-service-")
        subprocess.run(["dpkg-deb", "-x", deb.find(OPTIONS.deb_dir), cls.root], check=True,
                       timeout=120)
        cls.texts = {}
        for name in ("comcd.service", "comcd@.service"):
            with open(os.path.join(cls.root, UNITS, name), encoding="utf-8") as f:
                cls.texts[name] = f.read()
        # What the units depend on (sysinit.target, ...), from this machine.
        ours = os.path.join(cls.root, UNITS)
        for name in os.listdir(f"/{UNITS}"):
            source = os.path.join(f"/{UNITS}", name)
            if not os.path.lexists(os.path.join(ours, name)) and os.path.isfile(source):
                shutil.copy(source, ours)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def analyse(self, *args):
        return subprocess.run(["systemd-analyze", f"--root={self.root}", *args],
                              capture_output=True, text=True, timeout=120, check=False)

    def instances(self):
        return ["comcd.service", "comcd@ttyUSB0.service", f"comcd@{escape(BY_ID)}.service"]

    def test_verify_finds_nothing(self):
        for unit in self.instances():
            with self.subTest(unit=unit):
                result = self.analyse("verify", "--man=no", unit)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("comcd", result.stdout + result.stderr)

    def test_exposure_is_low(self):
        for unit in self.instances():
            with self.subTest(unit=unit):
                result = self.analyse("security", "--offline=true", unit)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                level = re.search(rf"Overall exposure level for {re.escape(unit)}: (\d+\.\d+)",
                                  result.stdout)
                self.assertIsNotNone(level, result.stdout)
                self.assertLessEqual(float(level.group(1)), MAX_EXPOSURE, result.stdout)

    def test_every_command_even_in_the_examples_is_the_packaged_program(self):
        for name, text in self.texts.items():
            commands = re.findall(r"(?m)^#?\s*ExecStart=(/\S+)", text)
            with self.subTest(unit=name):
                self.assertGreaterEqual(len(commands), 2, text)
                self.assertEqual(set(commands), {"/usr/bin/comcd"})
                self.assertTrue(os.access(os.path.join(self.root, "usr/bin/comcd"), os.X_OK))

    def test_the_documents_drop_ins_run_the_packaged_program(self):
        for document in ("docs/comcd.md", "docs/mqtt.md", "docs/web.md"):
            with open(os.path.join(OPTIONS.source, document), encoding="utf-8") as f:
                commands = re.findall(r"(?m)^\s*ExecStart=(\S+)", f.read())
            with self.subTest(document=document):
                self.assertTrue(commands)
                for command in commands:
                    self.assertTrue(os.access(os.path.join(self.root, command.lstrip("/")),
                                              os.X_OK), command)

    def test_the_units_mqtt_example_is_the_documents(self):
        with open(os.path.join(OPTIONS.source, "docs/mqtt.md"), encoding="utf-8") as f:
            documented = re.findall(r"(?m)^    ((?:LoadCredential|ExecStart|IPAddressAllow)=.*)$",
                                    f.read().split("systemctl edit comcd", 1)[1])
        commented = re.findall(r"(?m)^#   ((?:LoadCredential|ExecStart|IPAddressAllow)=.*)$",
                               self.texts["comcd.service"].split("# MQTT", 1)[1]
                               .split("# The web page", 1)[0])
        self.assertIn("--port /dev/ttyUSB0", " ".join(commented))
        self.assertEqual(commented, documented[:len(commented)])

    def test_runs_as_a_dynamic_user_that_reaches_serial_ports_only(self):
        cases = [
            ("DynamicUser", ["yes"]),
            ("SupplementaryGroups", ["dialout"]),
            ("ProtectSystem", ["strict"]),
            ("PrivateTmp", ["yes"]),
            ("DevicePolicy", ["closed"]),
            ("DeviceAllow", ["char-ttyS rw", "char-ttyUSB rw", "char-ttyACM rw"]),
            ("CapabilityBoundingSet", [""]),
        ]
        for name, text in self.texts.items():
            for key, values in cases:
                with self.subTest(unit=name, key=key):
                    self.assertEqual(settings(text).get(key), values)

    def test_each_instance_has_its_device_and_a_folder_of_its_own(self):
        cases = [
            ("comcd.service", "/usr/bin/comcd --socket-group dialout", "comcd"),
            ("comcd@.service", "/usr/bin/comcd --socket-group dialout --port /dev/%I",
             "comcd-%i"),
        ]
        for name, command, folder in cases:
            with self.subTest(unit=name):
                found = settings(self.texts[name])
                self.assertEqual(found["ExecStart"], [command])
                self.assertEqual(found["RuntimeDirectory"], [folder])

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--deb-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    if shutil.which("systemd-analyze") is None:
        sys.exit("systemd-analyze is not installed (Debian package systemd)")
    unittest.main(argv=[sys.argv[0], "-v", *rest])
