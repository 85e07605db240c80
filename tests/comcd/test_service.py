#!/usr/bin/env python3
"""comcd's systemd unit, checked by systemd's own analyser offline (the test
machines do not boot systemd).

    test_service.py --unit-file BUILD/packaging/comcd.service --comcd COMCD
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

UNIT_FILE = COMCD = None  # set from the command line
# systemd-analyze security: 0 is locked down, 10 is wide open.
MAX_EXPOSURE = 2.0


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comcd-service-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        with open(UNIT_FILE, encoding="utf-8") as f:
            self.text = f.read()
        # The unit names the installed program; the analyser wants it to exist.
        self.unit = os.path.join(self.dir, "comcd.service")
        with open(self.unit, "w", encoding="utf-8") as f:
            f.write(re.sub(r"(?m)^ExecStart=\S+", f"ExecStart={COMCD}", self.text))

    def analyse(self, *args):
        return subprocess.run(["systemd-analyze", *args], capture_output=True, text=True,
                              timeout=120, check=False)

    def test_verify_finds_nothing(self):
        result = self.analyse("verify", "--man=no", self.unit)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("comcd.service:", result.stdout + result.stderr)

    def test_exposure_is_low(self):
        result = self.analyse("security", "--offline=true", self.unit)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        level = re.search(r"Overall exposure level for comcd\.service: (\d+\.\d+)", result.stdout)
        self.assertIsNotNone(level, result.stdout)
        self.assertLessEqual(float(level.group(1)), MAX_EXPOSURE, result.stdout)

    def test_runs_as_a_dynamic_user_that_reaches_serial_ports_only(self):
        settings = {}
        for line in self.text.splitlines():
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
        cases = [
            ("DynamicUser", ["yes"]),
            ("SupplementaryGroups", ["dialout"]),
            ("ProtectSystem", ["strict"]),
            ("PrivateTmp", ["yes"]),
            ("RuntimeDirectory", ["comcd"]),
            ("DevicePolicy", ["closed"]),
            ("DeviceAllow", ["char-ttyS rw", "char-ttyUSB rw", "char-ttyACM rw"]),
            ("CapabilityBoundingSet", [""]),
        ]
        for key, values in cases:
            with self.subTest(key=key):
                self.assertEqual(settings.get(key), values)
        self.assertRegex(self.text, r"(?m)^ExecStart=/\S+/comcd --socket-group dialout$")


def main():
    global UNIT_FILE, COMCD
    parser = argparse.ArgumentParser()
    parser.add_argument("--unit-file", required=True)
    parser.add_argument("--comcd", required=True)
    args, rest = parser.parse_known_args()
    UNIT_FILE, COMCD = os.path.abspath(args.unit_file), os.path.abspath(args.comcd)
    if shutil.which("systemd-analyze") is None:
        sys.exit("systemd-analyze is not installed (Debian package systemd)")
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
