"""The package installed with apt-get on this machine, run, and removed again,
leaving nothing of ours behind. It changes the machine, so it runs only as
root and only where comc is not installed already; otherwise it is skipped."""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import unittest

import deb

OPTIONS = None
SKIP = 77
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]
DPKG_DIR = "/var/lib/dpkg"


def run(*args, timeout=600):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=False,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def installed_packages():
    listing = run("dpkg-query", "-W", "-f", "${binary:Package} ${db:Status-Status}\n").stdout
    return {line.split()[0] for line in listing.splitlines() if line.endswith(" installed")}


def package_state():
    return run("dpkg-query", "-W", "-f", "${db:Status-Status}", "comc").stdout.strip()


def why_not():
    if os.geteuid() != 0:
        return "needs root"
    if not shutil.which("apt-get") or not shutil.which("dpkg") or not os.path.isdir(DPKG_DIR):
        return "needs apt-get and dpkg"
    if package_state() not in ("", "not-installed") or os.path.lexists("/usr/bin/comc"):
        return "comc is installed on this machine already; it is left alone"
    return None


class DebOnThisMachineTest(unittest.TestCase):
    def test_install_run_and_remove(self):
        package = os.path.abspath(deb.find(OPTIONS.deb_dir))
        ours = deb.files(package)
        before = installed_packages()

        result = run(*APT, "install", "--no-install-recommends", package)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        pulled_in = installed_packages() - before - {"comc"}
        try:
            self.assertEqual(package_state(), "installed")
            result = run("/usr/bin/comc", "--version", timeout=30)
            self.assertEqual((result.returncode, result.stdout),
                             (0, f"comc {os.environ['COMC_PROJECT_VERSION']}\n"), result.stderr)
            result = run("/usr/bin/comc-unit", "--help", timeout=30)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("--reply", result.stdout)
            self.assertEqual(run("man", "-w", "comc").stdout.strip(),
                             "/usr/share/man/man1/comc.1.gz")
        finally:
            result = run(*APT, "purge", "comc", *sorted(pulled_in))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        self.assertIn(package_state(), ("", "not-installed"))
        self.assertEqual(installed_packages(), before)
        self.assertEqual([f for f in sorted(ours) if os.path.lexists("/" + f)], [])
        self.assertFalse(os.path.lexists("/usr/share/doc/comc"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    reason = why_not()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIP)
    # One run at a time on a machine: another would see our package as the
    # user's. The lock is taken on the package database's folder, which every
    # run on the machine shares and which outlives it, so no lock file is
    # left anywhere (apt and dpkg lock files in it, never the folder).
    lock = os.open(DPKG_DIR, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if why_not():
            print(f"skipped: {why_not()}")
            sys.exit(SKIP)
        unittest.main(argv=[sys.argv[0], "-v", *rest])
    finally:
        os.close(lock)
