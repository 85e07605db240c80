#!/usr/bin/env python3
"""The zip to hand out (packaging/windows/make-zip): what it holds, and, under
Wine, its program unpacked into a fresh folder, showing the captions of the
example file beside it; with no file beside it, those of
%APPDATA%\\comc\\comc.ini. This machine runs no 32-bit code, so the program
run is the one of the same zip made from the 64-bit build.

    test_wine_zip.py --source SOURCE_DIR --root BUILD_ROOT
"""

import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import test_args  # noqa: E402
from shown_captions import key_captions, user_caption_file, write_caption_file  # noqa: E402
from source_facts import KEY_COUNT  # noqa: E402
from wine_fixture import WineFixture  # noqa: E402

SOURCE = ROOT = WORKDIR = None  # set from the command line
UTF8_BOM = b"\xef\xbb\xbf"


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(comc VERSION (\S+)", f.read()).group(1)


def make_zip(arch):
    out = os.path.join(WORKDIR, f"dist-{arch}")
    subprocess.run([os.path.join(SOURCE, "packaging", "windows", "make-zip"), ROOT, out,
                    "--arch", arch], check=True, stdout=subprocess.DEVNULL)
    suffix = "" if arch == "i686" else "-x64"
    return os.path.join(out, f"comc-{project_version()}-windows{suffix}.zip")


def example_captions():
    """Key number to caption, from section KEY of the example caption file."""
    with open(os.path.join(SOURCE, "packaging", "comc.ini"), encoding="utf-8") as f:
        section = re.search(r"^\[KEY\]\n(.*?)(?=^\[|\Z)", f.read(), re.MULTILINE | re.DOTALL)
    found = re.findall(r"^KEY(\d+)=(.*)$", section.group(1), re.MULTILINE)
    return {int(key): value.strip() for key, value in found}


class ZipContentsTest(unittest.TestCase):
    """The 32-bit zip as a user gets it."""

    @classmethod
    def setUpClass(cls):
        cls.path = make_zip("i686")
        with zipfile.ZipFile(cls.path) as z:
            cls.files = {name: z.read(name) for name in z.namelist()}
        cls.build = os.path.join(ROOT, "build-win32-i686")

    def test_holds_the_release_its_caption_file_and_readme(self):
        expected = {"comc.exe", "comc.ini", "README.txt"}
        send = os.path.join(self.build, "send", "comc-send.exe")
        if os.path.exists(send):
            expected.add("comc-send.exe")
            with open(send, "rb") as f:
                self.assertEqual(self.files["comc-send.exe"], f.read())
        comcd = os.path.join(self.build, "comcd", "comcd.exe")
        if os.path.exists(comcd):
            expected.add("comcd.exe")
            with open(comcd, "rb") as f:
                self.assertEqual(self.files["comcd.exe"], f.read())
            readme = self.files["README.txt"].decode("utf-8-sig")
            for point in ("comcd --install-service", "net stop comcd", "127.0.0.1:8765"):
                self.assertIn(point, readme)
        self.assertEqual(set(self.files), expected)
        with open(os.path.join(self.build, "app", "comc.exe"), "rb") as f:
            self.assertEqual(self.files["comc.exe"], f.read())
        self.assertEqual(self.files["comc.exe"][:2], b"MZ")

    def test_text_files_have_a_byte_order_mark_and_windows_line_ends(self):
        with open(os.path.join(SOURCE, "packaging", "comc.ini"), encoding="utf-8") as f:
            example = f.read()
        for name in ("comc.ini", "README.txt"):
            with self.subTest(name=name):
                data = self.files[name]
                self.assertTrue(data.startswith(UTF8_BOM))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
                text = data[len(UTF8_BOM):].decode("utf-8").replace("\r\n", "\n")
                if name == "comc.ini":
                    self.assertEqual(text, example)
                else:
                    self.assertIn(f"Version {project_version()}.", text)
                    self.assertNotIn("@", text)
                    for point in (r"%APPDATA%\comc\comc.ini", r"COM3=\\.\COM12", "DSR",
                                  "发码"):
                        self.assertIn(point, text)


class UnpackedTest(unittest.TestCase):
    """The 64-bit zip unpacked into a fresh folder and run under Wine."""

    @classmethod
    def setUpClass(cls):
        zip_path = make_zip("x86_64")
        cls.folder = os.path.join(WORKDIR, "unpacked")
        shutil.rmtree(cls.folder, ignore_errors=True)
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(cls.folder)
        cls.fixture = WineFixture(ROOT, os.path.join(os.path.basename(WORKDIR), "wine"),
                                  driver=True)
        cls.session, cls.driver = cls.fixture.session, cls.fixture.driver
        try:
            cls.user_file = user_caption_file(cls.session)
        except BaseException:
            cls.fixture.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.fixture.close()

    def tearDown(self):
        if os.path.exists(self.user_file):
            os.remove(self.user_file)

    def test_caption_file_beside_the_exe_then_the_users_then_none(self):
        example = example_captions()
        self.assertEqual(len(example), KEY_COUNT)
        user = {0: "甲", 5: "乙", 33: "丙"}
        alone = os.path.join(WORKDIR, "alone")
        shutil.rmtree(alone, ignore_errors=True)
        os.makedirs(alone)
        shutil.copy(os.path.join(self.folder, "comc.exe"), alone)
        numbers = {key: str(key) for key in range(KEY_COUNT)}
        cases = [
            # (folder, per-user file or None, captions shown)
            ("the unpacked zip, no per-user file", self.folder, None, example),
            ("the unpacked zip: its own file wins", self.folder, user, example),
            ("alone: the per-user file", alone, user, {**numbers, **user}),
            ("alone, no file anywhere", alone, None, numbers),
        ]
        for name, folder, user_captions, shown in cases:
            with self.subTest(name):
                if user_captions is not None:
                    write_caption_file(self.user_file, user_captions)
                elif os.path.exists(self.user_file):
                    os.remove(self.user_file)
                self.assertEqual(key_captions(self.session, self.driver,
                                             os.path.join(folder, "comc.exe"), folder), shown)


def main():
    global SOURCE, ROOT, WORKDIR
    (SOURCE, ROOT), rest = test_args.parse_paths("source", "root")
    WORKDIR = os.path.join(ROOT, "wine-zip-run")
    shutil.rmtree(WORKDIR, ignore_errors=True)
    os.makedirs(WORKDIR)
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
