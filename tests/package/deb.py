"""The .deb the build made: where it is and what dpkg-deb says of it."""

import glob
import os
import subprocess


def find(folder):
    debs = glob.glob(os.path.join(folder, "comc_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one comc_*.deb in {folder}, found {debs}")
    return debs[0]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "--field", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def files(deb):
    """The package's regular files, as paths relative to the root."""
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True,
                             check=True).stdout
    return {line.split(maxsplit=5)[5].removeprefix("./") for line in listing.splitlines()
            if line.startswith("-")}
