"""`cmake --install` into a scratch DESTDIR: every file at its place, and the
desktop entry, metainfo, icons and man pages as a distribution checks them."""

import argparse
import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

import layout

OPTIONS = None
PREFIX = "/usr"


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, check=False,
                          **kwargs)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(OPTIONS.work, ignore_errors=True)
        result = run("cmake", "--install", OPTIONS.build, "--prefix", PREFIX,
                     env=dict(os.environ, DESTDIR=OPTIONS.work))
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed: {result.stdout}{result.stderr}")
        cls.root = os.path.join(OPTIONS.work, PREFIX.lstrip("/"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_every_file_at_its_place_and_nothing_else(self):
        self.assertEqual(layout.files_under(OPTIONS.work),
                         {os.path.join(PREFIX.lstrip("/"), f)
                          for f in layout.expected_files(OPTIONS.source)})
        for program in layout.programs(OPTIONS.source):
            self.assertTrue(os.access(self.path(f"bin/{program}"), os.X_OK), program)

    def test_desktop_entry_validates_and_points_at_what_is_installed(self):
        desktop = self.path(f"share/applications/{layout.APP_ID}.desktop")
        result = run("desktop-file-validate", desktop)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        entry = entry["Desktop Entry"]
        self.assertIn("Utility", entry["Categories"].split(";"))
        for word in ("serial", "remote"):
            self.assertIn(word, entry["Keywords"].split(";"))
        self.assertTrue(os.path.exists(self.path(f"bin/{entry['Exec'].split()[0]}")))
        self.assertEqual(entry["Icon"], layout.APP_ID)

    def test_metainfo_validates_with_this_version_released(self):
        metainfo = self.path(f"share/metainfo/{layout.APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        tree = ET.parse(metainfo).getroot()
        self.assertEqual(tree.findtext("id"), layout.APP_ID)
        self.assertEqual(tree.findtext("launchable"), f"{layout.APP_ID}.desktop")
        self.assertIsNotNone(tree.find("screenshots/screenshot/image"))
        releases = tree.findall("releases/release")
        self.assertEqual(releases[0].get("version"), os.environ["COMC_PROJECT_VERSION"])

    def test_icons_are_the_sizes_their_folders_say(self):
        for n in layout.ICON_SIZES:
            with open(self.path(f"share/icons/hicolor/{n}x{n}/apps/{layout.APP_ID}.png"),
                      "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (n, n))
        svg = ET.parse(self.path(f"share/icons/hicolor/scalable/apps/{layout.APP_ID}.svg"))
        self.assertTrue(svg.getroot().tag.endswith("svg"))

    def test_man_pages_render_without_warnings_and_tell_the_search_order(self):
        for program in layout.programs(OPTIONS.source):
            with gzip.open(self.path(f"share/man/man1/{program}.1.gz"), "rt") as f:
                source = f.read()
            self.assertIsNone(re.search(r"@[A-Z_]+@", source), f"{program}.1 left unconfigured")
            result = run("groff", "-man", "-Tutf8", "-K", "utf8", "-ww", "-z", input=source)
            self.assertEqual((result.returncode, result.stderr), (0, ""), program)
            # Every file of this install a page names is there.
            for named in re.findall(rf"{PREFIX}/[^\s,;:)]+", source.replace("\\-", "-")):
                with self.subTest(program=program, path=named):
                    self.assertTrue(os.path.exists(self.path(named[len(PREFIX) + 1:])))
        with gzip.open(self.path("share/man/man1/comc.1.gz"), "rt") as f:
            page = f.read()
        for place in ("XDG_CONFIG_HOME", ".config/comc/comc.ini", "XDG_CONFIG_DIRS",
                      "/etc/xdg", f"{PREFIX}/share/doc/comc/comc.ini"):
            self.assertIn(place, page)

    def test_every_program_answers_help_and_version_alike(self):
        version = os.environ["COMC_PROJECT_VERSION"]
        for program in layout.programs(OPTIONS.source):
            with self.subTest(program=program):
                result = run(self.path(f"bin/{program}"), "--version")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, f"{program} {version}\n", ""))
                result = run(self.path(f"bin/{program}"), "--help")
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith(f"usage: {program} "), result.stdout)
                for option in ("--help", "--version"):
                    self.assertRegex(result.stdout, rf"(?m)^  {option} +print ")
                # comc ignores what it does not know, and would open its window.
                if program != "comc":
                    result = run(self.path(f"bin/{program}"), "--bogus")
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, "", f"{program}: unknown option --bogus\n"
                                      f"Try '{program} --help' for more information.\n"))

    def test_the_readmes_install_without_a_package_works_as_written(self):
        """After ./run on a machine without comcd's libraries, the README's
        command as written installs everything, comcd too."""
        with open(os.path.join(OPTIONS.source, "README.md"), encoding="utf-8") as f:
            command = re.search(r"(?m)^    (tools/deps/install .*cmake --install .*)$",
                                f.read()).group(1)
        # A copy of the source as a clone has it (no build folders), with a
        # home of its own.
        folder = OPTIONS.work + "-readme"
        shutil.rmtree(folder, ignore_errors=True)
        tree = os.path.join(folder, "tree")

        def not_cloned(where, names):
            top = os.path.samefile(where, OPTIONS.source)
            return [n for n in names if top and (n.startswith("build") or n in (".git", "dist"))]

        shutil.copytree(OPTIONS.source, tree, symlinks=True, ignore=not_cloned)
        os.makedirs(os.path.join(folder, "home"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        # ./run's build, on a machine where libmosquitto is not installed: a
        # pkg-config that does not find it until the flag is gone.
        missing = os.path.join(folder, "libmosquitto-missing")
        open(missing, "w").close()
        pkg_config = os.path.join(folder, "pkg-config")
        with open(pkg_config, "w", encoding="utf-8") as f:
            f.write(f"""#!/bin/sh
if [ -e {missing} ]; then
  for word; do [ "$word" = libmosquitto ] && exit 1; done
fi
exec /usr/bin/pkg-config "$@"
""")
        os.chmod(pkg_config, 0o755)
        env = dict(os.environ, HOME=os.path.join(folder, "home"),
                   CMAKE_BUILD_PARALLEL_LEVEL=subprocess.run(
                       [os.path.join(OPTIONS.source, "tools/jobs")], capture_output=True,
                       text=True, check=True).stdout.strip())
        said = ""
        for step in (["cmake", "-S", tree, "-B", "build", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                      "-DCOMC_BUILD_TESTS=OFF", f"-DPKG_CONFIG_EXECUTABLE={pkg_config}"],
                     ["cmake", "--build", "build", "--target", "comc", "comc-unit"]):
            result = subprocess.run(step, cwd=tree, capture_output=True, text=True,
                                    timeout=900, check=False, env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            said += result.stdout
        self.assertIn("libmosquitto not found (libmosquitto-dev)", said)
        self.assertIn("comcd is not built", said)
        os.remove(missing)  # the README's first step installs it
        result = subprocess.run(["bash", "-c", command], cwd=tree, capture_output=True,
                                text=True, timeout=900, check=False, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        local = os.path.join(folder, "home/.local")
        self.assertEqual(layout.files_under(local), layout.expected_files(OPTIONS.source))

    def test_run_and_tools_package_offer_what_the_readme_says(self):
        with open(os.path.join(OPTIONS.source, "README.md"), encoding="utf-8") as f:
            readme = re.search(r"`tools/package \[([a-z|]+)\]`", f.read()).group(1)
        for command in (["./run", "bogus"], ["tools/package", "bogus"]):
            with self.subTest(command=command[0]):
                result = run(*command, cwd=OPTIONS.source)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertRegex(result.stderr, rf"^usage: .*\[{re.escape(readme)}\]")
        with open(os.path.join(OPTIONS.source, "run"), encoding="utf-8") as f:
            self.assertIn(f"# ./run package [{readme}]", f.read())

    def test_example_caption_file_is_the_one_in_the_tree(self):
        with open(self.path("share/doc/comc/comc.ini"), "rb") as installed, \
                open(os.path.join(OPTIONS.source, "packaging/comc.ini"), "rb") as source:
            self.assertEqual(installed.read(), source.read())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])
