#!/usr/bin/env python3
"""The Windows program's caption file under Wine: the x86_64 comc.exe reads a
table of real files, each beside its own copy of the executable, on a Western
system (ANSI code page 1252) and on a Simplified Chinese one (936), and the
keys show the captions each file must give.

    test_wine_captions.py --source SOURCE_DIR --root BUILD_ROOT

BUILD_ROOT is where tests/windows/build-for-tests built the programs.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import test_args  # noqa: E402
from source_facts import KEY_COUNT  # noqa: E402
from wine_fixture import WineFixture, app_folder, comc_exe  # noqa: E402
from wine_session import stop  # noqa: E402

SOURCE = ROOT = None  # set from the command line


def crlf(*lines):
    return "\r\n".join(lines) + "\r\n"


def utf16le(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


# The README's example as Notepad saves it today: UTF-8 without a mark.
README_EXAMPLE = crlf("[KEY]", "KEY0=电源", 'KEY1 = "  音量+ "', "key2=静音", "KEY7=",
                      "KEY33=学习键")
README_CAPTIONS = {0: "电源", 1: "  音量+ ", 2: "静音", 7: "", 33: "学习键"}

# name: (the file's bytes, {key: caption}); keys not named show their number.
UNICODE_FILES = {
    "utf8-without-mark": (README_EXAMPLE.encode("utf-8"), README_CAPTIONS),
    "utf8-with-mark": (b"\xef\xbb\xbf" + README_EXAMPLE.encode("utf-8"), README_CAPTIONS),
    "utf16le": (utf16le(README_EXAMPLE), README_CAPTIONS),
    "cr-only": ("[KEY]\rKEY0=电源\rKEY1= 静音 \r".encode("utf-8"), {0: "电源", 1: "静音"}),
    "doubled-cr": ("[KEY]\r\r\nKEY0=电源\r\r\nKEY1=\"静音\"\r\r\n".encode("utf-8"),
                   {0: "电源", 1: "静音"}),
    "nul-ends-a-value": (b"[KEY]\r\nKEY0=ab\0cd\r\nKEY1=\"x\0y\"\r\nKEY2=two\r\n",
                         {0: "ab", 1: "x", 2: "two"}),
    # 2047 bytes of the file: 682 three-byte characters of UTF-8, 1,023 of UTF-16.
    "utf8-long-value": (crlf("[KEY]", "KEY0=" + "电" * 1500).encode("utf-8"), {0: "电" * 682}),
    "utf16-long-value": (utf16le(crlf("[KEY]", "KEY0=" + "电" * 1500)), {0: "电" * 1023}),
    # An entry after a line far longer than any buffer.
    "after-a-huge-line": ((crlf("[KEY]", "KEY0=" + "x" * (6 << 20)) + "KEY2=电源\r\n")
                          .encode("utf-8"), {0: "x" * 2047, 2: "电源"}),
}

GBK_FILES = {
    "gbk": (README_EXAMPLE.encode("gbk"), README_CAPTIONS),
    "gbk-cr-only": ("[KEY]\rKEY0=电源\rKEY1=静音\r".encode("gbk"), {0: "电源", 1: "静音"}),
    # 2047 bytes of the file: 1,023 two-byte characters.
    "gbk-long-value": (crlf("[KEY]", "KEY0=" + "电" * 1500, "KEY1=a" + "电" * 1500)
                       .encode("gbk"), {0: "电" * 1023, 1: "a" + "电" * 1023}),
    # Code page 936 has "€" at 0x80 (Python's GBK has not); the Linux reader's
    # unit test reads these very bytes.
    "gbk-euro-sign": (b"[KEY]\r\nKEY1=" + "发码".encode("gbk") + b"\x80\r\nKEY2=\x80\r\n",
                      {1: "发码€", 2: "€"}),
}


class CaptionFileChecks:
    """One Wine session per class, on the system locale LANG; every file in
    FILES is read by a fresh start of comc.exe."""

    LANG = None
    FILES = {}

    @classmethod
    def setUpClass(cls):
        cls.fixture = WineFixture(ROOT, "wine-captions-" + cls.LANG.split(".")[0],
                                  lang=cls.LANG, driver=True)
        cls.workdir = cls.fixture.workdir
        cls.session, cls.driver = cls.fixture.session, cls.fixture.driver

    @classmethod
    def tearDownClass(cls):
        cls.fixture.close()

    def captions_from(self, name, contents):
        """The key captions comc.exe shows with `contents` as its caption file."""
        app = app_folder(self.workdir, name, comc_exe(ROOT), contents)
        proc = self.session.start(os.path.join(app, "comc.exe"), cwd=app)
        try:
            _, children = self.driver.window(timeout_ms=30000)
            self.driver.close()
            proc.wait(timeout=30)
        finally:
            stop(proc)
            self.session.children.remove(proc)
        keys = [c for c in children if c["class"] != "Static"][5:]
        return {key: control["text"] for key, control in enumerate(keys)}

    def test_each_file_gives_its_captions(self):
        for name, (contents, captions) in self.FILES.items():
            with self.subTest(file=name):
                expected = {k: str(k) for k in range(KEY_COUNT)}
                expected.update(captions)
                self.assertEqual(self.captions_from(name, contents), expected)


class WesternSystemTest(CaptionFileChecks, unittest.TestCase):
    LANG = "en_US.UTF-8"
    FILES = UNICODE_FILES


class ChineseSystemTest(CaptionFileChecks, unittest.TestCase):
    LANG = "zh_CN.UTF-8"
    FILES = {**GBK_FILES, "utf8-without-mark": UNICODE_FILES["utf8-without-mark"]}


def main():
    global SOURCE, ROOT
    (SOURCE, ROOT), rest = test_args.parse_paths("source", "root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
