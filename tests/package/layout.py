"""What an install of comc holds, relative to its prefix, worked out from the source tree."""

import glob
import os

APP_ID = "example.qingshi_studio.comc"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def programs(source):
    """Every program has its man page, so the man pages name the programs."""
    return sorted(os.path.basename(p)[:-2] for p in glob.glob(os.path.join(source,
                                                                          "packaging/man/*.1")))


def expected_files(source):
    files = {f"bin/{p}" for p in programs(source)}
    files |= {f"share/man/man1/{p}.1.gz" for p in programs(source)}
    files |= {f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
              f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
              "share/doc/comc/comc.ini", "share/doc/comc/copyright",
              "share/doc/comc/changelog.gz"}
    files |= {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    # The README and docs/, linked as in the source tree.
    files |= {"share/doc/comc/README.md"}
    files |= {f"share/doc/comc/docs/{os.path.relpath(p, os.path.join(source, 'docs'))}"
              for p in glob.glob(os.path.join(source, "docs/**"), recursive=True)
              if os.path.isfile(p)}
    # The daemon's services, installed but not enabled.
    files |= {"lib/systemd/system/comcd.service", "lib/systemd/system/comcd@.service"}
    return files


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found
