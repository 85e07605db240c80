"""What the zip and the installer both ship: the executables of a Windows
build made by tools/build-windows, and the text files a user reads in
Notepad."""

import os
import re
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UTF8_BOM = b"\xef\xbb\xbf"
SEND_NOTE = """

comc-send.exe sends the same command bytes from a command prompt, with the
same comc.ini; "comc-send.exe --help" shows how."""


def windows_text(text):
    """UTF-8 with a byte-order mark and Windows line ends, so every Notepad
    shows the Chinese and the lines right, and saves them back as UTF-8."""
    return UTF8_BOM + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        found = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(\S+)$", f.read(), re.MULTILINE)
    if not found:
        sys.exit(f"no project version in {build}/CMakeCache.txt")
    return found.group(1)


def build(build_root, arch):
    """Builds the executables for `arch` (i686 or x86_64) in
    BUILD_ROOT/build-win32-ARCH and returns that directory."""
    subprocess.run([os.path.join(SOURCE, "tools", "build-windows"), build_root, arch],
                   check=True)
    return os.path.join(build_root, f"build-win32-{arch}")


def readme(version, has_send, has_comcd=False):
    """README.txt for the user, as Windows text; its part on comcd only
    where comcd.exe comes with it."""
    with open(os.path.join(SOURCE, "packaging", "windows", "README.txt"),
              encoding="utf-8") as f:
        text = f.read().replace("@VERSION@", version).replace(
            "@SEND@", SEND_NOTE if has_send else "")
    with open(os.path.join(SOURCE, "packaging", "windows", "README-comcd.txt"),
              encoding="utf-8") as f:
        comcd = f.read()
    return windows_text(text.replace("@COMCD@\n", comcd if has_comcd else ""))


def example_captions():
    """The example caption file, as Windows text."""
    with open(os.path.join(SOURCE, "packaging", "comc.ini"), encoding="utf-8") as f:
        return windows_text(f.read())
