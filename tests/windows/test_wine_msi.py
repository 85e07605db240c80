#!/usr/bin/env python3
"""The Windows Installer package (packaging/windows/make-msi): its tables read
back with msiinfo, and, under Wine's msiexec in a fresh prefix, installed,
run, replaced by the next version, refused when older, and removed. This
machine runs no 32-bit code, so the package run is the one made from the
64-bit build; the 32-bit one, the release, is read back, installed into the
32-bit Program Files and removed.

    test_wine_msi.py --source SOURCE_DIR --root BUILD_ROOT
"""

import ntpath
import os
import re
import shutil
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_args  # noqa: E402
from shown_captions import (KEY_COUNT, key_captions, panel_driver,  # noqa: E402
                            user_caption_file, write_caption_file)
from wine_session import WineSession, stop, wait_until  # noqa: E402

SOURCE = ROOT = WORKDIR = None  # set from the command line
# Fixed for all time: a package with another one would install beside comc
# instead of replacing it.
UPGRADE_CODE = "{D2D1A9A2-1F69-464C-A8C9-631E6C3BE1B9}"
MANUFACTURER = "Qingshi Studio"
FILES = {"comc.exe", "comc-send.exe", "comc.example.ini", "README.txt"}
# comcd.exe comes with the feature "comcd service" alone, which is off by default.
PACKED = FILES | {"comcd.exe"}
SHORTCUTS = {"comc.lnk", "comc read me.lnk"}
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS = r"HKLM\Software\Classes\Installer\Products"
ENVIRONMENT = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
# Where each build's package installs: the 32-bit one on 64-bit Windows, too.
INSTALLED_FOLDER = {"x86_64": "C:\\Program Files\\comc\\",
                    "i686": "C:\\Program Files (x86)\\comc\\"}
DOWNGRADE_MESSAGE = "A newer version of comc is already installed."
INSTALL_FAILURE = 1603 & 0xFF  # msiexec's ERROR_INSTALL_FAILURE as a Unix exit code


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(comc VERSION (\S+)", f.read()).group(1)


def next_version():
    major, minor, patch = project_version().split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


def make_msi(arch, version=None, out_name="dist"):
    out = os.path.join(WORKDIR, f"{out_name}-{arch}")
    extra = ["--version", version] if version else []
    subprocess.run([os.path.join(SOURCE, "packaging", "windows", "make-msi"), ROOT, out,
                    "--arch", arch, *extra], check=True, stdout=subprocess.DEVNULL)
    suffix = "" if arch == "i686" else "-x64"
    return os.path.join(out, f"comc-{version or project_version()}{suffix}.msi")


def table(msi, name):
    """The rows of table `name`, each a list of its columns."""
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True,
                          text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def properties(msi):
    return {row[0]: row[1] for row in table(msi, "Property")}


def product_code(msi):
    return properties(msi)["ProductCode"]


class PackageTablesTest(unittest.TestCase):
    """The 32-bit package, the release, read back."""

    @classmethod
    def setUpClass(cls):
        cls.msi = make_msi("i686")
        cls.build = os.path.join(ROOT, "build-win32-i686")

    def test_product_its_version_and_its_upgrade_code(self):
        found = properties(self.msi)
        self.assertEqual(found["ProductName"], "comc")
        self.assertEqual(found["ProductVersion"], project_version())
        self.assertEqual(found["Manufacturer"], MANUFACTURER)
        self.assertEqual(found["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(found["ALLUSERS"], "1")
        self.assertTrue(found["ARPHELPLINK"].startswith("https://"))
        self.assertIn(found["ARPPRODUCTICON"], [row[0] for row in table(self.msi, "Icon")])
        summary = subprocess.run(["msiinfo", "suminfo", self.msi], check=True,
                                 capture_output=True, text=True).stdout
        # A 32-bit package for Windows Installer 3.1, the one of XP SP3.
        self.assertRegex(summary, r"(?m)^Template: Intel;1033$")
        self.assertLessEqual(int(re.search(r"(?m)^Version: (\d+)", summary).group(1)), 301)

    def test_each_version_its_own_product_code_the_same_for_a_rebuild(self):
        again = make_msi("i686", out_name="again")
        newer = make_msi("i686", next_version())
        self.assertEqual(product_code(again), product_code(self.msi))
        self.assertNotEqual(product_code(newer), product_code(self.msi))
        self.assertEqual(properties(newer)["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(properties(newer)["ProductVersion"], next_version())

    def test_files_folder_and_shortcuts(self):
        files = {row[2]: row for row in table(self.msi, "File")}
        self.assertEqual(set(files), PACKED)  # no comc.ini: it would be read
        features = {row[0]: row for row in table(self.msi, "Feature")}
        self.assertEqual((features["Service"][2], features["Service"][5]), ("comcd service", "2"))
        service = table(self.msi, "ServiceInstall")[0]
        self.assertEqual((service[1], service[8], service[10]),
                         ("comcd", r"NT AUTHORITY\LocalService", "--service [COMCD_OPTIONS]"))
        directories = {row[0]: row for row in table(self.msi, "Directory")}
        self.assertEqual(directories["INSTALLDIR"][1:], ["ProgramFilesFolder", "comc"])
        self.assertEqual(directories["ProgramMenuDir"][1:], ["ProgramMenuFolder", "comc"])
        shortcuts = {row[2]: row for row in table(self.msi, "Shortcut")}
        self.assertEqual(set(shortcuts), {"comc", "comc read me"})
        comc = shortcuts["comc"]
        self.assertEqual((comc[1], comc[4], comc[8]), ("ProgramMenuDir", "[#comc.exe]",
                                                        "comc.ico"))
        self.assertIn(r"%APPDATA%\comc\comc.ini", shortcuts["comc read me"][6])
        self.assertEqual(table(self.msi, "Environment"),
                         [["Path", "=-*PATH", "[~];[INSTALLDIR]", "PathEntry"]])

        unpacked = os.path.join(WORKDIR, "extracted")
        shutil.rmtree(unpacked, ignore_errors=True)
        os.makedirs(unpacked)
        # msiextract puts the Icon table's streams in the current directory.
        subprocess.run(["msiextract", "-C", unpacked, self.msi], check=True, cwd=unpacked,
                       stdout=subprocess.DEVNULL)
        folder = os.path.join(unpacked, "Program Files", "comc")
        self.assertEqual(set(os.listdir(folder)), PACKED)
        for name, built in (("comc.exe", "app/comc.exe"), ("comc-send.exe", "send/comc-send.exe"),
                            ("comcd.exe", "comcd/comcd.exe")):
            with open(os.path.join(folder, name), "rb") as f, \
                    open(os.path.join(self.build, built), "rb") as b:
                self.assertEqual(f.read(), b.read(), name)
        with open(os.path.join(folder, "README.txt"), encoding="utf-8-sig") as f:
            readme = f.read()
        for point in (f"msiexec /i comc-{project_version()}.msi /qn", r"%APPDATA%\comc\comc.ini",
                      "comc.example.ini"):
            self.assertIn(point, readme)


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_reg(text):
    """`reg query` output as {key: {value name: value}}."""
    keys = {}
    values = None
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            values = keys.setdefault(line.strip(), {})
        elif values is not None:
            found = re.match(r"^    (.*?)    REG_\w+    ?(.*)$", line)
            if found:
                values[found.group(1)] = found.group(2)
    return keys


class InstalledTest(unittest.TestCase):
    """The 64-bit package and its next version under Wine's msiexec, and the
    32-bit one installed and removed."""

    @classmethod
    def setUpClass(cls):
        cls.msi = make_msi("x86_64")
        cls.newer = make_msi("x86_64", next_version())
        cls.release = make_msi("i686")
        cls.session = WineSession(WORKDIR)
        try:
            cls.driver = panel_driver(cls.session, SOURCE, ROOT)
            cls.user_file = user_caption_file(cls.session)
            cls.folders = {arch: os.path.join(cls.unix_path(ntpath.dirname(folder.rstrip("\\"))),
                                              "comc")
                           for arch, folder in INSTALLED_FOLDER.items()}
            # Where Wine puts the Start menu of all users: the user's or the common one.
            cls.menus = [os.path.join(cls.unix_path(fr"%{root}%\Microsoft\Windows\Start Menu"
                                                    r"\Programs"), "comc")
                         for root in ("APPDATA", "ProgramData")]
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @classmethod
    def unix_path(cls, windows_path):
        """`windows_path`, its %VARIABLES% expanded, as a Unix path."""
        _, out, _ = cls.session.run(["cmd", "/c", "echo", windows_path], timeout=60)
        # cmd echoes the quotes a path with spaces comes in.
        _, unix, _ = cls.session.run(["winepath", "-u", out.strip().strip('"')], timeout=60)
        return unix.strip().rstrip("/")

    def tearDown(self):
        # A failed test leaves no installation for the next one.
        for code in self.installed():
            self.msiexec("/x", code)

    def msiexec(self, *args):
        """msiexec without questions; its exit code."""
        code, _, _ = self.session.run(["msiexec", *args, "/qn"], timeout=600)
        return code

    def installed(self):
        """{product code: its uninstall entry} of every comc installed, in the
        registry of 64-bit programs and in that of 32-bit ones."""
        entries = {}
        for view in ("/reg:64", "/reg:32"):
            _, out, _ = self.session.run(["reg", "query", UNINSTALL, "/s", view], timeout=60)
            entries.update({key.rsplit("\\", 1)[1]: values
                            for key, values in parse_reg(out).items()
                            if values.get("DisplayName") == "comc"
                            and values.get("Publisher") == MANUFACTURER})
        return entries

    def path_entries(self):
        _, out, _ = self.session.run(["reg", "query", ENVIRONMENT, "/v", "PATH"], timeout=60)
        return [entry for entry in parse_reg(out)[ENVIRONMENT.replace(
            "HKLM", "HKEY_LOCAL_MACHINE")]["PATH"].split(";") if entry]

    def assert_installed(self, msi, version, on_path, arch="x86_64", service=False):
        self.assertEqual(list(self.installed()), [product_code(msi)])
        entry = self.installed()[product_code(msi)]
        self.assertEqual(entry["DisplayVersion"], version)
        self.assertEqual(entry["HelpLink"], properties(msi)["ARPHELPLINK"])
        self.assertEqual(entry["InstallLocation"], INSTALLED_FOLDER[arch])
        self.assertEqual(set(os.listdir(self.folders[arch])), PACKED if service else FILES)
        # The entry's size, what every file the package may install takes in
        # KiB: the package's ARPSIZE, which Wine's installer publishes as
        # "Size" (it leaves EstimatedSize 0 whatever a package says; Windows'
        # works it out from what is installed).
        build = os.path.join(ROOT, f"build-win32-{arch}")
        size = sum(os.path.getsize(os.path.join(self.folders[arch], name)) for name in FILES)
        size += os.path.getsize(os.path.join(build, "comcd", "comcd.exe"))
        self.assertEqual(entry["Size"], str((size + 1023) // 1024))
        build = os.path.join(ROOT, f"build-win32-{arch}", "app", "comc.exe")
        with open(os.path.join(self.folders[arch], "comc.exe"), "rb") as f, \
                open(build, "rb") as b:
            self.assertEqual(f.read(), b.read())
        menus = [menu for menu in self.menus if os.path.isdir(menu)]
        self.assertEqual(len(menus), 1, "one Start menu folder comc")
        self.assertEqual(set(os.listdir(menus[0])), SHORTCUTS)
        with open(os.path.join(menus[0], "comc.lnk"), "rb") as f:
            link = f.read()
        target = INSTALLED_FOLDER[arch] + "comc.exe"
        self.assertTrue(target.encode("ascii") in link or target.encode("utf-16-le") in link,
                        f"comc.lnk starts {target}")
        # The uninstall entry's icon: the package's, kept by the installer.
        _, out, _ = self.session.run(["reg", "query", PRODUCTS, "/s"], timeout=60)
        icons = [values["ProductIcon"] for values in parse_reg(out).values()
                 if values.get("ProductName") == "comc"]
        self.assertEqual(len(icons), 1)
        with open(self.unix_path(icons[0]), "rb") as f, \
                open(os.path.join(SOURCE, "app", "comc.ico"), "rb") as ico:
            self.assertEqual(f.read(), ico.read())
        self.assertEqual(self.path_entries().count(INSTALLED_FOLDER[arch]), 1 if on_path else 0)

    def assert_nothing_left(self):
        self.assertEqual(self.installed(), {})
        for arch, folder in self.folders.items():
            self.assertFalse(os.path.exists(folder), folder)
            self.assertNotIn(INSTALLED_FOLDER[arch], self.path_entries())
        for menu in self.menus:
            self.assertFalse(os.path.exists(menu), menu)

    def test_install_run_and_remove(self):
        self.assertEqual(self.msiexec("/i", self.msi), 0)
        self.assert_installed(self.msi, project_version(), on_path=True)

        # The example beside the installed exe is not read: the user's file is.
        user = {0: "甲", 5: "乙", 33: "丙"}
        write_caption_file(self.user_file, user)
        numbers = {key: str(key) for key in range(KEY_COUNT)}
        self.assertEqual(key_captions(self.session, self.driver,
                                      os.path.join(self.folders["x86_64"], "comc.exe"),
                                      WORKDIR),
                         {**numbers, **user})
        # comc-send found on the new PATH by a new command prompt.
        code, out, _ = self.session.run(["cmd", "/c", "comc-send", "--version"], timeout=60)
        self.assertEqual(code, 0)
        self.assertIn(project_version(), out)

        self.assertEqual(self.msiexec("/x", self.msi), 0)
        self.assert_nothing_left()
        self.assertTrue(os.path.exists(self.user_file), "the user's caption file stays")

    def test_release_installs_into_the_32_bit_folder_and_goes(self):
        # Installed, not run: this machine runs no 32-bit code.
        self.assertEqual(self.msiexec("/i", self.release), 0)
        self.assert_installed(self.release, project_version(), on_path=True, arch="i686")
        self.assertEqual(self.msiexec("/x", self.release), 0)
        self.assert_nothing_left()

    def test_path_left_alone_when_its_feature_is_deselected(self):
        before = self.path_entries()
        self.assertEqual(self.msiexec("/i", self.msi, "ADDLOCAL=Program"), 0)
        self.assert_installed(self.msi, project_version(), on_path=False)
        self.assertEqual(self.path_entries(), before)
        self.assertEqual(self.msiexec("/x", self.msi), 0)
        self.assert_nothing_left()

    def service_state(self):
        """The service comcd's state as sc names it, or None when there is none."""
        code, out, _ = self.session.run(["sc", "query", "comcd"], timeout=60)
        found = re.search(r"STATE\s+:\s+\d+\s+(\w+)", out)
        return found.group(1) if code == 0 and found else None

    def test_the_comcd_service_feature_is_off_by_default_and_runs_its_options(self):
        self.assertEqual(self.msiexec("/i", self.msi), 0)
        self.assert_installed(self.msi, project_version(), on_path=True)
        self.assertIsNone(self.service_state())
        self.assertEqual(self.msiexec("/x", self.msi), 0)

        port = free_tcp_port()
        self.assertEqual(self.msiexec("/i", self.msi, "ADDLOCAL=Program,Service",
                                      f"COMCD_OPTIONS=--port COM8 --listen 127.0.0.1:{port}"), 0)
        self.assert_installed(self.msi, project_version(), on_path=False, service=True)
        # Wine's service manager sees a service an installer made only from
        # its next start, when it starts the automatic ones, as Windows does
        # at boot; and it ends them once no ordinary program runs: one runs.
        self.session.restart_server()
        keeper = self.session.start(os.path.join(ROOT, "build-win32-x86_64", "comcd",
                                                 "comcd.exe"), "--port", "COM7",
                                    "--listen", f"127.0.0.1:{free_tcp_port()}")
        self.addCleanup(lambda: (self.session.children.remove(keeper), stop(keeper)))
        if self.service_state() != "RUNNING":
            self.session.run(["net", "start", "comcd"], timeout=120)
        wait_until(lambda: self.service_state() == "RUNNING", 60, "the service to run")

        def version():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
                    c.sendall(b"VERSION\n")
                    return c.recv(4096)
            except OSError:
                return b""
        self.assertTrue(wait_until(version, 60, "the service to answer on its port")
                        .startswith(b"BEGIN\nVERSION\nSUCCESS\n"))

        # Removed, the service is stopped and goes with it.
        self.assertEqual(self.msiexec("/x", self.msi), 0)
        self.assertIsNone(self.service_state())
        self.assertEqual(version(), b"")
        self.assert_nothing_left()

    def test_newer_replaces_older_and_older_is_refused(self):
        self.assertEqual(self.msiexec("/i", self.msi), 0)
        self.assert_installed(self.msi, project_version(), on_path=True)
        self.assertEqual(self.msiexec("/i", self.newer), 0)
        self.assert_installed(self.newer, next_version(), on_path=True)

        # With the basic interface, to see the message the user gets.
        proc = self.session.start("msiexec", "/i", self.msi, "/qb")
        try:
            box = self.driver.answer_box(DOWNGRADE_MESSAGE, timeout_ms=120000)
            self.assertEqual(proc.wait(timeout=120), INSTALL_FAILURE)
        finally:
            stop(proc)
            self.session.children.remove(proc)
        self.assertTrue(box["box_text"].startswith(DOWNGRADE_MESSAGE))
        self.assert_installed(self.newer, next_version(), on_path=True)

        self.assertEqual(self.msiexec("/x", self.newer), 0)
        self.assert_nothing_left()


def main():
    global SOURCE, ROOT, WORKDIR
    (SOURCE, ROOT), rest = test_args.parse_paths("source", "root")
    WORKDIR = os.path.join(ROOT, "wine-msi-run")
    shutil.rmtree(WORKDIR, ignore_errors=True)
    os.makedirs(WORKDIR)
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
