"""The Debian package CPack made: its control fields, its files, and lintian."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

import deb
import layout

OPTIONS = None


class DebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = deb.find(OPTIONS.deb_dir)

    def test_named_after_the_project_version(self):
        version = os.environ["COMC_PROJECT_VERSION"]
        self.assertEqual(os.path.basename(self.deb), f"comc_{version}_amd64.deb")
        self.assertEqual(deb.field(self.deb, "Version"), version)

    def test_control_fields(self):
        self.assertEqual(deb.field(self.deb, "Package"), "comc")
        self.assertEqual(deb.field(self.deb, "Architecture"), "amd64")
        self.assertRegex(deb.field(self.deb, "Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        description = deb.field(self.deb, "Description").splitlines()
        self.assertTrue(description[0] and len(description) > 2, description)
        self.assertEqual(deb.field(self.deb, "Recommends"), "fonts-arphic-uming")

    def test_depends_are_what_dpkg_shlibdeps_found_in_the_programs(self):
        depends = {re.match(r"[\w.+-]+", d.strip()).group(0): d.strip()
                   for d in deb.field(self.deb, "Depends").split(",")}
        for library in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                        "libmosquitto1", "libhttp-parser2.9", "libqrencode4"):
            self.assertIn(library, depends)
            # Versioned: the symbols the programs use decide the lowest version.
            self.assertIn("(>=", depends[library])

    def test_holds_what_cmake_install_installs_under_usr(self):
        self.assertEqual(deb.files(self.deb),
                         {f"usr/{f}" for f in layout.expected_files(OPTIONS.source)})

    def test_the_daemons_service_is_installed_but_never_enabled(self):
        self.assertIn("usr/lib/systemd/system/comcd.service", deb.files(self.deb))
        with tempfile.TemporaryDirectory() as control:
            subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True, timeout=60)
            for script in ("preinst", "postinst", "prerm", "postrm"):
                path = os.path.join(control, script)
                if os.path.exists(path):
                    with open(path, encoding="utf-8") as f:
                        self.assertNotRegex(f.read(), r"\benable\b", script)

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True, timeout=600, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--deb-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])
